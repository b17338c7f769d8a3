/*
 * Virtual time moves only by explicit advances, not by sleeping.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, VirtualTimeStandsStillUntilAdvanced) {
    plat::ClockUseVirtual(true);
    EXPECT_EQ(plat::ClockMilliseconds(), 0u);
    plat::SleepMilliseconds(2);
    EXPECT_EQ(plat::ClockMilliseconds(), 0u);
    plat::ClockAdvance(50);
    EXPECT_EQ(plat::ClockMilliseconds(), 50u);
    plat::ClockAdvanceMicroseconds(1500);
    // 50 ms plus 1500 µs makes 51.5 ms, and the millisecond reading drops the fraction.
    EXPECT_EQ(plat::ClockMilliseconds(), 51u);
    EXPECT_EQ(plat::ClockCounter() * 1000 / plat::ClockCounterFrequency(), 51u);
    plat::ClockUseVirtual(false);
    EXPECT_FALSE(plat::ClockIsVirtual());
}

}  // namespace
