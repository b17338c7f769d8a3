// Activation, focus, capture, cursor and key state, hit testing, and the routing of user input.
#include <algorithm>
#include <cstdlib>

#include "platform/base/clock.h"
#include "platform/host/host.h"
#include "platform/win/win_internal.h"

namespace plat {

namespace detail {

namespace {

// Raises a top-level window with the windows it owns kept above it.
void RaiseLocked(Window top) {
    // The end of `zorder` is the front. The list is split into windows left alone and windows
    // moving, each keeping its order, then joined. With A1 owned by A, raising A turns [A, B, A1,
    // C] into [B, C, A, A1]. The caller holds the lock.
    auto& z = S().zorder;
    std::vector<Window> moving;
    // Recursion picks up windows owned by owned windows, at any depth; the lambda calls itself,
    // hence `std::function`.
    std::function<void(Window)> collect = [&](Window w) {
        moving.push_back(w);
        for (Window t : std::vector<Window>(z))
            if (WindowRecord* r = Find(t); r && r->owner == w) collect(t);
    };
    collect(top);
    std::vector<Window> rest;
    for (Window t : z)
        if (std::find(moving.begin(), moving.end(), t) == moving.end()) rest.push_back(t);
    // Owned windows keep their own relative order above the one raised.
    std::vector<Window> ordered{top};
    for (Window t : z)
        if (t != top && std::find(moving.begin(), moving.end(), t) != moving.end()) ordered.push_back(t);
    rest.insert(rest.end(), ordered.begin(), ordered.end());
    z = rest;
}

// Later children lie on top, so the search runs backwards and descends into the first hit.
// Disabled children are still returned: a click on one must stop there (MouseTarget refuses it)
// instead of falling through to the parent.
Window DeepestChildAt(WindowRecord* r, Point screen) {
    for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) {
        WindowRecord* c = Find(*it);
        if (!c || !(c->style & ws::Visible) || c->destroying) continue;
        if (ScreenRectLocked(*c).Contains(screen.x, screen.y)) return DeepestChildAt(c, screen);
    }
    return r->self;
}

// One disabled ancestor is enough to block input to the whole branch below it.
bool EnabledWithAncestors(WindowRecord* r) {
    for (; r; r = Find(r->parent))
        if (r->style & ws::Disabled) return false;
    return true;
}

// `buttons` already holds mk bits (see SetButtonHeld), so just the two modifier keys are added.
// The caller must hold the lock.
WParam MouseFlags() {
    State& s = S();
    WParam f = s.buttons;
    if (s.keys[key::Shift]) f |= mk::Shift;
    if (s.keys[key::Control]) f |= mk::Control;
    return f;
}

}  // namespace

// State changes under the lock and messages go out after it is released, because handlers may call
// back into these functions. An empty `top` leaves no window active.
void ActivateWindow(Window top, WParam how) {
    Window old;
    bool minimized = false;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(top);
        if (top && (!r || r->destroying)) return;
        old = S().active;
        // Raising comes before the equality test, so a window that is already active still comes
        // to the front, without any messages.
        if (r) RaiseLocked(top);
        if (old == top) return;
        S().active = top;
        // Copied now because the record must not be touched once the lock is gone.
        minimized = r && r->state == size::Minimized;
    }
    // The old window hears of its loss before the new one hears of its gain; both run with
    // `active` already changed.
    if (old) SendMessage(old, msg::Activate, activate::Inactive, ToParam(top));
    if (top) SendMessage(top, msg::Activate, MakeWParam(static_cast<std::uint32_t>(how), minimized ? 1 : 0), ToParam(old));
}

// Passes activation on from `leaving`: first to its owner if that is usable, else to the frontmost
// usable top-level window. With no candidate `next` stays empty and nothing is active afterwards.
void ActivateNext(Window leaving) {
    Window next;
    {
        Guard g(S().lock);
        auto usable = [&](WindowRecord* r) {
            return r && r->self != leaving && !r->destroying && (r->style & ws::Visible) &&
                   !(r->style & ws::Disabled) && r->state != size::Minimized;
        };
        WindowRecord* leavingRec = Find(leaving);
        if (leavingRec && usable(Find(leavingRec->owner))) {
            next = leavingRec->owner;
        } else {
            auto& z = S().zorder;
            for (auto it = z.rbegin(); it != z.rend(); ++it)
                if (usable(Find(*it))) {
                    next = *it;
                    break;
                }
        }
        // A window that isn't the active one gives up nothing, so activation stays where it is.
        if (S().active != leaving) return;
    }
    ActivateWindow(next, activate::Active);
}

