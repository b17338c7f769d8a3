// Window records: the rectangle rule, surfaces, show states, destroy order, activation and focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/win/menu.h"
#include "platform/win/win.h"

namespace plat {
namespace {

// Checks what the window system keeps for each window: its rectangles, surface, show state,
// relations, activation and focus. Tests create windows through the fixture's Make, change them
// and read the state back through the public calls and the host's surface. Where the order of
// messages matters, RecordingProc adds a line to this shared log, starting with the window's text.
// Tests clear the log after their setup so that creation messages do not mix in.
std::vector<std::string> gLog;

// The window's text is its tag in the log, so windows in one test need different texts. A Size
// line holds the kind from wParam and the client size packed in lParam, for example
// "w:size0,292x168".
LResult RecordingProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    std::string name = GetWindowText(w);
    switch (m) {
    case msg::Destroy: gLog.push_back(name + ":destroy"); break;
    case msg::Size:
        gLog.push_back(name + ":size" + std::to_string(wp) + "," + std::to_string(PointX(lp)) + "x" +
                       std::to_string(PointY(lp)));
        break;
    case msg::Activate: gLog.push_back(name + (LowWord(wp) ? ":active" : ":inactive")); break;
    case msg::GetMinMaxInfo: {
        // lParam carries the address of the caller's structure; the minimum written here is what
        // limits a drag by the user.
        auto* info = reinterpret_cast<MinMaxInfo*>(lp);
        info->minTrackSize = {100, 100};
        break;
    }
    default: break;
    }
    return DefaultWindowProc(w, m, wp, lp);
}

class WinWindow : public ::testing::Test {
protected:
    HeadlessHost host;
    void SetUp() override {
        // The last value is the background colour, which the client area test reads back from a
        // new surface.
        RegisterWindowClass({"TestRec", RecordingProc, 0, 0xFF102030u});
        gLog.clear();
    }
    // The outer rectangle is (10, 20) - (310, 220) whatever the style; expected values in the
    // tests build on these numbers.
    Window Make(const std::string& text, std::uint32_t style, Window parent = {}, Window owner = {}, int id = 0) {
        WindowDesc d;
        d.className = "TestRec";
        d.text = text;
        d.style = style;
        d.x = 10;
        d.y = 20;
        d.width = 300;
        d.height = 200;
        d.parent = parent;
        d.owner = owner;
        d.id = id;
        return CreateWindow(d);
    }
};

TEST_F(WinWindow, ClientAreaFollowsTheOneBorderRuleAndTheSurfaceFollowsIt) {
    // A plain overlapped window loses 2 x 4 px of width, 300 to 292, and 24 + 2 x 4 px of height,
    // 200 to 168; a menu bar takes another 20, leaving 148. The tool window loses 2 and 18 + 2,
    // leaving 298 x 180.
    struct Case {
        std::uint32_t style;
        bool menu;
        Rect client;  // for the outer rectangle (10, 20) - (310, 220)
    } cases[] = {
        {ws::Popup, false, {0, 0, 300, 200}},
        {ws::Popup | ws::Border, false, {0, 0, 298, 198}},
        {ws::Overlapped, false, {0, 0, 292, 168}},   // 4 px frame, 24 px caption
        {ws::Overlapped, true, {0, 0, 292, 148}},    // and a 20 px menu bar
        {ws::Caption | ws::SysMenu | ws::ToolWindow, false, {0, 0, 298, 180}},  // 1 px frame, 18 px caption
    };
    MenuTemplate bar;
    MenuItemTemplate file;
    file.text = "ファイル(&F)";
    file.id = 1;
    bar.items.push_back(file);
    for (const Case& c : cases) {
        Window w = Make("w", c.style);
        ASSERT_TRUE(w);
        if (c.menu) {
            ASSERT_TRUE(SetMenu(w, CreateMenu(bar)));
        }
        EXPECT_EQ(GetWindowRect(w), (Rect{10, 20, 310, 220}));
        EXPECT_EQ(GetClientRect(w), c.client) << c.style;
        // The reverse calculation: from the client size back to the 300 x 200 outer size, with the
        // same style and menu flag.
        Rect outer = AdjustWindowRect(c.client, c.style, c.menu);
        EXPECT_EQ(outer.Width(), 300);
        EXPECT_EQ(outer.Height(), 200);
        const Bitmap32* s = host.Surface(w);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, c.client.right);
        EXPECT_EQ(s->height, c.client.bottom);
        EXPECT_EQ(s->At(0, 0), 0xFF102030u);
        DestroyWindow(w);
    }
    // A child's rectangle is in its parent's client coordinates.
    Window top = Make("top", ws::Overlapped);
    Window child = Make("child", ws::Child | ws::Visible, top);
    MoveWindow(child, 5, 6, 50, 40);
    // The parent's client area starts 4 px right and 4 + 24 px below its corner, at (14, 48). The
    // child at (5, 6) therefore lands on (19, 54), and having no border its client origin is the
    // same point.
    EXPECT_EQ(GetWindowRect(child), (Rect{10 + 4 + 5, 20 + 28 + 6, 10 + 4 + 55, 20 + 28 + 46}));
    EXPECT_EQ(ClientToScreen(child, {0, 0}), (Point{19, 54}));
    EXPECT_EQ(ScreenToClient(child, {0, 0}), (Point{-19, -54}));
}

