/*
 * Moves the vertices of an animated model with its bones. Each position is taken relative to the
 * rest origin of its bone and sent through that bone's current matrix, with two results blended
 * where the weight asks for it. Both the base and current banks must be up to date before either
 * pass runs, and the normals are derived from the moved positions afterwards.
 */
#include "runtime/model3/model3_skin.h"

#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_normals.h"
#include "runtime/model3/model3_workers.h"

#include <algorithm>

namespace {

Vec3 Transform(const Model3Pose& pose, int bone, const Vec3& p) {
    // Reading the translation row is enough because base matrices only translate. With the rest
    // origin at (0, 1, 0), p = (0, 3, 0) becomes (0, 2, 0); a bone now at (5, 1, 0), unturned and
    // unscaled, puts it at (5, 3, 0).
    const auto& origin = pose.base[bone].m[3];  // the rest origin: (0, 0, 0) through the base pose
    Vec3 out;
    Vec3_TransformCoord(out, p.x - origin[0], p.y - origin[1], p.z - origin[2], pose.current[bone]);
    return out;
}

constexpr int kParallelPositions = 8192;

bool SkinsIntoRecord(int vbType) {
    return vbType == 0 || vbType == 1 || vbType == 2 || vbType == 4 || vbType == 9;
}

}  // namespace

Vec3 Model3_SkinPosition(const Model3& m, const Model3Pose& pose, Model3Binding& binding, const Vec3& p) {
    const int count = std::clamp(m.boneCount, 0, kModel3MaxBones);
    if (binding.bone0 >= count) binding.bone0 = 0;
    if (binding.bone1 >= count) binding.bone1 = 0;
    const float w = binding.weight;
    if (w > 0.0f && w < 1.0f) {
        const Vec3 a = Transform(pose, binding.bone0, p);
        const Vec3 b = Transform(pose, binding.bone1, p);
        const float s = 1.0f - w;
        // With w = 0.25, a.x = 4 and b.x = 8 this gives 4 + 0.75 * 4 = 7.
        return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
    }
    return Transform(pose, w == 1.0f ? binding.bone0 : binding.bone1, p);
}

bool Model3_SkinVertices(Model3& m, const Model3Pose& pose) {
    if (!m.animate) return false;
    if (!SkinsIntoRecord(m.vbType)) return true;
    // The smallest array bounds the pass, so a position count larger than any of the three cannot
    // index past it.
    const std::size_t arrays = std::min({m.positions.size(), m.bindings.size(), m.skinnedPositions.size()});
    const int n = std::clamp<std::int32_t>(m.positionCount, 0, static_cast<std::int32_t>(arrays));
    Model3_ParallelFor(n, kParallelPositions, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            // Each index writes its own binding and output entry, so ranges running in parallel do
            // not touch each other's data.
            m.skinnedPositions[k] = Model3_SkinPosition(m, pose, m.bindings[k], m.positions[k]);
        }
    });
    if (m.normalSkinning == 1) {
        // Normals come after the whole position pass, since a face normal needs all its corners
        // moved.
        const int normals = std::min<int>(n, static_cast<int>(m.skinnedNormals.size()));
        Model3_AverageFaceNormals(m, m.skinnedPositions.data(), m.skinnedNormals.data(), normals);
    }
    return true;
}

bool Model3_SkinVertices(Model3& m, Model3Gpu& gpu, plat::gfx::Device* device) {
    if (!Model3_SkinVertices(m, gpu.pose)) return false;
    Model3VB_RefreshSkinned(m, gpu, device);
    return true;
}
