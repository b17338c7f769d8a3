/*
 * Centres and zooms editor views on the model, and draws the guide lines, ground grid and axis
 * gizmo over them. View_Fit picks the active view and sends it through FitView to the orthographic
 * or the perspective fit, both of which gather bounds with ForEachCorner. The drawing routines use
 * the same scale of 40 * zoom pixels per unit and the same centre signs as the orthographic fit,
 * so these must change together. ActiveView and ZV.activeViewIndex are shared with the rest of the
 * shell and are changed by the fits.
 */
#include "editor/shell/view_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/shell/file_model.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/views.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/math3d.h"
#include "runtime/render/camera.h"
#include "runtime/render/render2d.h"

// Point 0 is the gizmo's centre and 1 to 3 are the tips of X, Y and Z. They persist between draws,
// which View_DrawAxisGizmo relies on during a drag.
MousePoint GizmoScreenPoints[4];
std::int32_t GizmoAxis = 0;

namespace {

// Bounds start inverted at this value so that the first corner replaces both ends; it has to
// exceed the coordinates being measured.
constexpr float kBoundStart = 99999.9f;

// Mode 0 looks at vertices, other modes at faces. A missing flag array counts as no selection, and
// only the value 1 counts as selected.
bool AnySelected(const ModelingSelection& s) {
    const std::int32_t* flags = s.mode == 0 ? s.vertexFlags : s.faceFlags;
    const int n = s.mode == 0 ? s.vertexCount : s.faceCount;
    if (!flags) return false;
    for (int i = 0; i < n; ++i)
        if (flags[i] == 1) return true;
    return false;
}

bool VertexSelected(const ModelingSelection& s, int index) {
    return s.vertexFlags && index >= 0 && index < s.vertexCount && s.vertexFlags[index] == 1;
}

// Calls f(position) for every counted corner of the model's faces; false when none counted.
template <class F>
bool ForEachCorner(const Model3& m, const std::vector<Vec3>& positions, bool onlySelected,
                   const ModelingSelection& s, F f) {
    bool any = false;
    // The smaller of the stored count and the real vector size bounds the loop. Positions no face
    // uses are not visited, and a shared one is visited once per face, which does not matter for
    // bounds.
    const int faces = std::min<int>(m.faceCount, static_cast<int>(m.faces.size()));
    const int count = static_cast<int>(positions.size());
    for (int i = 0; i < faces; ++i) {
        const Model3Face& face = m.faces[i];
        const int corners = std::min<int>(face.cornerCount, 4);
        for (int c = 0; c < corners; ++c) {
            const int p = face.corners[c].position;
            if (p < 0 || p >= count || p >= m.positionCount) continue;
            if (onlySelected && !VertexSelected(s, p)) continue;
            f(positions[p]);
            any = true;
        }
    }
    return any;
}

// Gives a flat extent a size of two units without moving its middle: 3..3 becomes 2..4. Without it
// a flat model would have a box of zero volume and a starting zoom of zero in View_FitPerspective.
void Widen(float& lo, float& hi) {
    if (hi == lo) {
        lo -= 1.0f;
        hi += 1.0f;
    }
}

float Trunc(float v) { return std::trunc(v); }

int ShellMouseX() { return MouseViewPos.x; }
int ShellMouseY() { return MouseViewPos.y; }

}  // namespace

