/*
 * Keeps one scene object tied to one model and shows it only while the preview kind is active.
 * Preview_CreateSceneAndModel has to run first, because entering and leaving find the object
 * through the id it stores. The frame routine then asks for a redraw on each pass, and one menu
 * command opens the render dialog, whose window handle and refresh flag live in
 * PreviewRenderDialog.
 */
#include "editor/shell/preview.h"

#include "editor/shell/kinds.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/view_fit.h"
#include "editor/shell/views.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"
#include "runtime/render/camera.h"
#include "runtime/render/render_state.h"

PreviewModeRecord PreviewMode;
DialogWindowRecord PreviewRenderDialog;

namespace {
constexpr int kRenderTimer = 1;
}

void Preview_CreateSceneAndModel() {
    PreviewMode.objectId = ObjectCreate();
    PreviewMode.modelId = Model3_Create();
    // Both ids are already stored here; if the lookup yields no object, only the link between them
    // is left out.
    if (OBJECT* o = Object_Get(PreviewMode.objectId)) o->modelId = PreviewMode.modelId;
}

void PreviewMode_Enter() {
    ZV.playbackTarget = 0;
    ZV.previousEditorKind = 0;
    CurrentDocument = 0;
    ZV.designScale = 0;
    CurrentMenu = plat::LoadMenu("MENU_PREVIEW");
    plat::SetMenu(ZV.mainWindow, CurrentMenu);
    Object_SetVisible(Object_Get(PreviewMode.objectId), 1);
}

void PreviewMode_Leave() { Object_SetVisible(Object_Get(PreviewMode.objectId), 0); }

void PreviewMode_Frame() {
    Render_SetBackColor(128, 128, 128);
    Render_Enable3DScene(1);
    const int sub = ZV.subMode;
    // The sub-mode indexes ZV.views, so a value outside 0 to kSubModeCount - 1 marks nothing.
    if (sub >= 0 && sub < kSubModeCount) ZV.views[sub][0].redraw = 1;
}

void PreviewMode_DrawScene() {
    View_DrawGroundGrid();
    View_DrawAxisGizmo();
}

void PreviewMode_OnCommand(int id) {
    // Testing the stored handle keeps a second dialog from opening while the first still exists.
    if (id != 40061 || plat::IsWindow(PreviewRenderDialog.window)) return;
    PreviewRenderDialog.window =
        plat::CreateDialog("PREVIEW_RENDER_DLG", 0, ZV.mainWindow, PreviewMode_RenderDlgProc);
    plat::ShowWindow(PreviewRenderDialog.window, plat::Show::Normal);
}

void PreviewMode_OnButtonDown(plat::LParam) {
    for (MousePoint& p : DragAnchors) p = MouseViewPos;
    View_InvalidateAll();
}

plat::LResult PreviewMode_RenderDlgProc(plat::Window dialog, std::uint32_t message, plat::WParam wParam,
                                        plat::LParam) {
    DialogWindowRecord& rec = PreviewRenderDialog;
    if (message == plat::msg::InitDialog) {
        plat::SetTimer(dialog, kRenderTimer, 50);
        // The name is not written here; the next message that is not a command, at the latest a
        // tick of the 50 ms timer, fills control 1320 once and clears the flag.
        rec.refresh = 1;
        return 1;
    }
    if (message != plat::msg::Command) {
        if (rec.refresh == 1) {
            rec.refresh = 0;
            plat::SetDlgItemText(dialog, 1320, ZV.movieRenderName);
        }
        return 0;
    }
    // The low word of wParam holds the control id; the high word carries the notification code and
    // is ignored.
    switch (plat::LowWord(wParam)) {
        case 1318:
            // A name that does not fit the capture path is refused there, never cut.
            Render_SaveBackBuffer(plat::GetDlgItemText(dialog, 1320, 1024) + ".BMP");
            return 1;
        case 1319:
            plat::DestroyWindow(dialog);
            rec.window = plat::Window{};
            return 1;
        default: return 0;
    }
}
