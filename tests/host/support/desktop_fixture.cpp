/*
 * Keeps one hidden desktop host for the whole program and feeds it input through SDL's event
 * queue. The push functions fill a zeroed event and queue it, so a test pushes first and then runs
 * frames to let the input take effect. The frame runners go through the same shared host, so they
 * need Desktop() to be non-null.
 */
#include "tests/host/support/desktop_fixture.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace plat::testing {

DesktopHost* Desktop() {
    static std::unique_ptr<DesktopHost> host;
    static bool tried = false;
    // One attempt per program: after a failed Open the flag stays set, so later calls return null
    // at once without a retry.
    if (!tried) {
        tried = true;
        auto h = std::make_unique<DesktopHost>();
        DesktopOptions o;
        o.width = kScreenW;
        o.height = kScreenH;
        o.hidden = true;
        std::string error;
        if (h->Open(o, &error))
            host = std::move(h);
        else
            std::fprintf(stderr, "desktop host: %s\n", error.c_str());
    }
    return host.get();
}

void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void PushButton(int x, int y, bool down, std::uint8_t button) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void PushClick(int x, int y) {
    PushMotion(x, y);
    PushButton(x, y, true);
    PushButton(x, y, false);
}

void PushKey(SDL_Keycode sym, bool down, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    // A caller that gives no scancode gets the one SDL maps to the key in the current layout.
    e.key.keysym.scancode = sc != SDL_SCANCODE_UNKNOWN ? sc : SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&e);
}

void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The copy stops one byte short of the array, and the zeroed event supplies the terminator;
    // longer text is cut.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

void PushWheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void PushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void RunFrames(int count) {
    for (int i = 0; i < count; ++i) {
        PumpMessages();
        Desktop()->Frame();
        PumpMessages();
    }
}

bool RunFramesUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        RunFrames(1);
    }
    // A last check, so that a condition met by the final frame still counts.
    return done();
}

}  // namespace plat::testing
