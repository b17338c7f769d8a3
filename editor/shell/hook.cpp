#include "editor/shell/hook.h"

#include "editor/shell/commands.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/kinds.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/settings.h"
#include "editor/shell/shell_state.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "editor/shell/current.h"
#include "editor/shell/view_fit.h"
#include "editor/shell/views.h"

namespace {

bool AnyButton() { return ZV.mouse.left == 1 || ZV.mouse.middle == 1 || ZV.mouse.right == 1; }

void StoreMouse(plat::LParam lParam) { MouseViewPos = Shell_DecodeMouse(lParam); }

// A drag follows the current bone number, which a list or tree may have changed since the frame.
void RefreshCurrentBone() {
    Model3* m = Model3_Get(GetCurrentModelIndex());
    const int b = CurrentBoneIndex;
    CurrentModel3Bone = m && m->loaded.load() && b >= 0 && b < m->boneCount && b < kModel3MaxBones
                            ? &m->bones[static_cast<std::size_t>(b)]
                            : nullptr;
}

// One editor action per idle pass; true when this message may act.
bool TakeLatch() {
    if (Shell.keyLatch) return false;
    Shell.keyLatch = 1;
    return true;
}

void Wheel(bool forward) {
    const bool reverse = Shell.reverseWheel != 0;
    EditorCommon_RefreshCurrentPointers();
    const int k = ZV.editorKind, sub = ZV.subMode;
    if (k == kind::Particle || k == kind::Map2 || k == kind::Program) return;
    ViewWindow* view = ActiveView;
    const float f = Shell_WheelZoomFactor(k, sub, view ? view->projection : 0, forward, reverse);
    if (f != 0.0f) {
        if (view) view->zoom *= f;
    } else if (k == kind::Model3D && (sub == submode::Object3D || sub == submode::Motion3D)) {
        Editor_WheelKeyStep(forward);
    } else if ((k == kind::Model2D && (sub == submode::Object2D || sub == submode::Motion2D)) || k == kind::Effect ||
               k == kind::Movie) {
        Editor_WheelKeyStep(forward);
        if (k == kind::Effect) return;  // the effect kind redraws its own panel
    } else {
        return;
    }
    View_InvalidateAll();
}

}  // namespace

MousePoint Shell_DecodeMouse(plat::LParam lParam) {
    const auto p = static_cast<std::uintptr_t>(lParam);
    return MousePoint{Window_MouseCoord(plat::LowWord(p)), Window_MouseCoord(plat::HighWord(p))};
}

float Shell_WheelZoomFactor(int k, int sub, int projection, bool forward, bool reverse) {
    const float f = (forward != reverse) ? 0.8f : 1.2f;  // the factor of the preview's turn
    const float other = f == 0.8f ? 1.2f : 0.8f;
    if (k == kind::Preview || k == kind::Collision) return f;
    if (k == kind::Model2D && sub >= submode::Modeling2D && sub < submode::Motion2D)
        return projection == 0 ? (forward ? 1.2f : 0.8f) : (forward ? 0.8f : 1.2f);  // never reversed
    if (k == kind::Model3D && sub >= submode::Modeling3D && sub <= submode::Weight3D)
        return projection == 0 ? f : other;
    return 0.0f;
}

void Shell_MessageHook(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    const plat::Rect r = plat::GetWindowRect(window);
    if (r.left > -3200) MainWindowRect = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    // The view under the user's hand is active before any key, button or command acts on it.
    View_PickActive();
    // While a command waits for a model, the wait's own message pump runs: another command or an
    // editor key then would load, release or edit models under the waiting one.
    if (Model3_IsWaiting() && (message == plat::msg::Command || message == plat::msg::KeyDown)) return;
    switch (message) {
        case plat::msg::Destroy: Settings_Save(); break;
        case plat::msg::Move:
        case plat::msg::Size:
        case plat::msg::Activate: View_InvalidateAll(); break;
        case plat::msg::KeyDown: Shell_OnKeyDown(static_cast<int>(wParam)); break;
        case plat::msg::KeyUp: Shell_OnKeyUp(static_cast<int>(wParam)); break;
        case plat::msg::Command: {
            const int id = static_cast<int>(wParam);
            const bool shared = MenuCommand_Run(id);
            if (const auto command = Kind_Current().command) command(id);
            else if (!shared) MenuCommand_RefuseUnhandled(id);
            break;
        }
        case plat::msg::MouseMove: Shell_OnMouseMove(lParam); break;
        case plat::msg::LButtonDown: Shell_OnLButtonDown(lParam); break;
        case plat::msg::LButtonUp: Shell_OnLButtonUp(lParam); break;
        case plat::msg::MButtonDown: Shell_OnMButtonDown(lParam); break;
        case plat::msg::MButtonUp: Shell_OnMButtonUp(lParam); break;
        case plat::msg::RButtonDown: Shell_OnRButtonDown(lParam); break;
        case plat::msg::RButtonUp: Shell_OnRButtonUp(lParam); break;
        case plat::msg::LButtonDoubleClick:
            if (ZV.subMode == submode::Motion3D) Motion3D_CreateKeyForSelectedBone();
            break;
        default: break;
    }
}

