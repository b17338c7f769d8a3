// Timers: entries in the queue of the window's thread, turned into msg::Timer when the queue has
// nothing else. Times are plat::ClockMilliseconds, compared so that the 32-bit wrap is harmless.
#include <algorithm>

#include "platform/base/clock.h"
#include "platform/win/win_internal.h"

namespace plat {

namespace detail {

namespace {
// A window on its way out takes no new timers.
std::shared_ptr<Queue> QueueOfLiveWindow(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return (r && !r->destroying) ? r->queue : nullptr;
}

bool Reached(std::uint32_t now, std::uint32_t due) {
    return static_cast<std::int32_t>(now - due) >= 0;
}
}  // namespace

bool TakeDueTimer(Queue& q, Message& out, Window window, bool remove) {
    std::uint32_t now = ClockMilliseconds();
    for (TimerEntry& t : q.timers) {
        if (window && t.window != window) continue;
        if (!Reached(now, t.due)) continue;
        out = Message{};
        out.window = t.window;
        out.message = msg::Timer;
        out.wParam = static_cast<WParam>(t.id);
        if (remove) {
            // Keep the rhythm; a timer that fell behind fires once and starts again from now.
            t.due += t.interval;
            if (Reached(now, t.due)) t.due = now + t.interval;
        }
        return true;
    }
    return false;
}

void KillTimersOf(Window w) {
    std::shared_ptr<Queue> q = QueueOfWindow(w);
    if (!q) return;
    std::lock_guard<std::mutex> g(q->m);
    auto& t = q->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const TimerEntry& e) { return e.window == w; }), t.end());
}

}  // namespace detail

using namespace detail;

bool SetTimer(Window w, int id, std::uint32_t intervalMs) {
    std::shared_ptr<Queue> q = QueueOfLiveWindow(w);
    if (!q) return false;
    // A zero interval would fire on every look at the queue and starve the loop.
    intervalMs = std::max<std::uint32_t>(intervalMs, 1);
    {
        std::lock_guard<std::mutex> g(q->m);
        std::uint32_t due = ClockMilliseconds() + intervalMs;
        bool found = false;
        for (TimerEntry& t : q->timers) {
            if (t.window == w && t.id == id) {
                t.interval = intervalMs;
                t.due = due;
                found = true;
            }
        }
        if (!found) q->timers.push_back({w, id, intervalMs, due});
    }
    q->cv.notify_all();
    return true;
}

bool KillTimer(Window w, int id) {
    std::shared_ptr<Queue> q = QueueOfLiveWindow(w);
    if (!q) return false;
    std::lock_guard<std::mutex> g(q->m);
    auto& t = q->timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const TimerEntry& e) { return e.window == w && e.id == id; });
    if (it == t.end()) return false;
    t.erase(it);
    return true;
}

}  // namespace plat
