/*
 * Keeps the window records of the current sub-mode in step with their windows: it opens and closes
 * them, follows their messages and passes their input on to the shared Shell_On handlers. Drawing
 * is only requested, through redraw and refresh flags that are consumed elsewhere or, for the
 * underlay dialog, on that dialog's own timer. View_WinDlgProc first maps the window to its slot,
 * makes that view active and copies the window's geometry into the record, so the handlers it then
 * calls work on the right view. Slots outlive their windows, which lets View_CreateWindows reopen
 * what View_CloseExtraWindows closed.
 */
#include "editor/shell/views.h"

#include <cstdlib>

#include "editor/shell/commands.h"
#include "editor/shell/hook.h"
#include "editor/shell/view_fit.h"
#include "editor/shell/panels.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/pending.h"
#include "runtime/render/texture.h"

// Either 0 or 1: the toggle computes 1 minus the value, and the dialog passes it straight to its
// check box.
std::int32_t UnderlayVisible = 0;
std::string UnderlayPaths[3];
DialogWindowRecord SketchDialog;

namespace {

constexpr int kSketchTimer = 1;

// Null when the sub-mode is out of range. Callers test this before they index viewCount or call
// CountOf, which do no check of their own.
ViewWindow* SubModeViews() {
    const int sub = ZV.subMode;
    return sub >= 0 && sub < kSubModeCount ? ZV.views[sub] : nullptr;
}

// Clamped to 0..kViewsPerSubMode so that loops stay inside the array. This is an upper bound on
// the slots in use, not a number of open windows, because closing a view leaves viewCount alone.
int CountOf(int sub) {
    const int n = ZV.viewCount[sub];
    return n < 0 ? 0 : n > kViewsPerSubMode ? kViewsPerSubMode : n;
}

// Messages sent while CreateDialog runs arrive before v.window is assigned, so View_WinDlgProc
// finds no slot for them and returns 0. Moving the window comes after the assignment, and its
// messages then reach the record.
plat::Window MakeViewWindow(ViewWindow& v) {
    v.window = plat::CreateDialog("WIN_DLG", 0, ZV.mainWindow, View_WinDlgProc);
    plat::MoveWindow(v.window, v.x, v.y, v.width, v.height, true);
    plat::ShowWindow(v.window, plat::Show::Normal);
    return v.window;
}

// The view of this sub-mode whose window is `window` (a later match wins), or -1.
int ViewOfWindow(plat::Window window) {
    ViewWindow* views = SubModeViews();
    // An in-use slot whose window is closed holds a null handle, so a null argument would
    // otherwise match it.
    if (!views || !window) return -1;
    int found = -1;
    for (int i = 0; i < kViewsPerSubMode; ++i)
        if (views[i].inUse == 1 && views[i].window == window) found = i;
    return found;
}

void SetProjection(ViewWindow& v, int projection) {
    v.projection = projection;
    plat::SetWindowText(v.window, View_Title(projection));
    v.redraw = 1;
}

}  // namespace

const char* View_Title(int projection) {
    switch (projection) {
        case kProjectionFront: return "Front";
        case kProjectionTop: return "Top";
        case kProjectionSide: return "Side";
        case kProjectionPers: return "Pers";
        default: return "View";
    }
}

void View_InvalidateAll() {
    ViewWindow* views = SubModeViews();
    if (!views) return;
    const int count = CountOf(ZV.subMode);
    for (int v = 0; v < count; ++v)
        if (views[v].inUse == 1 && plat::IsWindow(views[v].window)) views[v].redraw = 1;
    Render_MarkTargetDirty(0);
    // The panels and dialogs that show the same data; the motion and 3D object strips keep their
    // own flags. (The 3D model editor's LAYER_DLG joins these when that editor lands.)
    Obj2ImagePanelDirty = Obj2KeyStripDirty = EffectKeyStripDirty = GroupPanelDirty = TexturePanelDirty = 1;
    SketchDialog.refresh = 1;
    ShellDialog.editOptions.refresh = 1;
    SketchDialog.refresh = 1;
    ShellDialog.editOptions.refresh = 1;
}

// The reset to 0 before the search makes view 0 the answer when the active window belongs to no
// slot, such as a dialog.
void View_PickActive() {
    ViewWindow* views = SubModeViews();
    if (!views) return;
    const MouseState& m = ZV.mouse;
    if (!m.left && !m.middle && !m.right) {
        ZV.activeViewIndex = 0;
        const plat::Window active = plat::GetActiveWindow();
        for (int i = 0; i < kViewsPerSubMode; ++i)
            if (views[i].inUse == 1 && plat::IsWindow(views[i].window) && views[i].window == active)
                ZV.activeViewIndex = i;
    }
    // While a button is held the index is not recomputed, so it is checked here before it
    // addresses the array.
    if (ZV.activeViewIndex < 0 || ZV.activeViewIndex >= kViewsPerSubMode) ZV.activeViewIndex = 0;
    ActiveView = &views[ZV.activeViewIndex];
}

