// Log lines from another thread reach the list box through the main thread, in order, and the
// other thread never waits for the main thread.
#include <gtest/gtest.h>

#include <thread>

#include "platform/host/headless.h"
#include "platform/win/controls.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"

namespace {

TEST(LogThreads, LoaderLinesAreQueuedAndAddedByTheMainThread) {
    plat::HeadlessHost host;
    Log_ResetForTests();
    Log_CreateWindow();
    // The worker finishes while the main thread serves nothing: a send would hang here.
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) Log_Print("loader %d", i);
    });
    worker.join();
    plat::Window list = Log_ListBox();
    EXPECT_EQ(plat::SendMessage(list, plat::lbm::GetCount, 0, 0), 0);
    Log_Print("main");  // the main thread's line comes after what was queued before it
    host.Pump();
    ASSERT_EQ(plat::SendMessage(list, plat::lbm::GetCount, 0, 0), 51);
    for (int i = 0; i < 50; ++i) {
        std::string s;
        plat::SendMessage(list, plat::lbm::GetText, static_cast<plat::WParam>(i), reinterpret_cast<plat::LParam>(&s));
        EXPECT_EQ(s, "loader " + std::to_string(i));
    }
    EXPECT_EQ(plat::SendMessage(list, plat::lbm::GetCurSel, 0, 0), 50);

    // Both threads at once, then the window closes while the worker still logs.
    std::thread busy([] {
        for (int i = 0; i < 200; ++i) Log_Print("busy %d", i);
    });
    for (int i = 0; i < 50; ++i) {
        Log_Print("ui %d", i);
        host.Pump();
    }
    plat::SendMessage(Log_Window(), plat::msg::Close, 0, 0);
    busy.join();
    host.Pump();
    EXPECT_FALSE(Log_ListBox());
    Log_ResetForTests();
}

}  // namespace
