/*
 * Serves a millisecond clock and a high-resolution counter from the steady clock or from a virtual
 * microsecond count, as one shared flag decides on each call. The advance functions add to the
 * virtual count whatever the flag says, and switching modes sets it back to zero. A counter value
 * and its frequency belong together only when read in the same mode.
 */
#include "platform/base/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {

namespace {
std::atomic<bool> gVirtual{false};
std::atomic<std::uint64_t> gVirtualMicroseconds{0};

std::uint64_t RealNanoseconds() {
    using namespace std::chrono;
    // The first call fixes the origin, so real time counts from first use.
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<std::uint64_t>(duration_cast<nanoseconds>(steady_clock::now() - start).count());
}
}  // namespace

std::uint32_t ClockMilliseconds() {
    // The cast keeps the low 32 bits: 4294967296 ms reads as 0 again.
    if (gVirtual.load()) return static_cast<std::uint32_t>(gVirtualMicroseconds.load() / 1000);
    return static_cast<std::uint32_t>(RealNanoseconds() / 1000000);
}

std::uint64_t ClockCounter() {
    if (gVirtual.load()) return gVirtualMicroseconds.load();
    return RealNanoseconds();
}

std::uint64_t ClockCounterFrequency() {
    return gVirtual.load() ? 1000000ull : 1000000000ull;
}

void ClockUseVirtual(bool on) {
    gVirtualMicroseconds.store(0);
    gVirtual.store(on);
}

bool ClockIsVirtual() {
    return gVirtual.load();
}

void ClockAdvance(std::uint32_t milliseconds) {
    gVirtualMicroseconds.fetch_add(static_cast<std::uint64_t>(milliseconds) * 1000);
}

void ClockAdvanceMicroseconds(std::uint64_t microseconds) {
    gVirtualMicroseconds.fetch_add(microseconds);
}

void SleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace plat