int View_AddWindow(int open, int x, int y, int width, int height) {
    ViewWindow* views = SubModeViews();
    if (!views) return -1;
    // Starts at 1 because slot 0 is the main window.
    for (int i = 1; i < kViewsPerSubMode; ++i) {
        ViewWindow& v = views[i];
        if (v.inUse == 1) continue;
        // Raised only when the slot lies beyond the current count: taking slot 3 with a count of 2
        // makes it 4, while reusing slot 1 leaves it. Loops bounded by CountOf would otherwise
        // miss the new view.
        if (ZV.viewCount[ZV.subMode] < i + 1) ZV.viewCount[ZV.subMode] = i + 1;
        // Set before the window is made or moved, since ViewOfWindow ignores slots not in use and
        // the resulting messages would be dropped.
        v.inUse = 1;
        v.created = 1;
        v.open = open;
        v.x = x, v.y = y, v.width = width, v.height = height;
        if (!plat::IsWindow(v.window)) MakeViewWindow(v);
        else {
            plat::MoveWindow(v.window, x, y, width, height, true);
            plat::ShowWindow(v.window, plat::Show::Normal);
        }
        SetProjection(v, kProjectionFront);
        return i;
    }
    return -1;
}

// Heights run 200..349, widths 200..449, y 0..479 and x 0..639. Separate statements fix the order
// of the draws, which function arguments would leave unspecified.
int View_AddRandomWindow() {
    const int height = 200 + std::rand() % 150;
    const int width = 200 + std::rand() % 250;
    const int y = std::rand() % 480;
    const int x = std::rand() % 640;
    return View_AddWindow(1, x, y, width, height);
}

void View_CreateWindows() {
    ViewWindow* views = SubModeViews();
    if (!views) return;
    const int count = CountOf(ZV.subMode);
    for (int i = 1; i < count; ++i) {
        ViewWindow& v = views[i];
        // Only slots in use, marked open and lacking a live window are opened, so a repeated call
        // creates no duplicates.
        if (v.inUse != 1 || plat::IsWindow(v.window) || v.open != 1) continue;
        v.created = 1;
        MakeViewWindow(v);
        if (v.projection != kProjectionMain) plat::SetWindowText(v.window, View_Title(v.projection));
    }
    plat::SetActiveWindow(ZV.mainWindow);
}

// Leaves inUse, open and the rectangle as they are, unlike the Close message, which frees the
// slot.
void View_CloseExtraWindows() {
    ViewWindow* views = SubModeViews();
    if (!views) return;
    const int count = CountOf(ZV.subMode);
    for (int i = 1; i < count; ++i) {
        ViewWindow& v = views[i];
        if (!plat::IsWindow(v.window)) continue;
        plat::DestroyWindow(v.window);
        v.window = plat::Window{};
    }
    // SKETCH_DLG is created with a view window as its parent and goes down with it; its stale
    // handle is cleared here.
    if (!plat::IsWindow(SketchDialog.window)) SketchDialog.window = plat::Window{};
    plat::SetActiveWindow(ZV.mainWindow);
}

