// The library's start-up (LibInit) and its small queries, with the pure rules of the start-up
// given as functions of their inputs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/caps.h"

// The start-up: logs, screen size, main window and device, folders (the Data folder becomes
// current), placeholder texture, hardware logs, sound, anti-alias, toon ramp, fade. False when
// the window or the device cannot be made (the error has been shown).
bool LibInit();

const char* Lib_GetVersion();
// The Windows version class the library's rules branch on (0 other, 1 Win32s, 2 9x, 3 NT 4,
// 4 Windows 2000, 5 XP / 2003, 6 NT 6 or later).
int Lib_GetWindowsVersion();
void Lib_CountCpus();
// Bytes of available physical memory; more than 32 bits hold reads as 0xFFFFFFFF.
std::uint32_t Lib_GetAvailablePhysicalMemory();
std::uint32_t Lib_ClampMemory(std::uint64_t bytes);

// ---- pure rules of the start-up
struct GpuChoice {
    int level = 0;
    int antiAlias = 0;
    int vertexShaderMajor = 0;
    int pixelShaderMajor = 0;
};
// GPU level from vertex blending and the vertex-shader version (none: 0; below 1.0: 1; 1.x: 3;
// 2.x: 5; 3.x: 6; 4.0 and above: 8); anti-alias on from level 3; shader majors clamped to 0..4.
GpuChoice Lib_ChooseGpu(const plat::gfx::DeviceCaps& caps);
// The back buffer never exceeds the screen.
void Lib_ClampBackBuffer(int& width, int& height, int screenWidth, int screenHeight);
// The program folder of a module path: the path cut before its last separator ("\" or "/"), the
// whole path when there is none after the first character.
std::string Lib_ProgramFolderOf(const std::string& modulePath);
// With "ZV.Lib" or "ZV.LibDebug" readable in the current folder, the current folder becomes its
// parent. True when it moved.
bool Lib_MoveAboveLibMarker();
