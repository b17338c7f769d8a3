// Window styles shared by windows, dialogs and controls. Our own flags; the control classes add
// their own styles in controls.h.
#pragma once

#include <cstdint>

namespace plat {

namespace ws {
constexpr std::uint32_t Child = 1u << 0;
constexpr std::uint32_t Visible = 1u << 1;
constexpr std::uint32_t Disabled = 1u << 2;
constexpr std::uint32_t Caption = 1u << 3;      // title bar
constexpr std::uint32_t SysMenu = 1u << 4;      // close box and system menu
constexpr std::uint32_t Border = 1u << 5;       // thin border
constexpr std::uint32_t ThickFrame = 1u << 6;   // sizing border
constexpr std::uint32_t MinimizeBox = 1u << 7;
constexpr std::uint32_t MaximizeBox = 1u << 8;
constexpr std::uint32_t Popup = 1u << 9;        // top-level window without the overlapped frame
constexpr std::uint32_t TabStop = 1u << 10;     // reached by Tab in a dialog
constexpr std::uint32_t Group = 1u << 11;       // first control of a group (arrow keys stay inside)
constexpr std::uint32_t VScroll = 1u << 12;
constexpr std::uint32_t HScroll = 1u << 13;
constexpr std::uint32_t ClipChildren = 1u << 14;
constexpr std::uint32_t ToolWindow = 1u << 15;  // small caption, as the tool dialogs have
constexpr std::uint32_t Overlapped = Caption | SysMenu | ThickFrame | MinimizeBox | MaximizeBox;
}  // namespace ws

}  // namespace plat
