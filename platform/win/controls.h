// The controls: window classes whose state lives in the window system, their styles, messages
// and notifications, and the calls a user's hand makes on them.
// Does: button (push, default push, check box, radio, group box, push-like, multi-line text),
// static (text, etched lines), edit (single line, number-only, multi-line), list box, combo box
// (drop-down list), tree view, scroll bar, track bar. Each class keeps a model (control_models.h)
// per window and reports changes to its parent as the dialogs expect: commands with notification
// codes, a notify message from the tree, scroll messages from scroll and track bars.
// Does not: draw (the desktop host presents controls from their state), or handle keyboard
// navigation between controls (dialog.h does).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/control_models.h"
#include "platform/win/win.h"

namespace plat {

// Class names, as templates and CreateWindow calls give them (compared without ASCII case).
namespace controlclass {
constexpr const char* Button = "button";
constexpr const char* Static = "static";
constexpr const char* Edit = "edit";
constexpr const char* ListBox = "listbox";
constexpr const char* ComboBox = "combobox";
constexpr const char* TreeView = "treeview";
constexpr const char* ScrollBar = "scrollbar";
constexpr const char* TrackBar = "trackbar";
}  // namespace controlclass

// ---------------------------------------------------------------------------------------------
// Control styles: the upper 16 bits of a window's style word belong to its class (the window
// styles of styles.h use the lower 16), so one word says "child, visible, notify, extended
// selection" at creation. A template's controlStyle holds these same bits.
namespace bs {
constexpr std::uint32_t Push = 0;
constexpr std::uint32_t DefPush = 1u << 16;
constexpr std::uint32_t CheckBox = 2u << 16;
constexpr std::uint32_t AutoCheckBox = 3u << 16;
constexpr std::uint32_t Radio = 4u << 16;
constexpr std::uint32_t AutoRadio = 5u << 16;
constexpr std::uint32_t GroupBox = 6u << 16;
constexpr std::uint32_t TypeMask = 0xFu << 16;
constexpr std::uint32_t PushLike = 1u << 20;   // a check box or radio button drawn as a push button
constexpr std::uint32_t MultiLine = 1u << 21;  // the text wraps within the button
}  // namespace bs

namespace ss {
constexpr std::uint32_t Left = 0;
constexpr std::uint32_t Center = 1u << 16;
constexpr std::uint32_t Right = 2u << 16;
constexpr std::uint32_t EtchedHorz = 3u << 16;   // a sunken line along the top edge
constexpr std::uint32_t EtchedVert = 4u << 16;   // a sunken line along the left edge
constexpr std::uint32_t EtchedFrame = 5u << 16;  // a sunken frame
constexpr std::uint32_t TypeMask = 0xFu << 16;
}  // namespace ss

namespace es {
constexpr std::uint32_t Number = 1u << 16;  // typing accepts decimal digits only
constexpr std::uint32_t MultiLine = 1u << 17;
}  // namespace es

namespace lbs {
constexpr std::uint32_t Notify = 1u << 16;  // clicks are reported to the parent
constexpr std::uint32_t Sort = 1u << 17;
constexpr std::uint32_t MultipleSel = 1u << 18;
constexpr std::uint32_t ExtendedSel = 1u << 19;
}  // namespace lbs

namespace cbs {
constexpr std::uint32_t DropDownList = 0;  // the only kind: a list to pick from, no typing
constexpr std::uint32_t Sort = 1u << 17;
}  // namespace cbs

namespace tvs {
constexpr std::uint32_t HasButtons = 1u << 16;
constexpr std::uint32_t HasLines = 1u << 17;
constexpr std::uint32_t LinesAtRoot = 1u << 18;
}  // namespace tvs

namespace sbs {
constexpr std::uint32_t Horz = 0;
constexpr std::uint32_t Vert = 1u << 16;
}  // namespace sbs

namespace tbs {
constexpr std::uint32_t Horz = 0;
constexpr std::uint32_t Vert = 1u << 16;
}  // namespace tbs

// ---------------------------------------------------------------------------------------------
// Notifications. Buttons, edits, list boxes and combo boxes send msg::Command to their parent with
// MakeWParam(id, code) and the control in lParam; a click is 0, every other code is not. The tree
// sends msg::Notify; scroll bars and track bars send msg::HScroll / msg::VScroll.
namespace bn {
constexpr std::uint32_t Clicked = 0;
}
namespace en {
constexpr std::uint32_t Change = 0x0301;  // the text changed (by the user or the program)
constexpr std::uint32_t SetFocus = 0x0302;
constexpr std::uint32_t KillFocus = 0x0303;
}  // namespace en
namespace lbn {
constexpr std::uint32_t SelChange = 0x0401;  // a click or key changed the selection (notify style only)
constexpr std::uint32_t DoubleClick = 0x0402;
constexpr std::uint32_t SetFocus = 0x0403;
constexpr std::uint32_t KillFocus = 0x0404;
}  // namespace lbn
namespace cbn {
constexpr std::uint32_t SelChange = 0x0501;  // the user picked an item
constexpr std::uint32_t DropDown = 0x0502;
constexpr std::uint32_t CloseUp = 0x0503;
}  // namespace cbn

// The lParam of msg::Notify: this header, or a record that starts with one.
struct NotifyHeader {
    Window from{};
    int id = 0;
    std::uint32_t code = 0;
};
namespace tvn {
constexpr std::uint32_t SelChanged = 0x0601;
}
// How a tree selection changed.
namespace tvc {
constexpr std::uint32_t Unknown = 0;  // by the program (select, delete)
constexpr std::uint32_t ByMouse = 1;
constexpr std::uint32_t ByKeyboard = 2;
}  // namespace tvc
struct TreeNotify {
    NotifyHeader header;
    std::uint32_t action = tvc::Unknown;
    TreeItem oldItem = tvi::None;
    TreeItem newItem = tvi::None;
    std::intptr_t oldData = 0;
    std::intptr_t newData = 0;
};

// Scroll codes in the low word of the scroll messages' wParam; the high word carries the position
// for ThumbPosition and ThumbTrack (and for every track bar code).
namespace sb {
constexpr std::uint32_t LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, ThumbPosition = 4, ThumbTrack = 5,
                        Top = 6, Bottom = 7, EndScroll = 8;
constexpr std::uint32_t LineLeft = LineUp, LineRight = LineDown, PageLeft = PageUp, PageRight = PageDown;
}  // namespace sb

// ---------------------------------------------------------------------------------------------
// Messages of the controls. Texts going in are `const char*` UTF-8 in lParam; texts coming out are
// written to a `std::string*` in lParam. Queries with a bad index return kListError (-1).
namespace ctl {
// Every control answers: what keys it keeps from the dialog's navigation (dlgc bits).
constexpr std::uint32_t GetDlgCode = 0x0410;
}
namespace dlgc {
constexpr LResult WantArrows = 1 << 0;  // arrows move inside the control, not between controls
constexpr LResult WantReturn = 1 << 1;  // Enter types a line break
constexpr LResult Button = 1 << 2;
constexpr LResult PushButton = 1 << 3;
constexpr LResult DefPushButton = 1 << 4;
constexpr LResult AutoRadio = 1 << 5;
constexpr LResult Static = 1 << 6;  // never takes the focus
}  // namespace dlgc

namespace bm {
constexpr std::uint32_t GetCheck = 0x0500;  // returns 0 or 1
constexpr std::uint32_t SetCheck = 0x0501;  // wParam: 0 or 1
constexpr std::uint32_t Click = 0x0502;     // as a click by the user
}  // namespace bm

namespace lbm {
constexpr std::uint32_t AddString = 0x0700;     // lParam: text; returns the index
constexpr std::uint32_t InsertString = 0x0701;  // wParam: index (-1 end); lParam: text
constexpr std::uint32_t DeleteString = 0x0702;  // wParam: index; returns the remaining count
constexpr std::uint32_t ResetContent = 0x0703;
constexpr std::uint32_t GetCount = 0x0704;
constexpr std::uint32_t GetText = 0x0705;       // wParam: index; lParam: std::string*; returns the length
constexpr std::uint32_t GetTextLen = 0x0706;
constexpr std::uint32_t SetCurSel = 0x0707;     // wParam: index (-1 none)
constexpr std::uint32_t GetCurSel = 0x0708;
constexpr std::uint32_t SetSel = 0x0709;        // wParam: 1 select / 0 deselect; lParam: index (-1 all)
constexpr std::uint32_t GetSel = 0x070A;        // wParam: index; 1, 0, or -1 past the end
constexpr std::uint32_t GetSelCount = 0x070B;
constexpr std::uint32_t SetCaretIndex = 0x070C;  // wParam: index
constexpr std::uint32_t GetCaretIndex = 0x070D;
constexpr std::uint32_t SetTopIndex = 0x070E;
constexpr std::uint32_t GetTopIndex = 0x070F;
constexpr std::uint32_t SetItemHeight = 0x0710;  // lParam: pixels (1..255)
constexpr std::uint32_t GetItemHeight = 0x0711;
constexpr std::uint32_t SetItemData = 0x0712;    // wParam: index; lParam: data
constexpr std::uint32_t GetItemData = 0x0713;
constexpr std::uint32_t FindStringExact = 0x0714;  // wParam: start (-1 all); lParam: text
}  // namespace lbm

namespace cbm {
constexpr std::uint32_t AddString = 0x0800;
constexpr std::uint32_t InsertString = 0x0801;
constexpr std::uint32_t DeleteString = 0x0802;
constexpr std::uint32_t ResetContent = 0x0803;
constexpr std::uint32_t GetCount = 0x0804;
constexpr std::uint32_t GetLBText = 0x0805;     // wParam: index; lParam: std::string*
constexpr std::uint32_t GetLBTextLen = 0x0806;
constexpr std::uint32_t SetCurSel = 0x0807;     // wParam: index (-1 none); returns it or -1
constexpr std::uint32_t GetCurSel = 0x0808;
constexpr std::uint32_t SetItemData = 0x0809;
constexpr std::uint32_t GetItemData = 0x080A;
constexpr std::uint32_t ShowDropDown = 0x080B;  // wParam: 1 open, 0 closed
constexpr std::uint32_t GetDroppedState = 0x080C;
}  // namespace cbm

struct TreeInsert {
    TreeItem parent = tvi::Root;
    TreeItem after = tvi::Last;
    std::string text;
    std::intptr_t data = 0;
};
struct TreeItemInfo {
    TreeItem item = tvi::None;
    std::string text;
    std::intptr_t data = 0;
    bool expanded = false;
};
namespace tvgn {
constexpr WParam Root = 0, Next = 1, Previous = 2, Parent = 3, Child = 4, Caret = 5, FirstVisible = 6;
}
namespace tvm {
constexpr std::uint32_t InsertItem = 0x0900;     // lParam: const TreeInsert*; returns the item or 0
constexpr std::uint32_t DeleteItem = 0x0901;     // lParam: item, tvi::Root for all; returns 1 or 0
constexpr std::uint32_t Expand = 0x0902;         // wParam: TreeExpand; lParam: item
constexpr std::uint32_t EnsureVisible = 0x0903;  // lParam: item
constexpr std::uint32_t SelectItem = 0x0904;     // wParam: tvgn::Caret; lParam: item (0 none)
constexpr std::uint32_t GetNextItem = 0x0905;    // wParam: tvgn::*; lParam: item
constexpr std::uint32_t GetItem = 0x0906;        // lParam: TreeItemInfo* with item set; returns 1 or 0
constexpr std::uint32_t SetItem = 0x0907;        // lParam: const TreeItemInfo*
constexpr std::uint32_t GetCount = 0x0908;
}  // namespace tvm

namespace sbm {
constexpr std::uint32_t SetRange = 0x0A00;  // wParam: min; lParam: max (as signed numbers)
constexpr std::uint32_t GetMin = 0x0A01;
constexpr std::uint32_t GetMax = 0x0A02;
constexpr std::uint32_t SetPos = 0x0A03;    // wParam: position; returns the old one
constexpr std::uint32_t GetPos = 0x0A04;
}  // namespace sbm

namespace tbm {
constexpr std::uint32_t SetRange = 0x0B00;  // wParam: min; lParam: max
constexpr std::uint32_t GetMin = 0x0B01;
constexpr std::uint32_t GetMax = 0x0B02;
constexpr std::uint32_t SetPos = 0x0B03;    // lParam: position (clamped)
constexpr std::uint32_t GetPos = 0x0B04;
constexpr std::uint32_t SetLineSize = 0x0B05;
constexpr std::uint32_t SetPageSize = 0x0B06;
}  // namespace tbm

// ---------------------------------------------------------------------------------------------
// Classes and state

// Registers the eight classes (again after ResetWindowSystem); dialogs call it themselves.
void RegisterControlClasses();

enum class ControlKind : std::uint8_t { None, Button, Static, Edit, ListBox, ComboBox, TreeView, ScrollBar, TrackBar };
ControlKind GetControlKind(Window w);

// The state of a control for the hosts to present and the tests to read; null for a window of
// another class or a stale handle. Valid until the next message to the control.
const ButtonModel* GetButtonModel(Window w);
const ListBoxModel* GetListBoxModel(Window w);
const ComboModel* GetComboModel(Window w);
const TreeModel* GetTreeModel(Window w);
const RangeModel* GetRangeModel(Window w);  // scroll bars and track bars

// Edit text as a number (the dialog helpers' rule, control_models.h).
EditInteger GetEditInteger(Window edit, bool isSigned);

// ---------------------------------------------------------------------------------------------
// The user's hand. Each does what the user's mouse or keyboard does on the control, notifications
// included, and returns false when the control cannot take it (stale, disabled, hidden, wrong
// class, index out of range).
namespace hand {
// Button: focus, the auto state change, then the click command. Other classes: focus only.
bool Click(Window w);
// Check box or radio button: a click when its state differs from `checked`.
bool Check(Window w, bool checked);
// Edit: replaces the text as typing would (a number-only edit refuses anything but digits).
bool SetText(Window edit, std::string_view utf8);
// Edit: types one character (backspace 0x08 removes the last one).
bool Type(Window edit, char32_t c);
// List box: a click on item `index` with modifiers; combo box: picks item `index` from the list.
bool Select(Window w, int index, bool shift = false, bool ctrl = false);
bool DoubleClick(Window listBox, int index);
// Tree view: a click on an item.
bool SelectItem(Window tree, TreeItem item);
bool ToggleItem(Window tree, TreeItem item);  // the expand button
// Scroll bar: a scroll action (code sb::*, the thumb position for ThumbTrack/ThumbPosition). The
// bar does not move itself; its owner sets the position, as with every scroll bar.
bool Scroll(Window scrollBar, std::uint32_t code, int thumb = 0);
// Track bar: drags the thumb to a position (clamped), then lets go.
bool Drag(Window trackBar, int position);
}  // namespace hand

}  // namespace plat