// Returns false, with the view untouched, for other sub-modes or projections and when no corner
// counted. True can also mean that only the centre moved.
bool View_FitOrthographic(ViewWindow& view, const Model3& m, int subMode, const ModelingSelection& s) {
    bool onlySelected = false;
    int a = 24, b = 24;
    const std::vector<Vec3>* positions = &m.positions;
    switch (subMode) {
        case submode::Modeling3D:
        case submode::Texture3D:
            // With a selection the fit covers the selected vertices only; without one it covers
            // the whole model.
            onlySelected = AnySelected(s);
            a = 48, b = 96;
            break;
        case submode::Bone3D:
        case submode::Weight3D: break;
        case submode::Motion3D:
            // The skinned positions are indexed with the same corner indices, so they are used
            // only when they are at least as many as the base positions.
            if (m.animate != 0 && m.skinnedPositions.size() >= m.positions.size()) positions = &m.skinnedPositions;
            break;
        default: return false;
    }
    if (view.projection < kProjectionFront || view.projection > kProjectionSide) return false;
    float minU = kBoundStart, maxU = -kBoundStart, minV = kBoundStart, maxV = -kBoundStart;
    const int projection = view.projection;
    const bool any = ForEachCorner(m, *positions, onlySelected, s, [&](const Vec3& p) {
        float u = p.x, v = p.y;
        // u and v run as the screen does in the top and side views, right and down, so depth and
        // height change sign.
        if (projection == kProjectionTop) u = p.x, v = -p.z;
        if (projection == kProjectionSide) u = p.z, v = -p.y;
        minU = std::min(minU, u), maxU = std::max(maxU, u);
        minV = std::min(minV, v), maxV = std::max(maxV, v);
    });
    if (!any) return false;
    Widen(minU, maxU);
    Widen(minV, maxV);
    const float midU = (maxU + minU) * 0.5f, midV = (maxV + minV) * 0.5f;
    switch (projection) {
        case kProjectionFront: view.centreX = midU, view.centreY = midV; break;
        case kProjectionTop: view.centreX = midU, view.centreZ = midV; break;
        // The side view stores its Z centre negated: a middle of z = 5 gives centreZ = -5, and
        // View_DrawGuides then puts z = 5 at the view's origin pixel.
        default: view.centreZ = -midU, view.centreY = -midV; break;
    }
    const float k = 40.0f * view.zoom;
    const float du = Trunc(k * maxU) - Trunc(k * minU);
    const float dv = Trunc(k * maxV) - Trunc(k * minV);
    const int w = view.width - a, h = view.height - b;
    // A view too small for its margins, or bounds under a pixel, have no finite zoom: the
    // centre moves, the zoom stays.
    if (w <= 0 || h <= 0) return true;
    // The tighter direction decides. At zoom 0.25 a 10 x 10 model spans 100 pixels; in a 256 x 256
    // modeling view the room is 208 x 160, so the ratios are 0.48 and 0.625, and the zoom becomes
    // 0.4, where the model is 160 pixels high.
    const float r = std::max(du / static_cast<float>(w), dv / static_cast<float>(h));
    // Written as a negation so that a NaN ratio is caught as well.
    if (!(r > 0.0f) || !std::isfinite(r)) return true;
    view.zoom /= r;
    return true;
}

// Tries growing camera distances from the current orbit angles until the whole box projects inside
// the given size. The view is written only on success, but the render camera stays where the last
// step put it.
bool View_FitPerspective(ViewWindow& view, const Model3& m, const ModelingSelection& s, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    float lo[3] = {kBoundStart, kBoundStart, kBoundStart}, hi[3] = {-kBoundStart, -kBoundStart, -kBoundStart};
    const bool any = ForEachCorner(m, m.positions, AnySelected(s), s, [&](const Vec3& p) {
        const float v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
    });
    if (!any) return false;
    for (int i = 0; i < 3; ++i) Widen(lo[i], hi[i]);
    const float c[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    // A first guess from the box's volume: 100 x 100 x 100 gives 0.2. The loop only enlarges it,
    // by a tenth per step, so the search finds the first step that fits and does not shrink a
    // guess that is already too far out.
    float zoom = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]) * 2e-7f;
    Matrix orbit;
    Matrix_ComposeEulerDeg(orbit, 0, 0, 0, OrbitYaw, OrbitPitch, 0, 1, 1, 1);
    // The camera already orbits the centre, so the box's own corners are projected.
    for (int step = 0; step < kPerspectiveFitMaxSteps; ++step) {
        Vec3 offset;
        Vec3_TransformCoord(offset, 0, 0, -15.0f * zoom, orbit);
        Render_SetCameraEye(c[0] + offset.x, c[1] + offset.y, c[2] + offset.z);
        Render_SetCameraTarget(c[0], c[1], c[2]);
        bool inside = true;
        for (int i = 0; i < 8 && inside; ++i) {
            float sp[3];
            // The three bits of i choose low or high for X, Y and Z, which covers the eight
            // corners: i = 5 is high X, low Y, high Z.
            Render_ProjectToScreen(sp, i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
            // A projection that is no number counts as outside.
            inside = sp[0] >= 0 && sp[0] <= width && sp[1] >= 0 && sp[1] <= height;
        }
        if (inside) {
            view.centreX = c[0], view.centreY = c[1], view.centreZ = c[2];
            view.zoom = zoom;
            return true;
        }
        zoom *= 1.1f;
    }
    return false;
}

