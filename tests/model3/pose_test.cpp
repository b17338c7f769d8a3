// Key search, key interpolation, motion advance and the pose banks, against values worked out by
// hand (the Catmull-Rom values from the textbook form 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 +
// 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3)).
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_copy.h"
#include "runtime/model3/model3_motion.h"
#include "runtime/model3/model3_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr float kEps = 1e-5f;
const float kHalf = std::sqrt(0.5f);
// A quarter turn about z: in this system's layout it takes the row vector (0, 1, 0) to (1, 0, 0).
const Quat kQuarterZ{0.0f, 0.0f, kHalf, kHalf};

Model3BoneKey Key(int frame, float x = 0.0f, Quat q = {0, 0, 0, 1}) {
    Model3BoneKey k;
    k.frame = frame;
    k.position = {x, 0.0f, 0.0f};
    k.rotation = q;
    return k;
}

// Three bones: the root, bone 1 one unit above it and bone 2 one unit above bone 1.
std::unique_ptr<Model3> MakeChain() {
    PreallocateFlag = 0;
    auto m = Model3_Alloc();
    m->boneCount = 3;
    m->bones[1].position = {0, 1, 0};
    m->bones[1].parent = 0;
    m->bones[2].position = {0, 1, 0};
    m->bones[2].parent = 1;
    m->animate = 1;
    return m;
}

void ExpectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, kEps);
    EXPECT_NEAR(v.y, y, kEps);
    EXPECT_NEAR(v.z, z, kEps);
}

struct SearchCase {
    const char* what;
    std::vector<int> frames;
    int frameCount;
    int frame;
    int key;
    float fraction;
};

TEST(Model3KeySearch, KeyAndFractionPerTrack) {
    const SearchCase cases[] = {
        {"no keys", {}, 60, 45, 0, 0.0f},
        {"one key", {20}, 60, 45, 0, 0.0f},
        {"at the first key", {0, 30}, 60, 0, 0, 0.0f},
        {"between keys", {0, 30}, 60, 15, 0, 0.5f},
        {"at the second key", {0, 30}, 60, 30, 1, 0.0f},
        {"past the last key wraps to the first", {0, 30}, 60, 45, 1, 0.5f},
        {"before the first key", {10, 20}, 60, 5, 1, 0.9f},
        {"held at the end with a key there", {0, 60}, 60, 60, 1, 0.0f},
        {"three keys, middle segment", {0, 10, 40}, 60, 25, 1, 0.5f},
        {"frame past the end", {0, 30}, 60, 75, 1, 1.5f},
        // Frames and counts from a file may take the whole range: no sum or difference overflows.
        {"extreme keys, the middle", {INT32_MIN, INT32_MAX}, 60, 0, 0, 0.5f},
        {"extreme keys, near the last", {INT32_MIN, INT32_MAX}, 60, INT32_MAX - 1, 0, 1.0f},
        {"extreme keys, at the last", {INT32_MIN, INT32_MAX}, 60, INT32_MAX, 1, 0.0f},
        {"extreme count, past the last key", {1, 2}, INT32_MAX, 5, 1, 0.0f},
        {"extreme keys and count, before the first", {INT32_MAX - 1, INT32_MAX}, INT32_MAX, 10, 1, 0.0f},
        {"extreme negative count", {0, 30}, INT32_MIN, 45, 1, 0.0f},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = MakeChain();
        m->motions[0].frameCount = c.frameCount;
        m->bones[1].tracks[0].clear();
        for (int f : c.frames) m->bones[1].tracks[0].push_back(Key(f));
        Model3GroupTrack& g = m->motions[0].groupTracks[7];
        g.keyCount = static_cast<int>(c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) g.keys[i].frame = c.frames[i];
        m->bones[1].currentKey = 9;  // a stale index from another motion
        m->currentFrame = c.frame;
        Model3_MotionKeySearch(*m);
        EXPECT_EQ(m->bones[1].currentKey, c.key);
        EXPECT_NEAR(m->bones[1].fraction, c.fraction, kEps);
        EXPECT_EQ(g.currentKey, c.key);
        EXPECT_NEAR(g.fraction, c.fraction, kEps);
    }
}

