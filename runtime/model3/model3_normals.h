// Normals of a model record: the unit normal of every face and, per position, the mean of the
// normals of the faces that use it; inside the editor also the normal list the corners index.
//
// Does: the recomputation from the stored positions (after loads and edits) and from any other
// array of positions (the skinned ones, every frame). Does not: renormalise the means.
//
// A face whose first three corners span no area has no direction: its normal is (0, 0, 0) and it
// adds nothing to the means, so a sliver cannot shorten its neighbours' normals. Each thread keeps
// its own counters, grown to the largest model it has seen, so the loader and the frame update
// never share them and a repeated call allocates nothing.
#pragma once

#include "runtime/model3/model3.h"

// Face normals of every face of three or more corners into the faces; per-position normals into
// normals[0..count): the sum of the normals of the faces using the position, divided by their
// number when it is 2 or more; (0, 0, 0) for a position no face uses. Corners naming a position at
// or past count are left out.
void Model3_AverageFaceNormals(Model3& model, const Vec3* points, Vec3* normals, int count);

// Model3_AverageFaceNormals on the stored positions into the skinned normals. When editorHost is
// set or the model draws its displaced copy (VB_TYPE 8), the normal list is rebuilt: each distinct
// per-position normal once, the corners indexing it (the list grows to hold them). The record's
// arrays are first made to hold their counts and its indices to address something
// (Model3_FinishRead).
bool Model3_ComputeNormals(Model3& model, bool editorHost);
// The same for a record Model3_FinishRead has just finished (a load), which is not walked again.
void Model3_ComputeNormalsAfterRead(Model3& model, bool editorHost);
