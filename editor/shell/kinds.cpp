/*
 * Routes the shell's work to the current editor kind through a table of function pointers indexed
 * by ZV.editorKind, and moves the editor from one kind to another. A switch leaves the old kind
 * while ZV still names it, then stores the new kind and sub-mode, then enters, because both the
 * leave and the enter routine are looked up from ZV at the moment of the call. Input handlers and
 * the two draw passes fetch the current entry the same way and skip a null routine. Menu, playback
 * target, canvas size and view windows are therefore settled during enter and undone, where
 * needed, during leave.
 */
#include "editor/shell/kinds.h"

#include "editor/shell/current.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/preview.h"
#include "platform/win/modal.h"
#include "runtime/core/lib_core.h"
#include "editor/shell/views.h"

KindRoutines KindDispatchTable[kKindCount];
plat::Menu CurrentMenu{};

namespace {

// Copies the last stored mouse position into the first `pairs` anchors; later anchors keep what an
// earlier press left there. The shell's button handlers store MouseViewPos before they call the
// kind, which is why the LParam of the savers below goes unused.
void SaveMousePosInto(int pairs) {
    for (int i = 0; i < pairs; ++i) DragAnchors[i] = MouseViewPos;
}
void EditorCommon_SaveMousePos(plat::LParam) { SaveMousePosInto(5); }
void EditorCommon_SaveMousePos4(plat::LParam) { SaveMousePosInto(4); }
void EditorCommon_SaveMousePos3(plat::LParam) { SaveMousePosInto(3); }
// The preview's right press: the drag starts here, and the views show it.
void EditorCommon_BeginDrag(plat::LParam) {
    SaveMousePosInto(3);
    View_InvalidateAll();
}

// ---- waiting for the 2D and 3D model editors, the scene editors and the
// program kind: each enters as its menu bar and an empty canvas, and leaves as nothing (the
// shell destroys the menu). Their own routines replace these entries when they land.
// The modeling sub-modes of the 3D model kind and the movie kind show views 1..n in windows of
// their own: the views are the shell's, so the waiting kinds open and close them already.
bool KindShowsViewWindows() {
    // Answers for whatever kind and sub-mode ZV holds now, so enter must run after ZV is changed
    // and leave before it. Otherwise view windows would be opened or closed for the wrong kind.
    const int k = ZV.editorKind, sub = ZV.subMode;
    return k == kind::Movie || (k == kind::Model3D && sub >= submode::Modeling3D && sub <= submode::Motion3D);
}
void WaitingKind_Enter() {
    Kind_EnterMenuAndCanvas();
    if (KindShowsViewWindows()) View_CreateWindows();
}
void WaitingKind_Leave() {
    if (KindShowsViewWindows()) View_CloseExtraWindows();
}

// Has static lifetime because Kind_Current returns it by reference.
const KindRoutines kEmpty{};

// The table holds the built routines from the start (this file's own data only).
struct TableStart {
    // Runs during static initialisation. The table is defined earlier in this same file, so it
    // exists before the reset fills it.
    TableStart() { KindDispatch_Reset(); }
} g_tableStart;

}  // namespace

// A sub-mode of the 2D or 3D model kind that has no line of its own falls through to that kind's
// bone menu.
const char* Kind_MenuName(int k, int subMode) {
    switch (k) {
        case kind::Preview: return "MENU_PREVIEW";
        case kind::Model2D:
            if (subMode == submode::Object2D) return "MENU_2D_OBJ";
            if (subMode == submode::Motion2D) return "MENU_2D_MOTION";
            return "MENU_2D_BONE";
        case kind::Model3D:
            if (subMode == submode::Object3D) return "MENU_3D_OBJ";
            if (subMode == submode::Modeling3D) return "MENU_3D_POLY";
            if (subMode == submode::Motion3D) return "MENU_3D_MOTION";
            return "MENU_3D_BONE";
        case kind::Particle: return "MENU_PARTICLE";
        case kind::Effect: return "MENU_EFFECT";
        case kind::Map2: return "MENU_MAP2";
        case kind::Collision: return "MENU_COLI";
        case kind::Movie: return "MENU_MOVIE";
        case kind::Program: return "MENU_PROG";
        default: return "";
    }
}

