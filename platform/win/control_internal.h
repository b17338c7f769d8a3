// Shared by the control classes: the per-window state record and the notification helpers.
#pragma once

#include <memory>

#include "platform/win/controls.h"

namespace plat::detail {

// One record per control window, kept in the window's class data and freed with the window.
struct ControlState {
    static constexpr std::uint32_t kMagic = 0x43544C31;  // "CTL1": the class data really is ours
    std::uint32_t magic = kMagic;
    ControlKind kind = ControlKind::None;
    std::uint32_t style = 0;
    ButtonModel button;
    ListBoxModel list;
    ComboModel combo;
    TreeModel tree;
    RangeModel range;
    bool pressed = false;  // a button held down by the mouse
};

ControlState* GetState(Window w);
ControlState* GetState(Window w, ControlKind kind);
ControlKind GetControlKindFromClass(Window w);

// The common part of every control procedure: the state on create and destroy. Returns true when
// it handled the message (result in `out`).
bool CommonControlMessage(Window w, ControlKind kind, std::uint32_t message, WParam wParam, LParam lParam,
                          LResult& out);

void NotifyCommand(Window w, std::uint32_t code);
void NotifyScroll(Window w, bool vertical, std::uint32_t code, int position);
// True when the user's hand can reach the control now.
bool Reachable(Window w);
// The group of child `index` among `styles` (window styles in creation order): from the nearest
// control with ws::Group at or before it up to the one before the next ws::Group.
void GroupBounds(const std::vector<std::uint32_t>& styles, int index, int& first, int& last);

// The class procedures.
LResult ButtonProc(Window w, std::uint32_t message, WParam wParam, LParam lParam);
LResult StaticProc(Window w, std::uint32_t message, WParam wParam, LParam lParam);
LResult EditProc(Window w, std::uint32_t message, WParam wParam, LParam lParam);
LResult ListBoxProc(Window w, std::uint32_t message, WParam wParam, LParam lParam);
LResult ComboBoxProc(Window w, std::uint32_t message, WParam wParam, LParam lParam);
LResult TreeViewProc(Window w, std::uint32_t message, WParam wParam, LParam lParam);
LResult ScrollBarProc(Window w, std::uint32_t message, WParam wParam, LParam lParam);
LResult TrackBarProc(Window w, std::uint32_t message, WParam wParam, LParam lParam);

// Actions shared by messages, keys and the hand.
void ButtonClickAction(Window w);
bool EditTypeAction(Window w, char32_t c);
bool ListBoxClickAction(Window w, int index, bool shift, bool ctrl);
bool ComboSelectAction(Window w, int index);
bool TreeSelectAction(Window w, TreeItem item, std::uint32_t action);
void TrackBarMoveAction(Window w, int position, std::uint32_t code);

}  // namespace plat::detail
