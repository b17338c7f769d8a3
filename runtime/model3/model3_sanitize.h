// The pass every model reader and importer ends with, so that whatever a file held, the drawing,
// normals, skinning and editors can index the record without checks of their own.
// Does: size the eight vertex and face arrays, reset indices that address nothing.
// Does not: refuse a file (the readers do that before writing).
#pragma once

#include "runtime/model3/model3.h"

// Every one of positions, normals, colours, UVs, bindings, faces, skinned positions and skinned
// normals holds at least max(count, 1) entries (normals at least the position count too); entries
// added are zero, bindings added are open to automatic binding.
void Model3_EnsureArrays(Model3& model);

// Resets what addresses nothing: a corner index at or past its count (index 0 always exists), a
// corner count outside 1..4 (no corners makes a point), a group number past the group count,
// texture numbers past the texture count (groups, normal maps, the displacement map, group keys),
// bone parents outside 0..127 (bone 0 is its own parent), bound bones outside 0..127, a next
// motion past the motion list and the current motion, key sounds outside the slots 0..99.
// Indices and numbers become 0, a next motion -1.
void Model3_Sanitize(Model3& model);

// Model3_EnsureArrays, then Model3_Sanitize.
void Model3_FinishRead(Model3& model);