void Kind_EnterMenuAndCanvas() {
    const int k = ZV.editorKind, sub = ZV.subMode;
    // The old handle is overwritten here, so Kind_Leave must already have destroyed the previous
    // menu.
    CurrentMenu = plat::LoadMenu(Kind_MenuName(k, sub));
    plat::SetMenu(ZV.mainWindow, CurrentMenu);
    switch (k) {
        case kind::Preview:
            ZV.playbackTarget = 0;
            ZV.previousEditorKind = 0;
            break;
        case kind::Model2D: ZV.playbackTarget = sub == submode::Object2D ? 1 : 2; break;
        case kind::Model3D: ZV.playbackTarget = sub == submode::Object3D ? 3 : 4; break;
        case kind::Particle:
        case kind::Effect: ZV.playbackTarget = 6; break;
        case kind::Collision: ZV.playbackTarget = 4; break;
        case kind::Movie: ZV.playbackTarget = 7; break;
        case kind::Program: ZV.playbackTarget = 8; break;
        // The 2D map kind has no case, so the playback target stays as the earlier kind left it.
        default: break;
    }
    const bool wide = k == kind::Movie || k == kind::Map2;
    EditorCanvasWidth = wide ? 1280 : 640;
    EditorCanvasHeight = wide ? 720 : 480;
}

// Works in layers: clear every entry, give each kind the waiting pair, then overwrite what is
// built. The preview's own enter and leave must come after the loop, or the waiting pair would
// replace them.
void KindDispatch_Reset() {
    for (KindRoutines& r : KindDispatchTable) r = KindRoutines{};
    for (int k : {kind::Preview, kind::Model2D, kind::Model3D, kind::Particle, kind::Effect, kind::Map2,
                  kind::Collision, kind::Movie, kind::Program}) {
        KindDispatchTable[k].enter = WaitingKind_Enter;
        KindDispatchTable[k].leave = WaitingKind_Leave;
    }
    KindRoutines& preview = KindDispatchTable[kind::Preview];
    preview.enter = PreviewMode_Enter;
    preview.leave = PreviewMode_Leave;
    preview.frame = PreviewMode_Frame;
    preview.scene = PreviewMode_DrawScene;
    preview.command = PreviewMode_OnCommand;
    preview.leftDown = PreviewMode_OnButtonDown;
    preview.middleDown = PreviewMode_OnButtonDown;
    preview.rightDown = EditorCommon_BeginDrag;
    // The shared position savers of the scene kinds are built; their other routines wait.
    for (int k : {kind::Particle, kind::Effect}) {
        KindDispatchTable[k].leftDown = EditorCommon_SaveMousePos;
        KindDispatchTable[k].middleDown = EditorCommon_SaveMousePos;
        KindDispatchTable[k].rightDown = EditorCommon_SaveMousePos3;
    }
    // The left press stays null for this kind, so the shell stores the mouse position and calls
    // nothing more.
    KindDispatchTable[kind::Map2].middleDown = EditorCommon_SaveMousePos4;
    KindDispatchTable[kind::Map2].rightDown = EditorCommon_SaveMousePos3;
    KindDispatchTable[kind::Collision].leftDown = EditorCommon_SaveMousePos;
    KindDispatchTable[kind::Collision].middleDown = EditorCommon_SaveMousePos4;
    KindDispatchTable[kind::Collision].rightDown = EditorCommon_SaveMousePos3;
    KindDispatchTable[kind::Movie].middleDown = EditorCommon_SaveMousePos;
}

// The range check comes before the index, so an odd kind number reads kEmpty and not memory beyond
// the table. The reference is to the live entry, so a replaced routine takes effect at the next
// call.
const KindRoutines& Kind_Current() {
    const int k = ZV.editorKind;
    return k >= 0 && k < kKindCount ? KindDispatchTable[k] : kEmpty;
}

// Expects ZV.editorKind and ZV.subMode to be set already. The view count is stored before the
// enter routine runs, so that routine sees the new value: 5 for the movie, 1 for the program, 4
// otherwise.
void Kind_Enter() {
    View_InvalidateAll();
    const int sub = ZV.subMode;
    if (sub >= 0 && sub < kSubModeCount)
        ZV.viewCount[sub] = ZV.editorKind == kind::Movie ? 5 : ZV.editorKind == kind::Program ? 1 : 4;
    if (const auto enter = Kind_Current().enter) enter();
    Shell_OpenEditOptions();
    ShellDialog.options.refresh = 1;
    // Comes last, so the main window is the active one after the edit options have been opened.
    plat::SetActiveWindow(ZV.mainWindow);
}

void Kind_Leave() {
    // Clearing the handle keeps a second call from destroying the same menu twice.
    if (CurrentMenu) {
        plat::DestroyMenu(CurrentMenu);
        CurrentMenu = plat::Menu{};
    }
    if (const auto leave = Kind_Current().leave) leave();
}

bool Kind_ConfirmLeave() {
    const int sub = ZV.subMode;
    if (ZV.editorKind != kind::Model3D || sub < submode::Modeling3D || sub > submode::Motion3D) return true;
    // Zero faces and a negative count both pass without the question.
    if (EditorCommon_CurrentModel3FaceCount() < 1) return true;
    plat::MessageBoxRequest q;
    q.owner = ZV.mainWindow;
    q.text = "保存しないで編集モードを変更しますか？";
    q.caption = kLibTitle;
    q.buttons = plat::MessageBoxButtons::YesNo;
    return plat::ShowMessageBox(q) == plat::MessageBoxResult::Yes;
}