plat::LResult View_WinDlgProc(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    const plat::Rect outer = plat::GetWindowRect(window);
    ZV.activeViewIndex = 0;
    const int index = ViewOfWindow(window);
    // Unknown windows and the main view stop here, with the active index already back at 0.
    if (index < 1) return 0;
    ViewWindow& v = ZV.views[ZV.subMode][index];
    ZV.activeViewIndex = index;
    ActiveView = &v;
    SharedViewZoom = v.zoom;
    v.x = outer.left;
    v.y = outer.top;
    v.width = outer.right - outer.left;
    v.height = outer.bottom - outer.top;
    const plat::Rect client = plat::GetClientRect(window);
    v.clientWidth = client.right;
    v.clientHeight = client.bottom;

    switch (message) {
        case plat::msg::Move:
        case plat::msg::Size:
        case plat::msg::Activate:
        case plat::msg::ExitMenuLoop: View_InvalidateAll(); return 1;
        case plat::msg::Close:
            plat::DestroyWindow(window);
            v.window = plat::Window{};
            // Frees the slot for View_AddWindow; View_CreateWindows will no longer reopen it.
            v.inUse = 0;
            if (!plat::IsWindow(SketchDialog.window)) SketchDialog.window = plat::Window{};
            return 1;
        case plat::msg::GetMinMaxInfo:
            if (ZV.screenWidth > 0) {
                auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
                info->minTrackSize = plat::Point{100, 100};
                info->maxTrackSize = plat::Point{ZV.screenWidth, ZV.screenHeight};
            }
            return 1;
        case plat::msg::KeyDown:
            if (wParam < 256) ZV.keyDownTable[wParam] = 1;
            Shell_OnKeyDown(static_cast<int>(wParam));
            return 1;
        case plat::msg::KeyUp:
            if (wParam < 256) ZV.keyDownTable[wParam] = 0;
            Shell_OnKeyUp(static_cast<int>(wParam));
            return 1;
        case plat::msg::LButtonDown:
            ZV.mouse.left = 1;
            // Capture delivers the button's release here even when the pointer has left the
            // window; without it the pressed flag could stay set and View_PickActive would keep
            // the old view.
            plat::SetCapture(window);
            Shell_OnLButtonDown(lParam);
            return 1;
        case plat::msg::MButtonDown:
            ZV.mouse.middle = 1;
            plat::SetCapture(window);
            Shell_OnMButtonDown(lParam);
            return 1;
        case plat::msg::RButtonDown:
            ZV.mouse.right = 1;
            plat::SetCapture(window);
            Shell_OnRButtonDown(lParam);
            return 1;
        case plat::msg::LButtonUp:
            ZV.mouse.left = 0;
            plat::ReleaseCapture();
            Shell_OnLButtonUp(lParam);
            return 1;
        case plat::msg::MButtonUp:
            ZV.mouse.middle = 0;
            plat::ReleaseCapture();
            Shell_OnMButtonUp(lParam);
            return 1;
        case plat::msg::RButtonUp:
            ZV.mouse.right = 0;
            plat::ReleaseCapture();
            Shell_OnRButtonUp(lParam);
            return 1;
        case plat::msg::MouseMove: Shell_OnMouseMove(lParam); return 1;
        case plat::msg::Command:
            switch (static_cast<int>(plat::LowWord(wParam))) {
                case 40077: SetProjection(v, kProjectionFront); return 1;
                case 40078: SetProjection(v, kProjectionTop); return 1;
                case 40079: SetProjection(v, kProjectionSide); return 1;
                case 40081:
                    // One dialog serves all views: if it is already open it is only brought to the
                    // front.
                    if (!plat::IsWindow(SketchDialog.window)) {
                        SketchDialog.window = plat::CreateDialog("SKETCH_DLG", 0, window, View_SketchDlgProc);
                        plat::ShowWindow(SketchDialog.window, plat::Show::Normal);
                    }
                    plat::SetActiveWindow(SketchDialog.window);
                    return 1;
                case 40100: View_Fit(); return 1;
                default: return 0;
            }
        default:
            if (v.created == 1) v.created = 0;
            return 0;
    }
}

plat::LResult View_SketchDlgProc(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam) {
    // Index i ties together a button, its edit field, UnderlayPaths[i] and image handle i + 1.
    static constexpr int kButtons[3] = {1390, 1393, 1394};
    static constexpr int kEdits[3] = {1012, 1013, 1014};
    switch (message) {
        // The timer's messages fall through to the default branch, so a refresh request is picked
        // up within about 50 ms even when the dialog is otherwise idle.
        case plat::msg::InitDialog: plat::SetTimer(window, kSketchTimer, 50); return 1;
        case plat::msg::Move:
        case plat::msg::Size:
        case plat::msg::Activate:
        case plat::msg::ExitMenuLoop: View_InvalidateAll(); return 1;
        case plat::msg::Command: {
            const int id = static_cast<int>(plat::LowWord(wParam));
            for (int i = 0; i < 3; ++i) {
                if (id != kButtons[i]) continue;
                const std::string path =
                    File_ChooseOpen(ZV.mainWindow, "*", "下絵用のファイルを、選択して下さい。", UnderlayPaths[i]);
                // An empty result keeps the previous path and image.
                if (!path.empty()) {
                    UnderlayPaths[i] = path;
                    Texture_Load(ZV.imageHandle[i + 1], path, FileAsker::User);
                    SketchDialog.refresh = 1;
                }
                return 1;
            }
            if (id == 1391) {
                UnderlayVisible = 1 - UnderlayVisible;
                View_InvalidateAll();
                return 1;
            }
            if (id == 1392) {
                plat::DestroyWindow(window);
                SketchDialog.window = plat::Window{};
                return 1;
            }
            return 0;
        }
        default:
            if (SketchDialog.refresh == 1) {
                // Cleared before the controls are filled, so messages sent by those calls do not
                // enter this block again.
                SketchDialog.refresh = 0;
                plat::CheckDlgButton(window, 1391, UnderlayVisible);
                for (int i = 0; i < 3; ++i) plat::SetDlgItemText(window, kEdits[i], UnderlayPaths[i]);
            }
            return 0;
    }
}
