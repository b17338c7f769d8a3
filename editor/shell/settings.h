// The settings file "System/System%d.dat" under the data folder (%d the screen width): the main
// window's rectangle, the editor options, every sub-mode's views, the dialog slots, the program
// kind's source folder and file, and the V-sync, CPU-possession and wheel options.
//
// Does: encode the live values into the file's bytes and decode bytes into a separate record
// that is checked whole (version, window values, every count against its table) before anything
// is applied; a refused file leaves the full defaults, never a half-applied file. Writes go
// through plat::AtomicFile, and only after a load has run, so a program that ends before its
// settings were read never overwrites them.
// Does not: report anything: a missing, short or refused file is silent, as is a failed save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/lib_core.h"

inline constexpr std::int32_t kSettingsVersion = 2005060;
inline constexpr int kSettingsStringBytes = 256;

// Everything the file holds, apart from the live state.
struct SettingsRecord {
    std::int32_t window[4] = {};  // left, top, width, height
    std::int32_t editedViewOnly = 0;
    std::uint8_t antiAlias = 0;
    std::int32_t light = 0;
    std::int32_t shadowMode = 0, normalsShown = 0, autoSelect = 0, grid = 0, toonShader = 0, maxPolygonCount = 0;
    struct View {
        std::int32_t inUse = 0;
        std::int32_t x = 0, y = 0, width = 0, height = 0, projection = 0, reserved0 = 0;
        std::int32_t reserved[10] = {};
    };
    std::int32_t viewCount[kSubModeCount] = {};
    View views[kSubModeCount][kViewsPerSubMode] = {};
    std::int32_t slotSubModes = 0, slotsPerSubMode = 0;  // as many as were stored
    std::int32_t slots[kSubModeCount][8][4] = {};       // x, y, width, height
    std::string programFolder, programFile;              // UTF-8
    std::uint8_t cpuPossession = 0, vSync = 0;
    std::int32_t flagCount = 0;
    std::uint8_t vSyncBySubMode[kSubModeCount] = {};
    std::uint8_t cpuPossessionBySubMode[kSubModeCount] = {};
    std::uint8_t reverseWheel = 0;
};

enum class SettingsStatus { Ok, Short, WrongVersion, WindowOutOfRange, CountOutOfRange, BadFlag };

// The file's bytes for a record, items in order, little-endian.
std::vector<std::uint8_t> Settings_Encode(const SettingsRecord& r);
// Reads the bytes into `out` (a record of the caller's, not the live state). Anything but Ok
// means the file is refused whole.
SettingsStatus Settings_Decode(const std::vector<std::uint8_t>& bytes, SettingsRecord& out);

// The live values as a record, and a record (already decoded and checked) into the live values.
// Applying corrects only what the program itself never stores: projections outside 0..4, view
// windows (views 1..7) under 100 x 100, and a main window or dialog slot whose corner lies where
// no window on this screen can stand (it comes back onto the screen); view 0, the main window's,
// keeps its rectangle as stored. So a file the program wrote is saved back byte for byte.
SettingsRecord Settings_Capture();
void Settings_Apply(const SettingsRecord& r);

// The file's path for the current screen width.
std::string Settings_FilePath();

void Settings_SetDefaults();
// Defaults, then the file when it passes every check; the main window moves to the stored
// rectangle only then. Returns the decode's status (Short when there was no file).
SettingsStatus Settings_Load();
// False when nothing was written (no load ran yet, no data folder, a failed write).
bool Settings_Save();
void Settings_ApplyWindowRect();
// True once Settings_Load has run in this start of the program.
bool Settings_LoadDone();
void Settings_ResetForTests();