void Kind_SwitchTo(int k) {
    // The program kind is tested first, so switching to it never asks. A refused switch changes
    // nothing in ZV.
    if (ZV.editorKind != k && (k == kind::Program || Kind_ConfirmLeave())) {
        ZV.previousEditorKind = ZV.editorKind;
        Kind_Leave();
        ZV.editorKind = k;
        // These kinds use their kind number as their sub-mode number too, so it also indexes
        // viewCount and views.
        ZV.subMode = k;
        Kind_Enter();
    }
    // Set even when the switch was refused or the kind was already current, so the palette is
    // redrawn from the kind really in force.
    ShellDialog.editPalette.refresh = 1;
}

void Kind_SwitchToPreview() {
    if (ZV.editorKind != kind::Preview) {
        ZV.previousEditorKind = ZV.editorKind;
        Kind_Leave();
        // Row 0 is the sub-mode stored below. All its views are centred, but only view 0 gets a
        // new zoom.
        ViewWindow* v = ZV.views[0];
        v[0].centreX = v[0].centreZ = 0.0f;
        for (int i = 1; i < kViewsPerSubMode; ++i) v[i].centreX = v[i].centreY = v[i].centreZ = 0.0f;
        v[0].centreY = 8.0f;
        v[0].zoom = 3.2f;
        ZV.editorKind = kind::Preview;
        ZV.subMode = 0;
        Kind_Enter();
    }
    ShellDialog.editPalette.refresh = 1;
}

void Kind_SwitchTo2DModel() {
    if (ZV.editorKind != kind::Model2D) {
        ZV.previousEditorKind = ZV.editorKind;
        Kind_Leave();
        ZV.editorKind = kind::Model2D;
        ZV.subMode = submode::Object2D;
        Model2_EnsureSlot0();
        ZV.views[submode::Object2D][0].centreX = -160.0f;
        ZV.views[submode::Object2D][0].centreY = -120.0f;
        Kind_Enter();
    }
    ShellDialog.editPalette.refresh = 1;
}

void Kind_SwitchToMovie() {
    if (ZV.editorKind != kind::Movie && Kind_ConfirmLeave()) {
        ZV.previousEditorKind = ZV.editorKind;
        Kind_Leave();
        ZV.editorKind = kind::Movie;
        ZV.subMode = kind::Movie;
        Kind_Enter();
    }
    ShellDialog.editPalette.refresh = 1;
}

// Needs no leave question: inside the branch the current kind is not the 3D model, the one kind
// Kind_ConfirmLeave asks about.
void Kind_SwitchTo3DModel() {
    if (ZV.editorKind != kind::Model3D) {
        ZV.previousEditorKind = ZV.editorKind;
        Kind_Leave();
        ZV.editorKind = kind::Model3D;
        ZV.subMode = submode::Modeling3D;
        CurrentDocument = 0;
        // Layer 0 shown, the motion number 0, the undo rings emptied and the first snapshot.
        Model3DEditor_ResetForSwitch();
        // The loop must run before view 0 is raised to 8, or it would put that height back to 0.
        for (ViewWindow& v : ZV.views[submode::Modeling3D]) v.centreX = v.centreY = v.centreZ = 0.0f;
        ZV.views[submode::Modeling3D][0].centreY = 8.0f;
        ZV.views[submode::Modeling3D][0].zoom = 3.2f;
        Kind_Enter();
    }
    ShellDialog.editPalette.refresh = 1;
}

namespace {
// Makes the view being rendered the active one, so kind routines that read ActiveView draw for it.
// An index out of range leaves ActiveView as it was.
void PointActiveViewAtRendered() {
    const int sub = ZV.subMode, v = ZV.renderViewIndex;
    if (sub >= 0 && sub < kSubModeCount && v >= 0 && v < kViewsPerSubMode) ActiveView = &ZV.views[sub][v];
}
}  // namespace

void Shell_DrawOverlay() {
    const int sub = ZV.subMode;
    // Only a negative count skips the overlay; a model with 0 faces still gets it.
    if (sub >= submode::Modeling3D && sub <= submode::Motion3D && EditorCommon_CurrentModel3FaceCount() < 0) return;
    PointActiveViewAtRendered();
    if (const auto overlay = Kind_Current().overlay) overlay();
}

void Shell_DrawScene() {
    PointActiveViewAtRendered();
    if (const auto scene = Kind_Current().scene) scene();
}
