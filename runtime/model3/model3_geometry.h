// Geometry edits of a model record shared by the loader, the editors and the displaced copy:
// removing a face, one pass of quad subdivision, and merging equal vertex data.
//
// Does: keep the record whole (arrays hold their counts, indices address something) and stay
// within the library's maximum counts. Does not: touch the drawing data (the caller raises the
// rebuild flag when it wants new buffers).
//
// editorHost: set inside the editor, where the normals recomputed after an edit also rebuild the
// normal list (Model3_ComputeNormals).
#pragma once

#include "runtime/model3/model3.h"

// Moves every later face down one place; vertex data stays. False for a face outside the count.
bool Model3_DeleteFace(Model3& model, int face);

// Splits every quad present at the start into four quads at its centre and edge midpoints, each
// corner with new position, normal, colour and UV entries of its own (16 of each per quad); other
// faces stay. The new quads keep the split face's group and come after the faces that stay, in the
// order of the faces they came from; then the normals are recomputed. False when a quad was left
// whole because splitting it would pass the maximum face or vertex count.
bool Model3_Subdivide(Model3& model, bool editorHost);

// Rebuilds the position, colour and UV lists from the faces, each distinct value once (in the order
// the faces first use it; a position keeps its binding); corners index the new lists, the normal
// list is kept, entries no face uses are dropped. Then the normals are recomputed.
bool Model3_MergeDuplicates(Model3& model, bool editorHost);
