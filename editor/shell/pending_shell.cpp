// The shell's calls into subsystems that are not built yet, each with the least behaviour that
// keeps the shell working, grouped by the subsystem it waits for. Each entry goes when its
// subsystem is built.
#include "editor/shell/pending_shell.h"

#include "editor/shell/settings.h"
#include "editor/shell/shell_state.h"
#include "platform/base/path.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/pending.h"

ShellPendingCalls ShellPending;

// ---- waiting for the 3D and 2D model editors: what the kind switches ask of them.
void Model3DEditor_ResetForSwitch() { ++ShellPending.model3DSwitchResets; }
void Model2_EnsureSlot0() { ++ShellPending.model2Slot0Made; }

// ---- waiting for the 3D layers and undo, the program kind, the model table's VB types, the
// motion keys, the picking and the key steps of
// the wheel: what the keys, mouse and wheel ask of them is counted, nothing more.
int Layer3D_Count() { return 1; }
void Undo3D_Step(int, int) { ++ShellPending.undoSteps; }
void ProgramMode_Run() { ++ShellPending.programRuns; }
void ProgramMode_Stop() {}
void Model3_ToggleAllVBTypes() { ++ShellPending.vbToggles; }
void Motion3D_CreateKeyForSelectedBone() { ++ShellPending.motionKeys; }
void Modeling3D_PickAtCursor() { ++ShellPending.picks; }
void Editor_WheelKeyStep(bool) { ++ShellPending.wheelKeySteps; }

// ---- waiting for the 3D model editor and the curved surfaces: no layer is made.
void Layer3D_ResetAndCreateFirst() {}
void CurvedSurface_NewWorkModel() {}

// ---- waiting for the 3D model editor: no layer holds a model, no selection, no tool; an
// imported model is counted and its path remembered.
void Model3DEditor_TakeImportedModel(const std::string& name, int) {
    std::string path = plat::NormalizeSlashes(name);
    if (path.empty() || path.front() != '/') path = plat::PathJoin(plat::CurrentFolder(), path);
    ShellPending.importedPath = path;
    ++ShellPending.imports;
}
ModelingSelection Modeling3D_Selection() { return {}; }
bool Editor_GizmoHighlight() { return false; }

// ---- waiting for the 2D bone models and the 2D group dialog.
bool Model2_Slot0Position(float&, float&) { return false; }
void Group2D_ForgetListSelection() {}

// ---- waiting for the 3D motion, movie and program editors.
void Motion3D_OnKeyUp(int) { ++ShellPending.motion3DKeyUp; }
void MovieMode_OnKeyUp(int) { ++ShellPending.movieKeyUp; }
void ProgramMode_OnKey(int) { ++ShellPending.programKey; }

// ---- waiting for the movie: the camera stays where the library has it.
void Movie_CurrentCamera(float eye[3], float target[3]) {
    for (int i = 0; i < 3; ++i) {
        eye[i] = LibRegistry.eye[i];
        target[i] = LibRegistry.target[i];
    }
}

// ---- waiting for the 2D bone models: their key strip, group panel and texture panel.
std::optional<KeyStripRecord> Model2_KeyStripData() { return std::nullopt; }
std::optional<GroupPanelData> Model2_GroupPanelData() { return std::nullopt; }
std::optional<TexturePanelData> Model2_TexturePanelData() { return std::nullopt; }

// ---- waiting for the 2D objects: their key strip and image view.
std::optional<KeyStripRecord> Obj2_KeyStripData() { return std::nullopt; }
std::optional<ImagePanelData> Obj2_ImagePanelData() { return std::nullopt; }

// ---- waiting for the 3D objects (ZVO): their key strip.
std::optional<KeyStripRecord> Object3_KeyStripData() { return std::nullopt; }

// ---- waiting for the effects: the effect key strip.
std::optional<EffectStripData> Effect_KeyStripData() { return std::nullopt; }

// ---- waiting for the movie: the movie key strip.
std::optional<MovieStripData> Movie_KeyStripData() { return std::nullopt; }