TEST(Model3KeySearch, NothingWhileNotAnimatingOrWithoutTheMotion) {
    auto m = MakeChain();
    m->bones[1].tracks[0] = {Key(0), Key(30)};
    m->currentFrame = 15;
    m->animate = 0;
    Model3_MotionKeySearch(*m);
    EXPECT_EQ(m->bones[1].fraction, 0.0f);
    m->animate = 1;
    m->currentMotion = 3;  // past the motion list
    Model3_MotionKeySearch(*m);
    EXPECT_EQ(m->bones[1].fraction, 0.0f);
}

struct InterpolationCase {
    const char* what;
    bool loop;
    int key;
    float t;
    float x;
};

TEST(Model3Interpolation, CatmullRomThroughFourNeighbours) {
    // Keys x = 0, 10, 40, 90.
    const InterpolationCase cases[] = {
        {"at key 1", false, 1, 0.0f, 10.0f},
        {"at key 2 from key 1", false, 1, 1.0f, 40.0f},
        {"half way, inner segment", false, 1, 0.5f, 22.5f},
        {"half way from key 0, held start", false, 0, 0.5f, 3.125f},
        {"half way from key 0, looping start", true, 0, 0.5f, -2.5f},
        {"half way from the last key, held end", false, 3, 0.5f, 93.125f},
        {"half way from the last key, looping back to key 0", true, 3, 0.5f, 47.5f},
        {"a key index past the track is the last key", false, 8, 0.0f, 90.0f},
    };
    for (const InterpolationCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = MakeChain();
        m->motions[0].loop = c.loop ? 1 : 0;
        m->bones[1].tracks[0] = {Key(0, 0), Key(10, 10), Key(20, 40), Key(30, 90)};
        Model3Pose pose;
        Model3_ComputeBindMatrices(*m, pose);
        Model3_InterpolateBoneKey(*m, pose, 1, c.key, c.t);
        EXPECT_NEAR(m->bones[1].keyPosition.x, c.x, 1e-4f);
        // Bone 1 hangs from the unturned root one unit up, so its key adds to that.
        ExpectVec(m->bones[1].currentPosition, c.x, 1.0f, 0.0f);
    }
}

TEST(Model3Interpolation, TwoKeyTrackPastTheLastKey) {
    // Keys at frames 0 and 30 (x = 0 and 10) in a 60-frame motion at frame 45: half way from key 1
    // back towards key 0. Looping the neighbours are keys (0, 1, 0, 1): 0.5 (20 + 0 - 15 + 5) = 5;
    // held they are (0, 1, 1, 1): 0.5 (20 + 5 - 5 + 1.25) = 10.625.
    for (int loop = 0; loop < 2; ++loop) {
        auto m = MakeChain();
        m->motions[0].loop = static_cast<std::uint8_t>(loop);
        m->bones[1].tracks[0] = {Key(0, 0), Key(30, 10)};
        m->currentFrame = 45;
        Model3Pose pose;
        Model3_ComputeBindMatrices(*m, pose);
        ASSERT_TRUE(Model3_UpdatePose(*m, pose));
        EXPECT_EQ(m->bones[1].currentKey, 1);
        EXPECT_NEAR(m->bones[1].keyPosition.x, loop ? 5.0f : 10.625f, 1e-4f);
    }
}

TEST(Model3Interpolation, QuaternionIsNormalisedAndScaleFollowsTheKeys) {
    auto m = MakeChain();
    Model3BoneKey a = Key(0, 0, {0, 0, 0, 2});
    a.scale = {2, 2, 2};
    Model3BoneKey b = Key(10, 0, {0, 0, 0, 4});
    b.scale = {4, 4, 4};
    m->bones[1].tracks[0] = {a, b};
    m->motions[0].loop = 0;
    Model3Pose pose;
    Model3_ComputeBindMatrices(*m, pose);
    Model3_InterpolateBoneKey(*m, pose, 1, 0, 0.5f);
    EXPECT_NEAR(m->bones[1].currentRotation.w, 1.0f, kEps);
    // Held neighbours (2, 2, 4, 4): 0.5 (4 + 2 x 0.5 + 6 x 0.25 - 4 x 0.125) = 3.
    EXPECT_NEAR(m->bones[1].currentScale.x, 3.0f, kEps);
}

