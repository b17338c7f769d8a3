// The window system across threads: posts from a worker, sends from a worker served by the main
// thread's message calls, and a message box asked by a worker and answered through the main pump.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/base/thread.h"
#include "platform/host/headless.h"
#include "platform/win/modal.h"
#include "platform/win/win.h"

namespace plat {
namespace {

std::vector<WParam> gPosted;  // main thread only
std::atomic<bool> gProcOnMain{true};

LResult ThreadProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    if (m == msg::App) gPosted.push_back(wp);
    if (m == msg::App + 1) {
        if (!IsMainThread()) gProcOnMain = false;
        // A send back to a window of the same thread inside a cross-thread send.
        return static_cast<LResult>(wp) * 2 + SendMessage(w, msg::App + 2, 0, 0);
    }
    if (m == msg::App + 2) return 1;
    return DefaultWindowProc(w, m, wp, lp);
}

class WinThreads : public ::testing::Test {
protected:
    HeadlessHost host;
    Window w;
    void SetUp() override {
        ASSERT_TRUE(IsMainThread());
        gPosted.clear();
        RegisterWindowClass({"TestThreads", ThreadProc});
        WindowDesc d;
        d.className = "TestThreads";
        d.style = ws::Overlapped;
        d.width = d.height = 100;
        w = CreateWindow(d);
        ASSERT_TRUE(w);
    }
    // Pumps until the flag is set (the worker is done).
    void PumpUntil(const std::atomic<bool>& done) {
        while (!done) {
            Message m;
            if (PeekMessage(m)) {
                TranslateMessage(m);
                DispatchMessage(m);
            }
        }
        host.Pump();
    }
};

TEST_F(WinThreads, PostsFromAWorkerArriveInOrder) {
    std::atomic<bool> done{false};
    Thread worker;
    worker.Start([&] {
        for (WParam i = 0; i < 500; ++i) PostMessage(w, msg::App, i, 0);
        PostMessage(w, msg::App + 3, 0, 0);
        done = true;
    }, "poster");
    // GetMessage blocks until the worker's posts arrive.
    Message m;
    while (GetMessage(m) && m.message != msg::App + 3) DispatchMessage(m);
    worker.Join();
    ASSERT_EQ(gPosted.size(), 500u);
    for (WParam i = 0; i < 500; ++i) ASSERT_EQ(gPosted[i], i);
}

TEST_F(WinThreads, SendFromAWorkerRunsOnTheWindowsThread) {
    std::atomic<bool> done{false};
    std::atomic<LResult> result{0};
    Thread worker;
    worker.Start([&] {
        result = SendMessage(w, msg::App + 1, 20, 0);
        done = true;
    }, "sender");
    PumpUntil(done);
    worker.Join();
    EXPECT_EQ(result.load(), 41);
    EXPECT_TRUE(gProcOnMain.load());
}

TEST_F(WinThreads, MessageBoxFromAWorkerIsAnsweredByTheMainPump) {
    host.ExpectMessageBox(MessageBoxResult::Ok, "テクスチャ");
    std::atomic<bool> done{false};
    std::atomic<MessageBoxResult> answer{MessageBoxResult::Cancel};
    Thread loader;
    loader.Start([&] {
        answer = ShowMessageBox({w, "テクスチャが読めません", "Quillon"});
        done = true;
    }, "loader");
    PumpUntil(done);
    loader.Join();
    EXPECT_EQ(answer.load(), MessageBoxResult::Ok);
    EXPECT_EQ(host.PendingAnswers(), 0u);
    ASSERT_EQ(host.Requests().size(), 1u);
    EXPECT_EQ(host.Requests()[0].owner, w);
}

}  // namespace
}  // namespace plat
