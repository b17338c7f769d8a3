// The calls the shell makes into subsystems that are not built yet: the 3D and 2D model editors
// (layers, undo, selection, picking, motion keys), the program kind, the movie, the effects, the
// 2D objects and the 3D objects, and the records their panels read.
//
// Does: give each call the least behaviour that keeps the shell working without its subsystem,
// in one marked place (pending_shell.cpp): nothing happens, or the record is absent and the panel
// draws its empty frame; count what was asked in ShellPendingCalls, so that tests can see the
// shell's routing. Does not: edit, load or draw anything of those subsystems. Each entry goes
// when its subsystem is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editor/shell/panels.h"
#include "editor/shell/view_fit.h"  // ModelingSelection
#include "platform/win/win.h"

// What the waiting calls were asked (tests read it; the real routines will not keep it).
struct ShellPendingCalls {
    int wheelKeySteps = 0;
    int undoSteps = 0, picks = 0, programRuns = 0, vbToggles = 0, motionKeys = 0;
    int motion3DKeyUp = 0, movieKeyUp = 0, programKey = 0;
    int model3DSwitchResets = 0;  // the 3D model editor's layer and undo reset on entering
    int model2Slot0Made = 0;
    std::string importedPath;  // the path of the last model handed to the 3D model editor
    int imports = 0;
};
extern ShellPendingCalls ShellPending;

// ---- what the keys, mouse and wheel ask of the views and editors
int Layer3D_Count();
// The model ID of a layer of the 3D model editor, -1 for none.
// A model loaded by an import in the 3D model kind becomes the current layer's model.
void Model3DEditor_TakeImportedModel(const std::string& name, int id);
// The 3D modeling selection the fits follow.
ModelingSelection Modeling3D_Selection();
// The axis gizmo stands out when a move tool of the current sub-mode is chosen.
bool Editor_GizmoHighlight();
// The 2D bone model of slot 0's position, false when there is none.
bool Model2_Slot0Position(float& x, float& y);
// The 2D group dialog reloads its controls at its next poll.
void Group2D_ForgetListSelection();
void Undo3D_Step(int layer, int direction);  // +1 forward, -1 back
void ProgramMode_Run();
void ProgramMode_Stop();
void Model3_ToggleAllVBTypes();
void Motion3D_CreateKeyForSelectedBone();
void Modeling3D_PickAtCursor();
// The wheel's step to the previous (forward) or next key frame of the current kind's document.
void Editor_WheelKeyStep(bool forward);


// ---- the editors' documents the kind switches touch
// Entering the 3D model kind: layer 0 shown, motion 0, the undo rings emptied and the first
// snapshot "３Ｄモデル編集".
void Model3DEditor_ResetForSwitch();
// Entering the 2D model kind: the 2D bone model of slot 0 made when there is none.
void Model2_EnsureSlot0();

// ---- the editors' start values and documents
void Layer3D_ResetAndCreateFirst();
void CurvedSurface_NewWorkModel();

// ---- the editors' key-up handlers, called by the loop before dispatch
void Motion3D_OnKeyUp(int virtualKey);
void MovieMode_OnKeyUp(int virtualKey);
void ProgramMode_OnKey(int virtualKey);

// ---- the movie's current camera
void Movie_CurrentCamera(float eye[3], float target[3]);

// ---- what the panels read of the records that are not built: each is absent until its record
// exists, and the panel draws its empty frame.
std::optional<KeyStripRecord> Model2_KeyStripData();      // the 2D bone model of CurrentDocument
std::optional<GroupPanelData> Model2_GroupPanelData();
std::optional<TexturePanelData> Model2_TexturePanelData();
std::optional<KeyStripRecord> Obj2_KeyStripData();        // the edited 2D object
std::optional<ImagePanelData> Obj2_ImagePanelData();
std::optional<KeyStripRecord> Object3_KeyStripData();     // the 3D object of slot 0
std::optional<EffectStripData> Effect_KeyStripData();     // the current effect data and object
std::optional<MovieStripData> Movie_KeyStripData();       // the loaded movie