TEST(Model3Interpolation, EmptyTrackRestsAndOneKeyHolds) {
    auto m = MakeChain();
    m->bones[1].tracks[0].clear();
    m->bones[2].tracks[0] = {Key(25, 3.0f)};
    m->currentFrame = 40;
    Model3Pose pose;
    Model3_ComputeBindMatrices(*m, pose);
    ASSERT_TRUE(Model3_UpdatePose(*m, pose));
    // No keys: the bone stays at its rest place, unturned, unscaled.
    ExpectVec(m->bones[1].currentPosition, 0, 1, 0);
    EXPECT_EQ(m->bones[1].currentRotation.w, 1.0f);
    EXPECT_EQ(m->bones[1].currentScale.y, 1.0f);
    // One key: its value whatever the frame.
    ExpectVec(m->bones[2].keyPosition, 3, 0, 0);
    ExpectVec(m->bones[2].currentPosition, 3, 2, 0);
}

TEST(Model3Pose, BindMatricesChainThroughLowerParentsOnly) {
    auto m = MakeChain();
    m->boneCount = 4;
    m->bones[3].position = {5, 0, 0};
    m->bones[3].parent = 2;
    Model3Pose pose;
    Model3_ComputeBindMatrices(*m, pose);
    Vec3 o;
    Model3_GetBoneBaseOrigin(o, pose, 0);
    ExpectVec(o, 0, 0, 0);
    Model3_GetBoneBaseOrigin(o, pose, 2);
    ExpectVec(o, 0, 2, 0);
    Model3_GetBoneBaseOrigin(o, pose, 3);
    ExpectVec(o, 5, 2, 0);

    // A parent with a higher number is not chained.
    m->bones[1].parent = 3;
    m->bones[3].parent = 0;
    Model3_ComputeBindMatrices(*m, pose);
    Model3_GetBoneBaseOrigin(o, pose, 1);
    ExpectVec(o, 0, 1, 0);
    // Repeated updates do not pile up in the slots past the bone count.
    for (int i = 0; i < 3; ++i) Model3_ComputeBindMatrices(*m, pose);
    Model3_GetBoneBaseOrigin(o, pose, 100);
    ExpectVec(o, 0, 0, 0);
}

TEST(Model3Pose, ChainPosedByHand) {
    // Bone 1 turned a quarter about z: bone 2's rest offset (0, 1, 0) turns to (1, 0, 0), so bone 2
    // stands at (1, 1, 0); bone 1 stays at (0, 1, 0) with the turn in its matrix.
    auto m = MakeChain();
    m->bones[1].tracks[0] = {Key(0, 0, kQuarterZ)};
    Model3Pose pose;
    Model3_ComputeBindMatrices(*m, pose);
    ASSERT_TRUE(Model3_UpdatePose(*m, pose));
    ExpectVec(m->bones[1].currentPosition, 0, 1, 0);
    ExpectVec(m->bones[2].currentPosition, 1, 1, 0);
    Vec3 o;
    Model3_GetBoneOrigin(o, pose, 2);
    ExpectVec(o, 1, 1, 0);
    Matrix b1;
    Model3_GetBoneMatrix(b1, pose, 1);
    Vec3 tip;
    Vec3_TransformCoord(tip, 0, 1, 0, b1);  // one unit along the bone, from its origin
    ExpectVec(tip, 1, 1, 0);

    // The root's matrix stays the identity, but its turn carries the bones below it.
    auto r = MakeChain();
    r->bones[0].tracks[0] = {Key(0, 0, kQuarterZ)};
    Model3_ComputeBindMatrices(*r, pose);
    ASSERT_TRUE(Model3_UpdatePose(*r, pose));
    Model3_GetBoneMatrix(b1, pose, 0);
    EXPECT_EQ(b1.m[0][0], 1.0f);
    EXPECT_EQ(b1.m[0][1], 0.0f);
    ExpectVec(r->bones[1].currentPosition, 1, 0, 0);
}

