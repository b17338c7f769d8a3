// Automatic texture coordinates of one material group, by the group's mapping kind: planar from
// the front, top or side over the group's box, cylinder, sphere, or the unit square per face.
//
// Does: write the UV entries the group's corners name (a UV shared by several corners keeps the
// last value written); for the cylinder and sphere also mend the seam, turning triangles into
// quads that repeat their first corner. Does not: touch groups mapped by hand (kind 10).
//
// A box with no extent along a mapped axis (a flat group) maps that axis to the box centre rather
// than dividing by zero; a UV scale of 0 is taken the same way.
#pragma once

#include "runtime/model3/model3.h"

// False for a group outside the group count.
bool Model3_AutoMapGroupUV(Model3& model, int group);
