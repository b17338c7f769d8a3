// Timers under the headless host's virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/clock.h"
#include "platform/host/headless.h"
#include "platform/win/win.h"

namespace plat {
namespace {

// Records each timer message as an id and the virtual time it was handled, then compares the list
// with the expected one. Time moves only when a test calls Run or Advance on the host, so the
// times can be checked exactly. Each test starts with an empty list and a new window.
struct Fire {
    int id;
    std::uint32_t at;
    friend bool operator==(const Fire&, const Fire&) = default;
};
std::vector<Fire> gFires;

LResult TimerProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    if (m == msg::Timer) gFires.push_back({static_cast<int>(wp), ClockMilliseconds()});
    return DefaultWindowProc(w, m, wp, lp);
}

class WinTimer : public ::testing::Test {
protected:
    HeadlessHost host;
    Window w;
    void SetUp() override {
        gFires.clear();
        RegisterWindowClass({"TestTimer", TimerProc});
        WindowDesc d;
        d.className = "TestTimer";
        d.style = ws::Overlapped;
        d.width = d.height = 100;
        w = CreateWindow(d);
        ASSERT_TRUE(w);
    }
};

TEST_F(WinTimer, FiftyMillisecondTimerFiresOnTheVirtualClockAndDiesWithItsWindow) {
    ASSERT_TRUE(SetTimer(w, 1, 50));
    host.Run(49);
    EXPECT_TRUE(gFires.empty());
    // From 49 on to 200 in steps of 1, so the firing at 200 is still included.
    host.Run(151, 1);
    EXPECT_EQ(gFires, (std::vector<Fire>{{1, 50}, {1, 100}, {1, 150}, {1, 200}}));
    ASSERT_TRUE(DestroyWindow(w));
    gFires.clear();
    host.Run(200, 10);
    EXPECT_TRUE(gFires.empty());
    EXPECT_FALSE(KillTimer(w, 1));
}

TEST_F(WinTimer, LateTimerFiresOnceAndKeepsItsRhythmOtherwise) {
    SetTimer(w, 1, 50);
    SetTimer(w, 2, 30);
    // One jump without pumping: the 50 ms timer has missed three periods, the 30 ms timer five,
    // yet each fires once.
    host.Advance(175);  // both are due several times over
    host.Pump();
    EXPECT_EQ(gFires, (std::vector<Fire>{{1, 175}, {2, 175}}));
    gFires.clear();
    host.Run(50, 5);
    // Both start again from 175 since they fell behind.
    EXPECT_EQ(gFires, (std::vector<Fire>{{2, 205}, {1, 225}}));
    // Setting an id again restarts it; killing stops it.
    gFires.clear();
    SetTimer(w, 1, 10);
    EXPECT_TRUE(KillTimer(w, 2));
    EXPECT_FALSE(KillTimer(w, 2));
    host.Run(25, 5);
    // Restarted at 225 with 10 ms, so it fires at 235 and 245; the run ends at 250, before 255.
    EXPECT_EQ(gFires, (std::vector<Fire>{{1, 235}, {1, 245}}));
}

}  // namespace
}  // namespace plat
