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

}  // namespace plat
