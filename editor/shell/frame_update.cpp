/*
 * Turns one pass's mouse, zoom and playback state into view centres, orbit angles, camera and
 * light. Shell_FrameUpdate drives it: it refreshes the current pointers and the active view, moves
 * that view through Shell_MouseCamera, runs the kind's frame routine, and then places the main
 * camera from the resulting values. OrbitYaw, OrbitPitch and the view's centre and zoom carry the
 * state from pass to pass, while the mouse deltas last one pass. Shell_IdlePass calls it before
 * View_Schedule, so the rendered view sees this pass's movement.
 */
#include "editor/shell/frame_update.h"

#include <cstdio>

#include "editor/shell/file_model.h"
#include "editor/shell/kinds.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/rows.h"
#include "editor/shell/shell_state.h"
#include "editor/shell/views.h"
#include "platform/base/path.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/math3d.h"
#include "runtime/model3/model3_load.h"
#include "runtime/render/camera.h"
#include "runtime/render/render_state.h"
#include "editor/shell/current.h"

std::int32_t RedrawRequest = 0;
std::int32_t TitleCounter = 0;
float EditorZoom2D = 1.0f;
std::int32_t BoneSelectFlags[kBoneSelectRows] = {};

namespace {

// Decides where a zoom step on a projection 0 view goes: true changes that view's own zoom, false
// the shared EditorZoom2D.
bool ZoomsLikeAModel(int kindNumber, int sub) {
    return kindNumber == kind::Preview || sub == submode::Object3D ||
           (sub >= submode::Modeling3D && sub <= submode::Motion3D);
}

// The version is held in thousandths: 1234 is shown as "1.234".
std::string Versioned(const std::string& fileName, std::int32_t version) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4.3f", static_cast<double>(version) / 1000.0);
    return std::string(" ") + kLibTitle + "   " + fileName + " ( Ver " + buf + " )";
}

// The 2D kinds add the pass's mouse delta to the centre; the others use the distance from the
// position the previous pan step stored, which is why that anchor is renewed at the end.
void PanView(ViewWindow& view) {
    DragAnchors[kAnchorDrag] = MouseViewPos;
    const int k = ZV.editorKind;
    const float dx = static_cast<float>(MouseViewPos.x - DragAnchors[kAnchorPanPrevious].x);
    const float dy = static_cast<float>(MouseViewPos.y - DragAnchors[kAnchorPanPrevious].y);
    const float z = view.zoom;
    if (k >= 0 && k < kKindCount && Design2DByKind[k] == 1) {
        view.centreX += MouseDeltaX;
        view.centreY += MouseDeltaY;
        const float W = static_cast<float>(ScreenHalfWidth), H = static_cast<float>(ScreenHalfHeight);
        // With half sizes 960 and 540 the centre stays within -639..638 and -299..376.
        const float loX = 321 - W, hiX = W - 322, loY = 241 - H, hiY = H - 164;
        if (view.centreX < loX) view.centreX = loX;
        if (view.centreX > hiX) view.centreX = hiX;
        if (view.centreY < loY) view.centreY = loY;
        if (view.centreY > hiY) view.centreY = hiY;
    } else {
        switch (view.projection) {
            case 1:
                // Here a larger zoom magnifies, so the same drag covers less of the model: 40
                // pixels at zoom 2 move the centre by 0.5.
                view.centreX -= dx / z * 0.025f;
                view.centreY += dy / z * 0.025f;
                break;
            case 2:
                view.centreX -= dx / z * 0.025f;
                view.centreZ -= dy / z * 0.025f;
                break;
            case 3:
                view.centreZ += dx / z * 0.025f;
                view.centreY += dy / z * 0.025f;
                break;
            default:
                if (k == kind::Movie) {
                    view.centreX += dx;
                    view.centreY += dy;
                } else {
                    Matrix m;
                    // Turns the drag by the orbit angles so the model follows the mouse whichever
                    // way it is seen. The negated yaw belongs with the signs below, where only x
                    // is subtracted; change them together.
                    Matrix_ComposeEulerDeg(m, 0, 0, 0, -OrbitYaw, OrbitPitch, 0, 1, 1, 1);
                    Vec3 v;
                    Vec3_TransformCoord(v, dx, dy, 0, m);
                    // Zoom is a distance in this view, so it multiplies here instead of dividing:
                    // farther out, a pixel covers more.
                    const float s = z * 0.013f;
                    view.centreX -= s * v.x;
                    view.centreY += s * v.y;
                    view.centreZ += s * v.z;
                }
                break;
        }
    }
    DragAnchors[kAnchorPanPrevious] = MouseViewPos;
}

void ZoomStep(ViewWindow& view, bool inward, float k) {
    const bool model = ZoomsLikeAModel(ZV.editorKind, ZV.subMode);
    // inward is the left button: the main view comes closer, the others magnify.
    const float sign = inward ? 1.0f : -1.0f;
    if (view.projection == 0) {
        if (model) view.zoom -= sign * k;
        else EditorZoom2D -= sign * k;
    } else {
        view.zoom += sign * k;
    }
    View_InvalidateAll();
}

// Puts the eye 15 times the zoom away from the view's centre, turned by the orbit angles: zoom 2
// gives 30 units. The light sits at the eye, except for the collision kind, which replaces it with
// a fixed one. Movies get only their light here, because View_Schedule sets their camera once it
// has chosen the view.
void PlaceMainCamera() {
    const int k = ZV.editorKind, sub = ZV.subMode;
    if (k == kind::Program || sub < 0 || sub >= kSubModeCount) return;
    if (k == kind::Movie) {
        Render_SetLightPosition(-500, 500, -500);
        return;
    }
    const ViewWindow& v0 = ZV.views[sub][0];
    Matrix m;
    Matrix_ComposeEulerDeg(m, 0, 0, 0, OrbitYaw, OrbitPitch, 0, 1, 1, 1);
    Vec3 v;
    Vec3_TransformCoord(v, 0, 0, -15.0f * v0.zoom, m);
    Render_SetCameraEye(v0.centreX + v.x, v0.centreY + v.y, v0.centreZ + v.z);
    Render_SetCameraTarget(v0.centreX, v0.centreY, v0.centreZ);
    Render_SetLightPosition(v0.centreX + v.x, v0.centreY + v.y, v0.centreZ + v.z);
    if (k == kind::Collision) Render_SetLightPosition(-500, 500, -500);
}

}  // namespace

bool Shell_WindowTitle(std::string& out) {
    const std::string caption = std::string(" ") + kLibTitle;
    switch (ZV.editorKind) {
        case kind::Preview: {
            const Model3* m = Shell_CurrentModel3();
            const std::string name = m ? plat::PathFileName(plat::NormalizeSlashes(m->fileName)) : std::string();
            if (!m || m->faceCount < 1) {
                out = caption;
            } else if (plat::EqualsIgnoreCase(Lib_GetFileExtension(name), "zvp")) {
                out = Versioned(name, m->version);
            } else {
                out = caption + "   " + name;
            }
            return true;
        }
        case kind::Model3D: {
            const Model3* m = Shell_CurrentModel3();
            // False leaves the caption already on the window untouched.
            if (ZV.subMode < submode::Modeling3D || !m) return false;
            out = Versioned(plat::PathFileName(plat::NormalizeSlashes(m->fileName)), m->version);
            return true;
        }
        case kind::Particle:
        case kind::Map2:
        case kind::Program:
        case kind::Collision: out = caption; return true;
        default: return false;  // the 2D models, effects and movies title themselves with their documents
    }
}

void Shell_MouseCamera() {
    ViewWindow* view = ActiveView;
    if (!view) return;
    const MouseState& ms = ZV.mouse;
    const bool L = ms.left, M = ms.middle, R = ms.right;
    // Middle alone, or left and right together, pans; right alone orbits. Other combinations move
    // nothing.
    if ((M && !L && !R) || (L && R && !M)) {
        PanView(*view);
    } else if (R && !L && !M) {
        DragAnchors[kAnchorDrag] = MouseViewPos;
        if (view->projection == 0 && ZV.keyDownTable[plat::key::Control] == 0) {
            // A delta of 50 turns the orbit by 10 degrees. Pitch past 90 either way is set back to
            // 89.9, so the eye cannot swing over the top and show the model upside down.
            OrbitYaw += MouseDeltaX * 0.2f;
            OrbitPitch += MouseDeltaY * 0.2f;
            if (OrbitPitch > 90.0f) OrbitPitch = 89.9f;
            if (OrbitPitch < -90.0f) OrbitPitch = -89.9f;
        }
    }
}

void Shell_FrameUpdate() {
    EditorCommon_RefreshCurrentPointers();
    View_PickActive();
    const int sub = ZV.subMode;
    if (sub >= 0 && sub < kSubModeCount) {
        const bool vSync = Shell.vSyncBySubMode[sub] != 0, cpu = Shell.cpuPossessionBySubMode[sub] != 0;
        // The setters are called only on a difference, not on every pass.
        if (V_SyncGet() != vSync) V_SyncSet(vSync);
        if (CPU_PossessionGet() != cpu) CPU_PossessionSet(cpu);
    }
    // The 2D rows' keys come with the 2D model editor's records.
    if (ZV.editorKind == kind::Model3D && (sub == submode::Object3D || sub == submode::Motion3D))
        Timeline_LoadKeys3D();
    if (RedrawRequest == 1) {
        RedrawRequest = 0;
        View_InvalidateAll();
    }
    if (ZV.editorKind == kind::Preview) {
        if (Model3* m = Shell_CurrentModel3()) {
            // Cleared first on every pass, so a shadow mode other than 2 or 3 leaves the model
            // with kind 0, and a newly loaded model picks up the current mode.
            m->shadowKind = 0;
            if (Shell.shadowMode == 2) {
                m->shadowKind = 2;
                m->shadowHeight = 0.0f;
                m->shadowDirection = Vec3{0.0f, 1.0f, 0.0f};
            } else if (Shell.shadowMode == 3) {
                m->shadowKind = 3;
            }
        }
    }
    Shell_MouseCamera();
    if (PlaybackOn == 1) {
        View_InvalidateAll();
        // Lowered before the step runs, so playback continues into the next pass only if the flag
        // is raised again.
        PlaybackOn = 0;
        EditorCommon_PlaybackStep();
    }
    // The title is rebuilt on every 61st pass, so a changed file name or version can show with a
    // short delay.
    if (++TitleCounter > 60) {
        TitleCounter = 0;
        std::string title;
        if (Shell_WindowTitle(title)) plat::SetWindowText(ZV.mainWindow, title);
    }
    // Without the list box the flags keep their last polled values.
    if (plat::IsWindow(BoneListBox))
        for (int i = 0; i < kBoneSelectRows; ++i) BoneSelectFlags[i] = List_IsRowSelected(BoneListBox, i) ? 1 : 0;
    if (const auto frame = Kind_Current().frame) frame();
    if (Shell.zHeld && ActiveView) {
        // The step is proportional to the view's zoom: zoom 3 with a frame delta of 1 gives about
        // 0.05. It is computed once for both buttons, so holding both cancels out.
        const float k = ActiveView->zoom * 0.01667f * ZV.frameDelta;
        if (ZV.mouse.left) ZoomStep(*ActiveView, true, k);
        if (ZV.mouse.right) ZoomStep(*ActiveView, false, k);
    }
    Frame_UpdateObjectsAndModels();
    PlaceMainCamera();
    // Must follow PlaceMainCamera, which would otherwise overwrite this light position.
    if (Shell.toonShaderAtStart == 1) Render_SetLightPosition(-125, 125, -500);
    Render_SetLightColor(1, 1, 1);
    Render_SetAmbientColor(0.25f, 0.25f, 0.25f);
    Render_SetShadowColor(0, 0, 0, 0.12f);
    Group3D_LoadControls();
    // Cleared last, after the camera and the kind's frame routine have had the deltas; left
    // standing, the same movement would be applied again on the next pass.
    MouseDeltaX = MouseDeltaY = 0.0f;
}
