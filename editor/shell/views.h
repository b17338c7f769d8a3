// The views of a sub-mode: view 0 is the main window, views 1 to 7 are WIN_DLG windows of their
// own looking from a fixed direction (Front, Top, Side) or a second perspective (Pers).
//
// Does: flag views for a redraw (they are never drawn on demand; the idle pass's scheduler
// renders one waiting view per pass), pick the active view, add, create, close and retitle the
// view windows, and run the underlay dialog SKETCH_DLG.
// Does not: render (the scheduler in entry.cpp does) or fit (view_fit.h).
#pragma once

#include <cstdint>
#include <string>

#include "editor/shell/shell_state.h"
#include "platform/win/win.h"

inline constexpr int kProjectionMain = 0, kProjectionFront = 1, kProjectionTop = 2, kProjectionSide = 3,
                     kProjectionPers = 4;

extern std::int32_t UnderlayVisible;
extern std::string UnderlayPaths[3];  // Front, Top, Side; image handles 1, 2, 3
extern DialogWindowRecord SketchDialog;

// The title of a view window by its projection ("View" for the main projection).
const char* View_Title(int projection);

// Flags every in-use view with a window of the current sub-mode for a redraw, and asks the
// panels and the dialogs that follow the views to refresh.
void View_InvalidateAll();
// With no mouse button down, the view whose window is active becomes the active view (else view
// 0); with a button down the view of the drag stays. ActiveView follows in both cases.
void View_PickActive();
// The first free view of 1..7 gets a window at the rectangle, looking from the front. Nothing
// when all seven are in use. Returns the index taken, or -1.
int View_AddWindow(int open, int x, int y, int width, int height);
// The window of the menu command: a random rectangle (the four numbers drawn height, width, y, x).
int View_AddRandomWindow();
void View_CreateWindows();
void View_CloseExtraWindows();

plat::LResult View_WinDlgProc(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
plat::LResult View_SketchDlgProc(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
