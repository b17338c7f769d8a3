// One idle pass of the main loop turned into one presented frame, and the values that time the
// frames: the frame delta, the fade, the frames per second, V-sync and CPU possession. Also the
// runtime animation step, which advances the motions of every kind of object.
//
// Does: the pure rules (fade step, present rectangles, the animation step) as functions of
// their inputs, so they can be checked by tables; the steps that use the device and windows.
// Does not: choose the view to render (the editor shell's scheduler does) or draw the scene
// (the renderer does).
#pragma once

#include <cstdint>

#include "platform/gfx/types.h"
#include "platform/win/win.h"

// ---- timers and flags
void Frame_ResetTimer();
// The device's frame timer: stopped while the library is paused, its elapsed time 0 then.
void Frame_StartTimer();
void Frame_StopTimer();
bool Frame_IsFree();
void Frame_SetBusy(int busy);
int Lib_IsInitialized();

// The elapsed time of this idle pass in sixtieths of a second, (now - last) x 0.06 on the
// millisecond clock, stored in ZV.frameDelta. The first pass, and the first pass after
// Frame_ResetTimer, measures from that moment; a pass is counted as at most kFrameDeltaMax, so
// one long pause (a menu, a message box, a slow software frame) cannot throw animations far.
inline constexpr float kFrameDeltaMax = 10.0f;
float Frame_UpdateDelta();

// ---- fade
void Render_SetFadeSpeed(float speed);
void Render_SetFadeLevel(float level);  // level := value, speed := 0
// level += speed, clamped to 0..1; the speed becomes 0 at the clamp.
void Frame_StepFade(float& level, float& speed);

// ---- V-sync and CPU possession
bool CPU_PossessionGet();
void CPU_PossessionSet(bool on);
bool V_SyncGet();
void V_SyncSet(bool on);
// The idle pass's pause: 1 ms unless CPU possession is on.
void Frame_IdleSleep();

void Render_SetShadowColor(float r, float g, float b, float a);

// ---- frame step
// Counts the frame, updates the frames per second once more than a second has passed, renders
// and presents. True when a frame was rendered (a skipped frame lets the caller keep its redraw).
bool Frame_Step();
bool Frame_RenderAndPresent();

// Where the back buffer goes for a view. `present` false: nothing is presented.
struct PresentPlan {
    bool present = false;
    bool whole = false;       // the whole back buffer into the whole target
    bool mainWindow = false;  // into the main window instead of the view's own
    plat::gfx::Rect source{}, dest{};
};
PresentPlan Frame_PlanPresent(int editorKind, int projection, int backBufferWidth, int backBufferHeight,
                              int viewWidth, int viewHeight, int clientWidth, int clientHeight);

// ---- motions
// The step of one runtime animation pass: the frame delta with V-sync on, one frame without.
float Frame_AnimationStep(bool vSync, float frameDelta);

void Frame_AdvanceAnimations();
void Frame_UpdateObjectsAndModels();