// The capture is cleared before the message is sent, so a handler asking GetCapture no longer sees
// the old holder. A handle without a record is dropped silently.
void ReleaseCaptureNow() {
    Window old;
    {
        Guard g(S().lock);
        old = Find(S().capture) ? S().capture : Window{};
        S().capture = Window{};
        S().captureReleasePending = false;
    }
    if (old) SendMessage(old, msg::CaptureChanged, 0, 0);
}

// Drops every input role `w` holds. Capture goes without a CaptureChanged message, while focus and
// activation are announced to `w`, so it must still be able to receive messages.
void ForgetInputOf(Window w) {
    bool hadFocus = false, wasActive = false;
    {
        Guard g(S().lock);
        State& s = S();
        if (s.capture == w) {
            s.capture = Window{};
            s.captureReleasePending = false;
        }
        // Keeps a later press from pairing with this one as a double click.
        if (s.lastDownWindow == w) s.lastDownValid = false;
        hadFocus = s.focus == w;
        if (hadFocus) s.focus = Window{};
        wasActive = s.active == w;
    }
    if (hadFocus) SendMessage(w, msg::KillFocus, 0, 0);
    if (wasActive) ActivateNext(w);
    Guard g(S().lock);
    // ActivateWindow returns early if the chosen successor has gone in the meantime, which would
    // leave `w` recorded as active.
    if (S().active == w) S().active = Window{};
}

}  // namespace detail

using namespace detail;

Window GetActiveWindow() {
    Guard g(S().lock);
    // A stored handle whose record is gone reads as no window; GetFocus and GetCapture do the
    // same.
    return Find(S().active) ? S().active : Window{};
}

Window SetActiveWindow(Window w) {
    Window old = GetActiveWindow();
    if (w && !IsWindow(w)) return {};
    ActivateWindow(w ? GetTopLevel(w) : Window{}, activate::Active);
    return old;
}

Window GetFocus() {
    Guard g(S().lock);
    return Find(S().focus) ? S().focus : Window{};
}

Window SetFocus(Window w) {
    if (w) {
        if (!IsWindow(w)) return {};
        Window top = GetTopLevel(w);
        // Activation comes first because its handlers may move the focus themselves; the request
        // for `w` is applied afterwards and wins.
        if (GetActiveWindow() != top) ActivateWindow(top, activate::Active);
        // The Activate handlers may have destroyed `w`, so it is tested again.
        if (!IsWindow(w)) return {};
    }
    Window old;
    {
        Guard g(S().lock);
        old = Find(S().focus) ? S().focus : Window{};
        if (old == w) return old;
        S().focus = w;
    }
    // `focus` already names `w` here, so GetFocus inside the KillFocus handler gives the new
    // window.
    if (old) SendMessage(old, msg::KillFocus, 0, ToParam(w));
    if (w) SendMessage(w, msg::SetFocus, 0, ToParam(old));
    return old;
}

Window GetCapture() {
    Guard g(S().lock);
    return Find(S().capture) ? S().capture : Window{};
}

Window SetCapture(Window w) {
    if (!IsWindow(w)) return {};
    Window old;
    {
        Guard g(S().lock);
        old = Find(S().capture) ? S().capture : Window{};
        S().capture = w;
        // A new capture cancels a waiting release; otherwise the next last button-up would take
        // the capture away from `w`.
        S().captureReleasePending = false;
    }
    if (old && old != w) SendMessage(old, msg::CaptureChanged, 0, ToParam(w));
    return old;
}

bool ReleaseCapture() {
    {
        // While another button is held its release must still reach the capturing window (a
        // left-up ending a drag while the right button orbits), so the release waits for it.
        Guard g(S().lock);
        // Example: with both buttons held, left goes up and the handler calls ReleaseCapture. The
        // right bit is still set, so the release is marked pending, and FinishWaitingRelease
        // carries it out after the right button's up.
        if (S().buttons != 0 && Find(S().capture)) {
            S().captureReleasePending = true;
            return true;
        }
    }
    ReleaseCaptureNow();
    return true;
}

