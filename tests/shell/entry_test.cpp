// The program entry in-process under the headless host: start-up and its log, the failure exit,
// the loop with its pause and its one key message per pass, the close, the command line.
#include <algorithm>

#include "platform/win/menu.h"
#include "runtime/core/frame.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "shell_fixture.h"
#include "editor/shell/current.h"
#include "editor/shell/frame_update.h"
#include "editor/shell/panels.h"

using namespace shelltest;

namespace {

int IndexOf(const std::vector<std::string>& lines, const std::string& s) {
    return static_cast<int>(std::find(lines.begin(), lines.end(), s) - lines.begin());
}

}  // namespace

TEST_F(ShellProgram, StartUpLogsTheLibraryThenTheShellAndStartsInThePreview) {
    Log_CreateWindow();  // as the program kind would, before the start-up
    ASSERT_TRUE(Shell_StartUp(""));
    const std::vector<std::string> lines = Test_LogLines();
    ASSERT_GE(lines.size(), 5u);
    const int n = static_cast<int>(lines.size());
    EXPECT_EQ(lines.front(), "ZVライブラリ 2009.02");
    const int libEnd = IndexOf(lines, "ZV.LibInit() 初期化 終了");
    const int data = IndexOf(lines, "データフォルダ : " + Data());
    const int chip = IndexOf(lines, "ビデオチップ識別 : " + std::to_string(ZV.gpu.level));
    ASSERT_LT(libEnd, n);
    ASSERT_LT(data, n);
    ASSERT_LT(chip, n);
    EXPECT_LT(IndexOf(lines, "モニター 1920×1080"), libEnd);
    EXPECT_LT(libEnd, data);
    EXPECT_EQ(chip, data + 1);
    EXPECT_EQ(lines[n - 1], "起動しました。");

    EXPECT_EQ(ZV.editorKind, kind::Preview);
    EXPECT_EQ(ZV.subMode, 0);
    EXPECT_EQ(ZV.editorHost, 1);
    EXPECT_EQ(ZV.designScale, 0);
    for (int k = 0; k < kKindCount; ++k) {
        const bool designed = k == 3 || k == 19 || k == 20 || k == 21 || k == 24;
        EXPECT_EQ(Design2DByKind[k], designed ? 1 : 0) << "kind " << k;
    }
    EXPECT_EQ(fs::path(plat::CurrentFolder()), fs::path(Data()));
    EXPECT_TRUE(plat::IsMaximized(ZV.mainWindow));
    plat::Menu system = plat::GetSystemMenu(ZV.mainWindow);
    EXPECT_FALSE(plat::GetMenuItemState(system, plat::sc::Restore).found);
    EXPECT_FALSE(plat::GetMenuItemState(system, plat::sc::Move).found);
    EXPECT_TRUE(plat::GetMenuItemState(system, plat::sc::Close).found);
    EXPECT_EQ(plat::GetActiveWindow(), ZV.mainWindow);
    EXPECT_FLOAT_EQ(ZV.fadeLevel, 1.0f);
    EXPECT_FLOAT_EQ(ZV.fadeSpeed, 0.0f);
    EXPECT_FLOAT_EQ(OrbitYaw, -20.0f);
    EXPECT_FLOAT_EQ(OrbitPitch, 20.0f);
    EXPECT_FLOAT_EQ(SharedViewZoom, 3.2f);
    EXPECT_EQ(ModelingTool, 1);
    EXPECT_EQ(KeyStripRect.top, Window_GetHeight() - 246);
    EXPECT_EQ(KeyStripRect.bottom, Window_GetHeight() + 54);
    EXPECT_EQ(ScreenHalfWidth, 960);
    EXPECT_EQ(ScreenHalfHeight, 540);

    // The kind palette, once, at its place; the main window is the preview's view 0.
    plat::Window palette = ShellDialog.editPalette.window;
    ASSERT_TRUE(plat::IsWindow(palette));
    EXPECT_EQ(plat::GetOwner(palette), ZV.mainWindow);
    EXPECT_EQ(plat::GetWindowRect(palette), (plat::Rect{0, 47, 90, 47 + 265}));
    EXPECT_TRUE(plat::IsWindowVisible(palette));
    EXPECT_EQ(ZV.views[0][0].window, ZV.mainWindow);
    EXPECT_EQ(ZV.viewCount[0], 4);
    EXPECT_TRUE(Settings_LoadDone());
    // The preview kind was entered: its menu is the main window's menu bar.
    EXPECT_TRUE(CurrentMenu);
    EXPECT_EQ(plat::GetMenu(ZV.mainWindow), CurrentMenu);
}

