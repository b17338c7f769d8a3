/*
 * Letters and main-row digits are converted by arithmetic, since SDL and the window system both
 * number them in ASCII order; the other keys go through a linear search of a constant table. A
 * second function, working on the converted codes, tells which strokes also arrive as text.
 * Neither keeps state, so they may be called in any order.
 */
#include "platform/host/desktop_keys.h"

#include <SDL.h>

#include "platform/win/win.h"

namespace plat {

namespace {

struct KeyPair {
    SDL_Keycode sdl;
    int key;
};

// Several SDL codes may share one key:: code, such as both Shift keys, so the table cannot be read
// backwards to tell the sides apart.
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, key::Back},  {SDLK_TAB, key::Tab},         {SDLK_RETURN, key::Return},
    {SDLK_KP_ENTER, key::Return}, {SDLK_ESCAPE, key::Escape},   {SDLK_SPACE, key::Space},
    {SDLK_DELETE, key::Delete},   {SDLK_LSHIFT, key::Shift},    {SDLK_RSHIFT, key::Shift},
    {SDLK_LCTRL, key::Control},   {SDLK_RCTRL, key::Control},   {SDLK_LALT, key::Alt},
    {SDLK_RALT, key::Alt},        {SDLK_LEFT, key::Left},       {SDLK_UP, key::Up},
    {SDLK_RIGHT, key::Right},     {SDLK_DOWN, key::Down},       {SDLK_HOME, key::Home},
    {SDLK_END, key::End},         {SDLK_PAGEUP, key::PageUp},   {SDLK_PAGEDOWN, key::PageDown},
    {SDLK_INSERT, key::Insert},   {SDLK_F1, key::F1},           {SDLK_F2, key::F2},
    {SDLK_F3, key::F3},           {SDLK_F4, key::F4},           {SDLK_F5, key::F5},
    {SDLK_F6, key::F6},           {SDLK_F7, key::F7},           {SDLK_F8, key::F8},
    {SDLK_F9, key::F9},           {SDLK_F10, key::F10},         {SDLK_F11, key::F11},
    {SDLK_F12, key::F12},         {SDLK_KP_0, '0'},             {SDLK_KP_1, '1'},
    {SDLK_KP_2, '2'},             {SDLK_KP_3, '3'},             {SDLK_KP_4, '4'},
    {SDLK_KP_5, '5'},             {SDLK_KP_6, '6'},             {SDLK_KP_7, '7'},
    {SDLK_KP_8, '8'},             {SDLK_KP_9, '9'},
};

}  // namespace

int DesktopKeyFromSdl(std::int32_t sdlKeycode) {
    // SDL's key codes of letters and digits are their lower-case ASCII codes.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return '0' + (sdlKeycode - SDLK_0);
    for (const KeyPair& p : kKeys)
        if (p.sdl == sdlKeycode) return p.key;
    return 0;
}

bool DesktopKeyTypesText(int k, bool controlOrAlt) {
    // Return, Tab, Back and Escape are translated too, but SDL reports no text for them.
    if (controlOrAlt) return false;
    // Letters have to be upper case here, as DesktopKeyFromSdl returns them. A keypad 7 is '7' by
    // now and counts like the main row's.
    return (k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9') || k == key::Space;
}

}  // namespace plat
