// The program entry and its main loop. Everything here runs on the main thread.
#include "editor/shell/entry.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include "editor/shell/dialogs.h"
#include "editor/shell/hook.h"
#include "editor/shell/kinds.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/preview.h"
#include "editor/shell/settings.h"
#include "editor/shell/shell_state.h"
#include "platform/base/path.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/resource_text.h"
#include "runtime/content/media.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_init.h"
#include "runtime/core/log.h"
#include "runtime/core/pending.h"
#include "runtime/render/render2d.h"
#include "runtime/render/camera.h"
#include "editor/shell/current.h"
#include "editor/shell/file_model.h"
#include "editor/shell/frame_update.h"
#include "editor/shell/panels.h"

namespace {

int g_idlePasses = 0;
int g_panelPassCounter = 0;

// The active view ages every pass, waiting or not; its age stops at the top instead of wrapping.
void AddAge(ViewWindow& v, std::int32_t by) { v.age = v.age > INT_MAX - by ? INT_MAX : v.age + by; }

int ViewCountOf(int subMode) {
    if (subMode < 0 || subMode >= kSubModeCount) return 0;
    int n = ZV.viewCount[subMode];
    return n < 0 ? 0 : n > kViewsPerSubMode ? kViewsPerSubMode : n;
}

bool IsRecordWindow(const DialogWindowRecord& r, plat::Window w) { return r.window && r.window == w; }

// Waits for a message while the library is paused. With a host pump the host keeps drawing and
// polling its input; without one the queue is waited on.
bool WaitMessage(plat::Message& m, const ShellEntryOptions& options) {
    if (!options.hostPump) {
        plat::GetMessage(m);
        return true;
    }
    for (;;) {
        if (plat::PeekMessage(m)) return true;
        options.hostPump();
        if (plat::PeekMessage(m)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules

std::optional<std::string> Shell_CommandLineName(const std::string& commandLine) {
    // One name in double quotes; anything shorter than a pair of quotes, or not starting with
    // one, is not a name.
    if (commandLine.size() < 2 || commandLine.front() != '"') return std::nullopt;
    return commandLine.substr(1, commandLine.size() - 2);
}

bool Shell_IsModelName(const std::string& name) {
    return plat::EqualsIgnoreCase(plat::PathExtension(plat::NormalizeSlashes(name)), "zvp");
}

bool Shell_WheelCounts(plat::Window active) {
    if (!active) return false;
    if (active == ZV.mainWindow) return true;
    const int sub = ZV.subMode;
    const int count = ViewCountOf(sub);
    for (int v = 1; v < count; ++v) {
        const ViewWindow& view = ZV.views[sub][v];
        if (view.inUse == 1 && plat::IsWindow(view.window) && view.window == active) return true;
    }
    const DialogWindowRecord* keyDialogs[] = {&ShellDialog.obj2Key,     &ShellDialog.motionKey2D, &ShellDialog.objKey,
                                              &ShellDialog.motion3D,    &ShellDialog.motionKey3D, &ShellDialog.movieKey,
                                              &ShellDialog.effectKey};
    for (const DialogWindowRecord* r : keyDialogs)
        if (IsRecordWindow(*r, active)) return true;
    return false;
}

int View_PickCandidate(const ViewWindow* views, int count) {
    int candidate = -1;
    for (int i = 0; i < count; ++i) {
        if (views[i].inUse != 1 || views[i].redraw != 1) continue;
        if (candidate < 0 || views[i].age > views[candidate].age) candidate = i;
    }
    return candidate;
}

ViewCamera View_MovieCamera(const ViewWindow& view, const float movieEye[3], const float movieTarget[3]) {
    ViewCamera c;
    const float x = view.centreX, y = view.centreY, z = view.centreZ, zoom = view.zoom;
    auto set = [](float* out, float a, float b, float d) { out[0] = a, out[1] = b, out[2] = d; };
    switch (view.projection) {
        case 1:
            set(c.eye, x, 10 + y, -16 / zoom - z);
            set(c.target, x, 10 + y, -z);
            break;
        case 2:
            // The eye drops below the target once zoom passes 2.1; kept as the view has always shown it.
            set(c.eye, x, 21 / zoom + y, -0.01f - z);
            set(c.target, x, 10 + y, -z);
            break;
        case 3:
            set(c.eye, 16 / zoom + x, 10 + y, -z);
            set(c.target, x, 10 + y, -z);
            break;
        default:
            set(c.eye, movieEye[0], movieEye[1], movieEye[2]);
            set(c.target, movieTarget[0], movieTarget[1], movieTarget[2]);
            break;
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// View scheduler

int View_Schedule() {
    const int sub = ZV.subMode;
    if (sub < 0 || sub >= kSubModeCount) return -1;
    const int count = ViewCountOf(sub);
    ViewWindow* views = ZV.views[sub];
    const int active = ZV.activeViewIndex;
    const bool activeValid = active >= 0 && active < kViewsPerSubMode;
    if (activeValid) AddAge(views[active], 3);

    const int candidate = View_PickCandidate(views, count);
    for (int i = 0; i < count; ++i)
        if (views[i].redraw == 1 && i != candidate) AddAge(views[i], 1);
    if (candidate < 0) return -1;

    views[candidate].age = 0;
    int chosen = candidate;
    const MouseState& mouse = ZV.mouse;
    if (activeValid && ((EditedViewOnly == 1 && (mouse.left || mouse.middle || mouse.right)) ||
                        (PlaybackOn == 1 && mouse.right)))
        chosen = active;

    Render_Enable3DScene(1);
    if (views[chosen].projection != 0 && views[chosen].projection != 4) Render_Enable3DScene(0);
    if (ZV.editorKind == kind::Movie) {
        Render_Enable3DScene(1);
        if (ZV.playbackTarget == kPlaybackAviOutput) chosen = 4;
        float eye[3], target[3];
        Movie_CurrentCamera(eye, target);
        ViewCamera c = View_MovieCamera(views[chosen], eye, target);
        Render_SetCameraEye(c.eye[0], c.eye[1], c.eye[2]);
        Render_SetCameraTarget(c.target[0], c.target[1], c.target[2]);
    }
    ZV.renderViewIndex = chosen;

    ViewWindow& view = views[chosen];
    view.originX = view.width / 2 - 4;
    view.originY = view.height / 2 - 26;
    const std::int32_t waited = view.redraw;
    view.redraw = 0;
    // A skipped frame (no time passed, a lost device) must not lose the request.
    if (!Frame_Step()) view.redraw = waited;
    return chosen;
}

// ---------------------------------------------------------------------------------------------
// Idle pass

void Shell_IdlePass() {
    ++g_idlePasses;
    // Texts are queued anew by every pass; a pass that renders no view must not let them pile up.
    Text_ClearQueue();
    Frame_StepFade(ZV.fadeLevel, ZV.fadeSpeed);
    Render_SetBrightness(ZV.fadeLevel);
    Frame_UpdateDelta();
    Frame_SetBusy(0);
    Shell_FrameUpdate();
    Model3_ProcessReleases();
    View_Schedule();
    Media_Update();  // after a rendered view's own call this does nothing
    ++g_panelPassCounter;
    if (g_panelPassCounter > 3 || ZV.playbackTarget == kPlaybackAviOutput) {
        g_panelPassCounter = 0;
        Panel_RepaintDirty();
    }
    Movie_BuildMotionTables();
    Frame_IdleSleep();
}

int Shell_IdlePassCount() { return g_idlePasses; }

// ---------------------------------------------------------------------------------------------
// Routing before dispatch

bool Shell_RouteMessage(plat::Message& m) {
    if (m.message == plat::msg::KeyUp) {
        const int vk = static_cast<int>(m.wParam);
        if (ZV.subMode == submode::Motion3D) Motion3D_OnKeyUp(vk);
        else if (ZV.subMode == kind::Movie) MovieMode_OnKeyUp(vk);
        else if (ZV.subMode == kind::Program) ProgramMode_OnKey(vk);
    } else if (m.message == plat::msg::MouseWheel) {
        if (Shell_WheelCounts(plat::GetActiveWindow())) {
            // One step per message, whatever the amount; no movement counts as forward.
            const int delta = static_cast<std::int16_t>(static_cast<std::uint16_t>((m.wParam >> 16) & 0xFFFF));
            if (delta < 0) Shell_OnWheelDown();
            else Shell_OnWheelUp();
        }
    }
    const int sub = ZV.subMode;
    const plat::Window groupSlot =
        sub >= 0 && sub < kSubModeCount ? Shell.subModeDialogSlots[sub][1].window : plat::Window{};
    const plat::Window navigation[] = {
        ShellDialog.group2D.window,     groupSlot,
        ShellDialog.polyNum.window,     ShellDialog.texture3D.window,
        ShellDialog.boneList.window,    ShellDialog.weight3D.window,
        ShellDialog.motion3D.window,    ShellDialog.motionList.window,
        ShellDialog.movieCamera.window, ShellDialog.movieImage.window,
        ShellDialog.movieModel.window,
    };
    for (plat::Window dialog : navigation)
        if (plat::IsWindow(dialog) && plat::IsDialogMessage(dialog, m)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Start-up, loop, close

bool Shell_StartUp(const std::string& commandLine) {
    g_idlePasses = 0;
    g_panelPassCounter = 0;
    std::string resourceError;
    if (!plat::LoadEmbeddedResources(resourceError))
        std::fprintf(stderr, "quillon: resources: %s\n", resourceError.c_str());
    // The shell sees the main window's messages from its first one, and the renderer calls the
    // current kind's passes.
    Window_SetShellHook(Shell_MessageHook);
    RenderShell.drawScene = Shell_DrawScene;
    RenderShell.drawOverlay = Shell_DrawOverlay;

    Shell.maxPolygonCount = 65000;
    ZV.maxFaceCount = 65000;
    if (!LibInit()) {
        Lib_ShowMessage("初期化に失敗しました。");
        return false;
    }
    Log_Print("データフォルダ : %s", ZV.dataFolder.c_str());
    Log_Print("ビデオチップ識別 : %d", static_cast<int>(ZV.gpu.level));

    ZV.editorKind = kind::Preview;
    ZV.subMode = 0;
    ZV.editorHost = 1;
    for (auto& d : Design2DByKind) d = 0;
    for (int k : {kind::Model2D, kind::Particle, kind::Effect, kind::Map2, kind::Program}) Design2DByKind[k] = 1;
    ZV.designScale = 0;

    plat::SetCurrentFolder(ZV.dataFolder);
    Settings_Load();

    const plat::Window main = ZV.mainWindow;
    plat::ShowWindow(main, plat::Show::Maximize);
    plat::Menu system = plat::GetSystemMenu(main);
    plat::RemoveMenuItem(system, plat::sc::Restore);
    plat::RemoveMenuItem(system, plat::sc::Move);
    Device_SetAntiAlias(ZV.antiAlias != 0);

    CurrentDocument = 0;
    // The modeling tool starts as the 2D modeling editor expects it at start-up.
    ModelingTool = 1;
    SharedViewZoom = ZV.views[0][0].zoom;
    OrbitYaw = -20.0f;
    OrbitPitch = 20.0f;
    EditorCommon_AllocWorkBuffers();
    Preview_CreateSceneAndModel();
    CurrentDocument = 0;
    Layer3D_ResetAndCreateFirst();
    CurvedSurface_NewWorkModel();

    ShellDialog.editPalette.refresh = 1;
    Kind_Enter();
    Movie_BuildMotionTables();
    Panel_CreateDib();

    if (!plat::IsWindow(ShellDialog.editPalette.window)) {
        plat::Window palette = plat::CreateDialog("EDIT_DLG", 0, main, Shell_EditDlgProc);
        ShellDialog.editPalette.window = palette;
        plat::MoveWindow(palette, 0, 47, 90, ZV.windowsVersionClass == 5 ? 270 : 265, true);
        plat::ShowWindow(palette, plat::Show::Normal);
    }

    ScreenHalfWidth = ZV.screenWidth / 2;
    ScreenHalfHeight = ZV.screenHeight / 2;
    const int h = Window_GetHeight();
    KeyStripRect = {0, h - 246, 1024, h + 54};

    Render_SetFadeLevel(1.0f);
    Frame_ResetTimer();

    if (std::optional<std::string> name = Shell_CommandLineName(commandLine); name && Shell_IsModelName(*name)) {
        Kind_SwitchTo3DModel();
        File_ImportModel(*name);
    }

    plat::SetActiveWindow(main);
    Log_Print("起動しました。");
    return true;
}

int Shell_MessageLoop(const ShellEntryOptions& options) {
    plat::Message m{};
    plat::PeekMessage(m, {}, 0, 0, plat::Peek::Keep);
    int passesSinceStart = 0;
    bool closePosted = false;
    for (;;) {
        const bool taken = Window_IsActive() ? plat::PeekMessage(m) : WaitMessage(m, options);
        if (taken) {
            if (m.message == plat::msg::Quit) break;
            if (!Shell_RouteMessage(m)) {
                plat::TranslateMessage(m);
                plat::DispatchMessage(m);
            }
            continue;
        }
        if (Window_IsActive() && Lib_IsInitialized()) {
            Shell_IdlePass();
            ++passesSinceStart;
            if (options.closeAfterIdlePasses > 0 && !closePosted && passesSinceStart >= options.closeAfterIdlePasses) {
                plat::PostMessage(ZV.mainWindow, plat::msg::Close, 0, 0);
                closePosted = true;
            }
        }
        Shell.keyLatch = 0;
        if (options.hostPump) options.hostPump();
    }
    return static_cast<int>(m.wParam);
}

int Shell_WinMain(const ShellEntryOptions& options) {
    if (!Shell_StartUp(options.commandLine)) return -1;
    const int code = Shell_MessageLoop(options);
    // The main window is gone. The loader is stopped here, while the window system still
    // stands, so a job that logs or asks something on its way out is still served; the program
    // then takes the library's globals and the window system down.
    LibRegistry_FreeModelsAndStopLoader();
    Window_SetShellHook(nullptr);
    return code;
}
