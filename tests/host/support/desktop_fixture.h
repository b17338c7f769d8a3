// A desktop host on SDL's offscreen driver for the tests, opened once per test program, and SDL
// events pushed as a user's hand would make them.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

#include "platform/host/desktop.h"
#include "platform/win/win.h"

namespace plat::testing {

constexpr int kScreenW = 800;
constexpr int kScreenH = 600;

// The host of the program (made on first use); null when no GL context can be made here.
DesktopHost* Desktop();

void PushMotion(int x, int y);
void PushButton(int x, int y, bool down, std::uint8_t button = SDL_BUTTON_LEFT);
void PushClick(int x, int y);  // motion, down, up
void PushKey(SDL_Keycode sym, bool down, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN);
void PushText(const char* utf8);
void PushWheel(int y);
void PushQuit();

// Frames with the program's message handling in between, as the program's loop runs them.
void RunFrames(int count);
// Runs frames until `done` or `limit` frames passed; true when done.
bool RunFramesUntil(const std::function<bool()>& done, int limit = 30);

}  // namespace plat::testing