void Shell_OnKeyDown(int vk) {
    // The modifier flags follow every key message, latched or not, so they never stick.
    if (vk == plat::key::Shift) Shell.shiftHeld = 1;
    if (vk == 'Z') Shell.zHeld = 1;
    if (!TakeLatch()) return;
    if (const auto keyDown = Kind_Current().keyDown) keyDown(vk);
}

void Shell_OnKeyUp(int vk) {
    if (vk == plat::key::Shift) Shell.shiftHeld = 0;
    if (vk == 'Z') Shell.zHeld = 0;
    if (!TakeLatch()) return;
    const int k = ZV.editorKind;
    switch (vk) {
        case plat::key::Escape: Shell_ConfirmQuit(); break;
        case 'F': View_Fit(); break;
        case 'O': Shell_OpenOptions(); break;
        case 'I':
        case 'U':
            // Undo rings are the 3D model kind's layers; elsewhere the document number is a track
            // or a part, not a layer.
            if (k == kind::Model3D && CurrentDocument >= 0 && CurrentDocument < Layer3D_Count())
                Undo3D_Step(CurrentDocument, vk == 'I' ? 1 : -1);
            break;
        case plat::key::F2:
            Device_SetAntiAlias(ZV.antiAlias != 1);
            ShellDialog.options.refresh = 1;
            View_InvalidateAll();
            break;
        case plat::key::F3: V_SyncSet(!V_SyncGet()); break;
        case plat::key::F4: CPU_PossessionSet(!CPU_PossessionGet()); break;
        case plat::key::F5:
            if (k == kind::Program) ProgramMode_Run();
            else EditorCommon_RefreshAllDialogs();
            break;
        case plat::key::F6:
            if (k == kind::Program) ProgramMode_Stop();
            break;
        case plat::key::F9: Model3_ToggleAllVBTypes(); break;
        default: break;  // F7, F8 and F11 loaded sample files from fixed folders: not kept
    }
    if (k == kind::Model3D)
        if (const auto keyUp = Kind_Current().keyUp) keyUp(vk);
}

void Shell_OnLButtonDown(plat::LParam lParam) {
    StoreMouse(lParam);
    if (const auto f = Kind_Current().leftDown) f(lParam);
}

void Shell_OnMButtonDown(plat::LParam lParam) {
    StoreMouse(lParam);
    if (const auto f = Kind_Current().middleDown) f(lParam);
}

void Shell_OnRButtonDown(plat::LParam lParam) {
    StoreMouse(lParam);
    if (const auto f = Kind_Current().rightDown) f(lParam);
}

void Shell_OnLButtonUp(plat::LParam lParam) {
    StoreMouse(lParam);
    // Left and right together pan; letting go of the left ends it and the kind sees no release.
    if (ZV.mouse.right == 1) {
        ZV.mouse.right = 0;
        return;
    }
    View_InvalidateAll();
    EditorCommon_RefreshCurrentPointers();
    if (const auto f = Kind_Current().leftUp) f(lParam);
}

void Shell_OnRButtonUp(plat::LParam lParam) {
    StoreMouse(lParam);
    if (ZV.mouse.left == 1) {
        ZV.mouse.left = 0;
        return;
    }
    View_InvalidateAll();
    if (const auto f = Kind_Current().rightUp) f(lParam);
}

void Shell_OnMButtonUp(plat::LParam lParam) {
    View_InvalidateAll();
    if (const auto f = Kind_Current().middleUp) f(lParam);
}

void Shell_OnMouseMove(plat::LParam lParam) {
    RefreshCurrentBone();
    if (AnyButton()) View_InvalidateAll();
    const MousePoint p = Shell_DecodeMouse(lParam);
    MouseViewPos = p;
    MouseDeltaX = static_cast<float>(p.x - MouseLastPos.x);
    MouseDeltaY = static_cast<float>(p.y - MouseLastPos.y);
    MouseLastPos = p;
    MouseMovePos = p;
    if (const auto f = Kind_Current().move) f(lParam);
    if (Shell.autoSelect == 1 && !AnyButton()) Modeling3D_PickAtCursor();
}

void Shell_OnWheelUp() { Wheel(true); }
void Shell_OnWheelDown() { Wheel(false); }
