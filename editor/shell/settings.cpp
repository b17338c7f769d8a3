/*
 * Turns the editor's live options, views and dialog positions into a byte image and back, and
 * moves that image to and from disk. Saving runs Settings_Capture, then Settings_Encode, then a
 * file write; loading runs Settings_SetDefaults, then Settings_Decode, then Settings_Apply and
 * Settings_ApplyWindowRect. SettingsRecord stands between the two sides, so the byte code does not
 * touch live globals. Encode and Decode must walk the same fields in the same order, since the
 * image carries no tags or offsets. Settings_Load has to run before Settings_Save will write, a
 * rule kept through g_loadDone.
 */
#include "editor/shell/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/shell/shell_state.h"
#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/base/text.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"

namespace {

// Set at the end of Settings_Load whatever its status, so a missing or refused file still lets the
// next save write one.
bool g_loadDone = false;

// Appends fields to a growing buffer with no alignment of its own; padding the layout needs is
// written explicitly through Zeros.
class Writer {
public:
    void I32(std::int32_t v) {
        // The shifts work on the unsigned value so that negative numbers split cleanly into bytes,
        // lowest first. The version 2005060 is 0x1E9844 and comes out as 44 98 1E 00.
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void U8(std::uint8_t v) { out.push_back(v); }
    void Zeros(std::size_t n) { out.insert(out.end(), n, 0); }
    // A 256-byte block: CP932, cut at a character boundary, always ending in a zero.
    void Text(const std::string& utf8) {
        // The limit is one less than the block, which leaves room for the closing zero. A 10-byte
        // result is followed by 246 zeros and a 255-byte one by a single zero. The subtraction
        // below is unsigned, so the result must not exceed the block size.
        std::string cp = plat::FitCp932(utf8, kSettingsStringBytes - 1);
        out.insert(out.end(), cp.begin(), cp.end());
        Zeros(kSettingsStringBytes - cp.size());
    }
    std::vector<std::uint8_t> out;
};

// Reads fields at a moving position and returns false when too few bytes remain, leaving the
// position where it was. It keeps a reference to the buffer, so the buffer must outlive the
// reader.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& b) : bytes(b) {}
    bool I32(std::int32_t& v) {
        // The remaining length is compared rather than pos + 4 with the size. As pos only advances
        // after such a check, it stays at or below the size and the unsigned subtraction cannot
        // wrap.
        if (bytes.size() - pos < 4) return false;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes[pos + i]) << (8 * i);
        v = static_cast<std::int32_t>(u);
        pos += 4;
        return true;
    }
    bool U8(std::uint8_t& v) {
        if (pos >= bytes.size()) return false;
        v = bytes[pos++];
        return true;
    }
    bool Skip(std::size_t n) {
        if (bytes.size() - pos < n) return false;
        pos += n;
        return true;
    }
    // A 256-byte block read up to its first zero (its last byte counts as one).
    bool Text(std::string& utf8) {
        if (bytes.size() - pos < static_cast<std::size_t>(kSettingsStringBytes)) return false;
        const char* p = reinterpret_cast<const char*>(bytes.data() + pos);
        // The search stops at 255 bytes, so a block without a zero still ends inside its own 256
        // bytes.
        const std::size_t n = strnlen(p, kSettingsStringBytes - 1);
        utf8 = plat::FromCp932(plat::CutCp932(std::string(p, n), n));
        // The position moves by the whole block, not by the text length: a 5-byte name also takes
        // 256 bytes, and the next field starts after its padding.
        pos += kSettingsStringBytes;
        return true;
    }
    const std::vector<std::uint8_t>& bytes;
    std::size_t pos = 0;
};

// One inclusive range serves left, top, width and height alike, so -32 and 10000 pass while -33
// and 10001 do not.
bool InWindowRange(std::int32_t v) { return v >= -32 && v <= 10000; }
bool IsFlag(std::uint8_t v) { return v <= 1; }

}  // namespace