TEST(Model3Pose, RotationBankAndQuaternionTable) {
    // Both bones a quarter turn about z: the chained rotation of bone 2 is half a turn; in the
    // quaternion table the root takes in bone 1 and bone 1 takes in bone 2.
    auto m = MakeChain();
    m->bones[1].tracks[0] = {Key(0, 0, kQuarterZ)};
    m->bones[2].tracks[0] = {Key(0, 0, kQuarterZ)};
    Model3Pose pose;
    Model3_ComputeBindMatrices(*m, pose);
    ASSERT_TRUE(Model3_UpdatePose(*m, pose));
    Matrix r;
    Model3_GetBoneRotationMatrix(r, pose, 2);
    Vec3 v;
    Vec3_TransformCoord(v, 1, 0, 0, r);
    ExpectVec(v, -1, 0, 0);
    Quat q;
    Model3_GetBoneQuaternion(q, pose, 0);
    EXPECT_NEAR(q.z, kHalf, kEps);
    EXPECT_NEAR(q.w, kHalf, kEps);
    Model3_GetBoneQuaternion(q, pose, 1);
    EXPECT_NEAR(std::fabs(q.z), 1.0f, kEps);
    EXPECT_NEAR(q.w, 0.0f, kEps);
    Model3_GetBoneQuaternion(q, pose, 2);
    EXPECT_NEAR(q.z, kHalf, kEps);
    EXPECT_FALSE(Model3_GetBoneQuaternion(q, pose, 128));
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_FALSE(Model3_GetBoneMatrix(r, pose, -1));
}

TEST(Model3Pose, NotWhileNotAnimatingAndSelfParentDoesNotDrift) {
    auto m = MakeChain();
    m->animate = 0;
    Model3Pose pose;
    EXPECT_FALSE(Model3_UpdatePose(*m, pose));

    m->animate = 1;
    m->bones[2].parent = 2;
    Model3_ComputeBindMatrices(*m, pose);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Model3_UpdatePose(*m, pose));
    ExpectVec(m->bones[2].currentPosition, 0, 1, 0);
}

struct AdvanceCase {
    const char* what;
    std::uint8_t loop;
    int next;
    std::uint8_t endedBefore;
    int frameBefore;
    float step;
    int motionAfter;
    int frameAfter;
    std::uint8_t endedAfter;
};

TEST(Model3Motion, AdvanceAtTheEndOfTheMotion) {
    const AdvanceCase cases[] = {
        {"inside the motion", 1, -1, 0, 10, 2.0f, 0, 12, 0},
        {"held at the end", 0, -1, 0, 59, 1.0f, 0, 60, 0},
        {"held at the end keeps motion ended", 0, -1, 1, 59, 3.0f, 0, 60, 1},
        {"looping wraps and sets motion ended", 1, -1, 0, 59, 1.0f, 0, 0, 1},
        {"next motion starts", 0, 1, 1, 59, 1.0f, 1, 0, 0},
        {"next motion starts even when looping", 1, 1, 0, 59, 1.0f, 1, 0, 0},
        {"chained to itself loops", 0, 0, 0, 59, 1.0f, 0, 0, 1},
        {"a next motion past the list counts as none", 0, 7, 0, 59, 1.0f, 0, 60, 0},
        {"a next motion past the list, looping", 1, 7, 0, 59, 1.0f, 0, 0, 1},
        {"a negative frame becomes 0 first", 1, -1, 0, -5, 1.0f, 0, 0, 0},
        {"less than a frame", 1, -1, 0, 10, 0.5f, 0, 10, 0},
    };
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = MakeChain();
        Model3_ResizeMotions(*m, 2);
        m->motions[0].loop = c.loop;
        m->motions[0].next = static_cast<std::int16_t>(c.next);
        m->motionEnded = c.endedBefore;
        m->currentFrame = c.frameBefore;
        Model3_AdvanceMotion(*m, c.step);
        EXPECT_EQ(m->currentMotion, c.motionAfter);
        EXPECT_EQ(m->currentFrame, c.frameAfter);
        EXPECT_EQ(m->motionEnded, c.endedAfter);
    }
}

