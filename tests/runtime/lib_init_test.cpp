// LibInit, the main window and its device, in the headless host with the real device on the
// offscreen GL driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/lib_init.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "log_lines.h"
#include "program_folder.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own with Data/System holding the placeholder texture.
class LibStart : public testing::Test {
protected:
    // The starting folder is read before anything changes it. The module path points into prog
    // while the current folder is its parent, so a start that finds Data must have gone by the
    // module path.
    void SetUp() override {
        start_ = plat::CurrentFolder();
        root_ = Test_MakeProgramFolder("quillon_libinit");
        Log_ResetForTests();
        Lib_StartGlobals();
        ZV.modulePath = (root_ / "prog" / "quillon").string();
        plat::SetCurrentFolder(root_.string());
    }
    // LibInit leaves the current folder inside root_, so the old folder is restored before the
    // tree is removed. The globals stop first, while their files and the host still exist.
    void TearDown() override {
        Lib_StopGlobals();
        Log_ResetForTests();
        plat::SetCurrentFolder(start_);
        fs::remove_all(root_);
    }
    std::string Data() const { return (root_ / "prog" / "Data").string(); }

    // As a member, the host is made before SetUp and destroyed after TearDown, so it is there for
    // the library's whole life.
    plat::HeadlessHost host;
    std::string start_;
    fs::path root_;
};

TEST_F(LibStart, StartsAndLogsInOrder) {
    Log_CreateWindow();  // as the program kind would, before the start-up
    ASSERT_TRUE(LibInit());
    std::vector<std::string> lines = Test_LogLines();
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines.front(), "ZVライブラリ 2009.02");
    // Gives the index of the first equal line, or the line count when there is none. Comparing
    // with n therefore tests that a line is present, and in the order checks below the left-hand
    // line must exist for the comparison to hold.
    auto at = [&](const std::string& s) {
        return static_cast<int>(std::find(lines.begin(), lines.end(), s) - lines.begin());
    };
    const int n = static_cast<int>(lines.size());
    EXPECT_LT(at("モニター 1920×1080"), n);
    EXPECT_LT(at("ZV.WinVer 6"), n);
    EXPECT_LT(at("WindowSize 1280×720"), n);
    // The order of the start-up.
    EXPECT_LT(at("CPUコア数 " + std::to_string(ZV.cpu.logicalCount)), at("モニター 1920×1080"));
    EXPECT_LT(at("モニター 1920×1080"), at("ZV.WinVer 6"));
    EXPECT_LT(at("ZV.WinVer 6"), at("ZV.GPU_Info.VertexBlendMatrices " + std::to_string(ZV.gpu.maxVertexBlendMatrices)));
    EXPECT_LT(at("ZV.GPU_Info.GeForce " + std::to_string(ZV.gpu.level)), at("WindowSize 1280×720"));
    EXPECT_LT(at("ZV.GPU_Info.PixelShaderVersion   " + std::to_string(ZV.gpu.pixelShaderMajor)), n);
    EXPECT_EQ(lines[n - 2], "ZV.LibInit() 初期化 終了");
    EXPECT_EQ(lines[n - 1], std::string(71, '-'));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "*** LoadError *** System\\tex_null.bmp"), 0);

    EXPECT_EQ(ZV.initialized, 1);
    EXPECT_TRUE(Window_IsActive());
    EXPECT_EQ(plat::GetWindowClassName(ZV.mainWindow), "D3D Window");
    EXPECT_EQ(plat::GetWindowText(ZV.mainWindow), "Quillon 2009.02");
    EXPECT_EQ(ZV.dataFolder, Data());
    EXPECT_EQ(fs::path(plat::CurrentFolder()), fs::path(Data()));
    EXPECT_TRUE(LibRegistry.nullTexture);
    // With a positive speed, Frame_StepFade raises the level by 0.03 a call and sets the speed to
    // 0 once the level reaches 1.
    EXPECT_FLOAT_EQ(ZV.fadeSpeed, 0.03f);
    EXPECT_EQ(ZV.faceNormals.size(), 3u * 65000);
    EXPECT_EQ(ZV.vertexFaceCounts.size(), 4u * 65000);
    EXPECT_EQ(ZV.immediateVertices.size(), 6u * 65000);
    // No test code has called Frame_Step yet, so this present comes from the start-up itself.
    EXPECT_GE(host.PresentCount(ZV.mainWindow), 1);
}