TEST_F(ShellProgram, RunsUntilTheMainWindowClosesAndReturnsZero) {
    Log_CreateWindow();
    ShellEntryOptions options;
    options.closeAfterIdlePasses = 12;
    int pumps = 0;
    plat::Window main{};
    options.hostPump = [&] {
        ++pumps;
        main = ZV.mainWindow;
        host.Advance(16);
    };
    EXPECT_EQ(Shell_WinMain(options), 0);
    EXPECT_EQ(Shell_IdlePassCount(), 12);
    EXPECT_GE(pumps, 12);
    EXPECT_FALSE(plat::IsWindow(main));
    EXPECT_FALSE(ZV.mainWindow);
    EXPECT_TRUE(plat::PathExists(Settings_FilePath()));  // the main window's destruction saves
    EXPECT_EQ(TitleCounter, 12);  // the frame update ran once a pass
    EXPECT_EQ(PanelRepaintPasses, 3);  // every fourth pass
    // The preview's main view waited after the start and was rendered into the main window.
    EXPECT_GE(host.PresentCount(main), 2);
    // After the start-up line come the sub-mode's V-sync setting, applied once by the first
    // frame update, then only the lines of the shutdown: the loader stops when the main window
    // closes.
    const std::vector<std::string> lines = Test_LogLines();
    auto started = std::find(lines.begin(), lines.end(), "起動しました。");
    ASSERT_NE(started, lines.end());
    ASSERT_GE(lines.end() - started, 4);
    EXPECT_EQ(started[1], "垂直同期を待つ ZV.V_SyncSet()");
    EXPECT_EQ(started[2], "LibDataLoader 終了待ち");
    EXPECT_EQ(started[3], "LibDataLoader 終了");
}

TEST_F(ShellProgram, DeviceFailureAsksTheMessageAndReturnsMinusOne) {
    Dev.factory = [](plat::gfx::DeviceDesc, std::string* error) {
        *error = "no device here";
        return std::unique_ptr<plat::gfx::Device>();
    };
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "Direct3D デバイスが、見つかりませんでした");
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "初期化に失敗しました。");
    ShellEntryOptions options;
    int pumps = 0;
    options.hostPump = [&] { ++pumps; };
    EXPECT_EQ(Shell_WinMain(options), -1);
    EXPECT_EQ(host.PendingAnswers(), 0u);
    const std::vector<plat::ModalRecord> asked = host.Requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, "初期化に失敗しました。");
    EXPECT_EQ(asked[1].caption, "Quillon 2009.02");
    EXPECT_EQ(pumps, 0);  // the loop never ran
    EXPECT_EQ(Shell_IdlePassCount(), 0);
    EXPECT_FALSE(Settings_LoadDone());
    // A start that failed before its settings were read writes none over the user's.
    EXPECT_FALSE(plat::PathExists(plat::PathJoin(Data(), "System/System1920.dat")));
}

TEST_F(ShellProgram, MenuLoopPauseStopsIdlePassesAndKeepsTheKeyLatch) {
    ASSERT_TRUE(Shell_StartUp(""));
    const plat::Window main = ZV.mainWindow;
    int passesAtPause = -1, pausedTurns = 0, passesAfterResume = 0;
    std::uint8_t latchDuringPause = 0;
    enum { Running, Paused, Resumed, Closing } phase = Running;
    ShellEntryOptions options;
    options.hostPump = [&] {
        host.Advance(16);
        switch (phase) {
            case Running:
                if (Shell_IdlePassCount() == 3) {
                    plat::PostMessage(main, plat::msg::EnterMenuLoop, 0, 0);
                    plat::PostMessage(main, plat::msg::KeyDown, 'A', 0);
                    phase = Paused;
                }
                break;
            case Paused:
                // Called while the loop waits: no message, no idle pass.
                if (passesAtPause < 0) passesAtPause = Shell_IdlePassCount();
                EXPECT_FALSE(Window_IsActive());
                latchDuringPause = Shell.keyLatch;
                if (++pausedTurns == 20) {
                    EXPECT_EQ(Shell_IdlePassCount(), passesAtPause);
                    plat::PostMessage(main, plat::msg::ExitMenuLoop, 0, 0);
                    phase = Resumed;
                }
                break;
            case Resumed:
                if (++passesAfterResume == 2) {
                    plat::PostMessage(main, plat::msg::Close, 0, 0);
                    phase = Closing;
                }
                break;
            case Closing: break;
        }
    };
    EXPECT_EQ(Shell_MessageLoop(options), 0);
    EXPECT_EQ(passesAtPause, 3);
    EXPECT_EQ(pausedTurns, 20);
    EXPECT_EQ(latchDuringPause, 1);  // set by the key taken in the pause, not cleared while it lasts
    EXPECT_EQ(Shell_IdlePassCount(), 5);
    EXPECT_EQ(Shell.keyLatch, 0);
}

