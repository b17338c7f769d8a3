/*
 * Edits the bones of a model record in place. Automatic binding fills a temporary pose with the
 * bind matrices, averages rest origins into one centre for each bone, and hands every open vertex
 * to the closest centre. Deletion copies each later bone over the one before it and renumbers
 * parents and bindings in the same pass. The bone count is clamped before it bounds a loop,
 * because the local arrays hold kModel3MaxBones entries.
 */
#include "runtime/model3/model3_bones.h"

#include "runtime/model3/model3_pose.h"
#include "runtime/model3/model3_sanitize.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Search bound of the nearest bone, in single precision as the editors compare it.
constexpr float kFarAway = 99999.9f;

int BoneCount(const Model3& m) { return std::clamp(m.boneCount, 0, kModel3MaxBones); }

void KeepOneTrackPerMotion(Model3& m, Model3Bone& bone) {
    if (bone.tracks.size() != m.motions.size()) bone.tracks.resize(m.motions.size());
}

}  // namespace

bool Model3_AutoBindBones(Model3& m) {
    Model3_FinishRead(m);
    Model3_AutoBindBonesAfterRead(m);
    return true;
}

void Model3_AutoBindBonesAfterRead(Model3& m) {
    const int count = BoneCount(m);
    auto pose = std::make_unique<Model3Pose>();
    Model3_ComputeBindMatrices(m, *pose);
    Vec3 centre[kModel3MaxBones] = {};
    int counter[kModel3MaxBones] = {};
    for (int b = 0; b < count; ++b) {
        Model3_GetBoneBaseOrigin(centre[b], *pose, b);
        // The bone's own origin is the first term of the mean: an origin at x 0 with children at 3
        // and 6 gives (0 + 3 + 6) / 3 = 3.
        counter[b] = 1;
    }
    for (int j = 0; j < count; ++j) {
        const int p = m.bones[j].parent;
        if (p <= 0) continue;
        Vec3 o;
        Model3_GetBoneBaseOrigin(o, *pose, j);
        centre[p] = {centre[p].x + o.x, centre[p].y + o.y, centre[p].z + o.z};
        counter[p] += 1;
    }
    for (int b = 0; b < kModel3MaxBones; ++b) {
        // Slots past the bone count have a counter of 0, so the divisor is raised to 1.
        const float k = static_cast<float>(std::max(counter[b], 1));
        centre[b] = {centre[b].x / k, centre[b].y / k, centre[b].z / k};
    }

    for (std::int32_t v = 0; v < m.positionCount; ++v) {
        Model3Binding& binding = m.bindings[static_cast<std::size_t>(v)];
        if (binding.autoBind != 1) continue;
        const Vec3& p = m.positions[static_cast<std::size_t>(v)];
        // With the root alone there is no bone to choose: the root, not an unused number.
        int nearest = count > 1 ? 1 : 0;
        float best = kFarAway;
        for (int b = 1; b < count; ++b) {
            const float d = std::fabs(p.x - centre[b].x) + std::fabs(p.y - centre[b].y) + std::fabs(p.z - centre[b].z);
            if (d < best) {
                best = d;
                nearest = b;
            }
        }
        binding.bone0 = static_cast<std::uint8_t>(nearest);
        binding.bone1 = 0;
        binding.weight = 1.0f;
    }
}

bool Model3_CopyBone(Model3& m, int src, int dst) {
    if (src < 0 || src >= kModel3MaxBones || dst < 0 || dst >= kModel3MaxBones) return false;
    if (src == dst) return true;
    Model3Bone& from = m.bones[src];
    Model3Bone& to = m.bones[dst];
    KeepOneTrackPerMotion(m, from);
    to.name = from.name;
    to.position = from.position;
    to.rotation = from.rotation;
    to.scale = from.scale;
    to.parent = dst == 0 ? 0 : from.parent;
    to.tracks = from.tracks;
    return true;
}

bool Model3_DeleteBone(Model3& m, int bone) {
    const int count = BoneCount(m);
    if (bone < 0 || bone >= count) return false;
    const int vertices =
        std::min<std::int32_t>(std::max(m.positionCount, 0), static_cast<std::int32_t>(m.bindings.size()));
    for (int i = bone; i <= count - 2; ++i) {
        // Ascending order matters: slot i + 1 is read here before the next step overwrites it.
        Model3_CopyBone(m, i + 1, i);
        Model3Bone& moved = m.bones[i];
        const int parent = m.bones[i + 1].parent;
        // Deleting bone 2 of five: old bone 3 with parent 2 lands in slot 2 under the root, and
        // old bone 4 with parent 3 lands in slot 3 under bone 2.
        moved.parent = parent == bone ? 0 : parent > bone ? parent - 1 : parent;
        if (i == 0) moved.parent = 0;
        for (int v = 0; v < vertices; ++v) {
            Model3Binding& b = m.bindings[static_cast<std::size_t>(v)];
            // A binding lowered to i cannot match again, since later steps look for i + 2 and
            // above.
            if (b.bone0 == i + 1) b.bone0 = static_cast<std::uint8_t>(i);
            if (b.bone1 == i + 1) b.bone1 = static_cast<std::uint8_t>(i);
        }
    }
    if (count > 1) m.boneCount = count - 1;
    return true;
}
