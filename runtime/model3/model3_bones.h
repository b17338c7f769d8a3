// Bone edits of a model record: binding vertices to their nearest bone, copying a bone over
// another and deleting a bone.
//
// Does: keep every bone with one key track per motion and the bindings pointing at the same
// bones after a delete. Does not: touch the pose banks (the next pose update recomputes them).
#pragma once

#include "runtime/model3/model3.h"

// Each vertex open to automatic binding is bound wholly to the bone (1 and up) whose centre, the
// mean of its rest origin and those of its children, is nearest by the sum of the axis distances;
// the lowest number among equals, bone 1 when none is within 99999.9. A model with the root alone
// binds them to the root. Vertices not open keep their bindings.
bool Model3_AutoBindBones(Model3& model);
// The same for a record Model3_FinishRead has just finished (a load), which is not walked again.
void Model3_AutoBindBonesAfterRead(Model3& model);

// Bone dst takes src's name, rest position, rotation, scale and parent, and a copy of each of its
// key tracks. False for a bone number outside 0..127. The root stays its own parent.
bool Model3_CopyBone(Model3& model, int src, int dst);

// Moves every later bone down one place: their parents and the bindings naming them follow (a
// parent that was the deleted bone becomes the root). Bindings that named the deleted bone go on
// naming its number. The bone count drops by one unless it is 1. False for a bone outside the
// bone count.
bool Model3_DeleteBone(Model3& model, int bone);
