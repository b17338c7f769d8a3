// The desktop host's one table from SDL key codes to the window system's key codes (win.h key::).
// Does: letters, digits (main row and keypad), editing and navigation keys, modifiers (either
// side), F1..F12. Does not: know keyboard layouts (characters come from SDL's text input).
#pragma once

#include <cstdint>

namespace plat {

// The key:: code for an SDL key code (SDL_Keycode), 0 for a key the window system has no code for.
int DesktopKeyFromSdl(std::int32_t sdlKeycode);

// Whether a key-down of this key:: code is turned into a character by TranslateMessage while SDL
// also reports that stroke as text input, which must then not be delivered a second time.
bool DesktopKeyTypesText(int key, bool controlOrAlt);

}  // namespace plat