TEST_F(LibStart, SmallScreenClampsTheBackBuffer) {
    // The screen is set before LibInit, which sizes the back buffer. Each side is limited on its
    // own: 1280 drops to 1024, while 720 fits into 768 and stays, so the aspect changes.
    host.SetScreenSize(1024, 768);
    ASSERT_TRUE(LibInit());
    EXPECT_EQ(Lib_Device()->BackBufferWidth(), 1024);
    EXPECT_EQ(Lib_Device()->BackBufferHeight(), 720);
}

TEST_F(LibStart, LibMarkerMovesUpButTheDataFolderStaysTheProgramsOwn) {
    fs::create_directories(root_ / "start");
    std::ofstream(root_ / "start" / "ZV.LibDebug") << "x";
    plat::SetCurrentFolder((root_ / "start").string());
    EXPECT_TRUE(Lib_MoveAboveLibMarker());
    EXPECT_EQ(fs::path(plat::CurrentFolder()), root_);
    EXPECT_FALSE(Lib_MoveAboveLibMarker());  // no marker here

    // Started again from the marked folder, LibInit must still end in the Data folder beside the
    // module and not in one looked up from where the marker led.
    plat::SetCurrentFolder((root_ / "start").string());
    ASSERT_TRUE(LibInit());
    EXPECT_EQ(fs::path(plat::CurrentFolder()), fs::path(Data()));
}

TEST_F(LibStart, MissingPlaceholderIsLoggedAndTheStartGoesOn) {
    // The file goes after SetUp has made the folder and before LibInit looks for it.
    fs::remove(root_ / "prog" / "Data" / "System" / "tex_null.bmp");
    Log_CreateWindow();
    ASSERT_TRUE(LibInit());
    std::vector<std::string> lines = Test_LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "*** LoadError *** System\\tex_null.bmp"), 1);
    // A successful LibInit is thus no guarantee of a null texture; code that uses it has to allow
    // for an empty one.
    EXPECT_FALSE(LibRegistry.nullTexture);
}

TEST_F(LibStart, DeviceFailureShowsOneErrorAndClosesTheWindow) {
    int made = 0;
    // This factory gives a reason but no device. It counts its calls through a reference to made,
    // which shows that a failed creation isn't tried again.
    Dev.factory = [&](plat::gfx::DeviceDesc, std::string* error) {
        ++made;
        *error = "no device here";
        return std::unique_ptr<plat::gfx::Device>();
    };
    // The answer is queued before LibInit because the box opens inside that call. No pending
    // answers afterwards means that the box was really shown.
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "Direct3D デバイスが、見つかりませんでした");
    EXPECT_FALSE(LibInit());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(host.PendingAnswers(), 0u);
    EXPECT_FALSE(ZV.mainWindow);
    EXPECT_FALSE(Dev.direct3D);
    EXPECT_EQ(ZV.initialized, 0);
    plat::Message m;
    EXPECT_FALSE(plat::GetMessage(m));  // the close posted the quit message
    // A second fatal error shows nothing.
    Device_ShowError(deverr::ResetFailed, 1);
    // Still the one request from the failed start.
    EXPECT_EQ(host.Requests().size(), 1u);
    // The stop drops the factory, and with it the reference to this test's local.
    Lib_StopGlobals();
    EXPECT_FALSE(Dev.factory);
}

class LibRunning : public LibStart {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests below can rely on
    // a window and a device. The base SetUp goes first, as LibInit needs its folder and globals.
    void SetUp() override {
        LibStart::SetUp();
        ASSERT_TRUE(LibInit());
    }
};

TEST_F(LibRunning, ResizeKeepsTheAspectAndMinimiseDoesNotReset) {
    ZV.editorHost = 1;
    plat::Window w = ZV.mainWindow;
    plat::Rect r = plat::GetWindowRect(w);
    int resets = Dev.resetCount;
    // The width leads: 1000 is kept, while the requested height of 500 is replaced by 798.
    plat::MoveWindow(w, r.left, r.top, 1000, 500);
    r = plat::GetWindowRect(w);
    EXPECT_EQ(r.Width(), 1000);
    EXPECT_EQ(r.Height(), 798);
    EXPECT_GT(Dev.resetCount, resets);
    // The back buffer follows the client area.
    EXPECT_EQ(ZV.backBufferWidth, plat::GetClientRect(w).Width());
    EXPECT_EQ(ZV.backBufferHeight, plat::GetClientRect(w).Height());
    // The resize has raised the count, so it is read again before minimising. On Windows a
    // minimised window has an empty client area, which gives no usable back buffer size.
    resets = Dev.resetCount;
    plat::ShowWindow(w, plat::Show::Minimize);
    EXPECT_EQ(Dev.resetCount, resets);
    EXPECT_TRUE(Lib_Device());
}

