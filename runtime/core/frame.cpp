// The frame step: timers, fade, V-sync, CPU possession, render and present, animation passes.
#include "runtime/core/frame.h"

#include "platform/base/clock.h"
#include "runtime/content/avi.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/core/pending.h"
#include "runtime/content/media.h"
#include "runtime/render/scene_render.h"
#include "runtime/model3/model3_table.h"

namespace {

constexpr int kMovieKind = 23;

// The caller must have checked Dev.device, which is used here untested. Null rectangles stand for
// the whole back buffer and the whole target. A window without a surface gives false before
// anything is drawn.
bool PresentInto(plat::Window window, const plat::gfx::Rect* source, const plat::gfx::Rect* dest) {
    plat::Bitmap32* surface = plat::GetWindowSurface(window);
    if (!surface) return false;
    bool ok = Dev.device->Present(source, dest, *surface);
    plat::PresentWindow(window);
    return ok;
}

// Seconds of the device's timer since the last call; 0 while it is stopped.
double ElapsedSeconds() {
    std::uint64_t now = plat::ClockCounter();
    // While stopped, lastCounter is left alone; Frame_StartTimer stamps it afresh, so the stopped
    // span never enters an elapsed time.
    if (!Timing.counterStarted) return 0.0;
    std::uint64_t ticks = now - Timing.lastCounter;
    Timing.lastCounter = now;
    return static_cast<double>(ticks) / static_cast<double>(plat::ClockCounterFrequency());
}

}  // namespace

void Frame_StartTimer() {
    Timing.counterStarted = true;
    Timing.lastCounter = plat::ClockCounter();
}

void Frame_StopTimer() { Timing.counterStarted = false; }

void Frame_ResetTimer() {
    Timing.resetClock[0] = 0.0;
    Timing.resetClock[1] = static_cast<double>(plat::ClockMilliseconds());
    // The loop's own clock starts again too, so the pass after a pause is not one huge step.
    Timing.passClockStarted = false;
}

bool Frame_IsFree() { return ZV.busy == 0; }
void Frame_SetBusy(int busy) { ZV.busy = busy; }
int Lib_IsInitialized() { return ZV.initialized; }

float Frame_UpdateDelta() {
    std::uint32_t now = plat::ClockMilliseconds();
    if (!Timing.passClockStarted) {
        Timing.passClockStarted = true;
        Timing.lastPassMs = now;
    }
    // The unsigned subtraction stays right when the 32-bit millisecond count wraps. A 16 ms pass
    // gives 0.96; a 200 ms pass gives 12 and is cut to 10.
    float delta = static_cast<float>(now - Timing.lastPassMs) * 0.06f;
    Timing.lastPassMs = now;
    if (delta > kFrameDeltaMax) delta = kFrameDeltaMax;
    ZV.frameDelta = delta;
    return delta;
}

void Render_SetFadeSpeed(float speed) { ZV.fadeSpeed = speed; }
void Render_SetFadeLevel(float level) {
    ZV.fadeLevel = level;
    ZV.fadeSpeed = 0.0f;
}

void Frame_StepFade(float& level, float& speed) {
    // The speed is added before the ends are tested, so a fade can leave an end: level 1 with
    // speed -0.25 becomes 0.75 and keeps running. Level 0.9 with speed 0.25 stops at exactly 1.
    level += speed;
    if (level <= 0.0f) {
        level = 0.0f;
        speed = 0.0f;
    } else if (level >= 1.0f) {
        level = 1.0f;
        speed = 0.0f;
    }
}

bool CPU_PossessionGet() { return LibRegistry.cpuPossession != 0; }
void CPU_PossessionSet(bool on) {
    LibRegistry.cpuPossession = on ? 1 : 0;
    Log_Print(on ? "CPU占有する ZV.CPU_PossessionSet()" : "CPU占有しない ZV.CPU_PossessionSet()");
}

bool V_SyncGet() { return LibRegistry.vSync != 0; }
void V_SyncSet(bool on) {
    // Before the device exists only the flag is kept; the device is made with it.
    if (Dev.windowed) {
        Dev.present.presentInterval = on ? 1 : 0;
        if (Dev.device) {
            // The render targets are released before the reset and made again after it. The
            // registry flag is stored only below, so V_SyncGet still gives the old value during
            // these calls.
            Render_ReleaseTargets();
            Device_Reset();
            Render_CreateTargets();
            Render_MarkTargetDirty(0);
        }
    }
    LibRegistry.vSync = on ? 1 : 0;
    Log_Print(on ? "垂直同期を待つ ZV.V_SyncSet()" : "垂直同期を待たない ZV.V_SyncSet()");
    // The next Frame_UpdateDelta starts from its own moment and returns 0, so the time a reset
    // takes does not move animations.
    Frame_ResetTimer();
}

void Frame_IdleSleep() {
    if (!CPU_PossessionGet()) plat::SleepMilliseconds(1);
}

void Render_SetShadowColor(float r, float g, float b, float a) {
    LibRegistry.shadowColor[0] = r;
    LibRegistry.shadowColor[1] = g;
    LibRegistry.shadowColor[2] = b;
    LibRegistry.shadowColor[3] = a;
    Render_FillShadowQuad();
}

