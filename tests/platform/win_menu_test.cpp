// Menus from templates: selection bracketed by the menu loop, grayed and checked items, the
// system menu with items removed, menus dying with their window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/win/menu.h"

namespace plat {
namespace {

// Drives menus through the headless host and compares the messages they cause with an expected
// list. The fixture registers one template and one window class, then each test loads the
// template, attaches it with SetMenu and selects by id. MenuProc writes what arrives into this
// shared log before handing it to the default procedure. The log outlives a test, so it has to be
// cleared before each one.
std::vector<std::string> gLog;

// Logging comes before the default procedure because that call may destroy the window, as a close
// command does. For Command the low word of wParam is the item's id, the high word its code.
LResult MenuProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    switch (m) {
    case msg::EnterMenuLoop: gLog.push_back("enter"); break;
    case msg::ExitMenuLoop: gLog.push_back("exit"); break;
    case msg::Command:
        gLog.push_back("command " + std::to_string(LowWord(wp)) + " code " + std::to_string(HighWord(wp)) +
                       " from " + std::to_string(lp));
        break;
    case msg::SysCommand: gLog.push_back("syscommand " + std::to_string(wp)); break;
    default: break;
    }
    return DefaultWindowProc(w, m, wp, lp);
}

MenuItemTemplate Item(const std::string& text, int id, bool grayed = false) {
    MenuItemTemplate i;
    i.text = text;
    i.id = id;
    i.grayed = grayed;
    return i;
}

// Only the popup itself is marked grayed; the children keep their own flags, which lets a test put
// an enabled item under a grayed popup.
MenuItemTemplate Popup(const std::string& text, std::vector<MenuItemTemplate> children, bool grayed = false) {
    MenuItemTemplate i;
    i.text = text;
    i.popup = true;
    i.grayed = grayed;
    i.children = std::move(children);
    return i;
}

class WinMenu : public ::testing::Test {
protected:
    HeadlessHost host;
    Window w;
    void SetUp() override {
        gLog.clear();
        MenuItemTemplate separator;
        separator.separator = true;
        MenuTemplate t;
        t.name = "MENU_TEST";
        // The separator takes index 1, so 40002 is child 2 of the first popup and starts grayed.
        // 40077 sits below two popups, and 40090 is enabled itself but its popup is not.
        t.items = {Popup("ファイル(&F)", {Item("開く(&O)...", 40001), separator, Item("保存(&S)", 40002, true)}),
                   Popup("表示(&V)", {Popup("ビュー", {Item("正面", 40077)})}),
                   Popup("無効", {Item("中身", 40090)}, true)};
        RegisterMenuTemplate(t);
        RegisterWindowClass({"TestMenu", MenuProc});
        WindowDesc d;
        d.className = "TestMenu";
        d.style = ws::Overlapped | ws::Visible;
        d.width = 300;
        d.height = 200;
        w = CreateWindow(d);
        ASSERT_TRUE(w);
        // Drops whatever creating the window logged, so tests see just their own messages.
        gLog.clear();
    }
};

TEST_F(WinMenu, SelectionIsACommandInsideTheMenuLoop) {
    Menu m = LoadMenu("MENU_TEST");
    ASSERT_TRUE(m);
    EXPECT_FALSE(LoadMenu("MENU_NONE"));
    ASSERT_TRUE(SetMenu(w, m));
    EXPECT_EQ(GetMenu(w), m);
    EXPECT_TRUE(SelectMenuCommand(w, 40077));  // two popups deep
    // A menu selection carries code 0 and a zero lParam.
    std::vector<std::string> want{"enter", "command 40077 code 0 from 0", "exit"};
    EXPECT_EQ(gLog, want);
    // Grayed items, items under a grayed popup, missing ids: nothing happens.
    gLog.clear();
    // Three separate reasons to refuse: the item is grayed, its popup is grayed, the id is not in
    // the template.
    EXPECT_FALSE(SelectMenuCommand(w, 40002));
    EXPECT_FALSE(SelectMenuCommand(w, 40090));
    EXPECT_FALSE(SelectMenuCommand(w, 12345));
    EXPECT_TRUE(gLog.empty());
    // Enable and check by id; a copy of the items shows the state to a host.
    EXPECT_TRUE(EnableMenuItem(m, 40002, true));
    EXPECT_TRUE(CheckMenuItem(m, 40077, true));
    EXPECT_FALSE(CheckMenuItem(m, 99, true));
    // The same id was refused above, so this shows that enabling changes what selection does and
    // not just the reported state.
    EXPECT_TRUE(SelectMenuCommand(w, 40002));
    MenuItemState s = GetMenuItemState(m, 40077);
    EXPECT_TRUE(s.found && s.enabled && s.checked);
    std::vector<MenuItemTemplate> items = GetMenuItems(m);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "ファイル(&F)");
    EXPECT_TRUE(items[0].children[1].separator);
    EXPECT_FALSE(items[0].children[2].grayed);
}

