// The main window of class "D3D Window" and its 3D device: creation, reset, release, the device
// error box, and the library's handling of the main window's messages.
//
// Does: create the window through the window system and the device through platform/gfx (or a
// factory a host or test installs); keep the device usable across resizes and anti-alias
// changes; keep the key-down table and mouse state; pause in menu loops.
// Does not: render (the renderer does) or handle the editor's commands (the shell's hook does,
// before the library sees the message).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/core/lib_core.h"

// Framework error codes (negative as results).
namespace deverr {
inline constexpr std::int32_t NoDirect3D = static_cast<std::int32_t>(0x82000001u);
inline constexpr std::int32_t NoCompatibleDevices = static_cast<std::int32_t>(0x82000003u);
inline constexpr std::int32_t MediaNotFound = static_cast<std::int32_t>(0x8200000Bu);
inline constexpr std::int32_t ResetFailed = static_cast<std::int32_t>(0x8200000Cu);
inline constexpr std::int32_t NullRefDevice = static_cast<std::int32_t>(0x8200000Du);
inline constexpr std::int32_t FileNotFound = static_cast<std::int32_t>(0x80070002u);
inline constexpr std::int32_t OutOfVideoMemory = static_cast<std::int32_t>(0x8876017Cu);
inline constexpr std::int32_t DriverInternalError = static_cast<std::int32_t>(0x88760827u);
}  // namespace deverr

// The editor shell sees every main-window message first; its result is ignored.
using ShellMessageHook = void (*)(plat::Window, std::uint32_t, plat::WParam, plat::LParam);
void Window_SetShellHook(ShellMessageHook hook);

// Negative on failure (the error has been shown and the main window closed).
std::int32_t Window_CreateWithDevice();
std::int32_t Device_Create();
std::int32_t Device_Reset();
void DeviceRelease();
void FinalCleanup();
void Device_SetAntiAlias(bool on);
// kind 0 warning, 1 the program must end, 2 switched to the reference device. Returns `code`.
std::int32_t Device_ShowError(std::int32_t code, int kind);
std::string Device_ErrorText(std::int32_t code);

plat::LResult Window_Proc(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
plat::LResult Window_MsgProc(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
void DevicePresentOnPaint();

int Window_GetWidth();
int Window_GetHeight();
void Window_RefreshSize();
int Window_IsActive();
void Window_Pause(bool pause);

// The aspect-keeping height of the main window for an outer width: (width + 6) x 0.75 + 44 in
// the editor, (width + 6) x 0.5625 + 46 in a game, truncated; 8 less below Windows class 5, 1
// more at class 5.
int Window_AspectHeight(int width, bool editorHost, int windowsVersionClass);
// A mouse coordinate word: read unsigned, a value above 10000 is taken as negative.
int Window_MouseCoord(std::uint32_t word);

// The device the library draws with (null before creation and after close).
plat::gfx::Device* Lib_Device();
