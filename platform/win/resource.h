// Menu and dialog templates: the resource data the window system builds menus and dialogs from.
// The templates are written as text in resources/ (parsed by resource_text.h) or built in code by
// tests; either way they are registered here and looked up by name or number.
// Sizes and positions of dialogs are in dialog units (see dialog.h for the pixel rule).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct MenuItemTemplate {
    std::string text;  // UTF-8, as the menu shows it; "\t" separates a shortcut text
    int id = 0;        // command identifier; 0 for popups and separators
    bool popup = false;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    std::vector<MenuItemTemplate> children;  // items of a popup
};

struct MenuTemplate {
    std::string name;  // "MENU_PREVIEW"; empty when the menu is known by number only
    int number = 0;    // 127; 0 when known by name
    std::vector<MenuItemTemplate> items;
};

struct DialogControlTemplate {
    std::string className;  // "button", "static", "edit", "listbox", "combobox", "treeview",
                            // "scrollbar", "trackbar"
    int id = 0;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::uint32_t style = 0;           // window styles (styles.h)
    std::uint32_t controlStyle = 0;    // the control class's own styles (controls.h)
};

struct DialogTemplate {
    std::string name;  // "EDIT_DLG"; empty when known by number only
    int number = 0;    // 137
    std::string caption;
    std::string fontFace;  // "ＭＳ 明朝"
    int fontSize = 9;      // points
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::uint32_t style = 0;           // window styles (styles.h)
    std::string menu;                  // menu resource name, "" for none
    std::vector<DialogControlTemplate> controls;
};

// Registration replaces an earlier template of the same name or number.
void RegisterMenuTemplate(MenuTemplate menu);
void RegisterDialogTemplate(DialogTemplate dialog);
// Lookup by name, or by number when the name is empty; null when there is none.
const MenuTemplate* FindMenuTemplate(const std::string& name, int number = 0);
const DialogTemplate* FindDialogTemplate(const std::string& name, int number = 0);

}  // namespace plat
