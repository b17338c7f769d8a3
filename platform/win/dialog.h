// The dialog manager: dialogs built from templates (resource.h), the default dialog behaviour,
// the dialog item helpers and keyboard navigation between controls.
// Does: modeless dialogs by name or number, owned by a window; the one rule from dialog units to
// pixels; default handling for every message the dialog procedure leaves (returns 0 for): the
// close box becomes a Cancel command, activation puts the focus back on the control that had it;
// init-dialog focus on the first tab stop; Tab, Shift-Tab, Enter, Esc and arrows in a group.
// Does not: draw (hosts present dialogs), or run a loop of its own: a dialog lives in the program's
// message loop, which offers messages to IsDialogMessage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/resource.h"
#include "platform/win/win.h"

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

// ---------------------------------------------------------------------------------------------
// Dialogs

// The procedure of a dialog: nonzero when it handled the message, 0 for the default handling. For
// msg::InitDialog nonzero means "focus the control in wParam" (the first tab stop).
using DialogProc = LResult (*)(Window dialog, std::uint32_t message, WParam wParam, LParam lParam);

// Creates a modeless dialog from a registered template (by name, or by number when the name is
// empty). Placement: the template's x, y are the outer corner, from the owner's client origin (from
// the screen without an owner); its width and height are the client size. Controls are created in
// template order (the tab order). The procedure gets msg::InitDialog with `param`; the dialog is
// shown afterwards when the template has ws::Visible. No window for an unknown template or a
// refused creation.
Window CreateDialog(const std::string& name, int number, Window owner, DialogProc proc, LParam param = 0);
Window CreateDialogFromTemplate(const DialogTemplate& t, Window owner, DialogProc proc, LParam param = 0);
bool IsDialog(Window w);
DialogBaseUnits GetDialogBaseUnits(Window dialog);
// The face its template names ("ＭＳ 明朝"); "" for the default face or a window that is no dialog.
std::string GetDialogFontFace(Window dialog);

// Item helpers. A missing item gives the error result (0, "", false) without a crash.
Window GetDlgItem(Window dialog, int id);
LResult SendDlgItemMessage(Window dialog, int id, std::uint32_t message, WParam wParam, LParam lParam);
bool CheckDlgButton(Window dialog, int id, int state);  // 1 checked, 0 unchecked
int IsDlgButtonChecked(Window dialog, int id);
// Checks `check` and unchecks every other button numbered first..last.
bool CheckRadioButton(Window dialog, int first, int last, int check);
bool SetDlgItemText(Window dialog, int id, std::string_view utf8);
// The item's text as the program's 256-byte buffers hold it: at most maxBytes - 1 bytes in CP932,
// cut at a character boundary (returned as UTF-8).
std::string GetDlgItemText(Window dialog, int id, std::size_t maxBytes = 256);
bool SetDlgItemInt(Window dialog, int id, std::int64_t value, bool isSigned);
// The item's text read as a number (ParseEditInteger); `ok` tells whether it was one.
int GetDlgItemInt(Window dialog, int id, bool* ok);
std::uint32_t GetDlgItemUInt(Window dialog, int id, bool* ok);

// Keyboard navigation for a message of the loop: true when the dialog took it (the loop then
// neither translates nor dispatches it). Takes key-downs of Tab, Enter, Esc and the arrows for a
// window inside the dialog, unless the focused control keeps those keys (dlgc bits).
bool IsDialogMessage(Window dialog, Message& m);

namespace hand {
// The dialog's close box.
bool CloseBox(Window dialog);
}  // namespace hand

}  // namespace plat
