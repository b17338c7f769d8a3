/*
 * Turns the keys of the current motion into matrices and quaternions for the bones.
 * Model3_ComputeBindMatrices has to fill the base bank first, because interpolation measures rest
 * offsets between its origins. Model3_UpdatePose then walks the bones in ascending number, so that
 * a child builds on the position and rotation its parent has just stored in the model record, and
 * fills the other banks from the results. The accessors at the end read or replace single entries.
 */
#include "runtime/model3/model3_pose.h"

#include "runtime/model3/model3_motion.h"

#include <algorithm>

namespace {

constexpr Quat kIdentityQuat{0.0f, 0.0f, 0.0f, 1.0f};

int BoneCount(const Model3& m) { return std::clamp(m.boneCount, 0, kModel3MaxBones); }

// Tests against the size of the banks, not the model's bone count: bone 100 of a 20-bone model
// passes.
bool BoneOk(int bone) { return bone >= 0 && bone < kModel3MaxBones; }

// The bone whose current values a bone builds on. A bone naming itself would add its own last
// position to itself every frame and drift away; it hangs from the root instead.
int ParentOf(const Model3& m, int bone) {
    // A parent outside the banks also becomes 0, so the result can index bones and banks directly.
    const int p = m.bones[bone].parent;
    return BoneOk(p) && p != bone ? p : 0;
}

Quat Normalized(Quat q) {
    Quat_Normalize(q);
    return q;
}

// Chains a bank along the hierarchy: every bone takes in its parent's entry, parents first. A
// parent with a higher number than its child is not chained.
void ChainMatrices(const Model3& m, std::array<Matrix, kModel3MaxBones>& bank) {
    // Ascending i matters: bank[i] has taken in its own ancestors before it is handed to its
    // children. With 0 the parent of 1 and 1 the parent of 2, bank[1] takes bank[0] at i = 0, and
    // bank[2] takes the finished bank[1] at i = 1.
    for (int i = 0; i < kModel3MaxBones; ++i) {
        for (int j = i + 1; j < kModel3MaxBones; ++j) {
            if (m.bones[j].parent == i) Matrix_Multiply(bank[j], bank[j], bank[i]);
        }
    }
}

// Null when the motion number or the bone's track list does not reach the current motion; the
// interpolation treats that like an empty track.
const Model3BoneTrack* CurrentTrack(const Model3& m, int bone) {
    const int cm = m.currentMotion;
    if (cm < 0 || cm >= static_cast<int>(m.motions.size())) return nullptr;
    const auto& tracks = m.bones[bone].tracks;
    if (static_cast<std::size_t>(cm) >= tracks.size()) return nullptr;
    return &tracks[static_cast<std::size_t>(cm)];
}

}  // namespace

Model3Pose::Model3Pose() {
    for (int b = 0; b < kModel3MaxBones; ++b) {
        Matrix_Identity(base[b]);
        Matrix_Identity(current[b]);
        Matrix_Identity(rotation[b]);
        quats[b] = kIdentityQuat;
    }
}

