// Input injected at screen positions: routing to the window under the point, capture (kept while
// a button is held), keys, characters, wheel and double clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/win/win.h"

namespace plat {
namespace {

struct Seen {
    Window window;
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
};
std::vector<Seen> gSeen;

LResult InputProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    if ((m >= msg::KeyFirst && m <= msg::KeyLast) || (m >= msg::MouseFirst && m <= msg::MouseLast) ||
        m == msg::CaptureChanged)
        gSeen.push_back({w, m, wp, lp});
    return DefaultWindowProc(w, m, wp, lp);
}

// Drags as the view windows and the library's window do: capture on every press, release on every
// button-up, whichever other button is still held.
LResult CapturingProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    const LResult result = InputProc(w, m, wp, lp);
    switch (m) {
    case msg::LButtonDown:
    case msg::RButtonDown:
    case msg::MButtonDown: SetCapture(w); break;
    case msg::LButtonUp:
    case msg::RButtonUp:
    case msg::MButtonUp: ReleaseCapture(); break;
    default: break;
    }
    return result;
}

class HostInput : public ::testing::Test {
protected:
    HeadlessHost host;
    Window back, front, child, grandchild, hidden, disabled;
    void SetUp() override {
        gSeen.clear();
        RegisterWindowClass({"TestInput", InputProc, cs::DoubleClicks});
        RegisterWindowClass({"TestPlain", InputProc});
        RegisterWindowClass({"TestCapturing", CapturingProc});
        // back: client (0,0)-(400,300) at the screen origin (a popup has no frame).
        back = Make("TestInput", ws::Popup | ws::Visible, 0, 0, 400, 300);
        // front: overlapped at (100,100), client origin (104,128), above back.
        front = Make("TestInput", ws::Overlapped | ws::Visible, 100, 100, 200, 150);
        child = Make("TestPlain", ws::Child | ws::Visible, 10, 10, 80, 60, front);
        grandchild = Make("TestPlain", ws::Child | ws::Visible, 5, 5, 20, 20, child);
        hidden = Make("TestPlain", ws::Child, 100, 10, 50, 50, front);
        disabled = Make("TestPlain", ws::Child | ws::Visible | ws::Disabled, 10, 80, 50, 30, front);
        gSeen.clear();
    }
    Window Make(const char* cls, std::uint32_t style, int x, int y, int w, int h, Window parent = {}) {
        WindowDesc d;
        d.className = cls;
        d.style = style;
        d.x = x;
        d.y = y;
        d.width = w;
        d.height = h;
        d.parent = parent;
        return CreateWindow(d);
    }
    std::vector<std::uint32_t> MessagesOf(Window w) const {
        std::vector<std::uint32_t> out;
        for (const Seen& s : gSeen)
            if (s.window == w && s.message != msg::MouseMove) out.push_back(s.message);
        return out;
    }
};

TEST_F(HostInput, MouseGoesToTheDeepestVisibleChildOfTheTopmostWindow) {
    struct Case {
        Point screen;
        Window* expected;
        Point client;
    } cases[] = {
        {{50, 50}, &back, {50, 50}},                       // only back is there
        {{104 + 150, 128 + 100}, &front, {150, 100}},       // front's client, no child
        {{104 + 10 + 1, 128 + 10 + 1}, &child, {1, 1}},    // child, outside grandchild
        {{104 + 15 + 2, 128 + 15 + 3}, &grandchild, {2, 3}},
        {{104 + 110, 128 + 20}, &front, {110, 20}},        // the hidden child does not catch it
    };
    for (const Case& c : cases) {
        gSeen.clear();
        EXPECT_EQ(host.MouseMove(c.screen.x, c.screen.y), *c.expected);
        host.Pump();
        ASSERT_EQ(gSeen.size(), 1u);
        EXPECT_EQ(gSeen[0].window, *c.expected);
        EXPECT_EQ(PointX(gSeen[0].lParam), c.client.x);
        EXPECT_EQ(PointY(gSeen[0].lParam), c.client.y);
    }
    // The caption is front's but not its client area: no client message. A disabled child eats it.
    EXPECT_EQ(host.MouseMove(150, 110), Window{});
    EXPECT_EQ(host.MouseMove(104 + 20, 128 + 90), Window{});
    EXPECT_EQ(WindowFromPoint({104 + 20, 128 + 90}), disabled);
    EXPECT_EQ(host.MouseMove(2000, 50), Window{});
}

