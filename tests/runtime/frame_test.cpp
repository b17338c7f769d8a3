// The frame step's rules: fade, frame delta, frames per second, present rectangles, motions.
#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/host/headless.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_table.h"

namespace {

TEST(Fade, StepsAndStopsAtTheEnds) {
    struct Case {
        float level, speed, outLevel, outSpeed;
    } cases[] = {
        {0.5f, 0.03f, 0.53f, 0.03f},
        {0.98f, 0.03f, 1.0f, 0.0f},
        {0.02f, -0.03f, 0.0f, 0.0f},
        {1.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float level = c.level, speed = c.speed;
        Frame_StepFade(level, speed);
        EXPECT_FLOAT_EQ(level, c.outLevel);
        EXPECT_FLOAT_EQ(speed, c.outSpeed);
    }
}

TEST(Present, RectanglesPerKindAndProjection) {
    using R = plat::gfx::Rect;
    auto eq = [](R a, R b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; };
    // Movie kind, Front view of 640 x 360 in a 1280 x 720 back buffer: the centre is shown.
    PresentPlan p = Frame_PlanPresent(23, 1, 1280, 720, 640, 360, 600, 300);
    EXPECT_TRUE(eq(p.source, R{320, 180, 960, 540}));
    EXPECT_TRUE(eq(p.dest, R{0, 0, 640, 360}));
    EXPECT_FALSE(p.mainWindow);
    // Movie kind, Pers: centred on the client size.
    p = Frame_PlanPresent(23, 4, 1280, 720, 640, 360, 600, 300);
    EXPECT_TRUE(eq(p.source, R{340, 210, 940, 510}));
    EXPECT_TRUE(eq(p.dest, R{0, 0, 600, 300}));
    // Movie kind, main projection: the whole back buffer into the main window.
    p = Frame_PlanPresent(23, 0, 1280, 720, 640, 360, 600, 300);
    EXPECT_TRUE(p.whole && p.mainWindow);
    // Other kinds: the back buffer's corner of the view's size.
    p = Frame_PlanPresent(11, 0, 1280, 720, 640, 360, 600, 300);
    EXPECT_TRUE(eq(p.source, R{0, 0, 1280, 720}) && eq(p.dest, R{0, 0, 1280, 720}));
    p = Frame_PlanPresent(11, 2, 1280, 720, 640, 360, 600, 300);
    EXPECT_TRUE(eq(p.source, R{0, 0, 640, 360}) && eq(p.dest, R{0, 0, 640, 360}));
    // An odd difference truncates.
    p = Frame_PlanPresent(23, 3, 1280, 720, 641, 361, 0, 0);
    EXPECT_TRUE(eq(p.source, R{319, 179, 961, 541}));
}

TEST(Motion, FrameFactorFollowsVSync) {
    EXPECT_FLOAT_EQ(Frame_AnimationStep(false, 7.5f), 1.0f);  // one frame a pass, whatever the time
    EXPECT_FLOAT_EQ(Frame_AnimationStep(true, 3.0f), 3.0f);
}

class FrameClock : public testing::Test {
protected:
    void SetUp() override {
        Log_ResetForTests();
        Lib_StartGlobals();
    }
    void TearDown() override { Lib_StopGlobals(); }
    plat::HeadlessHost host;
};

TEST_F(FrameClock, DeltaInSixtiethsClampedAndRestartedByTheReset) {
    Frame_UpdateDelta();  // the first pass measures from now
    host.Advance(50);
    EXPECT_FLOAT_EQ(Frame_UpdateDelta(), 3.0f);
    EXPECT_FLOAT_EQ(ZV.frameDelta, 3.0f);
    host.Advance(16);
    EXPECT_NEAR(Frame_UpdateDelta(), 0.96f, 1e-5);
    host.Advance(30000);  // a long pause: one bounded step
    EXPECT_FLOAT_EQ(Frame_UpdateDelta(), kFrameDeltaMax);
    host.Advance(2000);
    Frame_ResetTimer();  // a message box ended here
    EXPECT_FLOAT_EQ(Frame_UpdateDelta(), 0.0f);
}

TEST_F(FrameClock, FramesPerSecondOverOneSecondWindows) {
    // No device: frames are counted but nothing is rendered.
    for (int i = 0; i < 11; ++i) {
        host.Advance(100);
        EXPECT_FALSE(Frame_Step());
    }
    EXPECT_EQ(Timing.fpsInt, 10);  // 11 frames over 1.1 s
    EXPECT_EQ(Timing.frames, 0u);
    for (int i = 0; i < 5; ++i) {
        host.Advance(250);
        Frame_Step();
    }
    EXPECT_EQ(Timing.fpsInt, 4);  // the window closes after 1.25 s with 5 frames
}

// The runtime pass itself, on a model in the table: the step reaches the models as V-sync says,
// and the pause and video gates stop it.
TEST_F(FrameClock, AdvanceAnimationsStepsTheTablesModels) {
    const int id = Model3_Create();
    ASSERT_GE(id, 0);
    Model3& m = *Model3_Get(id);
    ASSERT_FALSE(m.motions.empty());
    m.motions[0].frameCount = 100;
    m.loaded = 1;
    const int unloaded = Model3_Create();
    Model3_Get(unloaded)->motions[0].frameCount = 100;
    Frame_SetBusy(1);  // the object pass has its own tests; only the motions here

    V_SyncSet(false);
    ZV.frameDelta = 7.5f;  // a slow pass still advances one frame
    Frame_AdvanceAnimations();
    Frame_AdvanceAnimations();
    EXPECT_EQ(m.currentFrame, 2);

    V_SyncSet(true);
    Frame_UpdateDelta();
    host.Advance(50);
    Frame_UpdateDelta();  // step 3.0
    Frame_AdvanceAnimations();
    EXPECT_EQ(m.currentFrame, 5);
    EXPECT_EQ(Model3_Get(unloaded)->currentFrame, 0);  // not loaded: not stepped

    ZV.pause = 1;
    Frame_AdvanceAnimations();
    ZV.pause = 0;
    ZV.videoPlaying = 1;
    Frame_AdvanceAnimations();
    ZV.videoPlaying = 0;
    EXPECT_EQ(m.currentFrame, 5);
}

// A pass of 50 ms with V-sync on is three frames, each followed by its key search: a motion left
// during the pass keeps the keys of its last frame, the next one has those of the pass's end.
TEST_F(FrameClock, ASlowPassSearchesTheKeysOfEveryFrame) {
    const int id = Model3_Create();
    ASSERT_GE(id, 0);
    Model3& m = *Model3_Get(id);
    ASSERT_TRUE(Model3_ResizeMotions(m, 2));
    m.boneCount = 2;
    m.motions[0].frameCount = 2;
    m.motions[0].next = 1;
    Model3GroupTrack& group = m.motions[0].groupTracks[0];
    group.keyCount = 2;
    group.keys[1].frame = 4;
    m.bones[1].tracks[1] = {Model3BoneKey{}, Model3BoneKey{}};
    m.bones[1].tracks[1][1].frame = 10;
    m.animate = 1;
    m.loaded = 1;
    Frame_SetBusy(1);  // the pose has its own tests; only the motion pass here

    V_SyncSet(true);
    Frame_UpdateDelta();
    host.Advance(50);
    ASSERT_FLOAT_EQ(Frame_UpdateDelta(), 3.0f);
    Frame_AdvanceAnimations();
    // Frame 1 of motion 0, then motion 1 from its frame 0, then its frame 1.
    EXPECT_EQ(m.currentMotion, 1);
    EXPECT_EQ(m.currentFrame, 1);
    EXPECT_EQ(group.currentKey, 0);
    EXPECT_FLOAT_EQ(group.fraction, 0.25f);  // searched at frame 1, before motion 0 was left
    EXPECT_EQ(m.bones[1].currentKey, 0);
    EXPECT_FLOAT_EQ(m.bones[1].fraction, 0.1f);
}

TEST_F(FrameClock, VSyncAndPossessionWithoutADeviceOnlyStoreTheFlag) {
    EXPECT_TRUE(V_SyncGet());  // the start-up's value
    EXPECT_FALSE(CPU_PossessionGet());
    V_SyncSet(false);
    EXPECT_FALSE(V_SyncGet());
    EXPECT_EQ(Dev.present.presentInterval, 0);
    EXPECT_EQ(Dev.resetCount, 0);
    CPU_PossessionSet(true);
    EXPECT_TRUE(CPU_PossessionGet());
}

}  // namespace
