// CPU skinning: every position of a model moved by the one or two bones it is bound to, into the
// record's skinned positions, and the skinned normals recomputed from the moved faces.
//
// Does: the blend of one position (also for drawing data that stages its own copies of positions
// and bindings), the whole-model pass of the drawing types that read the skinned arrays (0, 1, 2,
// 4, 9), and the frame's skin, which then has the render data refresh the drawing data of types
// 1, 2 and 3 (model3_gpu.h). Does not: write device buffers itself.
//
// Runs every frame: it allocates nothing once the thread's normal counters hold the model.
#pragma once

#include "runtime/model3/model3.h"
#include "runtime/model3/model3_pose.h"

struct Model3Gpu;
namespace plat::gfx {
class Device;
}

// The position p moved by its binding: with T(b) = (p - rest origin of b) x current pose of b,
// 0 < w < 1 gives w T(b0) + (1 - w) T(b1), w = 1 gives T(b0), any other weight (NaN included)
// T(b1). A bone number at or above the bone count is first rewritten to 0 in the binding.
Vec3 Model3_SkinPosition(const Model3& model, const Model3Pose& pose, Model3Binding& binding, const Vec3& p);

// For VB_TYPE 0, 1, 2, 4 and 9: skins every position into the skinned positions and, with normal
// skinning on, recomputes the face normals and the skinned normals from them; other types keep
// their skinned arrays. False, doing nothing, while the animate flag is 0.
bool Model3_SkinVertices(Model3& model, const Model3Pose& pose);

// The frame's skin of an animated model: the pass above on the render data's pose, then the
// refresh of the drawing data of its VB_TYPE (Model3VB_RefreshSkinned). False, doing nothing,
// while the animate flag is 0.
bool Model3_SkinVertices(Model3& model, Model3Gpu& gpu, plat::gfx::Device* device);