Point GetCursorPos() {
    Guard g(S().lock);
    return S().cursor;
}

// Just stores the position; no mouse message results.
void SetCursorPos(Point p) {
    Guard g(S().lock);
    S().cursor = p;
}

bool IsKeyDown(int k) {
    if (k < 0 || k >= key::Count) return false;
    Guard g(S().lock);
    return S().keys[k];
}

void SetKeyState(int k, bool down) {
    if (k < 0 || k >= key::Count) return;
    Guard g(S().lock);
    S().keys[k] = down;
}

Point ScreenSize() {
    if (Host* host = CurrentHost()) return host->ScreenSize();
    return {1920, 1080};
}

// Searches front to back by outer rectangle, then descends to the deepest child. Disabled windows
// count as hits, so they shield what lies behind them.
Window WindowFromPoint(Point screen) {
    Guard g(S().lock);
    auto& z = S().zorder;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        WindowRecord* r = Find(*it);
        if (!r || r->destroying || !(r->style & ws::Visible) || r->state == size::Minimized) continue;
        if (ScreenRectLocked(*r).Contains(screen.x, screen.y)) return DeepestChildAt(r, screen);
    }
    return {};
}

namespace {

// The active window stands in when nothing has the focus. A disabled focus window swallows the
// key; there is no second fallback.
Window KeyTarget() {
    Window w = GetFocus();
    if (!w) w = GetActiveWindow();
    if (!w || !IsWindowEnabled(w)) return {};
    return w;
}

// The window mouse input at a screen point reaches and the point in its client coordinates.
Window MouseTarget(Point screen, Point& client) {
    // WindowFromPoint takes the same lock again below, so the lock has to allow re-entry by its
    // own thread.
    Guard g(S().lock);
    Window target = Find(S().capture) ? S().capture : Window{};
    bool captured = static_cast<bool>(target);
    if (!target) target = WindowFromPoint(screen);
    WindowRecord* r = Find(target);
    if (!r) return {};
    Point o = ClientOriginOnScreenLocked(*r);
    client = {screen.x - o.x, screen.y - o.y};
    // A capturing window gets the mouse wherever it is, so its client coordinates may be negative
    // or beyond its size, and the enabled test is skipped.
    if (captured) return target;
    if (!EnabledWithAncestors(r)) return {};
    Point size = ClientSizeOf(*r);
    // Points on the frame reach no window. The range is half open: a client width of 100 accepts x
    // from 0 to 99.
    if (client.x < 0 || client.y < 0 || client.x >= size.x || client.y >= size.y) return {};
    return target;
}

}  // namespace

Window InputKey(int k, bool down) {
    if (k <= 0 || k >= key::Count) return {};
    // Recorded before a target is sought, so key state stays right even when no window takes the
    // key. It also means Shift's own key-down carries the Shift bit and its key-up doesn't.
    SetKeyState(k, down);
    Window w = KeyTarget();
    if (!w) return {};
    LParam mods = 1;  // repeat count
    if (IsKeyDown(key::Shift)) mods |= keymod::Shift;
    if (IsKeyDown(key::Control)) mods |= keymod::Control;
    if (IsKeyDown(key::Alt)) mods |= keymod::Alt;
    return PostMessage(w, down ? msg::KeyDown : msg::KeyUp, static_cast<WParam>(k), mods) ? w : Window{};
}

Window InputChar(std::uint32_t codePoint) {
    if (codePoint == 0 || codePoint > 0x10FFFF) return {};
    Window w = KeyTarget();
    if (!w) return {};
    return PostMessage(w, msg::Char, codePoint, 1) ? w : Window{};
}

Window InputMouseMove(Point screen) {
    SetCursorPos(screen);
    Point client;
    Window w = MouseTarget(screen, client);
    if (!w) return {};
    // Sent directly, so the cursor is settled before the queued move is read; skipped during
    // capture.
    if (!GetCapture()) SendMessage(w, msg::SetCursor, static_cast<WParam>(ToParam(w)), MakePointParam(1, msg::MouseMove));
    WParam flags;
    {
        Guard g(S().lock);
        flags = MouseFlags();
    }
    return PostMessage(w, msg::MouseMove, flags, MakePointParam(client.x, client.y)) ? w : Window{};
}