TEST_F(WinWindow, ShowStatesResizeAndReportTheirKind) {
    // The maximized rectangle is the whole screen, so its size fixes the expected 792 x 568 client
    // area: 800 - 8 and 600 - 32.
    host.SetScreenSize(800, 600);
    Window w = Make("w", ws::Overlapped | ws::Visible);
    gLog.clear();
    ShowWindow(w, Show::Maximize);
    EXPECT_TRUE(IsMaximized(w));
    EXPECT_EQ(GetWindowRect(w), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(host.Surface(w)->width, 792);
    ShowWindow(w, Show::Minimize);
    EXPECT_TRUE(IsMinimized(w));
    // A minimized window is parked far off the screen and has an empty client area, which is
    // reported as size 0x0.
    EXPECT_LT(GetWindowRect(w).left, -3200);
    EXPECT_EQ(GetClientRect(w), Rect{});
    ShowWindow(w, Show::Restore);
    // Restoring brings back the rectangle from before the maximize, although the window went
    // through minimized in between.
    EXPECT_EQ(GetWindowRect(w), (Rect{10, 20, 310, 220}));
    std::vector<std::string> sizes;
    for (auto& l : gLog)
        if (l.find(":size") != std::string::npos) sizes.push_back(l);
    std::vector<std::string> want{"w:size2,792x568", "w:size1,0x0", "w:size0,292x168"};
    EXPECT_EQ(sizes, want);
    // The user's drag is held to the tracking size the window asks for; a program's move is not.
    MoveWindowByUser(w, 0, 0, 20, 20);
    EXPECT_EQ(GetWindowRect(w), (Rect{0, 0, 100, 100}));
    // Dragged from its left and top edges, the clamped window keeps its right and bottom edges.
    MoveWindowByUser(w, 300, 250, 20, 20, {.right = true, .bottom = true});
    EXPECT_EQ(GetWindowRect(w), (Rect{220, 170, 320, 270}));
    // Here only the width is clamped, again against right edge 320; the height of 150 is above the
    // minimum and y stays 250.
    MoveWindowByUser(w, 300, 250, 20, 150, {.right = true});
    EXPECT_EQ(GetWindowRect(w), (Rect{220, 250, 320, 400}));
    MoveWindow(w, 0, 0, 20, 20);
    EXPECT_EQ(GetWindowRect(w).Width(), 20);
    EXPECT_EQ(host.Surface(w)->width, 12);
}

TEST_F(WinWindow, DestroyTakesOwnedAndChildWindowsFirst) {
    Window main = Make("main", ws::Overlapped | ws::Visible);
    Window child = Make("child", ws::Child, main);
    Window grandchild = Make("grandchild", ws::Child, child);
    Window owned = Make("owned", ws::Overlapped, {}, child);  // owner resolves to the top-level window
    EXPECT_EQ(GetOwner(owned), main);
    EXPECT_EQ(GetParent(grandchild), child);
    gLog.clear();
    ASSERT_TRUE(DestroyWindow(main));
    std::vector<std::string> destroys;
    for (auto& l : gLog)
        if (l.find(":destroy") != std::string::npos) destroys.push_back(l);
    // Owned windows go first, then children from the deepest up, and the window itself last.
    std::vector<std::string> want{"owned:destroy", "grandchild:destroy", "child:destroy", "main:destroy"};
    EXPECT_EQ(destroys, want);
    for (Window w : {main, child, grandchild, owned}) EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(TopLevelWindows().empty());
}

TEST_F(WinWindow, ChildrenByIdInCreationOrderAndWindowData) {
    Window top = Make("top", ws::Overlapped);
    Window a = Make("a", ws::Child, top, {}, 100);
    Window b = Make("b", ws::Child, top, {}, 101);
    Window again = Make("again", ws::Child, top, {}, 100);
    EXPECT_EQ(GetChildren(top), (std::vector<Window>{a, b, again}));
    // Two children share id 100; the one created first is found.
    EXPECT_EQ(FindChild(top, 100), a);
    EXPECT_EQ(FindChild(top, 999), Window{});
    EXPECT_EQ(GetWindowId(b), 101);
    EXPECT_TRUE(SetWindowUserData(a, 42));
    EXPECT_TRUE(SetWindowClassData(a, 7));
    EXPECT_EQ(GetWindowUserData(a), 42);
    EXPECT_EQ(GetWindowClassData(a), 7);
    EXPECT_TRUE(SetWindowText(a, "プリミティブ"));
    EXPECT_EQ(GetWindowText(a), "プリミティブ");
    EXPECT_EQ(GetWindowClassName(a), "TestRec");
    // Unknown class, a child without a parent: no window.
    WindowDesc bad;
    bad.className = "NoSuchClass";
    EXPECT_FALSE(CreateWindow(bad));
    // The name is accepted in this spelling, so the refusal below comes from the missing parent
    // alone.
    bad.className = "testrec";  // class names ignore case
    bad.style = ws::Child;
    EXPECT_FALSE(CreateWindow(bad));
}

TEST_F(WinWindow, ActivationMovesWithShowAndDestroyAndFocusFollows) {
    Window main = Make("main", ws::Overlapped | ws::Visible);
    Window tool = Make("tool", ws::Overlapped | ws::Visible, {}, main);
    EXPECT_EQ(GetActiveWindow(), tool);
    EXPECT_EQ(GetFocus(), tool);
    Window edit = Make("edit", ws::Child | ws::Visible, tool);
    SetFocus(edit);
    EXPECT_EQ(GetFocus(), edit);
    gLog.clear();
    // Focus was on a child of tool, so it has to leave together with the activation. The window
    // losing activation is told before the one gaining it.
    SetActiveWindow(main);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), main);
    // The owned window stays above its owner when the owner comes forward.
    EXPECT_EQ(TopLevelWindows().back(), tool);
    std::vector<std::string> want{"tool:inactive", "main:active"};
    EXPECT_EQ(gLog, want);
    // Closing the active owned window hands activation back to the owner.
    SetActiveWindow(tool);
    SendMessage(tool, msg::Close, 0, 0);
    EXPECT_FALSE(IsWindow(tool));
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), main);
    // A control of a dialog not shown yet takes the focus and keeps it when the dialog appears.
    Window dialog = Make("dialog", ws::Caption | ws::SysMenu, {}, main);
    Window control = Make("control", ws::Child | ws::Visible, dialog);
    SetFocus(control);
    ShowWindow(dialog, Show::Normal);
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(GetFocus(), control);
}

}  // namespace
}  // namespace plat