bool Frame_Step() {
    // The media window's picture moves whether or not a frame is rendered.
    Media_Update();
    // The high-resolution counter, so that no pass measures as zero on a coarse clock.
    double now = static_cast<double>(plat::ClockCounter()) / static_cast<double>(plat::ClockCounterFrequency());
    // Counted before rendering, so passes that Frame_RenderAndPresent skips count too. 90 passes
    // in 1.5 seconds give 60; fpsInt drops the fraction.
    Timing.frames += 1;
    if (now - Timing.lastUpdate > 1.0) {
        Timing.fps = static_cast<float>(Timing.frames / (now - Timing.lastUpdate));
        Timing.fpsInt = static_cast<std::int32_t>(Timing.fps);
        Timing.frames = 0;
        Timing.lastUpdate = now;
    }
    return Frame_RenderAndPresent();
}

PresentPlan Frame_PlanPresent(int editorKind, int projection, int bbWidth, int bbHeight, int viewWidth,
                              int viewHeight, int clientWidth, int clientHeight) {
    PresentPlan p;
    p.present = true;
    if (editorKind == kMovieKind) {
        if (projection == 0) {
            p.whole = true;
            p.mainWindow = true;
        } else if (projection >= 1 && projection <= 3) {
            // Takes the centre of the back buffer. With 1280 x 720 and a 640 x 480 view, left is
            // 320 and top 120, so the source runs from (320, 120) to (960, 600) and is copied
            // without scaling.
            int left = static_cast<int>((bbWidth - viewWidth) * 0.5);
            int top = static_cast<int>((bbHeight - viewHeight) * 0.5);
            p.source = {left, top, bbWidth - left, bbHeight - top};
            p.dest = {0, 0, viewWidth, viewHeight};
        } else {
            int left = static_cast<int>((bbWidth - clientWidth) * 0.5);
            int top = static_cast<int>((bbHeight - clientHeight) * 0.5);
            // Right and bottom are built from the client size, so source and destination match
            // exactly even when the halved difference was truncated.
            p.source = {left, top, left + clientWidth, top + clientHeight};
            p.dest = {0, 0, clientWidth, clientHeight};
        }
        return p;
    }
    // For the other editor kinds source and destination are the same rectangle, anchored at the
    // top left, so the picture is neither centred nor scaled.
    if (projection == 0) p.source = p.dest = {0, 0, bbWidth, bbHeight};
    else p.source = p.dest = {0, 0, viewWidth, viewHeight};
    return p;
}

bool Frame_RenderAndPresent() {
    if (ZV.videoPlaying) return false;
    // Without a device (before LibInit, after close) there is nothing to draw with.
    if (!Dev.device) return false;
    if (Dev.deviceLost) {
        // The device layer never loses its back buffer; a reset brings it back.
        if (Device_Reset() < 0) return false;
        Dev.deviceLost = 0;
        // The pass that resets the device draws nothing; false lets the caller keep its redraw,
        // and a later pass renders.
        return false;
    }
    // Read on every pass that gets this far, even with frameMoving off, so time spent not moving
    // is dropped instead of arriving later as one large step.
    double elapsed = ElapsedSeconds();
    // A stopped timer gives 0 and so halts rendering while frames are moving. With frameMoving off
    // the scene is still drawn, but appTime advances only for a singleStep, which is used up at
    // once.
    if (elapsed == 0.0 && Dev.frameMoving) return false;
    if (Dev.frameMoving || Dev.singleStep) {
        Timing.appTime += elapsed;
        Timing.elapsedTime = elapsed;
        Dev.singleStep = 0;
    }
    Render_Frame();

    bool presented = false;
    if (ZV.editorHost == 0) {
        presented = PresentInto(Dev.window, nullptr, nullptr);
    } else {
        // Both indexes are checked before they reach the views array. The result is true because
        // Render_Frame has already run, though nothing is presented and Avi_CaptureFrame is not
        // reached.
        if (ZV.subMode < 0 || ZV.subMode >= kSubModeCount || ZV.renderViewIndex < 0 ||
            ZV.renderViewIndex >= kViewsPerSubMode)
            return true;
        const ViewWindow& view = ZV.views[ZV.subMode][ZV.renderViewIndex];
        if (view.inUse != 1 || !plat::IsWindow(view.window)) return true;
        PresentPlan plan = Frame_PlanPresent(ZV.editorKind, view.projection, ZV.backBufferWidth, ZV.backBufferHeight,
                                             view.width, view.height, view.clientWidth, view.clientHeight);
        plat::Window target = plan.mainWindow ? Dev.window : view.window;
        presented = plan.whole ? PresentInto(target, nullptr, nullptr) : PresentInto(target, &plan.source, &plan.dest);
    }
    (void)presented;
    Avi_CaptureFrame();
    return true;
}

float Frame_AnimationStep(bool vSync, float frameDelta) { return vSync ? frameDelta : 1.0f; }

void Frame_AdvanceAnimations() {
    if (ZV.pause || ZV.videoPlaying) return;
    // With V-sync on, a 50 ms pass advances motions by 3 frames; with it off, each pass advances
    // them by exactly 1, however long it took.
    float step = Frame_AnimationStep(V_SyncGet(), ZV.frameDelta);
    Content_AdvanceAnimations(step);
    Model3_AdvanceAllMotions(step);
    Frame_UpdateObjectsAndModels();
}

void Frame_UpdateObjectsAndModels() {
    // The busy flag holds back only this update: Frame_AdvanceAnimations has already moved the
    // motions by then, and the matrices catch up on the next free pass.
    if (ZV.pause || !Frame_IsFree()) return;
    Object_UpdateAllMatrices();
    Model3_UpdateAll();
}