TEST_F(LibRunning, MenuLoopPausesTheLibrary) {
    plat::Window w = ZV.mainWindow;
    plat::MenuTemplate tpl;
    plat::MenuItemTemplate item;
    item.text = "終了";
    item.id = 40007;
    tpl.items.push_back(item);
    plat::SetMenu(w, plat::CreateMenu(tpl));
    // The hook's lambda captures nothing, and a static local can be used without a capture. It is
    // set in a statement of its own because a static's initialiser runs only once, even if the
    // test is repeated in the same process.
    static int activeInCommand;
    activeInCommand = -1;
    Window_SetShellHook([](plat::Window, std::uint32_t message, plat::WParam wParam, plat::LParam) {
        if (message == plat::msg::Command && plat::LowWord(wParam) == 40007) activeInCommand = Window_IsActive();
    });
    EXPECT_TRUE(plat::SelectMenuCommand(w, 40007));
    // The hook is taken out before further messages are sent, and so that it doesn't stay set for
    // later tests.
    Window_SetShellHook(nullptr);
    // 0 proves two things: the hook ran, as -1 would have remained otherwise, and the library was
    // paused while the command was handled.
    EXPECT_EQ(activeInCommand, 0);
    EXPECT_EQ(Window_IsActive(), 1);
    // Pauses nest. After two enters the first exit must leave the library paused, and only the
    // second wakes it.
    plat::SendMessage(w, plat::msg::EnterMenuLoop, 0, 0);
    plat::SendMessage(w, plat::msg::EnterMenuLoop, 0, 0);
    plat::SendMessage(w, plat::msg::ExitMenuLoop, 0, 0);
    EXPECT_EQ(Window_IsActive(), 0);
    plat::SendMessage(w, plat::msg::ExitMenuLoop, 0, 0);
    EXPECT_EQ(Window_IsActive(), 1);
}

TEST_F(LibRunning, KeysAndMouseState) {
    plat::Window w = ZV.mainWindow;
    plat::SendMessage(w, plat::msg::KeyDown, 'A', 0);
    EXPECT_EQ(ZV.keyDownTable['A'], 1);
    plat::SendMessage(w, plat::msg::KeyUp, 'A', 0);
    EXPECT_EQ(ZV.keyDownTable['A'], 0);
    plat::SendMessage(w, plat::msg::LButtonDown, 0, plat::MakePointParam(30, 40));
    EXPECT_EQ(ZV.mouse.left, 1);
    // The capture keeps mouse messages coming to this window while the button is held, so a
    // release outside it isn't lost.
    EXPECT_EQ(plat::GetCapture(), w);
    EXPECT_EQ(ZV.mouse.leftDownX, 30);
    EXPECT_EQ(ZV.mouse.leftDownY, 40);
    // Released outside to the left.
    plat::SendMessage(w, plat::msg::LButtonUp, 0, plat::MakePointParam(-1, 12));
    EXPECT_EQ(ZV.mouse.left, 0);
    EXPECT_EQ(ZV.mouse.leftUpX, -1);
    EXPECT_EQ(ZV.mouse.leftUpY, 12);
    EXPECT_FALSE(plat::GetCapture());
    plat::SendMessage(w, plat::msg::MouseMove, 0, plat::MakePointParam(5, 6));
    EXPECT_EQ(ZV.mouse.moveX, 5);
    EXPECT_EQ(ZV.mouse.moveY, 6);
}

TEST_F(LibRunning, AntiAliasWithoutSupportStaysOff) {
    Log_CreateWindow();
    // Support is switched off by hand, so the result doesn't depend on what the driver offers.
    ZV.gpu.multisample4 = 0;
    Device_SetAntiAlias(true);
    EXPECT_EQ(ZV.antiAlias, 0);
    EXPECT_EQ(Dev.present.multisample, 0);
    EXPECT_EQ(Test_LogLines().back(), "アンチエイリアス OFF");
}

