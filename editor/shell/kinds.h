// Editor kinds and sub-modes: the per-kind dispatch table through which the shell reaches a
// kind's routines, the kind switches with their question, and the draw passes of the kind.
//
// Does: keep one table of routines per kind number (a test may replace entries to watch the
// routing); switch kinds in one order (ask, leave, set kind and sub-mode, enter); give every kind
// its menu bar and playback target. The editors that are not built yet enter as their menu and an
// empty canvas (their entries are marked waiting in kinds.cpp).
// Does not: hold the kind or sub-mode (ZV does, where the runtime reads them), or change
// sub-modes inside the 2D and 3D model kinds (their sub-mode dialogs do).
#pragma once

#include <cstdint>

#include "editor/shell/shell_state.h"
#include "platform/win/menu.h"

struct KindRoutines {
    void (*enter)() = nullptr;
    void (*leave)() = nullptr;
    void (*frame)() = nullptr;
    void (*overlay)() = nullptr;
    void (*scene)() = nullptr;
    void (*command)(int id) = nullptr;
    void (*keyDown)(int virtualKey) = nullptr;
    void (*keyUp)(int virtualKey) = nullptr;
    void (*leftDown)(plat::LParam) = nullptr;
    void (*leftUp)(plat::LParam) = nullptr;
    void (*middleDown)(plat::LParam) = nullptr;
    void (*middleUp)(plat::LParam) = nullptr;
    void (*rightDown)(plat::LParam) = nullptr;
    void (*rightUp)(plat::LParam) = nullptr;
    void (*move)(plat::LParam) = nullptr;
};

// Indexed by kind number; entries of numbers that are no kind stay empty (nothing is called).
extern KindRoutines KindDispatchTable[kKindCount];
// Back to the built routines (a test that replaced entries calls it).
void KindDispatch_Reset();
// The current kind's routines (an empty set for a value that is no kind).
const KindRoutines& Kind_Current();

// The menu loaded by the current kind's enter; Kind_Leave destroys it.
extern plat::Menu CurrentMenu;

// The menu resource a kind and sub-mode load ("" for none).
const char* Kind_MenuName(int kind, int subMode);

void Kind_Enter();
void Kind_Leave();
// The palette's switches. The plain switch serves particle, effect, 2D map, collision and program.
void Kind_SwitchTo(int kind);
void Kind_SwitchToPreview();
void Kind_SwitchTo2DModel();
void Kind_SwitchTo3DModel();
void Kind_SwitchToMovie();
// The leave question: true when the switch may go on (asked only when leaving a 3D model with
// faces in the modeling sub-modes).
bool Kind_ConfirmLeave();

void Shell_DrawOverlay();
void Shell_DrawScene();

// What the waiting kinds' enter does: the kind's (or sub-mode's) menu made the main window's
// menu bar, its playback target, and its canvas.
void Kind_EnterMenuAndCanvas();