// Assumes nothing about the record's counts: view counts are clamped here, and the slot and flag
// tables are written at full size whatever the record's own counts say.
std::vector<std::uint8_t> Settings_Encode(const SettingsRecord& r) {
    Writer w;
    w.I32(kSettingsVersion);
    for (std::int32_t v : r.window) w.I32(v);
    w.Zeros(32);
    w.I32(r.editedViewOnly);
    w.U8(r.antiAlias);
    // Three bytes fill the one-byte option up to four; Settings_Decode reads them back and ignores
    // their values.
    w.Zeros(3);
    w.I32(r.light);
    // The order of this list is part of the file layout and must match the pointer list in
    // Settings_Decode.
    for (std::int32_t v : {r.shadowMode, r.normalsShown, r.autoSelect, r.grid, r.toonShader, r.maxPolygonCount}) w.I32(v);
    for (int s = 0; s < kSubModeCount; ++s) {
        const int n = std::clamp(r.viewCount[s], 0, kViewsPerSubMode);
        w.I32(n);
        for (int v = 0; v < n; ++v) {
            const SettingsRecord::View& view = r.views[s][v];
            w.I32(view.inUse);
            // An unused view stores only its flag, 4 bytes instead of 68, so the reader must look
            // at the flag before it reads further.
            if (view.inUse != 1) continue;
            for (std::int32_t x : {view.x, view.y, view.width, view.height, view.projection, view.reserved0}) w.I32(x);
            for (std::int32_t x : view.reserved) w.I32(x);
        }
    }
    // The table's two dimensions go in front of it, which lets Settings_Decode accept a file with
    // smaller tables.
    w.I32(kSubModeCount);
    w.I32(8);
    for (const auto& subMode : r.slots)
        for (const auto& slot : subMode)
            for (std::int32_t v : slot) w.I32(v);
    w.Text(r.programFolder);
    w.Text(r.programFile);
    w.U8(r.cpuPossession);
    w.U8(r.vSync);
    w.I32(kSubModeCount);
    for (std::uint8_t b : r.vSyncBySubMode) w.U8(b);
    for (std::uint8_t b : r.cpuPossessionBySubMode) w.U8(b);
    w.U8(r.reverseWheel);
    // The buffer is a member of a local object, so a plain return would copy it; the move hands it
    // over.
    return std::move(w.out);
}

// Fills a local record and assigns it to the output only at the very end, so on a failure status
// the caller's record is unchanged. Bytes left over after the last field are not looked at.
SettingsStatus Settings_Decode(const std::vector<std::uint8_t>& bytes, SettingsRecord& out) {
    SettingsRecord r;
    Reader in(bytes);
    std::int32_t version = 0;
    if (!in.I32(version)) return SettingsStatus::Short;
    // Tested before other fields because their positions hold only for this layout version.
    if (version != kSettingsVersion) return SettingsStatus::WrongVersion;
    for (std::int32_t& v : r.window)
        if (!in.I32(v)) return SettingsStatus::Short;
    // A separate pass after the four reads, so a file cut inside the rectangle reports Short
    // rather than WindowOutOfRange.
    for (std::int32_t v : r.window)
        if (!InWindowRange(v)) return SettingsStatus::WindowOutOfRange;
    std::uint8_t ignored = 0;
    if (!in.Skip(32) || !in.I32(r.editedViewOnly) || !in.U8(r.antiAlias)) return SettingsStatus::Short;
    for (int i = 0; i < 3; ++i)
        if (!in.U8(ignored)) return SettingsStatus::Short;
    if (!in.I32(r.light)) return SettingsStatus::Short;
    for (std::int32_t* v : {&r.shadowMode, &r.normalsShown, &r.autoSelect, &r.grid, &r.toonShader, &r.maxPolygonCount})
        if (!in.I32(*v)) return SettingsStatus::Short;
    for (int s = 0; s < kSubModeCount; ++s) {
        std::int32_t n = 0;
        if (!in.I32(n)) return SettingsStatus::Short;
        // The count must be checked before the loop, because it is the bound for indexing the
        // fixed view table.
        if (n < 0 || n > kViewsPerSubMode) return SettingsStatus::CountOutOfRange;
        r.viewCount[s] = n;
        for (int v = 0; v < n; ++v) {
            SettingsRecord::View& view = r.views[s][v];
            if (!in.I32(view.inUse)) return SettingsStatus::Short;
            if (view.inUse != 0 && view.inUse != 1) return SettingsStatus::BadFlag;
            // Mirrors the skip in Settings_Encode: no more bytes follow for this view, and its
            // other fields keep the record's zeros.
            if (view.inUse != 1) continue;
            for (std::int32_t* x : {&view.x, &view.y, &view.width, &view.height, &view.projection, &view.reserved0})
                if (!in.I32(*x)) return SettingsStatus::Short;
            for (std::int32_t& x : view.reserved)
                if (!in.I32(x)) return SettingsStatus::Short;
        }
    }
    if (!in.I32(r.slotSubModes) || !in.I32(r.slotsPerSubMode)) return SettingsStatus::Short;
    // Smaller tables are accepted, larger ones refused. With 2 slots per sub-mode stored, only
    // slots 0 and 1 are read and Settings_Apply leaves slots 2 to 7 alone.
    if (r.slotSubModes < 0 || r.slotSubModes > kSubModeCount || r.slotsPerSubMode < 0 || r.slotsPerSubMode > 8)
        return SettingsStatus::CountOutOfRange;
    for (int s = 0; s < r.slotSubModes; ++s)
        for (int k = 0; k < r.slotsPerSubMode; ++k)
            for (std::int32_t& v : r.slots[s][k])
                if (!in.I32(v)) return SettingsStatus::Short;
    if (!in.Text(r.programFolder) || !in.Text(r.programFile)) return SettingsStatus::Short;
    if (!in.U8(r.cpuPossession) || !in.U8(r.vSync) || !in.I32(r.flagCount)) return SettingsStatus::Short;
    // Bounds both flag arrays, which share this one count and are stored one after the other, not
    // interleaved.
    if (r.flagCount < 0 || r.flagCount > kSubModeCount) return SettingsStatus::CountOutOfRange;
    for (int i = 0; i < r.flagCount; ++i)
        if (!in.U8(r.vSyncBySubMode[i])) return SettingsStatus::Short;
    for (int i = 0; i < r.flagCount; ++i)
        if (!in.U8(r.cpuPossessionBySubMode[i])) return SettingsStatus::Short;
    if (!in.U8(r.reverseWheel)) return SettingsStatus::Short;
    // These bytes reach the live state without correction in Settings_Apply, or only through a
    // test against zero, so values above 1 are refused here. The 32-bit options are not checked
    // because Settings_Apply normalises them.
    for (std::uint8_t f : {r.antiAlias, r.cpuPossession, r.vSync, r.reverseWheel})
        if (!IsFlag(f)) return SettingsStatus::BadFlag;
    for (int i = 0; i < r.flagCount; ++i)
        if (!IsFlag(r.vSyncBySubMode[i]) || !IsFlag(r.cpuPossessionBySubMode[i])) return SettingsStatus::BadFlag;
    out = std::move(r);
    return SettingsStatus::Ok;
}

// Reads the live globals without changing them and brings counts and flags into the ranges
// Settings_Decode accepts, so that a saved file is not refused for them on the next load.
SettingsRecord Settings_Capture() {
    SettingsRecord r;
    r.window[0] = MainWindowRect.left;
    r.window[1] = MainWindowRect.top;
    r.window[2] = MainWindowRect.width;
    r.window[3] = MainWindowRect.height;
    r.editedViewOnly = EditedViewOnly;
    r.antiAlias = ZV.antiAlias != 0 ? 1 : 0;
    r.light = LightOption;
    r.shadowMode = Shell.shadowMode;
    r.normalsShown = Shell.normalsShown;
    r.autoSelect = Shell.autoSelect;
    r.grid = Shell.grid;
    r.toonShader = Shell.toonShader;
    r.maxPolygonCount = Shell.maxPolygonCount;
    for (int s = 0; s < kSubModeCount; ++s) {
        r.viewCount[s] = std::clamp(ZV.viewCount[s], 0, kViewsPerSubMode);
        // Every view is copied, including those past the count; Settings_Encode then writes only
        // the first viewCount of them.
        for (int v = 0; v < kViewsPerSubMode; ++v) {
            const ViewWindow& live = ZV.views[s][v];
            SettingsRecord::View& view = r.views[s][v];
            // Anything but 1 becomes 0, since Settings_Decode refuses other values as a bad flag.
            view.inUse = live.inUse == 1 ? 1 : 0;
            view.x = live.x;
            view.y = live.y;
            view.width = live.width;
            view.height = live.height;
            view.projection = live.projection;
            view.reserved0 = live.reserved0;
            std::copy(std::begin(live.reserved), std::end(live.reserved), view.reserved);
        }
    }
    r.slotSubModes = kSubModeCount;
    r.slotsPerSubMode = 8;
    for (int s = 0; s < kSubModeCount; ++s)
        for (int k = 0; k < 8; ++k) {
            const DialogWindowRecord& d = Shell.subModeDialogSlots[s][k];
            r.slots[s][k][0] = d.x;
            r.slots[s][k][1] = d.y;
            r.slots[s][k][2] = d.width;
            r.slots[s][k][3] = d.height;
        }
    r.programFolder = ProgramSourceFolder;
    r.programFile = ProgramSourceFile;
    r.cpuPossession = CPU_PossessionGet() ? 1 : 0;
    r.vSync = V_SyncGet() ? 1 : 0;
    r.flagCount = kSubModeCount;
    for (int s = 0; s < kSubModeCount; ++s) {
        r.vSyncBySubMode[s] = Shell.vSyncBySubMode[s] ? 1 : 0;
        r.cpuPossessionBySubMode[s] = Shell.cpuPossessionBySubMode[s] ? 1 : 0;
    }
    r.reverseWheel = Shell.reverseWheel ? 1 : 0;
    return r;
}

// Expects a record that passed Settings_Decode, because its counts are used as array bounds
// without another check. It only stores the rectangle in MainWindowRect; moving the window itself
// is left to Settings_ApplyWindowRect.
void Settings_Apply(const SettingsRecord& r) {
    // Every correction below changes only a value the program never stores (the dialogs switch
    // options between 0 and 1, the shadow mode between 0, 20 and 30, and keep the polygon count
    // in 10000..65000), so loading a file the program wrote and saving it again gives its bytes.
    EditedViewOnly = r.editedViewOnly != 0 ? 1 : 0;
    ZV.antiAlias = r.antiAlias;
    LightOption = r.light != 0 ? 1 : 0;
    Shell.shadowMode = (r.shadowMode == 20 || r.shadowMode == 30) ? r.shadowMode : 0;
    Shell.normalsShown = r.normalsShown != 0 ? 1 : 0;
    Shell.autoSelect = r.autoSelect != 0 ? 1 : 0;
    Shell.grid = r.grid != 0 ? 1 : 0;
    Shell.toonShader = r.toonShader != 0 ? 1 : 0;
    Shell.maxPolygonCount = std::clamp(r.maxPolygonCount, 10000, 65000);
    for (int s = 0; s < kSubModeCount; ++s) {
        ZV.viewCount[s] = r.viewCount[s];
        for (int v = 0; v < r.viewCount[s]; ++v) {
            const SettingsRecord::View& view = r.views[s][v];
            ViewWindow& live = ZV.views[s][v];
            live.inUse = view.inUse;
            // An unused view takes over only its flag; its rectangle and projection stay as they
            // were, which after Settings_Load means the defaults.
            if (view.inUse != 1) continue;
            live.x = view.x;
            live.y = view.y;
            // View 0 is the main window's and has no window of its own: its rectangle is kept
            // as stored (the defaults leave it 0 x 0). A view window cannot be sized below
            // 100 x 100, so a smaller one was never the user's and would show nothing.
            live.width = v == 0 ? view.width : std::max(view.width, 100);
            live.height = v == 0 ? view.height : std::max(view.height, 100);
            live.projection = std::clamp(view.projection, 0, 4);
            live.reserved0 = view.reserved0;
            std::copy(std::begin(view.reserved), std::end(view.reserved), live.reserved);
        }
    }
    // An unknown screen size counts as 10000, the upper bound for the stored main window, so few
    // positions are then corrected.
    const int screenW = ZV.screenWidth > 0 ? ZV.screenWidth : 10000;
    const int screenH = ZV.screenHeight > 0 ? ZV.screenHeight : 10000;
    // Where a window can stand on this screen: the hand that drags one holds its caption on the
    // screen, so its corner lies left of the right edge and above the bottom one, and no window
    // is wider than the screen. A corner outside that stood on a screen that is no longer there
    // and comes back onto this one; any other is kept as stored, so a load changes nothing the
    // user placed.
    const auto onScreenX = [&](std::int32_t x) {
        // On a 1920-wide screen x = -500 is kept, x = 2500 becomes 1856 and x = -2000 becomes -32.
        // The inner max keeps the clamp's upper bound at or above its lower one on a very narrow
        // screen.
        return x > -screenW && x < screenW ? x : std::clamp(x, -32, std::max(0, screenW - 64));
    };
    const auto onScreenY = [&](std::int32_t y) {
        // The top limit is tighter than the left one, as a caption above the screen could not be
        // grabbed. On a 1080-high screen y = -100 becomes -32 and y = 1200 becomes 1048.
        return y >= -32 && y < screenH ? y : std::clamp(y, -32, std::max(0, screenH - 32));
    };
    MainWindowRect = {onScreenX(r.window[0]), onScreenY(r.window[1]), r.window[2], r.window[3]};
    for (int s = 0; s < r.slotSubModes; ++s)
        for (int k = 0; k < r.slotsPerSubMode; ++k) {
            DialogWindowRecord& d = Shell.subModeDialogSlots[s][k];
            d.x = onScreenX(r.slots[s][k][0]);
            d.y = onScreenY(r.slots[s][k][1]);
            d.width = r.slots[s][k][2];
            d.height = r.slots[s][k][3];
        }
    ProgramSourceFolder = r.programFolder;
    ProgramSourceFile = r.programFile;
    CPU_PossessionSet(r.cpuPossession != 0);
    V_SyncSet(r.vSync != 0);
    for (int s = 0; s < r.flagCount; ++s) {
        Shell.vSyncBySubMode[s] = r.vSyncBySubMode[s];
        Shell.cpuPossessionBySubMode[s] = r.cpuPossessionBySubMode[s];
    }
    Shell.reverseWheel = r.reverseWheel;
}

std::string Settings_FilePath() {
    char name[64];
    // The width is part of the name, so each screen width keeps its own settings: 1920 gives
    // System/System1920.dat. The longest int still fits well within the buffer.
    std::snprintf(name, sizeof name, "System/System%d.dat", static_cast<int>(ZV.screenWidth));
    return plat::PathJoin(ZV.dataFolder, name);
}

