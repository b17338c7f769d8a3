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

    MotionClock c;
    ModelMotion m{100, -1, false};
    std::uint8_t ended = 0;
    int searches = 0;
    auto none = [](int) { return false; };
    EXPECT_EQ(Motion_AdvanceModel(c, 3.0f, m, ended, none, [&] { ++searches; }), 3);
    EXPECT_EQ(c.frame, 3);
    EXPECT_EQ(searches, 3);
    // Fractions accumulate.
    EXPECT_EQ(Motion_AdvanceModel(c, 0.6f, m, ended, none, [] {}), 0);
    EXPECT_EQ(Motion_AdvanceModel(c, 0.6f, m, ended, none, [] {}), 1);
    EXPECT_EQ(c.frame, 4);
}

TEST(Motion, EndsHoldLoopOrChain) {
    std::uint8_t ended = 0;
    auto none = [](int) { return false; };
    // Held: the frame stays at the frame count; readers use the last frame.
    MotionClock held{9, 0};
    ModelMotion once{10, -1, false};
    Motion_AdvanceModel(held, 5.0f, once, ended, none, [] {});
    EXPECT_EQ(held.frame, 10);
    EXPECT_EQ(Motion_FrameIndex(held.frame, 10), 9);
    EXPECT_EQ(ended, 0);
    // Looping: back to 0 and the ended flag.
    MotionClock loop{9, 0};
    ModelMotion looping{10, -1, true};
    Motion_AdvanceModel(loop, 1.0f, looping, ended, none, [] {});
    EXPECT_EQ(loop.frame, 0);
    EXPECT_EQ(ended, 1);
    // Chained: the next motion is started.
    MotionClock chain{9, 0};
    ModelMotion first{10, 2, false};
    int started = -1;
    Motion_AdvanceModel(chain, 1.0f, first, ended,
                        [&](int next) {
                            started = next;
                            first = ModelMotion{20, -1, true};
                            chain.frame = 0;
                            return true;
                        },
                        [] {});
    EXPECT_EQ(started, 2);
    EXPECT_EQ(chain.frame, 0);
    // No frames: nothing moves, nothing is read.
    MotionClock empty{0, 0};
    ModelMotion none0{0, -1, true};
    int searches = 0;
    EXPECT_EQ(Motion_AdvanceModel(empty, 3.0f, none0, ended, none, [&] { ++searches; }), 0);
    EXPECT_EQ(Motion_AdvanceLooping(empty, 3.0f, 0, [&] { ++searches; }), 0);
    EXPECT_EQ(searches, 0);
    // Looping objects wrap.
    MotionClock obj{4, 0};
    EXPECT_EQ(Motion_AdvanceLooping(obj, 2.0f, 5, [] {}), 2);
    EXPECT_EQ(obj.frame, 1);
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
