// The settings file: its layout byte by byte, the round trip, and the files it refuses whole.
#include <cstring>
#include <functional>

#include "platform/base/file.h"
#include "runtime/core/frame.h"
#include "shell_fixture.h"

namespace {

using shelltest::ShellProgram;

// Checks the shell's settings file from both sides: raw bytes at fixed offsets, and the live
// globals that loading fills and saving reads. Two tests go through a whole shell start and a
// close of the main window. The others call load and save directly, often capturing a record,
// changing it, encoding it and writing the bytes to disk before a load. A load has to run before a
// save is accepted, and each test works in the fixture's own folder with a 1920 by 1080 screen.
std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t u = 0;
    // Low byte first, whatever the machine's own order: 44 98 1E 00 reads as 2005060. Nothing
    // checks the length, so the caller must know that four bytes exist at the offset.
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}
void PutI32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    // The cast to unsigned comes before the shift so that negative values give their two's
    // complement bytes: -33 is stored as DF FF FF FF.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Offsets of the file with four views in use in every sub-mode.
constexpr std::size_t kViewsAt = 88, kViewBlock = 4 + 4 * (4 + 64);
// A sub-mode's block is a count and four views of 4 + 64 bytes, 276 in all, and 88 + 25 * 276 =
// 6988. A view left out moves this and every later offset 68 bytes down, and one not in use moves
// them 64.
constexpr std::size_t kSlotCountsAt = kViewsAt + 25 * kViewBlock;  // 6988
// Two counts stand before the slots: the sub-modes, 25, and the slots in each, 8.
constexpr std::size_t kSlotsAt = kSlotCountsAt + 8;
// Each slot takes 16 bytes, so the slots fill 3200 bytes: 6996 + 3200 = 10196.
constexpr std::size_t kStringsAt = kSlotsAt + 25 * 8 * 16;  // 10196
// The strings are two blocks of 256 bytes, the program folder first.
constexpr std::size_t kLibFlagsAt = kStringsAt + 512;
constexpr std::size_t kFlagCountAt = kLibFlagsAt + 2;
// Skips the flag count and two runs of 25 one-byte flags, one flag per sub-mode in each run.
constexpr std::size_t kReverseWheelAt = kFlagCountAt + 4 + 50;
constexpr std::size_t kDefaultSize = kReverseWheelAt + 1;

// Tests in this class may use the 1920 file name and the screen edges as literals, because the
// set-up fixes the screen size.
class Settings : public ShellProgram {
protected:
    // The base set-up has to run first: it makes the folder that Data() points into and starts the
    // library's globals.
    void SetUp() override {
        ShellProgram::SetUp();
        ZV.dataFolder = Data();
        ZV.screenWidth = 1920;
        ZV.screenHeight = 1080;
    }
    // The name is fixed to the 1920 file, so this still reads the old file after a test has
    // changed the screen width. A failed read is recorded as a test failure and the bytes are
    // returned anyway, which is why callers check the size before indexing.
    std::vector<std::uint8_t> FileBytes() {
        std::vector<std::uint8_t> b;
        EXPECT_TRUE(plat::ReadWholeFile(plat::PathJoin(Data(), "System/System1920.dat"), b));
        return b;
    }
};