TEST(Model3Motion, FractionCarriesAndKeysFollow) {
    auto m = MakeChain();
    m->bones[1].tracks[0] = {Key(0), Key(10)};
    Model3_AdvanceMotion(*m, 2.5f);
    EXPECT_EQ(m->currentFrame, 2);
    EXPECT_NEAR(m->frameFraction, 0.5f, kEps);
    EXPECT_NEAR(m->bones[1].fraction, 0.2f, kEps);  // the integer frame only
    Model3_AdvanceMotion(*m, 0.5f);
    EXPECT_EQ(m->currentFrame, 3);
    EXPECT_NEAR(m->frameFraction, 0.0f, kEps);

    // Steps that are not numbers advance nothing; a very large one ends.
    Model3_AdvanceMotion(*m, std::numeric_limits<float>::quiet_NaN());
    Model3_AdvanceMotion(*m, std::numeric_limits<float>::infinity());
    EXPECT_EQ(m->currentFrame, 3);
    m->currentFrame = 0;
    Model3_AdvanceMotion(*m, 33554432.0f);  // 2^25, where adding or taking 1 changes no float
    EXPECT_EQ(m->currentFrame, 33554432 % 60);
}

TEST(Model3Motion, FramesAtTheTopOfTheRangeStepWithoutOverflow) {
    for (const std::uint8_t loop : {0, 1}) {
        SCOPED_TRACE(loop);
        auto m = MakeChain();
        m->motions[0].frameCount = INT32_MAX;
        m->motions[0].loop = loop;
        m->bones[1].tracks[0] = {Key(INT32_MIN), Key(INT32_MAX)};
        m->currentFrame = INT32_MAX;
        Model3_AdvanceMotion(*m, 3.0f);
        EXPECT_EQ(m->currentFrame, loop ? 2 : INT32_MAX);
        EXPECT_EQ(m->motionEnded, loop);
    }
}

// Whole cycles of a huge step are skipped, never cut short: the frames end where stepping one by
// one would put them, through chains that come round again.
TEST(Model3Motion, HugeStepsEndWhereSingleFramesWould) {
    struct Case {
        const char* what;
        int count0, next0, count1, next1;
        std::uint8_t loop1;
    } cases[] = {
        {"a chain coming round", 7, 1, 5, 0, 0},
        {"a chain into a loop", 7, 1, 5, -1, 1},
        {"a chain into a hold", 7, 1, 5, -1, 0},
        {"motions without frames", 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto one = MakeChain();
        Model3_ResizeMotions(*one, 2);
        one->motions[0].frameCount = c.count0;
        one->motions[0].next = static_cast<std::int16_t>(c.next0);
        one->motions[1].frameCount = c.count1;
        one->motions[1].next = static_cast<std::int16_t>(c.next1);
        one->motions[1].loop = c.loop1;
        one->motions[0].groupTracks[3].keyCount = 2;
        one->motions[0].groupTracks[3].keys[1].frame = 4;
        one->bones[1].tracks[1] = {Key(0), Key(3)};
        auto many = MakeChain();
        Model3_CopyRecord(*one, *many, true);
        const int frames = 1000;
        for (int i = 0; i < frames; ++i) Model3_AdvanceMotion(*one, 1.0f);
        Model3_AdvanceMotion(*many, static_cast<float>(frames));
        EXPECT_EQ(many->currentMotion, one->currentMotion);
        EXPECT_EQ(many->currentFrame, one->currentFrame);
        EXPECT_EQ(many->motionEnded, one->motionEnded);
        EXPECT_EQ(many->bones[1].currentKey, one->bones[1].currentKey);
        EXPECT_EQ(many->bones[1].fraction, one->bones[1].fraction);
        EXPECT_EQ(many->motions[0].groupTracks[3].fraction, one->motions[0].groupTracks[3].fraction);
    }
}

TEST(Model3Motion, SetMotion) {
    auto m = MakeChain();
    Model3_ResizeMotions(*m, 2);
    m->animate = 0;
    m->currentFrame = 12;
    EXPECT_FALSE(Model3_SetMotion(*m, 0));  // already current: only the animate flag
    EXPECT_EQ(m->animate, 1);
    EXPECT_EQ(m->currentFrame, 12);
    m->motionEnded = 1;
    EXPECT_TRUE(Model3_SetMotion(*m, 1));
    EXPECT_EQ(m->currentMotion, 1);
    EXPECT_EQ(m->currentFrame, 0);
    EXPECT_EQ(m->motionEnded, 0);
    m->animate = 0;
    EXPECT_FALSE(Model3_SetMotion(*m, 2));
    EXPECT_FALSE(Model3_SetMotion(*m, -1));
    EXPECT_EQ(m->animate, 0);
    EXPECT_EQ(m->currentMotion, 1);
}

}  // namespace
