// CPU skinning: every position of a model moved by the one or two bones it is bound to, into the
// record's skinned positions, and the skinned normals recomputed from the moved faces.
//
// Does: the blend of one position (also for drawing data that stages its own copies of positions
// and bindings), the whole-model pass of the drawing types that read the skinned arrays (0, 1, 2,
// 4, 9). Does not: write device buffers; the render data refreshes its vertices from the skinned
// arrays after this pass.
//
// Runs every frame: it allocates nothing once the thread's normal counters hold the model.
#pragma once

#include "runtime/model3/model3.h"
#include "runtime/model3/model3_pose.h"

// The position p moved by its binding: with T(b) = (p - rest origin of b) x current pose of b,
// 0 < w < 1 gives w T(b0) + (1 - w) T(b1), w = 1 gives T(b0), any other weight (NaN included)
// T(b1). A bone number at or above the bone count is first rewritten to 0 in the binding.
Vec3 Model3_SkinPosition(const Model3& model, const Model3Pose& pose, Model3Binding& binding, const Vec3& p);

// For VB_TYPE 0, 1, 2, 4 and 9: skins every position into the skinned positions and, with normal
// skinning on, recomputes the face normals and the skinned normals from them; other types keep
// their skinned arrays. False, doing nothing, while the animate flag is 0.
bool Model3_SkinVertices(Model3& model, const Model3Pose& pose);