TEST_F(Settings, TheDefaultFileWrittenOnCloseHasItsLayout) {
    ASSERT_TRUE(Shell_StartUp(""));
    plat::DestroyWindow(ZV.mainWindow);  // the hook saves on the main window's destruction
    const std::vector<std::uint8_t> b = FileBytes();
    ASSERT_EQ(b.size(), 10765u);
    // Ties the offset constants to the literal size; a wrong constant stops the test here instead
    // of misreading fields further on.
    ASSERT_EQ(kDefaultSize, 10765u);
    EXPECT_EQ(I32At(b, 0), 2005060);
    EXPECT_EQ(I32At(b, 4), MainWindowRect.left);
    EXPECT_EQ(I32At(b, 12), MainWindowRect.width);
    EXPECT_GT(MainWindowRect.width, 0);
    for (std::size_t i = 20; i < 52; ++i) EXPECT_EQ(b[i], 0) << i;  // reserved
    EXPECT_EQ(I32At(b, 52), 0);                                      // edited view only
    EXPECT_EQ(I32At(b, 56), 0);                                      // anti-alias and three zeros
    EXPECT_EQ(I32At(b, 60), 1);                                      // light
    const std::int32_t options[6] = {0, 0, 1, 1, 0, 65000};  // shadow, normals, auto-select, grid, toon, polygons
    for (int i = 0; i < 6; ++i) EXPECT_EQ(I32At(b, 64 + 4 * i), options[i]) << i;
    for (int s = 0; s < 25; ++s) {
        const std::size_t at = kViewsAt + s * kViewBlock;
        // Asserted rather than expected, because the fixed block size used for the following
        // sub-modes holds only with four views here.
        ASSERT_EQ(I32At(b, at), 4) << s;
        for (int v = 0; v < 4; ++v) {
            const std::size_t view = at + 4 + v * 68;
            EXPECT_EQ(I32At(b, view), 1);                // in use
            EXPECT_EQ(I32At(b, view + 4 + 16), v);       // projection
            EXPECT_EQ(I32At(b, view + 4 + 20), 3);       // reserved field 8
            if (v == 2) {
                EXPECT_EQ(I32At(b, view + 4), 192);
                EXPECT_EQ(I32At(b, view + 8), 44);
                EXPECT_EQ(I32At(b, view + 12), 256);
            }
        }
    }
    EXPECT_EQ(I32At(b, kSlotCountsAt), 25);
    EXPECT_EQ(I32At(b, kSlotCountsAt + 4), 8);
    // Covers 3200 bytes of slots and 512 of strings. The assertion stops at the first wrong byte,
    // so a shifted layout does not print thousands of failures.
    for (std::size_t i = kSlotsAt; i < kLibFlagsAt; ++i) ASSERT_EQ(b[i], 0) << i;  // slots and strings
    EXPECT_EQ(b[kLibFlagsAt], 0);      // CPU possession
    EXPECT_EQ(b[kLibFlagsAt + 1], 0);  // V-sync, switched off by the defaults
    EXPECT_EQ(I32At(b, kFlagCountAt), 25);
    for (int s = 0; s < 25; ++s) {
        // The first run of flags is set for sub-mode 0 and for 19 to 24; the second run, 25 bytes
        // further on, is all zero.
        EXPECT_EQ(b[kFlagCountAt + 4 + s], (s == 0 || s >= 19) ? 1 : 0) << s;
        EXPECT_EQ(b[kFlagCountAt + 29 + s], 0) << s;
    }
    EXPECT_EQ(b[kReverseWheelAt], 0);
}

// A start that reads the file and a close that writes it give the file's own bytes back: a load
// changes nothing the program could have stored.
TEST_F(Settings, TheDefaultFileComesBackByteForByteAfterAnotherStart) {
    ASSERT_TRUE(Shell_StartUp(""));
    plat::DestroyWindow(ZV.mainWindow);  // the first close writes the default file
    const std::vector<std::uint8_t> first = FileBytes();
    ASSERT_EQ(first.size(), kDefaultSize);
    // View 0, the main window's, is stored as 0 x 0.
    EXPECT_EQ(I32At(first, kViewsAt + 4 + 4 + 8), 0);
    // The offset steps over the view count, the in-use flag, x, y and width to reach the height.
    EXPECT_EQ(I32At(first, kViewsAt + 4 + 4 + 12), 0);

    // The second start of the program, from the same folder.
    Window_SetShellHook(nullptr);
    // Repeats the fixture's own order, hook off, globals stopped and started, shell state reset,
    // module path set, but keeps the folder, so the first file is there to be read.
    Lib_StopGlobals();
    Lib_StartGlobals();
    Shell_ResetState();
    ZV.modulePath = (root_ / "prog" / "quillon").string();
    ASSERT_TRUE(Shell_StartUp(""));
    // A stored width of 0 survives the load for view 0, although the same value in another view is
    // raised to 100.
    EXPECT_EQ(ZV.views[0][0].width, 0);
    plat::DestroyWindow(ZV.mainWindow);
    EXPECT_EQ(FileBytes(), first);
}

TEST_F(Settings, AVariedFileComesBackByteForByte) {
    Settings_Load();
    SettingsRecord r = Settings_Capture();
    // 1919 and 1079 are the last column and row of the screen. One more would count as outside,
    // and the load would move the window, so the bytes would differ.
    r.window[0] = 1919, r.window[1] = 1079, r.window[2] = 640, r.window[3] = 480;  // corner at the edge
    r.editedViewOnly = 1;
    r.antiAlias = 1;
    r.light = 0;
    r.shadowMode = 30;
    r.normalsShown = 1;
    r.autoSelect = 0;
    r.grid = 0;
    r.toonShader = 1;
    r.maxPolygonCount = 10000;  // the least the options dialog keeps
    // Counts of 2 and 8 make these blocks shorter and longer than the default four views, so the
    // reader must follow each stored count.
    r.viewCount[3] = 2;
    r.viewCount[5] = 8;
    // View 4, for example, becomes x 40, y 80, width 104, height 300, projection 4. The remainder
    // by 5 keeps the projections within 0 to 4.
    for (int v = 4; v < 8; ++v) r.views[5][v] = {1, 10 * v, 20 * v, 100 + v, 300, v % 5, 3, {v, -v}};
    // A gap between used views: view 6 is stored as its flag alone, and view 7 must still be read
    // from the right place.
    r.views[5][6].inUse = 0;
    r.views[7][0].width = 50, r.views[7][0].height = 30;                            // view 0: as stored
    r.views[9][1] = {1, -1919, 1079, 100, 100, 4, 7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};  // the least a view window is
    r.views[24][3].inUse = 0;
    // Corners at the limits that a load keeps: x from -1919 to 1919 and y from -32 to 1079.
    r.slots[2][3][0] = -1919, r.slots[2][3][1] = 1079, r.slots[2][3][2] = 300, r.slots[2][3][3] = 200;
    r.slots[24][7][0] = 1919, r.slots[24][7][1] = -32;
    r.programFolder = "C:\\スクリプト\\作品";
    r.programFile = "テスト.txt";
    r.cpuPossession = 1;
    r.vSync = 1;
    r.vSyncBySubMode[3] = 1, r.vSyncBySubMode[0] = 0;
    r.cpuPossessionBySubMode[24] = 1;
    r.reverseWheel = 1;
    const std::vector<std::uint8_t> stored = Settings_Encode(r);
    // Written from the encoder's bytes, not by a save, so the save below has to rebuild them from
    // what the load put into the live state.
    ASSERT_TRUE(plat::SaveWholeFile(Settings_FilePath(), stored.data(), stored.size()));

    Shell_ResetState();
    ASSERT_EQ(Settings_Load(), SettingsStatus::Ok);
    ASSERT_TRUE(Settings_Save());
    EXPECT_EQ(FileBytes(), stored);
}

TEST_F(Settings, TheAntiAliasFieldIsOneByteAndThreeZeros) {
    SettingsRecord r = Settings_Capture();
    r.antiAlias = 1;
    const std::vector<std::uint8_t> b = Settings_Encode(r);
    // Bytes 56 to 59 are the whole field; only the first carries the value.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 56, b.begin() + 60), (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST_F(Settings, ValuesComeBackAfterARestartAndARemovedViewTakesFourBytes) {
    // The refusal keeps a run that has not loaded yet from replacing a stored file with unread
    // state.
    ASSERT_FALSE(Settings_Save());  // nothing is written before a load ran
    EXPECT_FALSE(plat::PathExists(Settings_FilePath()));
    Settings_Load();
    MainWindowRect = {-4, -4, 1928, 1048};  // a maximised window
    EditedViewOnly = 1;
    LightOption = 0;
    Shell.shadowMode = 30;
    Shell.reverseWheel = 1;
    Shell.maxPolygonCount = 20000;
    Shell.vSyncBySubMode[14] = 1;
    Shell.cpuPossessionBySubMode[18] = 1;
    Shell.subModeDialogSlots[14][1] = {plat::Window{}, 0, 300, 200, 0, 0};
    ZV.views[16][3].inUse = 0;
    ZV.views[16][1].x = 333;
    ZV.views[16][1].projection = 4;
    ProgramSourceFolder = "C:\\スクリプト";
    ProgramSourceFile = "テスト.txt";
    ASSERT_TRUE(Settings_Save());
    // The unused view keeps its 4-byte flag and loses its 64-byte body: 10765 - 64 = 10701.
    EXPECT_EQ(FileBytes().size(), 10765u - 64);

    Shell_ResetState();
    // Set to the opposite of the stored 0, so the check below passes only if the load really
    // writes it.
    LightOption = 1;
    EXPECT_EQ(Settings_Load(), SettingsStatus::Ok);
    EXPECT_EQ(MainWindowRect.left, -4);
    EXPECT_EQ(MainWindowRect.width, 1928);
    EXPECT_EQ(EditedViewOnly, 1);
    EXPECT_EQ(LightOption, 0);
    EXPECT_EQ(Shell.shadowMode, 30);
    EXPECT_EQ(Shell.reverseWheel, 1);
    EXPECT_EQ(Shell.maxPolygonCount, 20000);
    EXPECT_EQ(Shell.vSyncBySubMode[14], 1);
    // A neighbouring sub-mode stays 0, which shows that the flag came back at its own index.
    EXPECT_EQ(Shell.vSyncBySubMode[12], 0);
    EXPECT_EQ(Shell.cpuPossessionBySubMode[18], 1);
    EXPECT_EQ(Shell.subModeDialogSlots[14][1].x, 300);
    EXPECT_EQ(Shell.subModeDialogSlots[14][1].y, 200);
    EXPECT_EQ(ZV.views[16][3].inUse, 0);
    EXPECT_EQ(ZV.views[16][1].x, 333);
    EXPECT_EQ(ZV.views[16][1].projection, 4);
    EXPECT_EQ(ProgramSourceFolder, "C:\\スクリプト");
    EXPECT_EQ(ProgramSourceFile, "テスト.txt");
}

TEST_F(Settings, AnotherScreenWidthStartsFromDefaultsAndLeavesTheOldFile) {
    Settings_Load();
    Shell.reverseWheel = 1;
    ASSERT_TRUE(Settings_Save());
    const std::vector<std::uint8_t> before = FileBytes();
    // The width is part of the file name, so the load now looks for System1280.dat. A file that
    // does not exist gives the same status as one that is too short.
    ZV.screenWidth = 1280;
    Shell_ResetState();
    EXPECT_EQ(Settings_Load(), SettingsStatus::Short);
    EXPECT_EQ(Shell.reverseWheel, 0);
    ASSERT_TRUE(Settings_Save());
    EXPECT_TRUE(plat::PathExists(plat::PathJoin(Data(), "System/System1280.dat")));
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(Settings, StoredValuesOutsideTheirRangesAreBroughtBack) {
    Settings_Load();
    SettingsRecord r = Settings_Capture();
    // Values like these are corrected one by one and the load still returns Ok, unlike the counts
    // and flags that make it refuse a file.
    r.views[3][1].projection = 9;
    r.views[3][2].width = 0;
    r.views[3][2].height = -5;
    r.views[3][0].width = 0;  // view 0, the main window's, has no window to size
    r.views[3][0].height = -5;
    // 9000 and 6000 are still accepted as stored numbers; the load then moves the window's corner
    // back inside 1920 by 1080.
    r.window[0] = 9000;  // the main window on a screen that is gone
    r.window[1] = 6000;
    // Dialog corners: stored where no window on this screen stands, or where one still can.
    struct Corner {
        std::int32_t x, y, wantX, wantY;
    } corners[] = {
        {9000, 6000, 1920 - 64, 1080 - 32},
        {-1920, 500, -32, 500},  // no window is wider than the screen
        {1920, 1080, 1920 - 64, 1080 - 32},
        {100, -33, 100, -32},
        {-1919, 1079, -1919, 1079},  // a caption's end still on the screen
        {1919, -32, 1919, -32},
    };
    // Each axis is corrected by itself. For (100, -33) only y changes, to -32; for (1920, 1080)
    // both do, giving 1856 and 1048.
    for (std::size_t k = 0; k < std::size(corners); ++k)
        r.slots[4][k][0] = corners[k].x, r.slots[4][k][1] = corners[k].y;
    std::vector<std::uint8_t> b = Settings_Encode(r);
    // A source folder that fills its block with no terminating zero.
    std::memset(b.data() + kStringsAt, 'a', 256);
    ASSERT_TRUE(plat::SaveWholeFile(Settings_FilePath(), b.data(), b.size()));
    ASSERT_EQ(Settings_Load(), SettingsStatus::Ok);
    EXPECT_EQ(ZV.views[3][1].projection, 4);
    EXPECT_EQ(ZV.views[3][2].width, 100);
    EXPECT_EQ(ZV.views[3][2].height, 100);
    EXPECT_EQ(ZV.views[3][0].width, 0);
    EXPECT_EQ(ZV.views[3][0].height, -5);
    for (std::size_t k = 0; k < std::size(corners); ++k) {
        EXPECT_EQ(Shell.subModeDialogSlots[4][k].x, corners[k].wantX) << k;
        EXPECT_EQ(Shell.subModeDialogSlots[4][k].y, corners[k].wantY) << k;
    }
    EXPECT_LT(MainWindowRect.left, 1920);
    EXPECT_LT(MainWindowRect.top, 1080);
    // The block's last byte is given up for the terminator, so 256 letters come back as 255.
    EXPECT_EQ(ProgramSourceFolder, std::string(255, 'a'));
}

TEST_F(Settings, AFileThatBreaksAnyRuleIsRefusedWholeAndTheDefaultsStand) {
    Settings_Load();
    SettingsRecord good = Settings_Capture();
    good.reverseWheel = 1;
    good.light = 0;
    good.editedViewOnly = 1;
    good.programFolder = "from the file";
    good.slots[0][0][0] = 77;
    // Differs from the default of four, so a count taken from a refused file would show up below.
    good.viewCount[5] = 3;
    const std::vector<std::uint8_t> valid = Settings_Encode(good);
    const std::size_t size = valid.size();
    // Each case spoils one thing in a copy of the valid file and names the status expected.
    // Offsets in sub-mode 0 need no shift, as they lie before the shortened block.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> change;
        SettingsStatus status;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }, SettingsStatus::Short},
        {"cut in the version", [](auto& b) { b.resize(3); }, SettingsStatus::Short},
        {"cut in the views", [](auto& b) { b.resize(3000); }, SettingsStatus::Short},
        {"cut before the wheel", [&](auto& b) { b.resize(size - 1); }, SettingsStatus::Short},
        {"older version", [](auto& b) { PutI32(b, 0, 2005059); }, SettingsStatus::WrongVersion},
        {"newer version", [](auto& b) { PutI32(b, 0, 2008000); }, SettingsStatus::WrongVersion},
        {"left -33", [](auto& b) { PutI32(b, 4, -33); }, SettingsStatus::WindowOutOfRange},
        {"height 10001", [](auto& b) { PutI32(b, 16, 10001); }, SettingsStatus::WindowOutOfRange},
        {"nine views", [](auto& b) { PutI32(b, kViewsAt, 9); }, SettingsStatus::CountOutOfRange},
        {"negative views", [](auto& b) { PutI32(b, kViewsAt, -1); }, SettingsStatus::CountOutOfRange},
        {"in use 2", [](auto& b) { PutI32(b, kViewsAt + 4, 2); }, SettingsStatus::BadFlag},
        {"26 slot sub-modes", [&](auto& b) { PutI32(b, kSlotCountsAt - 68, 26); }, SettingsStatus::CountOutOfRange},
        {"9 slots", [&](auto& b) { PutI32(b, kSlotCountsAt - 64, 9); }, SettingsStatus::CountOutOfRange},
        {"26 flags", [&](auto& b) { PutI32(b, kFlagCountAt - 68, 26); }, SettingsStatus::CountOutOfRange},
        {"anti-alias 2", [](auto& b) { b[56] = 2; }, SettingsStatus::BadFlag},
        {"reverse wheel 7", [&](auto& b) { b[size - 1] = 7; }, SettingsStatus::BadFlag},
    };
    // Sub-mode 5 has three views, so the later items sit one view (68 bytes) earlier.
    ASSERT_EQ(size, kDefaultSize - 68);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = valid;
        c.change(b);
        ASSERT_TRUE(plat::SaveWholeFile(Settings_FilePath(), b.data(), b.size()));
        Shell_ResetState();
        // Clears the corners first, so a 77 found after the load could only have come from the
        // refused file.
        for (auto& s : Shell.subModeDialogSlots[0]) s.x = 0;
        // The last case is bad only in its final byte, yet none of the values before it may take
        // effect: a file is applied whole or not at all.
        EXPECT_EQ(Settings_Load(), c.status) << c.what;
        EXPECT_EQ(Shell.reverseWheel, 0) << c.what;
        EXPECT_EQ(LightOption, 1) << c.what;
        EXPECT_EQ(EditedViewOnly, 0) << c.what;
        EXPECT_EQ(ProgramSourceFolder, "") << c.what;
        EXPECT_EQ(Shell.subModeDialogSlots[0][0].x, 0) << c.what;
        EXPECT_EQ(ZV.viewCount[5], 4) << c.what;
        EXPECT_TRUE(Settings_LoadDone()) << c.what;  // the defaults are saved at the end
    }
    // And the valid file itself is taken.
    ASSERT_TRUE(plat::SaveWholeFile(Settings_FilePath(), valid.data(), valid.size()));
    // Loads over the defaults left by the last refusal, which shows that a refused file does not
    // block a later good one.
    EXPECT_EQ(Settings_Load(), SettingsStatus::Ok);
    EXPECT_EQ(Shell.reverseWheel, 1);
    EXPECT_EQ(ZV.viewCount[5], 3);
}

}  // namespace
