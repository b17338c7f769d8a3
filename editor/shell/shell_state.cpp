/*
 * Defines the globals the shell and the editors share, and one routine that returns them to their
 * start values. That routine also resets state kept elsewhere, such as rows, panels, preview and
 * canvas size, but leaves ZV alone. A global added here needs its own line in the reset.
 */
#include "editor/shell/shell_state.h"

#include "editor/shell/commands.h"
#include "editor/shell/current.h"
#include "editor/shell/frame_update.h"
#include "editor/shell/panels.h"
#include "editor/shell/preview.h"
#include "editor/shell/rows.h"
#include "editor/shell/view_fit.h"
#include "editor/shell/views.h"

#include "editor/shell/kinds.h"
#include "editor/shell/settings.h"

ShellRecord Shell;
ShellDialogs ShellDialog;

std::int32_t EditedViewOnly = 0;
std::int32_t PlaybackOn = 0;
std::int32_t CurrentDocument = 0;
float SharedViewZoom = 0.0f;
float OrbitYaw = 0.0f, OrbitPitch = 0.0f;
std::int32_t ScreenHalfWidth = 0, ScreenHalfHeight = 0;
KeyStripRectangle KeyStripRect;
WindowRectangle MainWindowRect;
std::int32_t LightOption = 1;
std::string ProgramSourceFolder, ProgramSourceFile;
ViewWindow* ActiveView = nullptr;
MousePoint DragAnchors[5];
MousePoint MouseViewPos, MouseLastPos, MouseMovePos;
float MouseDeltaX = 0.0f, MouseDeltaY = 0.0f;

void Shell_ResetState() {
    // A fresh record brings back the member initialisers, so maxPolygonCount returns to 65000 and
    // new members need no line here.
    Shell = ShellRecord{};
    ShellDialog = ShellDialogs{};
    Current_Reset();
    Rows_Reset();
    Panels_Reset();
    EditedViewOnly = 0;
    PlaybackOn = 0;
    for (auto& d : Design2DByKind) d = 0;
    CurrentDocument = 0;
    SharedViewZoom = 0.0f;
    OrbitYaw = OrbitPitch = 0.0f;
    ScreenHalfWidth = ScreenHalfHeight = 0;
    KeyStripRect = {};
    MainWindowRect = {};
    LightOption = 1;
    ProgramSourceFolder.clear();
    ProgramSourceFile.clear();
    DialogFolder.clear();  // the next chooser starts in the data folder again
    // Closes the save gate again: Settings_Save writes nothing until the next Settings_Load.
    Settings_ResetForTests();
    KindDispatch_Reset();
    CurrentMenu = plat::Menu{};
    // These two names are references into RenderShell, so the assignments change the renderer's
    // own canvas size.
    EditorCanvasWidth = 640;
    EditorCanvasHeight = 480;
    ActiveView = nullptr;
    PreviewMode = PreviewModeRecord{};
    PreviewRenderDialog = DialogWindowRecord{};
    SketchDialog = DialogWindowRecord{};
    UnderlayVisible = 0;
    for (std::string& p : UnderlayPaths) p.clear();
    RedrawRequest = 0;
    TitleCounter = 0;
    EditorZoom2D = 1.0f;
    for (auto& p : GizmoScreenPoints) p = {};
    GizmoAxis = 0;
    for (auto& p : DragAnchors) p = {};
    MouseViewPos = MouseLastPos = MouseMovePos = {};
    MouseDeltaX = MouseDeltaY = 0.0f;
}