TEST_F(ShellProgram, TheEditorSeesOneKeyMessagePerIdlePassTheKeyTableEveryOne) {
    ASSERT_TRUE(Shell_StartUp(""));
    const plat::Window main = ZV.mainWindow;
    static int keyDowns = 0;
    keyDowns = 0;
    KindDispatchTable[kind::Preview].keyDown = [](int) { ++keyDowns; };
    ShellEntryOptions options;
    int keyDownAfter = -1, togglesAfter = -1;
    std::int32_t tableB = -1;
    options.hostPump = [&] {
        host.Advance(16);
        const int pass = Shell_IdlePassCount();
        if (pass == 1) {
            plat::PostMessage(main, plat::msg::KeyDown, 'A', 0);
            plat::PostMessage(main, plat::msg::KeyDown, 'B', 0);
            plat::PostMessage(main, plat::msg::KeyUp, plat::key::F9, 0);
        } else if (pass == 2 && keyDownAfter < 0) {
            keyDownAfter = keyDowns;
            togglesAfter = ShellPending.vbToggles;
            tableB = ZV.keyDownTable['B'];
            plat::PostMessage(main, plat::msg::KeyUp, plat::key::F9, 0);
        } else if (pass == 3) {
            plat::PostMessage(main, plat::msg::Close, 0, 0);
        }
    };
    EXPECT_EQ(Shell_MessageLoop(options), 0);
    KindDispatch_Reset();
    EXPECT_EQ(keyDownAfter, 1);  // A reached the editor; B and the release of F9 found the latch set
    EXPECT_EQ(togglesAfter, 0);
    EXPECT_EQ(tableB, 1);        // the library's key table saw B all the same
    EXPECT_EQ(ShellPending.vbToggles, 1);  // the next pass's key
}

TEST_F(ShellProgram, IdlePassStepsTheFadeAndRepaintsPanelsEveryFourthPassOrEveryPassInAviOutput) {
    ASSERT_TRUE(Shell_StartUp(""));
    ZV.fadeLevel = 1.0f;
    ZV.fadeSpeed = -0.6f;
    Shell_IdlePass();
    EXPECT_NEAR(ZV.fadeLevel, 0.4f, 1e-6);
    Shell_IdlePass();
    EXPECT_EQ(ZV.fadeLevel, 0.0f);
    EXPECT_EQ(ZV.fadeSpeed, 0.0f);

    PanelRepaintPasses = 0;
    for (int i = 0; i < 8; ++i) Shell_IdlePass();
    EXPECT_EQ(PanelRepaintPasses, 2);
    ZV.playbackTarget = kPlaybackAviOutput;
    for (int i = 0; i < 3; ++i) Shell_IdlePass();
    EXPECT_EQ(PanelRepaintPasses, 5);
}

TEST_F(ShellProgram, ARenderedViewStopsWaitingASkippedFrameKeepsWaiting) {
    ASSERT_TRUE(Shell_StartUp(""));
    ViewWindow& main = ZV.views[0][0];
    main.redraw = 1;
    // No time has passed since the start: the frame is skipped, the request stays.
    EXPECT_EQ(View_Schedule(), 0);
    EXPECT_EQ(main.redraw, 1);
    host.Advance(16);
    const int presents = host.PresentCount(ZV.mainWindow);
    EXPECT_EQ(View_Schedule(), 0);
    EXPECT_EQ(main.redraw, 0);
    EXPECT_EQ(host.PresentCount(ZV.mainWindow), presents + 1);
    EXPECT_EQ(main.originX, main.width / 2 - 4);
    EXPECT_EQ(main.originY, main.height / 2 - 26);
    // Nothing waits: nothing is rendered.
    host.Advance(16);
    EXPECT_EQ(View_Schedule(), -1);
    EXPECT_EQ(host.PresentCount(ZV.mainWindow), presents + 1);
}

// ---------------------------------------------------------------------------------------------
// The command line

