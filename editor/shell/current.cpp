/*
 * Turns the editor's plain indices (document, layer, bone, motion, key) into pointers to the
 * records they name, and runs playback, the group dialog and rectangle selection on those
 * pointers. GetCurrentModelIndex picks the model ID and EditorCommon_RefreshCurrentPointers
 * derives the rest from it, so a refresh has to come before the code that reads CurrentModel3. The
 * pointers borrow entries inside the model's own containers and must be refreshed after those
 * change. Selection also needs an order: EditorCommon_AllocWorkBuffers once,
 * EditorCommon_UpdateSelectFlags for the mouse state, then EditorCommon_RectSelect3D for the face
 * corners.
 */
#include "editor/shell/current.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/shell/panels.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/rows.h"
#include "editor/shell/shell_state.h"
#include "editor/shell/preview.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/win.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_motion.h"
#include "runtime/model3/model3_table.h"
#include "editor/shell/views.h"

std::int32_t CurrentBoneIndex = 0, CurrentPartIndex = 0, CurrentGroupIndex = 0;
// All ten entries are spelled out because a shorter initialiser would fill the rest with 0, which
// ValidModelId accepts as a real model ID. Raising kLayer3DMax means adding entries here and in
// the next array.
std::int32_t Layer3DModelIds[kLayer3DMax] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::int32_t Layer3DObjectIds[kLayer3DMax] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

Model3* CurrentModel3 = nullptr;
Model3Bone* CurrentModel3Bone = nullptr;
Model3Motion* CurrentModel3Motion = nullptr;
Model3BoneTrack* CurrentModel3BoneTrack = nullptr;
Model3BoneKey* CurrentModel3BoneKey = nullptr;
OBJECT* CurrentLayerObject = nullptr;

std::uint8_t RectSelectOn = 0, RectDeselectOn = 0;
std::int32_t ModelingTool = 0, ModelingSelectMode = 0;
// Empty until EditorCommon_AllocWorkBuffers runs; until then SetFlag drops writes to them.
std::vector<std::int32_t> FaceSelectFlags, VertexSelectFlags, UvSelectFlags;
std::vector<ScreenPoint3> VertexScreenCache;
std::vector<ScreenPoint2> FaceScreenCentres, FaceWorkPoints;

namespace {

// The layer CurrentDocument names in the 3D model kind, -1 when it is not one of the layers.
int CurrentLayer() {
    // Capped by the array size as well as the layer count: a count of 12 would still allow only
    // layers 0 to 9.
    const int count = Layer3D_Count() < kLayer3DMax ? Layer3D_Count() : kLayer3DMax;
    return CurrentDocument >= 0 && CurrentDocument < count ? CurrentDocument : -1;
}

// Folds an ID outside the model table into -1, so callers have one value to test for "no model".
int ValidModelId(int id) { return id >= 0 && id < kModel3MaxIds ? id : -1; }

}  // namespace

// With layers in use and CurrentDocument 2, a Layer3DModelIds[2] of 7 gives 7 in the 3D model
// kind; a CurrentDocument past the last layer gives -1.
int GetCurrentModelIndex() {
    if (ZV.editorKind == kind::Model3D) {
        const int layer = CurrentLayer();
        return layer < 0 ? -1 : ValidModelId(Layer3DModelIds[layer]);
    }
    // Elsewhere CurrentDocument is a track, part or 2D slot, never a model ID.
    return ZV.subMode == 0 ? ValidModelId(PreviewMode.modelId) : -1;
}

// Looks the record up afresh on each call, so it does not depend on the last pointer refresh as
// CurrentModel3 does.
Model3* Shell_CurrentModel3() {
    // A document's model is made on this thread or handed over loaded: never one under load.
    return Model3_Get(GetCurrentModelIndex());
}

// The -1 keeps "no model" apart from a model that has 0 faces.
int EditorCommon_CurrentModel3FaceCount() {
    const Model3* m = Shell_CurrentModel3();
    return m != nullptr ? m->faceCount : -1;
}

int Layer3D_ModelId(int layer) {
    return layer >= 0 && layer < kLayer3DMax ? ValidModelId(Layer3DModelIds[layer]) : -1;
}

void EditorCommon_RefreshCurrentPointers() {
    const int sub = ZV.subMode, v = ZV.activeViewIndex;
    // Both indices are checked before the table is addressed; either one out of range leaves no
    // active view.
    ActiveView = sub >= 0 && sub < kSubModeCount && v >= 0 && v < kViewsPerSubMode ? &ZV.views[sub][v] : nullptr;

    const int layer = ZV.editorKind == kind::Model3D ? CurrentLayer() : -1;
    // Set before the model is looked up, so a layer's object stays available when its model is
    // absent or still loading.
    CurrentLayerObject = layer >= 0 ? Object_Get(Layer3DObjectIds[layer]) : nullptr;

    // Everything is cleared first, so that each early return below leaves null rather than a
    // pointer from the previous model.
    CurrentModel3 = nullptr;
    CurrentModel3Bone = nullptr;
    CurrentModel3Motion = nullptr;
    CurrentModel3BoneTrack = nullptr;
    CurrentModel3BoneKey = nullptr;
    const int id = GetCurrentModelIndex();
    Model3* m = id >= 0 ? Model3_Get(id) : nullptr;
    // A record the loader still fills is not handed to the editors.
    if (m == nullptr || !m->loaded.load()) return;
    CurrentModel3 = m;
    // Has to stay ahead of the lookups below: the bone's currentKey is read after this search, not
    // before it.
    Model3_MotionKeySearch(*m);
    if (CurrentBoneIndex >= 0 && CurrentBoneIndex < m->boneCount && CurrentBoneIndex < kModel3MaxBones)
        CurrentModel3Bone = &m->bones[static_cast<std::size_t>(CurrentBoneIndex)];
    const int motion = m->currentMotion;
    if (motion >= 0 && motion < static_cast<int>(m->motions.size()))
        CurrentModel3Motion = &m->motions[static_cast<std::size_t>(motion)];
    // Tracks are indexed by motion number. A bone with fewer tracks than the model has motions
    // keeps a null track and key while CurrentModel3Motion is still set.
    if (CurrentModel3Bone == nullptr || motion < 0 || motion >= static_cast<int>(CurrentModel3Bone->tracks.size()))
        return;
    CurrentModel3BoneTrack = &CurrentModel3Bone->tracks[static_cast<std::size_t>(motion)];
    const int key = CurrentModel3Bone->currentKey;
    if (key >= 0 && key < static_cast<int>(CurrentModel3BoneTrack->size()))
        CurrentModel3BoneKey = &(*CurrentModel3BoneTrack)[static_cast<std::size_t>(key)];
}

void EditorCommon_RefreshAllDialogs() {
    View_InvalidateAll();
    if (ZV.editorKind != kind::Model3D) return;
    EditorCommon_FillModel3BoneTree();
    EditorCommon_FillModel3MotionList();
    // The 3D object's rows (sub-mode 12) come with the 3D object.
    if (ZV.subMode != submode::Object3D) EditorCommon_RebuildModel3BoneRows();
}

// With frame 8, fraction 0.5, delta 2.75 and 10 frames, the fraction becomes 3.25, three steps
// reach frame 11 with 0.25 left, and 11 % 10 lands on frame 1; the result is 3. A negative delta
// lowers the fraction but never steps the frame back.
int Playback_StepFrame(std::int32_t& frame, float& fraction, std::int32_t frameCount, float delta,
                       const std::function<void()>& keySearch) {
    fraction += delta;
    // An infinite fraction would keep the loop below running for ever, since taking 1 from it
    // changes nothing, and a NaN would stick in the counter through every later addition.
    if (!std::isfinite(fraction)) fraction = 0.0f;
    int stepped = 0;
    while (fraction >= 1.0f) {
        ++frame;
        fraction -= 1.0f;
        ++stepped;
        // Called inside the loop, once per whole frame, so a large delta does not skip frames. The
        // callback sees the frame before it is wrapped.
        if (keySearch) keySearch();
    }
    // A motion without frames has nowhere to stand but 0; a frame far past the end (a long
    // pause, a shortened motion) still lands inside.
    if (frameCount <= 0) frame = 0;
    else if (frame >= frameCount) frame %= frameCount;
    return stepped;
}

// The strip is flagged before the checks, so it is repainted even when there is no model or motion
// to play.
void AdvanceModel3Motion() {
    Motion3DKeyStripDirty = 1;
    if (CurrentModel3 == nullptr) return;
    Model3& m = *CurrentModel3;
    const int motion = m.currentMotion;
    if (motion < 0 || motion >= static_cast<int>(m.motions.size())) return;
    // Taken again from currentMotion, so the step plays the motion selected now even if it changed
    // since the last pointer refresh.
    CurrentModel3Motion = &m.motions[static_cast<std::size_t>(motion)];
    Playback_StepFrame(m.currentFrame, m.frameFraction, CurrentModel3Motion->frameCount, ZV.frameDelta,
                       [&m] { Model3_MotionKeySearch(m); });
    PlaybackOn = 1;
}

void EditorCommon_PlaybackStep() {
    switch (ZV.playbackTarget) {
    // The 2D object, 2D bone model, 3D object and effect records are not there yet: their steps
    // flag the strip and stop, as they do without a record.
    case playback::Obj2: Obj2KeyStripDirty = 1; break;
    case playback::Model2: Motion2DKeyStripDirty = 1; break;
    case playback::Object3: Object3KeyStripDirty = 1; break;
    case playback::Model3: AdvanceModel3Motion(); break;
    case playback::Effect: EffectKeyStripDirty = 1; break;
    default: break;
    }
}

// The refresh flag is used up even when the model, window or group is missing, so a dialog that
// appears later needs the flag set again before it loads.
void Group3D_LoadControls() {
    const int sub = ZV.subMode;
    if (sub < 0 || sub >= kSubModeCount) return;
    DialogWindowRecord& slot = Shell.subModeDialogSlots[sub][1];
    if (slot.refresh == 0) return;
    slot.refresh = 0;
    GroupPanelDirty = 1;
    const Model3* m = CurrentModel3;
    const plat::Window d = slot.window;
    if (m == nullptr || !plat::IsWindow(d)) return;
    // The smaller of the stated count and the real container size, so that neither one alone can
    // let the index run past the groups.
    const int count = std::min<int>(m->groupCount, static_cast<int>(m->groups.size()));
    if (CurrentGroupIndex < 0 || CurrentGroupIndex >= count) return;
    const Model3Group& g = m->groups[static_cast<std::size_t>(CurrentGroupIndex)];
    plat::SendDlgItemMessage(d, 1394, plat::cbm::SetCurSel, static_cast<plat::WParam>(g.texture), 0);
    plat::SendDlgItemMessage(d, 1388, plat::cbm::SetCurSel, static_cast<plat::WParam>(g.displayMode), 0);
    // The displacement texture and height, and the subdivision count at the end, belong to the
    // model; they show the same values whichever group is current.
    plat::SendDlgItemMessage(d, 1400, plat::cbm::SetCurSel, static_cast<plat::WParam>(m->displacementTexture), 0);
    char height[32];
    std::snprintf(height, sizeof height, "%1.3f", static_cast<double>(m->displacementHeight));
    plat::SetDlgItemText(d, 1401, height);
    plat::CheckDlgButton(d, 1402, g.textureOn != 0 ? 1 : 0);
    plat::CheckDlgButton(d, 1405, g.alphaTest != 0 ? 1 : 0);
    plat::SetDlgItemInt(d, 1406, g.alphaReference, true);
    plat::CheckDlgButton(d, 1403, g.normalMap != 0 ? 1 : 0);
    plat::CheckDlgButton(d, 1387, g.specular != 0 ? 1 : 0);
    plat::CheckDlgButton(d, 1386, g.mirror != 0 ? 1 : 0);
    plat::CheckDlgButton(d, 1404, g.bloom != 0 ? 1 : 0);
    plat::SetDlgItemText(d, 1067, g.name);
    const int colourIds[4] = {1382, 1383, 1384, 1385};
    // The colour components pass through Model3_Truncate because the fields take whole numbers;
    // the specular ones below are handed over as they are.
    for (int i = 0; i < 4; ++i) plat::SetDlgItemInt(d, colourIds[i], Model3_Truncate(g.colour[i]), true);
    const int specularIds[3] = {1389, 1390, 1391};
    for (int i = 0; i < 3; ++i) plat::SetDlgItemInt(d, specularIds[i], g.specularColour[i], true);
    plat::SetDlgItemInt(d, 1392, m->subdivisionCount, true);
}

// Each array is filled only while empty, so repeated calls keep the selection and the cached
// points; a later change of the maximum counts does not resize them. A negative maximum counts as
// 0, as its cast to size_t would otherwise ask for a huge array.
void EditorCommon_AllocWorkBuffers() {
    const auto faces = static_cast<std::size_t>(ZV.maxFaceCount > 0 ? ZV.maxFaceCount : 0);
    const auto vertices = static_cast<std::size_t>(ZV.maxVertexCount > 0 ? ZV.maxVertexCount : 0);
    if (FaceSelectFlags.empty()) FaceSelectFlags.assign(faces, 0);
    if (VertexSelectFlags.empty()) VertexSelectFlags.assign(vertices, 0);
    if (UvSelectFlags.empty()) UvSelectFlags.assign(vertices, 0);
    if (VertexScreenCache.empty()) VertexScreenCache.assign(vertices, ScreenPoint3{});
    if (FaceScreenCentres.empty()) FaceScreenCentres.assign(faces, ScreenPoint2{});
    if (FaceWorkPoints.empty()) FaceWorkPoints.assign(faces, ScreenPoint2{});
}

// Works both flags out afresh from the buttons held now, so at most one of them is set afterwards.
// Two buttons held together set neither.
void EditorCommon_UpdateSelectFlags() {
    RectSelectOn = 0;
    RectDeselectOn = 0;
    if (ZV.keyDownTable['Z'] != 0) return;
    const bool l = ZV.mouse.left != 0, m = ZV.mouse.middle != 0, r = ZV.mouse.right != 0;
    const bool ctrl = plat::IsKeyDown(plat::key::Control);
    if (l && !m && !r) {
        (ctrl ? RectDeselectOn : RectSelectOn) = 1;
    } else if (r && !l && !m) {
        // Without an active view the perspective rule applies, and the right button needs Ctrl.
        const bool orthographic = ActiveView != nullptr && ActiveView->projection != 0;
        if (orthographic || ctrl) RectDeselectOn = 1;
    }
}

namespace {

// The edges do not count, and the rectangle must come ordered: with left 50 and right 10 no x can
// pass.
bool StrictlyInside(float x, float y, float left, float top, float right, float bottom) {
    return left < x && x < right && top < y && y < bottom;
}

// Ignores an index outside the array, which also covers a corner position beyond the maximum
// vertex count and arrays not yet allocated.
void SetFlag(std::vector<std::int32_t>& flags, int index, std::int32_t value) {
    if (index >= 0 && index < static_cast<int>(flags.size())) flags[static_cast<std::size_t>(index)] = value;
}

}  // namespace

// In vertex mode a hit flags that one corner's vertex. In face mode a hit on the corner or on the
// face's centre flags the face with all its vertices, so one corner inside is enough to take the
// whole face.
void EditorCommon_RectSelect3D(int face, int corner, float x, float y, float left, float top, float right,
                               float bottom) {
    if (ModelingTool != 0 && ModelingTool != 5) return;
    if (RectSelectOn == 0 && RectDeselectOn == 0) return;
    const Model3* m = CurrentModel3;
    if (m == nullptr || face < 0 || face >= m->faceCount || face >= static_cast<int>(m->faces.size())) return;
    const Model3Face& f = m->faces[static_cast<std::size_t>(face)];
    const int corners = f.cornerCount < 4 ? f.cornerCount : 4;
    if (corner < 0 || corner >= corners) return;
    // If both flags were set, selecting would win.
    const std::int32_t value = RectSelectOn != 0 ? 1 : 0;
    const bool cornerInside = StrictlyInside(x, y, left, top, right, bottom);
    if (ModelingSelectMode == 0) {
        if (cornerInside) SetFlag(VertexSelectFlags, f.corners[corner].position, value);
        return;
    }
    // The centre lets a rectangle drawn in the middle of a large face catch it without enclosing a
    // corner. It is read from FaceScreenCentres, which has to hold the centres of the view being
    // tested.
    bool centreInside = false;
    if (face < static_cast<int>(FaceScreenCentres.size())) {
        const ScreenPoint2& c = FaceScreenCentres[static_cast<std::size_t>(face)];
        centreInside = StrictlyInside(c.x, c.y, left, top, right, bottom);
    }
    if (!cornerInside && !centreInside) return;
    SetFlag(FaceSelectFlags, face, value);
    // Vertices shared with neighbouring faces are written too, while the neighbours' own face
    // flags stay as they were.
    for (int k = 0; k < corners; ++k) SetFlag(VertexSelectFlags, f.corners[k].position, value);
}

// The work arrays and ActiveView are left as they are; a select flag set earlier survives this
// call.
void Current_Reset() {
    CurrentBoneIndex = CurrentPartIndex = CurrentGroupIndex = 0;
    for (int i = 0; i < kLayer3DMax; ++i) Layer3DModelIds[i] = Layer3DObjectIds[i] = -1;
    CurrentModel3 = nullptr;
    CurrentModel3Bone = nullptr;
    CurrentModel3Motion = nullptr;
    CurrentModel3BoneTrack = nullptr;
    CurrentModel3BoneKey = nullptr;
    CurrentLayerObject = nullptr;
    RectSelectOn = RectDeselectOn = 0;
    ModelingTool = ModelingSelectMode = 0;
}
