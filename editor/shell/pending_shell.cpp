// waiting for the editor shell: the least behaviour of the shell's kinds, hook, views,
// panels and palette, and of the editors the loop hands key-ups to. Each entry goes when its
// routine is built.
#include "editor/shell/pending_shell.h"

#include "editor/shell/settings.h"
#include "editor/shell/shell_state.h"
#include "platform/base/path.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/pending.h"

ShellPendingCalls ShellPending;

// ---- waiting for the model table and the 3D and 2D model editors: what the kind switches ask
// of them.
int EditorCommon_CurrentModel3FaceCount() { return ShellPending.currentModelFaces; }
void Model3DEditor_ResetForSwitch() { ++ShellPending.model3DSwitchResets; }
void Model2_EnsureSlot0() { ++ShellPending.model2Slot0Made; }

// ---- waiting for the current pointers: only the current view record, the active view.
void EditorCommon_RefreshCurrentPointers() {
    const int sub = ZV.subMode, v = ZV.activeViewIndex;
    if (sub >= 0 && sub < kSubModeCount && v >= 0 && v < kViewsPerSubMode) ActiveView = &ZV.views[sub][v];
}

void Shell_FrameUpdate() { ++ShellPending.frameUpdates; }
void Shell_OpenEditOptions() {}

// ---- waiting for the main-window hook: settings on destroy, views flagged on move, size and
// activation, and the key latch; no mouse, wheel or menu command reaches a kind yet.
void Shell_MessageHook(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam) {
    const plat::Rect r = plat::GetWindowRect(window);
    if (r.left > -3200) MainWindowRect = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    switch (message) {
        case plat::msg::Destroy: Settings_Save(); break;
        case plat::msg::Move:
        case plat::msg::Size:
        case plat::msg::Activate: View_InvalidateAll(); break;
        case plat::msg::KeyDown: Shell_OnKeyDown(static_cast<int>(wParam)); break;
        case plat::msg::KeyUp: Shell_OnKeyUp(static_cast<int>(wParam)); break;
        default: break;
    }
}

void Shell_OnKeyDown(int) {
    if (Shell.keyLatch) return;
    Shell.keyLatch = 1;
    ++ShellPending.keyDown;
}

void Shell_OnKeyUp(int) {
    if (Shell.keyLatch) return;
    Shell.keyLatch = 1;
    ++ShellPending.keyUp;
}

void Shell_OnWheelUp() { ++ShellPending.wheelUp; }
void Shell_OnWheelDown() { ++ShellPending.wheelDown; }

// ---- waiting for the view windows: the redraw flags only.
void View_InvalidateAll() {
    const int sub = ZV.subMode;
    if (sub < 0 || sub >= kSubModeCount) return;
    const int count = ZV.viewCount[sub] < kViewsPerSubMode ? ZV.viewCount[sub] : kViewsPerSubMode;
    for (int v = 0; v < count; ++v) {
        ViewWindow& w = ZV.views[sub][v];
        if (w.inUse == 1 && plat::IsWindow(w.window)) w.redraw = 1;
    }
    Render_MarkTargetDirty(0);
}

// ---- waiting for the key-strip panels: no bitmap, nothing to repaint.
void Panel_CreateDib() {}
void Panel_RepaintDirty() { ++ShellPending.panelRepaints; }

// ---- waiting for the shared editor routines: no work arrays yet.
void EditorCommon_AllocWorkBuffers() {}

// ---- waiting for the kind palette: the dialog stands with its controls; its buttons do nothing.
plat::LResult Shell_EditDlgProc(plat::Window, std::uint32_t message, plat::WParam, plat::LParam) {
    return message == plat::msg::InitDialog ? 1 : 0;
}

// ---- waiting for the preview kind, the 3D model editor and the curved surfaces: no scene
// object, model or layer is made.
void Preview_CreateSceneAndModel() {}
void Layer3D_ResetAndCreateFirst() {}
void CurvedSurface_NewWorkModel() {}

// ---- waiting for the file commands: the path is worked out and remembered, nothing is read.
void File_ImportModel(const std::string& name) {
    std::string path = plat::NormalizeSlashes(name);
    if (path.empty() || path.front() != '/') path = plat::PathJoin(plat::CurrentFolder(), path);
    ShellPending.importedPath = path;
    ++ShellPending.imports;
}

// ---- waiting for the 3D motion, movie and program editors.
void Motion3D_OnKeyUp(int) { ++ShellPending.motion3DKeyUp; }
void MovieMode_OnKeyUp(int) { ++ShellPending.movieKeyUp; }
void ProgramMode_OnKey(int) { ++ShellPending.programKey; }

// ---- waiting for the movie: the camera stays where the library has it.
void Movie_CurrentCamera(float eye[3], float target[3]) {
    for (int i = 0; i < 3; ++i) {
        eye[i] = LibRegistry.eye[i];
        target[i] = LibRegistry.target[i];
    }
}