struct CommandLineCase {
    const char* name;
    std::string commandLine;
    bool opens;
    std::string path;  // relative to the data folder, or absolute when it starts with "/"
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class ShellCommandLine : public ShellProgram, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(ShellCommandLine, OpensAQuotedZvpInThe3DModelKind) {
    const CommandLineCase& c = GetParam();
    // The user named the file: a file that cannot be opened says so in a box.
    if (c.opens) host.ExpectMessageBox(plat::MessageBoxResult::Ok, "を開くことができませんでした。");
    ASSERT_TRUE(Shell_StartUp(c.commandLine));
    EXPECT_EQ(host.PendingAnswers(), 0u);
    if (c.opens) {
        EXPECT_EQ(ZV.editorKind, kind::Model3D);
        EXPECT_EQ(ZV.subMode, submode::Modeling3D);
        // No such file: the load into a new ID fails and nothing reaches the editor.
        const std::string expected = c.path.front() == '/' ? c.path : Data() + "/" + c.path;
        EXPECT_EQ(ShellPending.imports, 0);
        const Model3* tried = Model3_Get(Model3_Count() - 1);
        ASSERT_NE(tried, nullptr);
        EXPECT_EQ(plat::NormalizeSlashes(tried->path), expected);
        EXPECT_TRUE(tried->releaseRequested);
    } else {
        EXPECT_EQ(ZV.editorKind, kind::Preview);
        EXPECT_EQ(ShellPending.imports, 0);
    }
    EXPECT_EQ(Test_LogLines().size(), 0u);  // no log window: the program kind opens it
    EXPECT_EQ(plat::GetActiveWindow(), ZV.mainWindow);
}

// A ZVP that is there, written by our own writer: it opens into layer 0 of the 3D model kind as
// the menu's open does, and the view windows are fitted to it.
class ShellCommandLineFile : public ShellProgram, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(ShellCommandLineFile, OpensTheModelIntoLayerZeroOfThe3DModelKind) {
    const CommandLineCase& c = GetParam();
    auto model = Model3_Alloc();
    model->positionCount = 6;
    model->positions = model->skinnedPositions = {{2, 1, 0}, {6, 1, 0}, {2, 5, 0}, {6, 5, 0}, {2, 5, 0}, {6, 1, 0}};
    model->bindings.resize(6);
    model->faceCount = 2;
    model->faces.resize(2);
    for (int f = 0; f < 2; ++f) {
        model->faces[f].cornerCount = 3;
        for (int k = 0; k < 3; ++k) model->faces[f].corners[k].position = f * 3 + k;
    }
    const std::string path = plat::PathJoin(Data(), c.path);
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(Model3_Save(*model, path));

    ASSERT_TRUE(Shell_StartUp(c.commandLine));
    EXPECT_EQ(host.Requests().size(), 0u);
    EXPECT_EQ(ZV.editorKind, kind::Model3D);
    EXPECT_EQ(ZV.subMode, submode::Modeling3D);
    const int id = Layer3DModelIds[0];
    ASSERT_TRUE(Model3_IsLoaded(id));
    const Model3* opened = Model3_Get(id);
    EXPECT_EQ(plat::NormalizeSlashes(opened->path), path);
    EXPECT_EQ(opened->faceCount, 2);
    ASSERT_EQ(opened->positionCount, 6);
    EXPECT_FLOAT_EQ(opened->positions[3].x, 6.0f);
    EXPECT_FLOAT_EQ(opened->positions[3].y, 5.0f);
    EXPECT_FALSE(opened->releaseRequested);
    // Handed to the 3D model editor as the menu's open hands it.
    EXPECT_EQ(ShellPending.imports, 1);
    EXPECT_EQ(ShellPending.importedPath, path);
    EXPECT_EQ(CurrentModel3, opened);
    // The Front view looks at the middle of the model.
    const ViewWindow& front = ZV.views[submode::Modeling3D][1];
    EXPECT_FLOAT_EQ(front.centreX, 4.0f);
    EXPECT_FLOAT_EQ(front.centreY, 3.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellCommandLineFile,
    testing::Values(CommandLineCase{"InTheDataFolder", "\"robot.zvp\"", true, "robot.zvp"},
                    CommandLineCase{"InASubFolder", "\"models\\robot.ZVP\"", true, "models/robot.ZVP"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellCommandLine,
    testing::Values(CommandLineCase{"QuotedModel", "\"model.zvp\"", true, "model.zvp"},
                    CommandLineCase{"UpperCaseExtension", "\"MODEL.ZVP\"", true, "MODEL.ZVP"},
                    CommandLineCase{"SubFolder", "\"models\\robot.Zvp\"", true, "models/robot.Zvp"},
                    CommandLineCase{"AbsolutePathUnchanged", "\"/srv/models/robot.zvp\"", true, "/srv/models/robot.zvp"},
                    CommandLineCase{"OtherExtension", "\"picture.png\"", false, ""},
                    CommandLineCase{"Empty", "", false, ""},
                    CommandLineCase{"NotQuoted", "model.zvp", false, ""},
                    CommandLineCase{"OneQuote", "\"", false, ""}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });
