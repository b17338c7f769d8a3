// The log window, the message box and the opener, in the headless host.
#include <gtest/gtest.h>

#include "platform/base/opener.h"
#include "platform/host/headless.h"
#include "platform/win/controls.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "log_lines.h"

namespace {

// The log keeps its state in globals that outlive a test, so it is reset on both sides of each
// one. The host is a member: it is built before SetUp and destroyed after TearDown, so windows can
// be used in both.
class LogWindow : public testing::Test {
protected:
    void SetUp() override {
        Log_ResetForTests();
        Lib_StartGlobals();
    }
    void TearDown() override {
        Lib_StopGlobals();
        Log_ResetForTests();
        // The opener is global too, and a test may install a lambda that refers to its own locals.
        // Clearing it here stops that lambda outliving them.
        plat::SetDesktopOpener({});
    }
    plat::HeadlessHost host;
};

TEST_F(LogWindow, LinesBeforeTheWindowAreDropped) {
    Log_Print("before %d", 1);
    // Printing must not create the window as a side effect.
    EXPECT_TRUE(plat::TopLevelWindows().empty());
    Log_CreateWindow();
    Log_Print("after");
    EXPECT_EQ(Test_LogLines(), std::vector<std::string>{"after"});
}

TEST_F(LogWindow, WindowListAndSelection) {
    host.SetScreenSize(1280, 1024);
    Log_CreateWindow();
    plat::Window w = Log_Window();
    ASSERT_TRUE(w);
    EXPECT_EQ(plat::GetWindowText(w), "Log");
    EXPECT_EQ(plat::GetWindowClassName(w), "LogWin");
    // Sized for a client of 292 x (screen - 90) with a menu bar it never gets.
    plat::Rect outer = plat::AdjustWindowRect(plat::Rect{0, 0, 292, 1024 - 90},
                                              plat::ws::Visible | plat::ws::Overlapped, true);
    EXPECT_EQ(plat::GetWindowRect(w).Height(), outer.Height());
    EXPECT_EQ(plat::GetWindowRect(w).Width(), outer.Width());
    EXPECT_EQ(plat::GetWindowRect(w).left, 0);
    Log_Print("one");
    Log_Print("two %s", "2");
    Log_Print("three");
    EXPECT_EQ(Test_LogLines(), (std::vector<std::string>{"one", "two 2", "three"}));
    // The selection moves to the newest line: index 2, counted from 0, after three lines.
    EXPECT_EQ(plat::SendMessage(Log_ListBox(), plat::lbm::GetCurSel, 0, 0), 2);
    // Text from outside goes in as an argument and comes out unchanged.
    Log_Print("%s", "100%s %d");
    EXPECT_EQ(Test_LogLines().back(), "100%s %d");
    // The list follows the window's size.
    plat::Rect r = plat::GetWindowRect(w);
    plat::MoveWindow(w, r.left, r.top, 400, 500);
    plat::Rect lr = plat::GetWindowRect(Log_ListBox());
    // A 400 x 500 window leaves 392 x 468 for the list, 8 less across and 32 less down.
    EXPECT_EQ(lr.Width(), 392);
    EXPECT_EQ(lr.Height(), 468);
}

TEST_F(LogWindow, LongLinesAreCutAt255) {
    Log_CreateWindow();
    Log_Print("%s", std::string(300, 'a').c_str());
    EXPECT_EQ(Test_LogLines().back(), std::string(255, 'a'));
    // A double-byte character is never split: 127 of them are 254 bytes of Shift-JIS.
    std::string kana;
    for (int i = 0; i < 200; ++i) kana += "あ";
    // The limit counts Shift-JIS bytes, not the string's own: a 128th character would need byte
    // 256. The 127 that fit take 381 bytes in UTF-8.
    Log_Print("%s", kana.c_str());
    std::string expect;
    for (int i = 0; i < 127; ++i) expect += "あ";
    EXPECT_EQ(Test_LogLines().back(), expect);
    Log_Debug("%s %d", "nothing", 1);
    // Still the two lines printed above: Log_Debug adds nothing to the list.
    EXPECT_EQ(Test_LogLines().size(), 2u);
}

TEST_F(LogWindow, ClosedWithEscItNeverComesBackAndItsHandlesAreGone) {
    Log_CreateWindow();
    plat::Window w = Log_Window();
    Log_Print("kept");
    // The key goes to the window with the focus, so the focus is set before Escape is pressed.
    plat::SetFocus(w);
    host.PressKey(plat::key::Escape);
    host.Pump();
    EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_FALSE(Log_Window());
    EXPECT_FALSE(Log_ListBox());
    // Creating again after a close does nothing. That state is global, which is one reason the
    // fixture resets the log around each test.
    Log_CreateWindow();
    EXPECT_FALSE(Log_Window());
    // A later list box (an editor's) never receives log lines.
    plat::RegisterControlClasses();
    plat::WindowDesc d;
    d.className = "listbox";
    d.style = plat::ws::Visible;
    d.width = 100;
    d.height = 100;
    plat::Window other = plat::CreateWindow(d);
    Log_Print("lost");
    EXPECT_EQ(plat::SendMessage(other, plat::lbm::GetCount, 0, 0), 0);
}

TEST_F(LogWindow, MessageBoxHasTheLibraryCaption) {
    // The answer is registered before the call because a message box waits for one. The expected
    // flag checked below shows that the request met this entry.
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "保存するデータがありません。");
    Lib_ShowMessage("保存するデータがありません。");
    auto requests = host.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "Quillon 2009.02");
    EXPECT_EQ(requests[0].buttons, plat::MessageBoxButtons::Ok);
    EXPECT_TRUE(requests[0].expected);
}

TEST_F(LogWindow, OpenWithShellPassesTheTextAsOneArgument) {
    std::vector<std::string> opened;
    plat::SetDesktopOpener([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    // The spaces and the semicolon must reach the opener unchanged, in a single call. The opener's
    // true is also what the caller gets back.
    EXPECT_TRUE(Lib_OpenWithShell("a b; rm -rf x.txt"));
    EXPECT_EQ(opened, std::vector<std::string>{"a b; rm -rf x.txt"});
}

}  // namespace
