// The bone pose of a model: the base pose, the current pose of the current motion and frame, the
// chained rotations and the quaternion table, 128 entries each, and the accessors on them.
//
// Does: key interpolation through four neighbouring keys (Catmull-Rom, component by component),
// the chaining of the banks along the hierarchy, reads and writes of one bone's entries.
// Does not: search keys or advance the frame (model3_motion.h), move vertices (model3_skin.h),
// look a model up by ID: the banks belong to the model's render data, and the caller that holds
// the ID hands both in.
//
// Bone 0 is the root: its base and current matrices are the identity whatever its keys, yet its
// keys still move the bones below it. The per-frame calls allocate nothing.
#pragma once

#include "runtime/core/math3d.h"
#include "runtime/model3/model3.h"

#include <array>

// The pose banks of one model, indexed by bone number. Entries at and above the bone count hold
// the identity after an update.
struct Model3Pose {
    std::array<Matrix, kModel3MaxBones> base;      // translation to the rest position, model space
    std::array<Matrix, kModel3MaxBones> current;   // current scale, rotation and position
    std::array<Matrix, kModel3MaxBones> rotation;  // current rotation times those of the ancestors
    std::array<Quat, kModel3MaxBones> quats;       // current quaternions, combined from the children
    Model3Pose();
};

// The base pose of every bone below the bone count, chained through the parents. A parent with a
// higher number than its child is not chained.
void Model3_ComputeBindMatrices(const Model3& model, Model3Pose& pose);

// Sets bone b's key position, current position, quaternion and scale from its track of the current
// motion at key index k (clamped to the track) and fraction t. The neighbours follow the motion's
// loop flag. Nothing for a bone outside the bone count.
void Model3_InterpolateBoneKey(Model3& model, const Model3Pose& pose, int bone, int key, float t);

// Key search, every bone's interpolation, the current-pose matrices, the chained rotations and the
// quaternion table. False, doing nothing, while the animate flag is 0.
bool Model3_UpdatePose(Model3& model, Model3Pose& pose);

// Bone accessors, bones 0..127; false, writing the identity value, for another bone number.
bool Model3_GetBoneOrigin(Vec3& out, const Model3Pose& pose, int bone);
bool Model3_GetBoneBaseOrigin(Vec3& out, const Model3Pose& pose, int bone);
bool Model3_GetBoneMatrix(Matrix& out, const Model3Pose& pose, int bone);
// Replaces the current-pose matrix (pose edits); the next update overwrites it.
bool Model3_SetBoneMatrix(Model3Pose& pose, int bone, const Matrix& m);
bool Model3_GetBoneRotationMatrix(Matrix& out, const Model3Pose& pose, int bone);
bool Model3_GetBoneQuaternion(Quat& out, const Model3Pose& pose, int bone);
