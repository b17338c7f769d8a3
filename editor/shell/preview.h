// The preview kind (kind 0), where the program starts: one model placed by one scene object in
// the main view, orbited, panned and zoomed with the mouse, and the render dialog that saves the
// back buffer as a BMP file.
//
// Does: make the preview's object and model at start-up, show and hide the object with the kind,
// keep the main view redrawn every pass, draw the ground grid and gizmo, run PREVIEW_RENDER_DLG.
// Does not: load or save models (file_model.h replaces the preview's model).
#pragma once

#include <cstdint>

#include "editor/shell/shell_state.h"
#include "platform/win/win.h"

struct PreviewModeRecord {
    std::int32_t objectId = -1;
    std::int32_t modelId = -1;
};
extern PreviewModeRecord PreviewMode;
extern DialogWindowRecord PreviewRenderDialog;

// The preview's scene object and empty model, made once at start-up.
void Preview_CreateSceneAndModel();
void PreviewMode_Enter();
void PreviewMode_Leave();
void PreviewMode_Frame();
void PreviewMode_DrawScene();
void PreviewMode_OnCommand(int id);
void PreviewMode_OnButtonDown(plat::LParam lParam);
plat::LResult PreviewMode_RenderDlgProc(plat::Window dialog, std::uint32_t message, plat::WParam wParam,
                                        plat::LParam lParam);
