// Clocks. The millisecond clock wraps like a 32-bit counter; the high-resolution counter comes
// with its frequency. Under the headless host both are virtual: they stand still until the test
// advances them, so timing rules can be checked exactly.
#pragma once

#include <cstdint>

namespace plat {

std::uint32_t ClockMilliseconds();
std::uint64_t ClockCounter();
std::uint64_t ClockCounterFrequency();

// Switches both clocks to virtual time (starting at zero) or back to real time.
void ClockUseVirtual(bool on);
bool ClockIsVirtual();
void ClockAdvance(std::uint32_t milliseconds);
void ClockAdvanceMicroseconds(std::uint64_t microseconds);

// Always a real sleep, also under virtual time (the loader thread's pacing needs real time).
void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace plat
