// The main window's message hook: every main-window message passes here before the library's
// window procedure. It keeps the window's rectangle, saves the settings on destruction, and turns
// keys, mouse buttons, moves, the wheel and menu commands into calls of the current kind or of
// the shell.
//
// Does: decode mouse positions (a word above 10000 is a captured negative coordinate); let at
// most one key action through per idle pass while the Shift and Z flags follow every key
// message; route the wheel by kind and sub-mode.
// Does not: keep the library's button flags (the library's procedure does, after the hook).
#pragma once

#include <cstdint>

#include "editor/shell/shell_state.h"
#include "platform/win/win.h"

void Shell_MessageHook(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);

void Shell_OnKeyDown(int virtualKey);
void Shell_OnKeyUp(int virtualKey);
void Shell_OnLButtonDown(plat::LParam lParam);
void Shell_OnLButtonUp(plat::LParam lParam);
void Shell_OnMButtonDown(plat::LParam lParam);
void Shell_OnMButtonUp(plat::LParam lParam);
void Shell_OnRButtonDown(plat::LParam lParam);
void Shell_OnRButtonUp(plat::LParam lParam);
void Shell_OnMouseMove(plat::LParam lParam);
void Shell_OnWheelUp();
void Shell_OnWheelDown();

// A packed mouse position in view pixels.
MousePoint Shell_DecodeMouse(plat::LParam lParam);

// The zoom factor a wheel turn applies to the active view, 0 when the turn does not zoom (it
// steps keys, or does nothing) in this kind and sub-mode.
float Shell_WheelZoomFactor(int kind, int subMode, int projection, bool forward, bool reverseWheel);
