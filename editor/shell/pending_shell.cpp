// waiting for the editor shell: the least behaviour of the shell's kinds, hook, views,
// panels and palette, and of the editors the loop hands key-ups to. Each entry goes when its
// routine is built.
#include "editor/shell/pending_shell.h"

#include "editor/shell/settings.h"
#include "editor/shell/shell_state.h"
#include "platform/base/path.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/pending.h"

ShellPendingCalls ShellPending;

// ---- waiting for the model table and the 3D and 2D model editors: what the kind switches ask
// of them.
int EditorCommon_CurrentModel3FaceCount() { return ShellPending.currentModelFaces; }
void Model3DEditor_ResetForSwitch() { ++ShellPending.model3DSwitchResets; }
void Model2_EnsureSlot0() { ++ShellPending.model2Slot0Made; }

void Shell_FrameUpdate() { ++ShellPending.frameUpdates; }

// ---- waiting for the view fitting, the 3D layers and undo, the program kind,
// the model table's VB types, the motion keys, the picking and the key steps of
// the wheel: what the keys, mouse and wheel ask of them is counted, nothing more.
void View_Fit() { ++ShellPending.fits; }
int Layer3D_Count() { return 1; }
void Undo3D_Step(int, int) { ++ShellPending.undoSteps; }
void ProgramMode_Run() { ++ShellPending.programRuns; }
void ProgramMode_Stop() {}
void Model3_ToggleAllVBTypes() { ++ShellPending.vbToggles; }
void Motion3D_CreateKeyForSelectedBone() { ++ShellPending.motionKeys; }
void Modeling3D_PickAtCursor() { ++ShellPending.picks; }
void Editor_WheelKeyStep(bool) { ++ShellPending.wheelKeySteps; }

// ---- waiting for the view windows: the redraw flags only.
void View_InvalidateAll() {
    const int sub = ZV.subMode;
    if (sub < 0 || sub >= kSubModeCount) return;
    const int count = ZV.viewCount[sub] < kViewsPerSubMode ? ZV.viewCount[sub] : kViewsPerSubMode;
    for (int v = 0; v < count; ++v) {
        ViewWindow& w = ZV.views[sub][v];
        if (w.inUse == 1 && plat::IsWindow(w.window)) w.redraw = 1;
    }
    Render_MarkTargetDirty(0);
}

// ---- waiting for the preview kind, the 3D model editor and the curved surfaces: no scene
// object, model or layer is made.
void Preview_CreateSceneAndModel() {}
void Layer3D_ResetAndCreateFirst() {}
void CurvedSurface_NewWorkModel() {}

// ---- waiting for the file commands: the path is worked out and remembered, nothing is read.
void File_ImportModel(const std::string& name) {
    std::string path = plat::NormalizeSlashes(name);
    if (path.empty() || path.front() != '/') path = plat::PathJoin(plat::CurrentFolder(), path);
    ShellPending.importedPath = path;
    ++ShellPending.imports;
}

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