// Needs ZV.mainWindow and the window width to be set already, as view 0 takes the handle and the
// 2D group dialog is placed from the width. LightOption, the shadow mode and normalsShown are not
// touched.
void Settings_SetDefaults() {
    for (int s = 0; s < kSubModeCount; ++s) {
        ZV.viewCount[s] = 4;
        for (int v = 0; v < 4; ++v) {
            ViewWindow& w = ZV.views[s][v];
            w.inUse = 1;
            // The view's index doubles as its projection, so the four views start with projections
            // 0 to 3.
            w.projection = v;
            w.reserved0 = 3;
            w.created = 1;
            w.centreX = w.centreY = w.centreZ = 0.0f;
            w.zoom = 0.25f;
        }
        ViewWindow* w = ZV.views[s];
        w[0].open = 0;
        w[0].window = ZV.mainWindow;
        w[0].centreY = 8.0f;
        w[0].zoom = 3.2f;
        // Corners of views 1 to 3; view 0 has no entry, hence the index v - 1 below.
        const int rects[3][2] = {{96, 256}, {192, 44}, {600, 256}};
        for (int v = 1; v < 4; ++v) {
            w[v].open = 1;
            w[v].x = rects[v - 1][0];
            w[v].y = rects[v - 1][1];
            w[v].width = w[v].height = 256;
        }
    }
    // Places the dialog 262 pixels in from the right: a width of 1280 gives x = 1018.
    ShellDialog.group2D.x = Window_GetWidth() - 262;
    ShellDialog.group2D.y = 0;
    ZV.antiAlias = 0;
    Shell.autoSelect = 1;
    Shell.grid = 1;
    Shell.toonShader = 0;
    Shell.maxPolygonCount = 65000;
    Shell.reverseWheel = 0;
    for (int s = 0; s < kSubModeCount; ++s) {
        // Sub-mode 0 and those from 19 up start with V-sync on, 1 to 18 with it off.
        Shell.vSyncBySubMode[s] = (s == 0 || s >= kind::Particle) ? 1 : 0;
        Shell.cpuPossessionBySubMode[s] = 0;
    }
    Shell.zHeld = Shell.shiftHeld = Shell.selecting = Shell.deselecting = 0;
    V_SyncSet(false);
    CPU_PossessionSet(false);
}

SettingsStatus Settings_Load() {
    // Defaults come first because the file may hold fewer views, slots or flags than the tables;
    // what it leaves out keeps its value from here.
    Settings_SetDefaults();
    if (!ZV.dataFolder.empty()) plat::SetCurrentFolder(ZV.dataFolder);
    std::vector<std::uint8_t> bytes;
    SettingsStatus status = SettingsStatus::Short;
    SettingsRecord record;
    if (!ZV.dataFolder.empty() && plat::ReadWholeFile(Settings_FilePath(), bytes))
        status = Settings_Decode(bytes, record);
    if (status == SettingsStatus::Ok) {
        Settings_Apply(record);
        Settings_ApplyWindowRect();
    }
    // A refused file has touched nothing: the defaults stand whole.
    Shell.toonShaderAtStart = Shell.toonShader;
    g_loadDone = true;
    return status;
}

bool Settings_Save() {
    // Before the settings were read (a start-up that failed) there is nothing of the user's to
    // keep, and the data folder may not be current yet: the file stays as it is.
    if (!g_loadDone || ZV.dataFolder.empty()) return false;
    plat::SetCurrentFolder(ZV.dataFolder);
    // Captured at the moment of saving, so the live values need no separate bookkeeping of
    // changes.
    const std::vector<std::uint8_t> bytes = Settings_Encode(Settings_Capture());
    plat::CreateFolder(plat::PathJoin(ZV.dataFolder, "System"));
    return plat::SaveWholeFile(Settings_FilePath(), bytes.data(), bytes.size());
}

// Does nothing without a main window. The device reset follows the move so that it happens with
// the window already at its new size.
void Settings_ApplyWindowRect() {
    if (!plat::IsWindow(ZV.mainWindow)) return;
    plat::MoveWindow(ZV.mainWindow, MainWindowRect.left, MainWindowRect.top, MainWindowRect.width,
                     MainWindowRect.height, true);
    Device_Reset();
}

bool Settings_LoadDone() { return g_loadDone; }
void Settings_ResetForTests() { g_loadDone = false; }
