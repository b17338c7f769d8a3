// Menus: menu bars and system menus built from the menu templates of resource.h.
// Does: load by name or number, set on a top-level window (dialogs included; a bar takes 20 px
// of the client area a row, see win.h, and wraps onto more rows as the platform's bars do), destroy, enable/gray, check and remove items by command id, a
// system menu (Restore, Move, Size, Minimize, Maximize, Close, with sc:: ids), and the user's
// selection as one call: msg::EnterMenuLoop, msg::Command with notification 0 (msg::SysCommand
// for the system menu), msg::ExitMenuLoop, all sent to the window.
// Does not: draw (the desktop host reads GetMenuItems and draws with ImGui), keyboard
// accelerators, or menus on child windows.
#pragma once

#include <string>
#include <vector>

#include "platform/win/resource.h"
#include "platform/win/win.h"

namespace plat {

// Handles with generations, as windows have; 0 is no menu.
struct Menu {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(Menu a, Menu b) { return a.value == b.value; }
    friend bool operator!=(Menu a, Menu b) { return a.value != b.value; }
};

// A new menu from the registered template (FindMenuTemplate); none when there is no such template.
Menu LoadMenu(const std::string& name, int number = 0);
Menu CreateMenu(const MenuTemplate& menu);
// Also detaches it from any window showing it. A window's menus die with the window.
bool DestroyMenu(Menu menu);
bool IsMenu(Menu menu);

// Sets (none: removes) the menu bar of a top-level window; the earlier menu is not destroyed.
bool SetMenu(Window w, Menu menu);
Menu GetMenu(Window w);
// The window's system menu, made on the first call; none for child windows.
Menu GetSystemMenu(Window w);

// Items are found by command id anywhere in the menu, popups included. False when not found.
bool EnableMenuItem(Menu menu, int id, bool enabled);  // disabled items are grayed
bool CheckMenuItem(Menu menu, int id, bool checked);
bool RemoveMenuItem(Menu menu, int id);

struct MenuItemState {
    bool found = false;
    bool enabled = false;
    bool checked = false;
};
MenuItemState GetMenuItemState(Menu menu, int id);
// A copy of the items, for hosts to draw.
std::vector<MenuItemTemplate> GetMenuItems(Menu menu);

// The layout of a menu bar, shared by the window system (the client area lies below the last row)
// and the host that draws it: each top-level item takes its text's width in the UI font (IPA
// Gothic, kMenuFontPixels px) plus kMenuItemPadding px on either side; an item that does not fit
// beside the ones before it within the window's width inside its frame starts the next row, and
// an item wider than a whole row has a row to itself.
constexpr int kMenuFontPixels = 13;
constexpr int kMenuItemPadding = 8;
int MenuBarItemWidth(const std::string& text);
// How many top-level items each row of the window's menu bar holds, in order; empty without a bar.
std::vector<int> GetMenuBarRows(Window w);

// The user picked a command of the window's menu bar. False (and no message) when the window has
// no menu or the item is missing, grayed, a popup or a separator, or under a grayed popup.
bool SelectMenuCommand(Window w, int id);
// The same for the system menu; sends msg::SysCommand with the sc:: id.
bool SelectSystemCommand(Window w, int id);

}  // namespace plat
