// Window creation, message order, re-entrant sends, quit and stale handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/win.h"

namespace plat {
namespace {

// Every procedure of these tests writes "<window tag>:<message>" into one log.
std::vector<std::string> gLog;
Window gA, gB;

std::string Tag(Window w) {
    return w == gA ? "A" : w == gB ? "B" : "?";
}

LResult LoggingProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    if (m == msg::App + 1) {
        gLog.push_back(Tag(w) + ":app1");
        // A sends to B, B sends back to A: the inner send runs before the outer one returns.
        if (w == gA) {
            LResult r = SendMessage(gB, msg::App + 1, wp + 1, 0);
            gLog.push_back("A:got" + std::to_string(r));
            return r + 1;
        }
        if (w == gB && wp < 3) {
            LResult r = SendMessage(gA, msg::App + 2, wp, 0);
            gLog.push_back("B:got" + std::to_string(r));
            return r * 10;
        }
        return 7;
    }
    if (m == msg::App + 2) {
        gLog.push_back(Tag(w) + ":app2");
        return 2;
    }
    if (m == msg::Timer || m == msg::Paint) gLog.push_back(Tag(w) + (m == msg::Timer ? ":timer" : ":paint"));
    if (m >= msg::App + 10 && m < msg::App + 20) gLog.push_back(Tag(w) + ":post" + std::to_string(m - msg::App - 10));
    return DefaultWindowProc(w, m, wp, lp);
}

class WinQueue : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWindowSystem();
        gLog.clear();
        RegisterWindowClass({"TestLog", LoggingProc});
        gA = CreateWindow({.className = "TestLog", .text = "A", .style = ws::Overlapped, .width = 200, .height = 100});
        gB = CreateWindow({.className = "TestLog", .text = "B", .style = ws::Overlapped, .width = 200, .height = 100});
        ASSERT_TRUE(gA && gB);
        gLog.clear();
    }
    void TearDown() override { ResetWindowSystem(); }
};

TEST_F(WinQueue, ReentrantSendRunsInnerCallsBeforeReturning) {
    LResult r = SendMessage(gA, msg::App + 1, 1, 0);
    // A(1) -> B(2) -> A app2 returns 2 -> B returns 20 -> A returns 21.
    EXPECT_EQ(r, 21);
    std::vector<std::string> want{"A:app1", "B:app1", "A:app2", "B:got2", "A:got20"};
    EXPECT_EQ(gLog, want);
}

TEST_F(WinQueue, PostedMessagesComeInOrderBeforePaintAndSentBeforePosted) {
    PostMessage(gB, msg::App + 10, 0, 0);
    InvalidateWindow(gA);
    PostMessage(gA, msg::App + 11, 0, 0);
    PostMessage(gB, msg::App + 12, 0, 0);
    Message m;
    // Keep leaves the message where it is.
    ASSERT_TRUE(PeekMessage(m, {}, 0, 0, Peek::Keep));
    EXPECT_EQ(m.message, msg::App + 10);
    // A filter by window skips the others without losing them.
    ASSERT_TRUE(PeekMessage(m, gA, 0, 0, Peek::Remove));
    EXPECT_EQ(m.message, msg::App + 11);
    while (PeekMessage(m)) DispatchMessage(m);
    std::vector<std::string> want{"B:post0", "B:post2", "A:paint"};
    EXPECT_EQ(gLog, want);
    EXPECT_FALSE(PeekMessage(m));  // paint was taken once
}

TEST_F(WinQueue, GetReturnsFalseOnQuitAfterPostedMessages) {
    PostQuitMessage(3);
    PostMessage(gA, msg::App + 10, 0, 0);
    Message m;
    ASSERT_TRUE(GetMessage(m));
    EXPECT_EQ(m.message, msg::App + 10);
    EXPECT_FALSE(GetMessage(m));
    EXPECT_EQ(m.message, msg::Quit);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessage(m));  // taken once
}

TEST_F(WinQueue, PumpLeavesQuitForTheCallersLoop) {
    PostMessage(gA, msg::App + 10, 0, 0);
    PostQuitMessage(0);
    EXPECT_FALSE(PumpMessages());
    EXPECT_EQ(gLog, std::vector<std::string>{"A:post0"});
    Message m;
    EXPECT_FALSE(GetMessage(m));
}

TEST_F(WinQueue, StaleHandlesAreRefused) {
    Window stale = gA;
    ASSERT_TRUE(DestroyWindow(gA));
    // A new window must not come back under the old handle, even in the same slot.
    Window fresh = CreateWindow({.className = "TestLog", .style = ws::Overlapped, .width = 10, .height = 10});
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, stale);
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(DestroyWindow(stale));
    EXPECT_FALSE(PostMessage(stale, msg::App + 10, 0, 0));
    EXPECT_EQ(SendMessage(stale, msg::App + 1, 0, 0), 0);
    EXPECT_FALSE(SetWindowText(stale, "x"));
    EXPECT_EQ(GetWindowText(stale), "");
    EXPECT_EQ(GetWindowSurface(stale), nullptr);
    EXPECT_EQ(GetWindowRect(stale), Rect{});
    EXPECT_FALSE(SetTimer(stale, 1, 10));
    EXPECT_FALSE(ShowWindow(stale, Show::Show));
    EXPECT_FALSE(MoveWindow(stale, 0, 0, 5, 5));
    EXPECT_FALSE(SetWindowUserData(stale, 5));
    EXPECT_EQ(SetFocus(stale), Window{});
    EXPECT_EQ(SetCapture(stale), Window{});
    EXPECT_FALSE(IsWindow(Window{0xFFFFFFFFull}));  // slot never used
    EXPECT_FALSE(IsWindow(Window{}));
    EXPECT_TRUE(gLog.empty());
}

}  // namespace
}  // namespace plat