TEST_F(HostInput, CaptureTakesEverythingWithNegativeClientCoordinates) {
    EXPECT_EQ(host.MouseDown(MouseButton::Left, 104 + 10 + 1, 128 + 10 + 1), child);
    SetCapture(child);
    host.MouseMove(5, 7);  // far above and left of the child, over back
    host.MouseUp(MouseButton::Left, 3000, 2000);
    host.Pump();
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[1].window, child);
    EXPECT_EQ(gSeen[1].message, msg::MouseMove);
    EXPECT_EQ(PointX(gSeen[1].lParam), 5 - 114);
    EXPECT_EQ(PointY(gSeen[1].lParam), 7 - 138);
    EXPECT_EQ(gSeen[1].wParam & mk::Left, mk::Left);  // still held during the move
    // As the two words read back: above 10000 as an unsigned word means negative.
    EXPECT_GT(LowWord(static_cast<std::uintptr_t>(gSeen[1].lParam)), 10000u);
    EXPECT_EQ(gSeen[2].message, msg::LButtonUp);
    EXPECT_EQ(PointX(gSeen[2].lParam), 3000 - 114);
    ReleaseCapture();
    gSeen.clear();
    EXPECT_EQ(host.MouseMove(5, 7), back);
}

TEST_F(HostInput, PressActivatesKeysGoToFocusAndTranslateMakesCharacters) {
    EXPECT_EQ(GetActiveWindow(), front);
    host.Click(50, 50);  // back comes forward
    EXPECT_EQ(GetActiveWindow(), back);
    EXPECT_EQ(TopLevelWindows().back(), back);
    EXPECT_EQ(GetFocus(), back);
    SetFocus(child);
    EXPECT_EQ(GetActiveWindow(), front);
    host.Pump();
    gSeen.clear();
    host.KeyDown(key::Shift);
    host.PressKey('Q');
    host.KeyUp(key::Shift);
    host.PressKey('Q');
    host.PressKey(key::F5);
    host.TypeText("起動");
    host.Pump();
    std::vector<std::pair<std::uint32_t, WParam>> got;
    for (const Seen& s : gSeen) {
        EXPECT_EQ(s.window, child);
        got.emplace_back(s.message, s.wParam);
    }
    std::vector<std::pair<std::uint32_t, WParam>> want{
        {msg::KeyDown, key::Shift}, {msg::KeyDown, 'Q'}, {msg::Char, 'Q'}, {msg::KeyUp, 'Q'},
        {msg::KeyUp, key::Shift},   {msg::KeyDown, 'Q'}, {msg::Char, 'q'}, {msg::KeyUp, 'Q'},
        {msg::KeyDown, key::F5},    {msg::KeyUp, key::F5}, {msg::Char, 0x8D77}, {msg::Char, 0x52D5}};
    EXPECT_EQ(got, want);
    EXPECT_FALSE(IsKeyDown(key::Shift));
}

TEST_F(HostInput, WheelCarriesASignedDeltaAndDoubleClicksNeedTheClassStyle) {
    host.Wheel(50, 50, -240);
    host.Wheel(50, 50, 120);
    host.Pump();
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].message, msg::MouseWheel);
    EXPECT_EQ(static_cast<std::int16_t>(HighWord(gSeen[0].wParam)), -240);
    EXPECT_EQ(static_cast<std::int16_t>(HighWord(gSeen[1].wParam)), 120);
    EXPECT_EQ(PointX(gSeen[0].lParam), 50);  // screen position
    auto pressesOn = [&](int x, int y) {
        gSeen.clear();
        host.Click(x, y);
        host.Advance(100);
        host.Click(x + 1, y);
        host.Pump();
        std::vector<std::uint32_t> downs;
        for (const Seen& s : gSeen)
            if (s.message != msg::MouseMove) downs.push_back(s.message);
        return downs;
    };
    EXPECT_EQ(pressesOn(104 + 11, 128 + 11), (std::vector<std::uint32_t>{msg::LButtonDown, msg::LButtonUp,
                                                                          msg::LButtonDown, msg::LButtonUp}));
    host.Advance(1000);
    EXPECT_EQ(pressesOn(50, 50), (std::vector<std::uint32_t>{msg::LButtonDown, msg::LButtonUp,
                                                              msg::LButtonDoubleClick, msg::LButtonUp}));
}

