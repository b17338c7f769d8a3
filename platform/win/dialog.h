// The dialog manager: dialogs built from templates (resource.h), the default dialog behaviour,
// the dialog item helpers and keyboard navigation between controls.
// Does: the one rule from dialog units to pixels. Does not: draw (hosts present dialogs).
#pragma once

namespace plat {

// Dialog units to pixels. One fixed rule, independent of installed fonts: the dialog font's base
// unit height is its pixel height at 96 dpi, round(points * 4 / 3), and its base unit width is half
// of that, rounded up (9 points: 6 x 12, 8 points: 6 x 11). A horizontal dialog unit is a quarter
// of the base width, a vertical one an eighth of the base height; pixels are rounded to nearest.
struct DialogBaseUnits {
    int x = 6;
    int y = 12;
};
DialogBaseUnits DialogBaseUnitsForFont(int points);
int DialogUnitsToPixelsX(int units, DialogBaseUnits base);
int DialogUnitsToPixelsY(int units, DialogBaseUnits base);

}  // namespace plat

#include <cstdint>
#include <vector>

namespace plat {

// Command numbers of the dialog's standard buttons: Enter gives Ok, Esc and the close box Cancel.
namespace dlgid {
constexpr int Ok = 1;
constexpr int Cancel = 2;
}  // namespace dlgid

// Keyboard navigation between the controls of a dialog, on a plain description of its children in
// creation order (the tab order). The dialog manager builds the list from its windows.
struct NavControl {
    int id = 0;
    std::uint32_t style = 0;  // window styles: TabStop, Group, Visible, Disabled
    bool enabled = true;
    bool visible = true;
    bool isPushButton = false;  // push or default push button
    bool isDefPush = false;
    bool isAutoRadio = false;
    bool isStatic = false;  // statics and group boxes never take the focus
};

enum class NavKey : std::uint8_t { Tab, ShiftTab, Up, Down, Left, Right, Enter, Escape };

struct NavResult {
    int focus = -1;         // index of the control to focus, -1 to keep the focus
    int command = 0;        // a command number to send as a click (Enter, Esc), 0 none
    bool clickFocus = false;  // an auto radio button reached by an arrow is clicked
};

// What a key does with the focus at `current` (-1 none). Tab and Shift-Tab move to the next or
// previous tab stop, wrapping; arrows move within the focused control's group (from a control with
// the Group style up to the next one), wrapping and skipping what cannot take the focus, and an
// auto radio button reached that way is clicked; Enter gives the focused push button's number, else
// the default push button's, else Ok; Esc gives Cancel. Disabled and hidden controls are skipped.
NavResult NavigateDialog(const std::vector<NavControl>& controls, int current, NavKey key);

}  // namespace plat