TEST_F(LibRunning, FramesPresentIntoTheChosenView) {
    int before = host.PresentCount(ZV.mainWindow);
    // Frame_Step renders only when the clock has moved, so each step that should render needs an
    // Advance first.
    host.Advance(16);
    EXPECT_TRUE(Frame_Step());
    EXPECT_EQ(host.PresentCount(ZV.mainWindow), before + 1);
    // No time passed: nothing is rendered, so the caller keeps its redraw.
    EXPECT_FALSE(Frame_Step());

    // In the editor: into the view's window; a closed view's window gets nothing.
    ZV.editorHost = 1;
    // The sub-mode and the view index together choose the entry ZV.views[3][1], which is filled in
    // below.
    ZV.subMode = 3;
    ZV.renderViewIndex = 1;
    plat::WindowDesc d;
    d.className = "static";
    d.style = plat::ws::Visible;
    d.width = 300;
    d.height = 200;
    plat::Window view = plat::CreateWindow(d);
    ViewWindow& v = ZV.views[3][1];
    v.inUse = 1;
    v.window = view;
    v.projection = 1;
    v.width = 300;
    v.height = 200;
    host.Advance(16);
    EXPECT_TRUE(Frame_Step());
    EXPECT_EQ(host.PresentCount(view), 1);
    // The view's entry stays in use and keeps its handle to a window that is gone. The next frame
    // must neither present to it nor fall back to the main window.
    plat::DestroyWindow(view);
    before = host.PresentCount(ZV.mainWindow);
    host.Advance(16);
    EXPECT_TRUE(Frame_Step());  // rendered, not presented
    EXPECT_EQ(host.PresentCount(ZV.mainWindow), before);
}

TEST_F(LibRunning, VSyncResetsTheDevice) {
    // With a device present, the change of the flag costs exactly one reset, since the present
    // interval is part of the device's settings.
    int resets = Dev.resetCount;
    V_SyncSet(false);
    EXPECT_EQ(Dev.present.presentInterval, 0);
    EXPECT_EQ(Dev.resetCount, resets + 1);
    EXPECT_FALSE(V_SyncGet());
}

// The close box clicked while a command waits for a model: the wait's message pump takes the close,
// the window stays for the command that waits, and it closes once the wait is over.
int gFinishModel = -1;
// Plays the loader. It runs inside the message pump of Model3_WaitLoaded, and setting loaded on
// the model is what lets that wait end.
plat::LResult FinishLoadProc(plat::Window w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::msg::App) {
        EXPECT_TRUE(Model3_IsWaiting());
        EXPECT_TRUE(plat::IsWindow(ZV.mainWindow)) << "closed during the wait";
        if (Model3* model = Model3_Get(gFinishModel)) model->loaded = 1;
        return 0;
    }
    return plat::DefaultWindowProc(w, m, wp, lp);
}

TEST_F(LibRunning, ACloseDuringAModelWaitClosesTheWindowOnceTheWaitEnds) {
    // A copy of the handle, because ZV.mainWindow is cleared by the close and the checks
    // afterwards still need the window.
    const plat::Window w = ZV.mainWindow;
    gFinishModel = Model3_Create();
    ASSERT_GE(gFinishModel, 0);
    plat::RegisterWindowClass({"FinishLoad", FinishLoadProc});
    plat::WindowDesc d;
    d.className = "FinishLoad";
    const plat::Window finisher = plat::CreateWindow(d);
    // The close first, then the end of the load.
    plat::PostMessage(w, plat::msg::Close, 0, 0);
    // Both messages are posted, not sent, so they lie in the queue until the wait pumps them, the
    // close first. Without this second message the model would never be marked loaded.
    plat::PostMessage(finisher, plat::msg::App, 0, 0);
    Model3_WaitLoaded(gFinishModel);
    EXPECT_TRUE(plat::IsWindow(w));
    EXPECT_TRUE(Lib_Device());
    // The next passes of the program's loop close it, and the loop is told to end.
    EXPECT_FALSE(host.Run(100, 5));
    EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_FALSE(ZV.mainWindow);
    EXPECT_FALSE(Lib_Device());
    // The helper window doesn't belong to the main window, so the test destroys it itself.
    plat::DestroyWindow(finisher);
}

TEST_F(LibRunning, CloseReleasesEverythingOnceAndQuits) {
    plat::Window w = ZV.mainWindow;
    // SendMessage returns only after the close has been handled, so the checks can follow at once.
    // TearDown stops the globals again later, when the window and device are already gone, and has
    // to cope with that.
    EXPECT_EQ(plat::SendMessage(w, plat::msg::Close, 0, 0), 0);
    EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_FALSE(Lib_Device());
    EXPECT_FALSE(ZV.mainWindow);
    plat::Message m;
    // GetMessage returns false for the quit message, which is how a message loop learns to end.
    EXPECT_FALSE(plat::GetMessage(m));
    EXPECT_FALSE(Frame_Step());  // no device, nothing to do
}

}  // namespace
