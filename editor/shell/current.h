// The editors' current things: the indices they work on, the pointers derived from them, the
// per-frame playback steps and the rectangle selection rules of the modeling sub-modes.
//
// Does: recompute every pointer from its index with lookups that check their bounds and give
// null for anything absent; say which model ID the current kind works on (-1 for none); step a
// motion's frame by the frame delta and wrap it into the motion; turn the mouse buttons into the
// select / deselect flags and test face corners against the selection rectangle.
// Does not: keep the records (the model table and the editors do), or call the steps itself (the
// shell's per-frame update does, by playback target). The 2D object, 2D bone model, 3D object and
// effect records come with their editors: until then their pointers do not exist and their steps
// only flag their key strips, which is what a step does without its record.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/model3/model3.h"
#include "runtime/model3/object.h"

// What the per-frame update plays (ZV.playbackTarget). 9 is the AVI output (shell_state.h).
namespace playback {
inline constexpr int None = 0, Obj2 = 1, Model2 = 2, Object3 = 3, Model3 = 4, Effect = 6;
}

extern std::int32_t CurrentBoneIndex;   // shared by the 2D and 3D model editors
extern std::int32_t CurrentPartIndex;   // shared by the 2D and 3D object sub-modes
extern std::int32_t CurrentGroupIndex;  // the 3D model editor's material group

// The 3D model editor's layers: the model ID of each (-1 for none); Layer3D_Count() are in use.
inline constexpr int kLayer3DMax = 10;
extern std::int32_t Layer3DModelIds[kLayer3DMax];
// The model of a layer, -1 for none or a layer out of range.
int Layer3D_ModelId(int layer);

// The pointers, null when their record or entry is absent.
extern Model3* CurrentModel3;
extern Model3Bone* CurrentModel3Bone;
extern Model3Motion* CurrentModel3Motion;
extern Model3BoneTrack* CurrentModel3BoneTrack;
extern Model3BoneKey* CurrentModel3BoneKey;
extern OBJECT* CurrentLayerObject;
// The scene object of each 3D layer (-1 for none); the 3D model editor sets them.
extern std::int32_t Layer3DObjectIds[kLayer3DMax];

// The model ID the current kind works on: in the 3D model kind the model of layer
// CurrentDocument, in sub-mode 0 of the other kinds the preview model, else -1. IDs outside the
// model table's range are -1 too.
int GetCurrentModelIndex();

// The record of GetCurrentModelIndex(), null for none.
Model3* Shell_CurrentModel3();
// The face count of that record, -1 when there is none.
int EditorCommon_CurrentModel3FaceCount();

// Recomputes the active view and every pointer above, in that order. The current model's key
// search runs before its bone and motion pointers are taken.
void EditorCommon_RefreshCurrentPointers();

// Every view redrawn, then the current kind's fillers: in the 3D model kind the bone tree, the
// motion list and the bone rows (the other kinds' dialogs come with their editors).
void EditorCommon_RefreshAllDialogs();

// One playback step of a frame counter: fraction += delta, a whole frame at a time with the key
// search after each, then a frame at or past the end taken modulo the frame count. A count of 0
// or less holds the frame at 0. Returns the whole frames stepped.
int Playback_StepFrame(std::int32_t& frame, float& fraction, std::int32_t frameCount, float delta,
                       const std::function<void()>& keySearch);
// The steps of the playback targets (each flags its key strip first).
void AdvanceModel3Motion();
// The step of ZV.playbackTarget: 1, 2, 3, 4 or 6; nothing for the others.
void EditorCommon_PlaybackStep();

// Rectangle selection.
extern std::uint8_t RectSelectOn, RectDeselectOn;
extern std::int32_t ModelingTool;        // the modeling sub-modes' tool; selection with 0 or 5
extern std::int32_t ModelingSelectMode;  // 0 vertices, otherwise faces
// Per face and per vertex work arrays of the maximum counts, made once, zero-filled.
extern std::vector<std::int32_t> FaceSelectFlags, VertexSelectFlags, UvSelectFlags;
struct ScreenPoint2 {
    float x = 0, y = 0;
};
struct ScreenPoint3 {
    float x = 0, y = 0, z = 0;
};
extern std::vector<ScreenPoint3> VertexScreenCache;
extern std::vector<ScreenPoint2> FaceScreenCentres, FaceWorkPoints;
void EditorCommon_AllocWorkBuffers();

// Both flags cleared; with Z up, the left button alone selects (deselects with Ctrl), the right
// button alone deselects in an orthographic view and, in the perspective view, only with Ctrl.
void EditorCommon_UpdateSelectFlags();
// One corner of a face of the current 3D model at screen (x, y) against the rectangle, inside
// meaning strictly inside. Faces, corners and vertices outside the model or the work arrays are
// ignored.
void EditorCommon_RectSelect3D(int face, int corner, float x, float y, float left, float top, float right,
                               float bottom);

// The 3D group dialog (slot 1 of the current sub-mode's dialogs): when its refresh flag is set,
// the flag is cleared, the group panel flagged for a repaint, and the controls loaded from the
// current group of the current model (nothing more without a model, a group or the dialog).
void Group3D_LoadControls();

// Back to the start values (tests start afresh).
void Current_Reset();