namespace {

// False when the views need no redraw: the modeling and texture sub-modes' orthographic fit and
// the perspective fit found nothing to fit and left the view as it was.
bool FitView(ViewWindow& view) {
    // No model still counts as needing a redraw.
    const Model3* m = Shell_CurrentModel3();
    if (!m) return true;
    const ModelingSelection s = Modeling3D_Selection();
    if (view.projection >= kProjectionFront && view.projection <= kProjectionSide) {
        const int sub = ZV.subMode;
        return View_FitOrthographic(view, *m, sub, s) || (sub != submode::Modeling3D && sub != submode::Texture3D);
    }
    if (view.projection == kProjectionMain) {
        // The client area is where the view is shown; the outer rectangle's edges say nothing
        // of its size.
        const plat::Rect client = plat::GetClientRect(ZV.mainWindow);
        return View_FitPerspective(view, *m, s, client.right, client.bottom);
    }
    return true;
}

}  // namespace

void View_Fit() {
    const int sub = ZV.subMode;
    if (sub >= 0 && sub < kSubModeCount) {
        // An index outside the table falls back to view 0 before it is used. With an invalid
        // sub-mode the fit is skipped, but the views are still redrawn.
        if (ZV.activeViewIndex < 0 || ZV.activeViewIndex >= kViewsPerSubMode) ZV.activeViewIndex = 0;
        ActiveView = &ZV.views[sub][ZV.activeViewIndex];
        if (!FitView(*ActiveView)) return;
    }
    View_InvalidateAll();
}

void View_FitAll() {
    Frame_UpdateObjectsAndModels();
    const int sub = ZV.subMode;
    if (sub < 0 || sub >= kSubModeCount) return;
    const int count = std::min(ZV.viewCount[sub], kViewsPerSubMode);
    // Starts at 1, so view 0 keeps its camera. View_Fit takes its target from activeViewIndex,
    // which is why the loop sets it; afterwards view 0 is active, whichever was before.
    for (int i = 1; i < count; ++i) {
        ZV.activeViewIndex = i;
        View_Fit();
    }
    ZV.activeViewIndex = 0;
    ActiveView = &ZV.views[sub][0];
}

void View_DrawGuides() {
    if (Shell.grid != 1 || !ActiveView) return;
    if (ZV.editorKind == kind::Model2D) {
        float px = 0, py = 0;
        if (!Model2_Slot0Position(px, py)) return;
        const int x = static_cast<int>(px), y = static_cast<int>(py);
        Render_DrawLine2DColor(0, y, 640, y, 0, 0, 0, 64);
        Render_DrawLine2DColor(x, 0, x, 480, 0, 0, 0, 64);
        return;
    }
    if (ZV.editorKind != kind::Model3D) return;
    const ViewWindow& v = *ActiveView;
    const int p = v.projection;
    if (p < kProjectionFront || p > kProjectionSide) return;
    const float ox = static_cast<float>(v.originX), oy = static_cast<float>(v.originY);
    const float k = 40.0f * v.zoom, W = static_cast<float>(v.width), H = static_cast<float>(v.height);
    // The world origin in view pixels. With zoom 0.25, centreX = 3 and ox = 128, k is 10 and x0 is
    // 98, three units left of the middle.
    float x0 = ox - k * v.centreX, y0 = oy + k * v.centreY;
    if (p == kProjectionTop) y0 = oy - k * v.centreZ;
    if (p == kProjectionSide) x0 = ox + k * v.centreZ;
    auto line = [](float x1, float y1, float x2, float y2, int r, int g, int b, int a) {
        Render_DrawLine2DColor(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2),
                               r, g, b, a);
    };
    for (int n = 1; n <= 39; ++n) {
        for (float x : {x0 + n * k, x0 - n * k}) line(x, 0, x, H, 112, 112, 112, 255);
        for (float y : {y0 + n * k, y0 - n * k}) line(0, y, W, y, 112, 112, 112, 255);
    }
    // The axis lines come after the grid so that their darker grey lies on top.
    line(0, y0, W, y0, 80, 80, 80, 255);
    line(x0, 0, x0, H, 80, 80, 80, 255);
    const int sub = ZV.subMode;
    if (sub != submode::Modeling3D && sub != submode::Texture3D) return;
    const ViewWindow& v0 = ZV.views[sub][0];
    // Marks view 0's centre in this view with arms of a fixed 64 pixels. Z centres are added
    // because the orthographic views store them negated and view 0 does not: -5 and 5 describe the
    // same point and give no offset.
    float px = ox + k * (v0.centreX - v.centreX), py = oy + k * (v.centreY - v0.centreY);
    if (p == kProjectionTop) py = oy - k * (v.centreZ + v0.centreZ);
    if (p == kProjectionSide) px = ox + k * (v.centreZ + v0.centreZ);
    if (p == kProjectionFront) {
        line(px, py, px + 64, py, 255, 0, 0, 196);
        line(px, py - 64, px, py, 0, 255, 0, 196);
    } else if (p == kProjectionTop) {
        line(px, py, px + 64, py, 255, 0, 0, 196);
        line(px, py, px, py + 64, 0, 0, 255, 196);
    } else {
        line(px - 64, py, px, py, 0, 0, 255, 196);
        line(px, py - 64, px, py, 0, 255, 0, 196);
    }
}