namespace {

WParam ButtonBit(MouseButton button) {
    return button == MouseButton::Left ? mk::Left : button == MouseButton::Right ? mk::Right : mk::Middle;
}

void SetButtonHeld(MouseButton button, bool down) {
    Guard g(S().lock);
    if (down)
        S().buttons |= static_cast<std::uint32_t>(ButtonBit(button));
    else
        S().buttons &= ~static_cast<std::uint32_t>(ButtonBit(button));
}

Window RouteMouseButton(MouseButton button, bool down, Point screen) {
    SetCursorPos(screen);
    // Updated before the flags are read: a press carries its own button bit, a release doesn't.
    SetButtonHeld(button, down);
    if (down && !GetCapture()) {
        // A press anywhere on a window (its frame included) brings it forward.
        Window hit = WindowFromPoint(screen);
        Window top = GetTopLevel(hit);
        // Done before MouseTarget, since activation handlers may change the capture or the windows
        // under the point.
        if (top && IsWindowEnabled(top) && GetActiveWindow() != top) ActivateWindow(top, activate::ClickActive);
    }
    Point client;
    Window w = MouseTarget(screen, client);
    if (!w) return {};
    std::uint32_t message;
    switch (button) {
    case MouseButton::Left: message = down ? msg::LButtonDown : msg::LButtonUp; break;
    case MouseButton::Right: message = down ? msg::RButtonDown : msg::RButtonUp; break;
    default: message = down ? msg::MButtonDown : msg::MButtonUp; break;
    }
    WParam flags;
    {
        Guard g(S().lock);
        State& s = S();
        flags = MouseFlags();
        if (button == MouseButton::Left && down) {
            WindowRecord* r = Find(w);
            std::uint32_t now = ClockMilliseconds();
            // A second press 300 ms later and 4 pixels away still counts; at 5 pixels or 501 ms it
            // is a new first press.
            bool twice = s.lastDownValid && s.lastDownWindow == w && now - s.lastDownTime <= 500 &&
                         std::abs(screen.x - s.lastDownPoint.x) <= 4 && std::abs(screen.y - s.lastDownPoint.y) <= 4;
            // Without the DoubleClicks class style the second press stays an ordinary button-down
            // and is remembered as a possible first one.
            if (twice && r && (r->classStyle & cs::DoubleClicks)) {
                message = msg::LButtonDoubleClick;
                s.lastDownValid = false;  // a third press starts over
            } else {
                s.lastDownValid = true;
                s.lastDownWindow = w;
                s.lastDownTime = now;
                s.lastDownPoint = screen;
            }
        }
    }
    return PostMessage(w, message, flags, MakePointParam(client.x, client.y)) ? w : Window{};
}

// After the last button's up (delivered to the capturing window, or kept by the host) a release
// that waited for it is done.
void FinishWaitingRelease() {
    bool releaseNow = false;
    {
        Guard g(S().lock);
        releaseNow = S().buttons == 0 && S().captureReleasePending;
    }
    if (releaseNow) ReleaseCaptureNow();
}

}  // namespace

Window InputMouseButton(MouseButton button, bool down, Point screen) {
    Window w = RouteMouseButton(button, down, screen);
    // Routing comes first, so the capturing window is still the target of the last button's up.
    if (!down) FinishWaitingRelease();
    return w;
}

// Tracks a button without posting a message for it, yet an up must still complete a waiting
// release.
void InputMouseButtonState(MouseButton button, bool down) {
    SetButtonHeld(button, down);
    if (!down) FinishWaitingRelease();
}

Window InputMouseWheel(int delta, Point screen) {
    SetCursorPos(screen);
    Point client;
    Window w = MouseTarget(screen, client);
    if (!w) return {};
    WParam flags;
    {
        Guard g(S().lock);
        flags = MouseFlags();
    }
    // The delta travels as 16 bits in the upper half: -120 becomes 0xFF88, and 40000 is held at
    // 32767 instead of wrapping negative.
    delta = std::clamp(delta, -32768, 32767);
    WParam wp = MakeWParam(static_cast<std::uint32_t>(flags), static_cast<std::uint32_t>(static_cast<std::uint16_t>(delta)));
    // Unlike the other mouse messages, the wheel carries screen coordinates; `client` served just
    // to find the target.
    return PostMessage(w, msg::MouseWheel, wp, MakePointParam(screen.x, screen.y)) ? w : Window{};
}

}  // namespace plat