void Model3_ComputeBindMatrices(const Model3& m, Model3Pose& pose) {
    const int count = BoneCount(m);
    for (int b = 0; b < kModel3MaxBones; ++b) {
        if (b == 0 || b >= count) {
            Matrix_Identity(pose.base[b]);
            continue;
        }
        // The stored position is relative to the parent. If bone 1 has (0, 1, 0) and its child
        // bone 2 has (0, 2, 0), chaining puts bone 2 at (0, 3, 0).
        const Vec3& t = m.bones[b].position;
        Matrix_FromQuatPosScale(pose.base[b], t.x, t.y, t.z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    ChainMatrices(m, pose.base);
}

// Reads the parent's current values from the record, so within one update parents have to be
// interpolated before their children.
void Model3_InterpolateBoneKey(Model3& m, const Model3Pose& pose, int b, int k, float t) {
    if (b < 0 || b >= BoneCount(m)) return;
    Model3Bone& bone = m.bones[b];
    const Model3BoneTrack* track = CurrentTrack(m, b);
    const int n = track ? static_cast<int>(track->size()) : 0;
    if (n == 0) {
        // No keys: the default key, so the bone stays where its parent carries it.
        bone.keyPosition = {0.0f, 0.0f, 0.0f};
        bone.currentRotation = kIdentityQuat;
        bone.currentScale = {1.0f, 1.0f, 1.0f};
    } else {
        k = std::clamp(k, 0, n - 1);
        int prev, next, after;
        // A non-empty track proves that currentMotion is a valid index. With 4 keys and k = 3, a
        // looping motion takes keys 2, 3, 0, 1 and any other motion 2, 3, 3, 3. A single key fills
        // all four places.
        if (m.motions[static_cast<std::size_t>(m.currentMotion)].loop) {
            prev = k - 1 < 0 ? n - 1 : k - 1;
            next = k + 1 >= n ? 0 : k + 1;
            after = next + 1 >= n ? 0 : next + 1;
        } else {
            prev = std::max(k - 1, 0);
            next = std::min(k + 1, n - 1);
            after = std::min(next + 1, n - 1);
        }
        const Model3BoneKey& k0 = (*track)[static_cast<std::size_t>(prev)];
        const Model3BoneKey& k1 = (*track)[static_cast<std::size_t>(k)];
        const Model3BoneKey& k2 = (*track)[static_cast<std::size_t>(next)];
        const Model3BoneKey& k3 = (*track)[static_cast<std::size_t>(after)];
        auto cr = [&](auto field) { return Math_CatmullRom(field(k0), field(k1), field(k2), field(k3), t); };
        bone.keyPosition = {cr([](const Model3BoneKey& key) { return key.position.x; }),
                            cr([](const Model3BoneKey& key) { return key.position.y; }),
                            cr([](const Model3BoneKey& key) { return key.position.z; })};
        // Interpolating the four components separately does not keep unit length, so the result is
        // normalised before it serves as a rotation.
        bone.currentRotation = Normalized({cr([](const Model3BoneKey& key) { return key.rotation.x; }),
                                           cr([](const Model3BoneKey& key) { return key.rotation.y; }),
                                           cr([](const Model3BoneKey& key) { return key.rotation.z; }),
                                           cr([](const Model3BoneKey& key) { return key.rotation.w; })});
        bone.currentScale = {cr([](const Model3BoneKey& key) { return key.scale.x; }),
                             cr([](const Model3BoneKey& key) { return key.scale.y; }),
                             cr([](const Model3BoneKey& key) { return key.scale.z; })};
    }

    // The root has no parent to add. Its key position is kept in the record, where its children
    // pick it up even though its matrix stays the identity.
    if (b == 0) {
        bone.currentPosition = bone.keyPosition;
        return;
    }
    // The rest offset from the parent turns with the parent's current rotation. A parent with a
    // higher number still holds the values of the previous update.
    const int p = ParentOf(m, b);
    const Model3Bone& parent = m.bones[p];
    Vec3 origin, parentOrigin, offset;
    Model3_GetBoneBaseOrigin(origin, pose, b);
    Model3_GetBoneBaseOrigin(parentOrigin, pose, p);
    Matrix turn;
    Quat_ToMatrix(turn, parent.currentRotation.x, parent.currentRotation.y, parent.currentRotation.z,
                  parent.currentRotation.w);
    // The base bank holds translations, so the difference of the two origins is the rest offset in
    // model space. An offset of (0, 2, 0) becomes (0, -2, 0) when the parent is turned half a turn
    // about z. The parent's rotation is used as keyed, without those of its own ancestors.
    Vec3_TransformCoord(offset, origin.x - parentOrigin.x, origin.y - parentOrigin.y, origin.z - parentOrigin.z,
                        turn);
    // The key position is added after the turn, so it moves the bone along the model's axes, not
    // the parent's.
    bone.currentPosition = {parent.currentPosition.x + offset.x + bone.keyPosition.x,
                            parent.currentPosition.y + offset.y + bone.keyPosition.y,
                            parent.currentPosition.z + offset.z + bone.keyPosition.z};
}

bool Model3_UpdatePose(Model3& m, Model3Pose& pose) {
    if (!m.animate) return false;
    Model3_MotionKeySearch(m);
    const int count = BoneCount(m);
    for (int b = 0; b < kModel3MaxBones; ++b) {
        if (b == 0 || b >= count) {
            // Interpolated although its bank entries are the identity: the bones below read the
            // root's position and rotation from the record.
            if (b == 0) Model3_InterpolateBoneKey(m, pose, 0, m.bones[0].currentKey, m.bones[0].fraction);
            Matrix_Identity(pose.current[b]);
            Matrix_Identity(pose.rotation[b]);
            pose.quats[b] = kIdentityQuat;
            continue;
        }
        Model3Bone& bone = m.bones[b];
        Model3_InterpolateBoneKey(m, pose, b, bone.currentKey, bone.fraction);
        const Quat q = Normalized(bone.currentRotation);
        const Vec3& p = bone.currentPosition;
        const Vec3& s = bone.currentScale;
        // This bank is not chained afterwards, because currentPosition already contains the
        // parent's position. The rotation bank holds each bone's own turn until ChainMatrices runs
        // below.
        Matrix_FromQuatPosScale(pose.current[b], p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z);
        Matrix_FromQuatPosScale(pose.rotation[b], 0.0f, 0.0f, 0.0f, q.x, q.y, q.z, q.w, 1.0f, 1.0f, 1.0f);
        pose.quats[b] = q;
    }
    ChainMatrices(m, pose.rotation);
    // The quaternion table runs the other way: a parent takes in each of its children in turn.
    for (int i = 0; i < kModel3MaxBones; ++i) {
        // A parent absorbs a child before that child absorbs its own children. In a chain 1, 2, 3,
        // entry 1 takes entry 2 while that still lacks entry 3.
        for (int j = i + 1; j < kModel3MaxBones; ++j) {
            if (m.bones[j].parent == i) Quat_MultiplyNormalize(pose.quats[i], pose.quats[j]);
        }
    }
    return true;
}

bool Model3_GetBoneOrigin(Vec3& out, const Model3Pose& pose, int bone) {
    out = {0.0f, 0.0f, 0.0f};
    if (!BoneOk(bone)) return false;
    // Sending the zero point through the matrix leaves its translation, whatever the scale and
    // rotation.
    Vec3_TransformCoord(out, 0.0f, 0.0f, 0.0f, pose.current[bone]);
    return true;
}

bool Model3_GetBoneBaseOrigin(Vec3& out, const Model3Pose& pose, int bone) {
    out = {0.0f, 0.0f, 0.0f};
    if (!BoneOk(bone)) return false;
    Vec3_TransformCoord(out, 0.0f, 0.0f, 0.0f, pose.base[bone]);
    return true;
}

bool Model3_GetBoneMatrix(Matrix& out, const Model3Pose& pose, int bone) {
    if (!BoneOk(bone)) {
        Matrix_Identity(out);
        return false;
    }
    out = pose.current[bone];
    return true;
}

// Changes this one entry. The bone's values in the record and the matrices of its children stay as
// they were, so children do not follow the edit.
bool Model3_SetBoneMatrix(Model3Pose& pose, int bone, const Matrix& m) {
    if (!BoneOk(bone)) return false;
    pose.current[bone] = m;
    return true;
}

bool Model3_GetBoneRotationMatrix(Matrix& out, const Model3Pose& pose, int bone) {
    if (!BoneOk(bone)) {
        Matrix_Identity(out);
        return false;
    }
    out = pose.rotation[bone];
    return true;
}

bool Model3_GetBoneQuaternion(Quat& out, const Model3Pose& pose, int bone) {
    if (!BoneOk(bone)) {
        out = kIdentityQuat;
        return false;
    }
    out = pose.quats[bone];
    return true;
}