TEST_F(WinMenu, SystemMenuItemsCanBeRemovedAndItsCommandsReachTheWindow) {
    Menu sys = GetSystemMenu(w);
    ASSERT_TRUE(sys);
    EXPECT_EQ(GetSystemMenu(w), sys);  // made once
    EXPECT_TRUE(RemoveMenuItem(sys, sc::Restore));
    EXPECT_TRUE(RemoveMenuItem(sys, sc::Move));
    EXPECT_FALSE(RemoveMenuItem(sys, sc::Move));
    EXPECT_FALSE(GetMenuItemState(sys, sc::Restore).found);
    // A refused selection does not enter the menu loop either, which is why the expected log below
    // begins with Maximize.
    EXPECT_FALSE(SelectSystemCommand(w, sc::Restore));
    EXPECT_TRUE(SelectSystemCommand(w, sc::Maximize));
    EXPECT_TRUE(IsMaximized(w));
    EXPECT_TRUE(SelectSystemCommand(w, sc::Close));  // the default procedure closes and destroys
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsMenu(sys));  // died with its window
    // The second "enter" has no "exit": the close command destroys the window inside the loop, and
    // no window is left to be told.
    std::vector<std::string> want{"enter", "syscommand " + std::to_string(sc::Maximize), "exit", "enter",
                                  "syscommand " + std::to_string(sc::Close)};
    EXPECT_EQ(gLog, want);
}

TEST_F(WinMenu, MenuBarTakesClientSpaceAndDestroyedMenusAreRefused) {
    Rect before = GetClientRect(w);
    Menu m = LoadMenu("MENU_TEST");
    SetMenu(w, m);
    // One bar row is 20 px. The client rectangle starts at 0, so its bottom is its height and the
    // surface must shrink by the same amount.
    EXPECT_EQ(GetClientRect(w).bottom, before.bottom - 20);
    EXPECT_EQ(host.Surface(w)->height, before.bottom - 20);
    EXPECT_TRUE(DestroyMenu(m));
    // Destroying an attached menu also detaches it from its window, and the client area gets its
    // 20 px back.
    EXPECT_EQ(GetMenu(w), Menu{});
    EXPECT_EQ(GetClientRect(w), before);
    EXPECT_FALSE(DestroyMenu(m));
    EXPECT_FALSE(EnableMenuItem(m, 40001, false));
    EXPECT_FALSE(SetMenu(w, m));
    EXPECT_TRUE(GetMenuItems(m).empty());
    // A child window takes no menu.
    WindowDesc d;
    d.className = "TestMenu";
    d.style = ws::Child;
    d.parent = w;
    Window child = CreateWindow(d);
    EXPECT_FALSE(SetMenu(child, LoadMenu("MENU_TEST")));
}

TEST_F(WinMenu, ABarWiderThanItsWindowWrapsOntoRowsAndTheClientAreaStartsBelowTheLast) {
    // The items' widths by the rule: the UI face at 13 px (full-width characters are 13 px wide)
    // plus 8 px either side; a shortcut after a tab is not part of the bar.
    EXPECT_EQ(MenuBarItemWidth("終了"), 2 * 13 + 16);
    EXPECT_EQ(MenuBarItemWidth("終了\tEsc"), MenuBarItemWidth("終了"));
    ASSERT_TRUE(SetMenu(w, LoadMenu("MENU_TEST")));
    int items[3];
    for (int i = 0; i < 3; ++i) items[i] = MenuBarItemWidth(GetMenuItems(GetMenu(w))[static_cast<size_t>(i)].text);
    // Client origin minus window edge gives the left frame's width, without repeating the frame
    // rule here.
    const int frame = ClientOriginOnScreen(w).x - GetWindowRect(w).left;
    const int top = GetWindowRect(w).top;
    // One row is subtracted, so this holds only while the bar fits a single row, as it does at the
    // fixture's width of 300.
    const int captionAndFrame = ClientOriginOnScreen(w).y - top - kMenuBarRowHeight;
    // The rows field holds the number of items on each row. With a width one pixel below the sum
    // the third item moves down, giving {2, 1}; at width 1 each row still takes one item, so no
    // row is left empty.
    struct Case {
        const char* name;
        int inner;  // the bar's width: the window's inside its frame
        std::vector<int> rows;
    } cases[] = {
        {"all fit", items[0] + items[1] + items[2], {3}},
        {"one pixel short", items[0] + items[1] + items[2] - 1, {2, 1}},
        {"room for one", std::max({items[0], items[1], items[2]}), {1, 1, 1}},
        {"narrower than any item", 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Adding both side frames makes the space for the bar exactly c.inner, which the one-pixel
        // case depends on.
        MoveWindow(w, 0, top, c.inner + 2 * frame, 300, true);
        EXPECT_EQ(GetMenuBarRows(w), c.rows);
        const int bar = static_cast<int>(c.rows.size()) * kMenuBarRowHeight;
        EXPECT_EQ(ClientOriginOnScreen(w).y - top, captionAndFrame + bar);
        // The top frame is already in captionAndFrame, so just the bottom one is taken off besides
        // the bar.
        EXPECT_EQ(GetClientRect(w).bottom, 300 - captionAndFrame - frame - bar);
        EXPECT_EQ(host.Surface(w)->height, GetClientRect(w).bottom);
    }
    // Without a bar there are no rows.
    SetMenu(w, Menu{});
    EXPECT_TRUE(GetMenuBarRows(w).empty());
    EXPECT_EQ(ClientOriginOnScreen(w).y - top, captionAndFrame);
}

}  // namespace
}  // namespace plat
