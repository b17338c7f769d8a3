// Fitting a view to the current model or its selection, and the drawing aids of the views: the
// guide grid of the orthographic views and the 2D canvas, the ground grid of the perspective
// view, and the axis gizmo whose hovered axis the move tools constrain a drag to.
//
// Does: change only a view's centre and zoom (and, fitting the perspective view, the library's
// camera); draw through the library's primitives into the frame being rendered.
// Does not: pick or move anything; the editors read GizmoAxis themselves.
#pragma once

#include <cstdint>

#include "editor/shell/shell_state.h"
#include "runtime/model3/model3.h"

// The 3D modeling selection a fit follows: mode 0 vertices, 1 faces; flags one int32 per
// position or face, 1 selected. Empty spans select nothing.
struct ModelingSelection {
    int mode = 0;
    const std::int32_t* vertexFlags = nullptr;
    int vertexCount = 0;
    const std::int32_t* faceFlags = nullptr;
    int faceCount = 0;
};

// The perspective fit gives up after this many steps of 1.1 (the view then stays as it was).
inline constexpr int kPerspectiveFitMaxSteps = 500;

extern MousePoint GizmoScreenPoints[4];  // centre, X tip, Y tip, Z tip
extern std::int32_t GizmoAxis;           // 0 X, 1 Y, 2 Z

// The orthographic fit of one view (projection 1..3) in a sub-mode. False when nothing was
// fitted: another sub-mode, no faces, no counted corner, or bounds under a pixel.
bool View_FitOrthographic(ViewWindow& view, const Model3& model, int subMode, const ModelingSelection& selection);
// The perspective fit (projection 0) inside an area of width x height pixels; places the camera.
// False, the view unchanged, when there was nothing to fit or the box never came inside.
bool View_FitPerspective(ViewWindow& view, const Model3& model, const ModelingSelection& selection, int width,
                         int height);

// The active view of the current sub-mode fitted to the current model; then every view redrawn,
// unless the modeling or texture sub-mode (orthographic) or the main view found nothing to fit.
void View_Fit();
// Views 1..count-1 fitted in turn; view 0 untouched; the active view index left 0.
void View_FitAll();

void View_DrawGuides();
void View_DrawGroundGrid();
void View_DrawAxisGizmo();