void View_DrawGroundGrid() {
    // Drawn only in the pass for view 0.
    if (Shell.grid != 1 || ZV.renderViewIndex != 0) return;
    auto line = [](float x1, float z1, float x2, float z2, int grey) {
        Point3D a, b;
        a.x = x1, a.z = z1, b.x = x2, b.z = z2;
        a.r = a.g = a.b = b.r = b.g = b.b = grey;
        Render_DrawLine3D(a, b);
    };
    for (int w = -20; w <= 20; ++w) {
        line(static_cast<float>(w), 20, static_cast<float>(w), -20, 112);
        line(-20, static_cast<float>(w), 20, static_cast<float>(w), 112);
    }
    line(-20, 0, 20, 0, 80);
    line(0, 20, 0, -20, 80);
}

void View_DrawAxisGizmo() {
    if (PlaybackOn == 1 || !ActiveView || ActiveView->projection != kProjectionMain) return;
    const MouseState& mouse = ZV.mouse;
    if (ZV.editorKind == kind::Preview && !mouse.left && !mouse.middle && !mouse.right) return;
    const ViewWindow& v = *ActiveView;
    // The arm grows with the zoom, as does the eye distance of 15 * zoom in View_FitPerspective,
    // so their ratio stays the same.
    const float L = 3.5f * v.zoom;
    // While the left button is held, the points and the axis keep their last values, so a drag
    // stays on the axis it started with.
    if (!mouse.left) {
        const float tips[4][3] = {{v.centreX, v.centreY, v.centreZ},
                                  {v.centreX + L, v.centreY, v.centreZ},
                                  {v.centreX, v.centreY + L, v.centreZ},
                                  {v.centreX, v.centreY, v.centreZ - L}};
        for (int i = 0; i < 4; ++i) {
            float s[3];
            Render_ProjectToScreen(s, tips[i][0], tips[i][1], tips[i][2]);
            // Converting a non-finite float to int is undefined, so such a point becomes 0.
            GizmoScreenPoints[i].x = std::isfinite(s[0]) ? static_cast<int>(s[0]) : 0;
            GizmoScreenPoints[i].y = std::isfinite(s[1]) ? static_cast<int>(s[1]) : 0;
        }
        const int mx = ShellMouseX(), my = ShellMouseY();
        auto dist = [&](int i) {
            return std::abs(GizmoScreenPoints[i].x - mx) + std::abs(GizmoScreenPoints[i].y - my);
        };
        const int dX = dist(1), dY = dist(2), dZ = dist(3);
        int best = dX;
        GizmoAxis = 0;
        // The nearest tip by summed x and y distance wins, ties going to the earlier axis.
        // Distances 40, 25 and 30 choose Y, as 25 is not above 30.
        if (dX > dY) GizmoAxis = 1, best = dY;
        if (best > dZ) GizmoAxis = 2;
    }
    const bool highlight = Editor_GizmoHighlight();
    const int colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int axis = 0; axis < 3; ++axis) {
        Point2D a, b;
        a.x = GizmoScreenPoints[0].x, a.y = GizmoScreenPoints[0].y;
        b.x = GizmoScreenPoints[axis + 1].x, b.y = GizmoScreenPoints[axis + 1].y;
        a.r = b.r = colours[axis][0], a.g = b.g = colours[axis][1], a.b = b.b = colours[axis][2];
        a.a = 0;
        // Each arm fades in from a transparent centre; when highlighting, the axes not chosen
        // reach only 64.
        b.a = highlight && axis != GizmoAxis ? 64 : 255;
        Render_DrawLine2D(a, b);
    }
}