// A drag window at front's client (100,75), screen (204,203), 60 x 30.
TEST_F(HostInput, ReleasingOneButtonKeepsTheCaptureUntilTheLastGoesUp) {
    Window drag = Make("TestCapturing", ws::Child | ws::Visible, 100, 75, 60, 30, front);
    gSeen.clear();
    host.MouseDown(MouseButton::Left, 210, 210);
    host.Pump();
    host.MouseDown(MouseButton::Right, 212, 211);
    host.Pump();
    host.MouseUp(MouseButton::Left, 214, 212);  // the window's release waits: right is still down
    host.Pump();
    EXPECT_EQ(GetCapture(), drag);
    // Dragged off the window and over back, then let go out there.
    EXPECT_EQ(host.MouseMove(20, 30), drag);
    EXPECT_EQ(host.MouseUp(MouseButton::Right, 20, 30), drag);
    EXPECT_EQ(GetCapture(), Window{});  // ended with the last button, before its up is handled
    host.Pump();
    EXPECT_EQ(MessagesOf(drag), (std::vector<std::uint32_t>{msg::LButtonDown, msg::RButtonDown, msg::LButtonUp,
                                                            msg::CaptureChanged, msg::RButtonUp}));
    ASSERT_FALSE(gSeen.empty());
    const Seen& up = gSeen.back();
    EXPECT_EQ(up.message, msg::RButtonUp);
    EXPECT_EQ(PointX(up.lParam), 20 - 204);
    EXPECT_EQ(PointY(up.lParam), 30 - 203);
    EXPECT_EQ(up.wParam & (mk::Left | mk::Right), 0u);
    gSeen.clear();
    EXPECT_EQ(host.MouseMove(20, 30), back);
}

TEST_F(HostInput, CaptureWithNoButtonHeldEndsAtOnceAndADyingOrDisabledOwnerLosesIt) {
    // Nothing held: the release is immediate and announced.
    SetCapture(child);
    EXPECT_EQ(host.MouseMove(20, 30), child);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), Window{});
    host.Pump();
    EXPECT_EQ(MessagesOf(child), (std::vector<std::uint32_t>{msg::CaptureChanged}));
    EXPECT_EQ(host.MouseMove(20, 30), back);

    // One button, pressed and let go: released on its own up, as before.
    Window drag = Make("TestCapturing", ws::Child | ws::Visible, 100, 75, 60, 30, front);
    gSeen.clear();
    host.Click(210, 210);
    host.Pump();
    EXPECT_EQ(GetCapture(), Window{});
    EXPECT_EQ(MessagesOf(drag), (std::vector<std::uint32_t>{msg::LButtonDown, msg::LButtonUp, msg::CaptureChanged}));

    // A capture taken while a release waits cancels the wait: the new one outlives the buttons.
    gSeen.clear();
    host.MouseDown(MouseButton::Right, 210, 210);
    host.MouseDown(MouseButton::Left, 210, 210);
    host.Pump();
    host.MouseUp(MouseButton::Left, 210, 210);
    host.Pump();
    EXPECT_EQ(SetCapture(child), drag);
    EXPECT_EQ(host.MouseUp(MouseButton::Right, 20, 30), child);
    EXPECT_EQ(GetCapture(), child);
    host.Pump();
    ASSERT_FALSE(MessagesOf(drag).empty());
    EXPECT_EQ(MessagesOf(drag).back(), msg::CaptureChanged);
    ReleaseCapture();

    // The capturing window destroyed while its release waits: the capture is gone with it, and a
    // capture taken afterwards is not ended by the button still held going up.
    host.MouseDown(MouseButton::Left, 210, 210);
    host.MouseDown(MouseButton::Right, 210, 210);
    host.Pump();
    host.MouseUp(MouseButton::Left, 210, 210);
    host.Pump();
    EXPECT_EQ(GetCapture(), drag);
    EXPECT_TRUE(DestroyWindow(drag));
    EXPECT_EQ(GetCapture(), Window{});
    SetCapture(child);
    EXPECT_EQ(host.MouseUp(MouseButton::Right, 20, 30), child);
    EXPECT_EQ(GetCapture(), child);

    // A release the host kept from the windows (the end of a frame drag) still ends a waiting
    // release, and no button-up is posted for it.
    ReleaseCapture();
    host.MouseUp(MouseButton::Right, 20, 30);
    Window drag2 = Make("TestCapturing", ws::Child | ws::Visible, 100, 75, 60, 30, front);
    host.MouseDown(MouseButton::Left, 210, 210);
    host.MouseDown(MouseButton::Right, 210, 210);
    host.Pump();
    host.MouseUp(MouseButton::Left, 210, 210);
    host.Pump();
    EXPECT_EQ(GetCapture(), drag2);
    gSeen.clear();
    InputMouseButtonState(MouseButton::Right, false);
    EXPECT_EQ(GetCapture(), Window{});
    host.Pump();
    EXPECT_EQ(MessagesOf(drag2), (std::vector<std::uint32_t>{msg::CaptureChanged}));
    SetCapture(child);

    // Disabled, a window loses the capture even with a button held.
    host.MouseDown(MouseButton::Left, 20, 30);
    EnableWindow(child, false);
    EXPECT_EQ(GetCapture(), Window{});
    EXPECT_EQ(host.MouseUp(MouseButton::Left, 20, 30), back);
}

}  // namespace
}  // namespace plat
