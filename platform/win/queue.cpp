// Message queues: one per thread, created on first use. Posting is thread-safe; sending runs the
// procedure on the window's thread, and a thread waiting for a send keeps serving what others
// send to it, so two threads sending to each other never deadlock.
#include <algorithm>
#include <map>

#include "platform/base/clock.h"
#include "platform/win/win_internal.h"

namespace plat {

namespace detail {

namespace {

// Each thread has one queue holding posted messages, timers, a quit flag and calls sent from other
// threads. PeekMessage draws from these in a fixed order, with paint found by scanning the window
// records instead of the queue, and GetMessage repeats it with short waits. SendMessage goes
// through RunOnThread, which calls directly on the window's own thread or else queues the call and
// serves its own incoming calls until the answer is there. The registry's mutex guards the map,
// and each queue's mutex guards its contents.
struct Registry {
    std::mutex m;
    std::map<std::thread::id, std::shared_ptr<Queue>> queues;
};

Registry& Queues() {
    // Allocated and not deleted, so threads still running while static objects are destroyed can
    // go on using it.
    static Registry* registry = new Registry();
    return *registry;
}

// Taken while static objects are built, that is on the program's main thread.
const std::thread::id gMainThread = std::this_thread::get_id();

// A range of 0 to 0 means no filter; otherwise both ends are included.
bool InRange(std::uint32_t message, std::uint32_t first, std::uint32_t last) {
    if (first == 0 && last == 0) return true;
    return message >= first && message <= last;
}

// Runs every item sent to q; the calls run without any lock held.
bool ServeSent(const std::shared_ptr<Queue>& q) {
    bool any = false;
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            std::lock_guard<std::mutex> g(q->m);
            if (q->sent.empty()) return any;
            item = q->sent.front();
            // Taken off the list before it runs, so a nested ServeSent started by the call cannot
            // run it a second time.
            q->sent.pop_front();
        }
        any = true;
        LResult result = item->call ? item->call() : 0;
        {
            // The result is published under the sender's mutex, the one its wait in RunOnThread
            // holds while testing done. This keeps the wake-up from being missed and the result
            // visible once done is seen.
            std::lock_guard<std::mutex> g(item->sender->m);
            item->result = result;
            item->done = true;
        }
        item->sender->cv.notify_all();
    }
}

Message Stamp(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    Message m;
    m.window = w;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = ClockMilliseconds();
    m.cursor = GetCursorPos();
    return m;
}

// Finds a window of this thread waiting for paint that passes the filter.
bool TakePaint(const std::shared_ptr<Queue>& q, Message& out, Window window, bool remove) {
    Guard g(S().lock);
    for (Slot& slot : S().slots) {
        WindowRecord* r = slot.record.get();
        // Paint belongs to the window's own thread. Being a flag, several requests before the next
        // paint merge into one message.
        if (!r || !r->invalid || r->destroying || r->queue != q) continue;
        if (window && r->self != window) continue;
        // Without removal the flag stays set, so the next look finds the same paint again.
        if (remove) r->invalid = false;
        out = Stamp(r->self, msg::Paint, 0, 0);
        return true;
    }
    return false;
}

}  // namespace

// Creates the queue on first lookup, whichever thread asks, so a worker can send to the main
// thread before that thread has touched its queue.
std::shared_ptr<Queue> QueueOfThread(std::thread::id id) {
    Registry& reg = Queues();
    std::lock_guard<std::mutex> g(reg.m);
    auto& q = reg.queues[id];
    if (!q) {
        q = std::make_shared<Queue>();
        q->thread = id;
    }
    return q;
}

std::shared_ptr<Queue> CurrentQueue() {
    // Cached per thread, so the registry is locked once per thread. ClearQueues empties queues in
    // place, which keeps these cached pointers good.
    thread_local std::shared_ptr<Queue> mine = QueueOfThread(std::this_thread::get_id());
    return mine;
}

std::shared_ptr<Queue> MainQueue() {
    return QueueOfThread(gMainThread);
}

LResult RunOnThread(const std::shared_ptr<Queue>& target, std::function<LResult()> call) {
    std::shared_ptr<Queue> me = CurrentQueue();
    // A thread cannot wait for itself, so a call to its own queue runs at once, nested in the
    // caller.
    if (target == me) return call();
    auto item = std::make_shared<SentItem>();
    item->call = std::move(call);
    item->sender = me;
    {
        std::lock_guard<std::mutex> g(target->m);
        target->sent.push_back(item);
    }
    target->cv.notify_all();
    for (;;) {
        {
            std::unique_lock<std::mutex> g(me->m);
            // Also wakes for incoming calls: if A waits on B while B sends to A, A must run B's
            // call before B can finish A's.
            me->cv.wait(g, [&] { return item->done || !me->sent.empty(); });
            // Leaving as soon as the answer is in may leave newer sent calls on the list; the next
            // PeekMessage or wait serves them.
            if (item->done) return item->result;
        }
        ServeSent(me);
    }
}

void WakeAllQueues() {
    Registry& reg = Queues();
    std::lock_guard<std::mutex> g(reg.m);
    for (auto& [id, q] : reg.queues) {
        { std::lock_guard<std::mutex> qg(q->m); }
        q->cv.notify_all();
    }
}

std::shared_ptr<Queue> QueueOfWindow(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->queue : nullptr;
}

namespace {
bool Enqueue(Window w, const Message& m, bool front) {
    // The window system's lock is released again before the queue's is taken, and the shared
    // pointer keeps the queue alive in between.
    std::shared_ptr<Queue> q = QueueOfWindow(w);
    if (!q) return false;
    {
        std::lock_guard<std::mutex> g(q->m);
        if (front)
            q->posted.push_front(m);
        else
            q->posted.push_back(m);
    }
    q->cv.notify_all();
    return true;
}
}  // namespace

bool PostTo(Window w, Message m) { return Enqueue(w, m, false); }

void PostToFront(Window w, const Message& m) { Enqueue(w, m, true); }

void ClearQueues() {
    Registry& reg = Queues();
    std::lock_guard<std::mutex> g(reg.m);
    // Sent calls are left in place, because their senders are blocked until each one is marked
    // done.
    for (auto& [id, q] : reg.queues) {
        std::lock_guard<std::mutex> qg(q->m);
        q->posted.clear();
        q->timers.clear();
        q->quit = false;
        q->quitCode = 0;
    }
}

}  // namespace detail

using namespace detail;

// Time and cursor are recorded at posting, not at retrieval. True means the message was queued,
// not that it was handled.
bool PostMessage(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    return PostTo(w, Stamp(w, message, wParam, lParam));
}

LResult SendMessage(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    std::shared_ptr<Queue> q = QueueOfWindow(w);
    // A missing window gives 0, which looks the same as a procedure that returned 0.
    if (!q) return 0;
    return RunOnThread(q, [=] { return CallProc(w, message, wParam, lParam); });
}

void PostQuitMessage(int code) {
    std::shared_ptr<Queue> q = CurrentQueue();
    {
        std::lock_guard<std::mutex> g(q->m);
        // Quit is a flag, not a posted message, so it does not overtake posted messages; a second
        // call before it is read replaces the code.
        q->quit = true;
        q->quitCode = code;
    }
    q->cv.notify_all();
}

bool PeekMessage(Message& out, Window window, std::uint32_t first, std::uint32_t last, Peek how) {
    std::shared_ptr<Queue> q = CurrentQueue();
    const bool remove = how == Peek::Remove;
    // Sent calls run whatever the filter says, so even a look without removal can run window
    // procedures.
    ServeSent(q);
    bool quit = false;
    int quitCode = 0;
    {
        std::lock_guard<std::mutex> g(q->m);
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (window && it->window != window) continue;
            if (!InRange(it->message, first, last)) continue;
            out = *it;
            if (remove) q->posted.erase(it);
            return true;
        }
        // Reached when no posted message passes the filter. A caller asking for one window's
        // messages is not given the quit, which stays set.
        if (q->quit && !window && InRange(msg::Quit, first, last)) {
            quit = true;
            quitCode = q->quitCode;
            if (remove) q->quit = false;
        }
    }
    // Stamped outside the queue's lock: the stamp takes the window system's lock, which is always
    // taken before a queue's, never after.
    if (quit) {
        out = Stamp({}, msg::Quit, static_cast<WParam>(quitCode), 0);
        return true;
    }
    // Paint and then timers come last, so a steady stream of matching posted messages holds them
    // back.
    if (InRange(msg::Paint, first, last) && TakePaint(q, out, window, remove)) return true;
    if (InRange(msg::Timer, first, last)) {
        std::lock_guard<std::mutex> g(q->m);
        if (TakeDueTimer(*q, out, window, remove)) {
            out.time = ClockMilliseconds();
            return true;
        }
    }
    return false;
}

bool GetMessage(Message& out, Window window, std::uint32_t first, std::uint32_t last) {
    std::shared_ptr<Queue> q = CurrentQueue();
    for (;;) {
        if (PeekMessage(out, window, first, last, Peek::Remove)) return out.message != msg::Quit;
        std::unique_lock<std::mutex> g(q->m);
        // A call sent since the peek is served by going round again instead of after a wait.
        if (!q->sent.empty()) continue;
        if (q->timers.empty()) {
            // Nothing can arrive but through a post, a send or a paint request, all of which notify.
            q->cv.wait_for(g, std::chrono::milliseconds(50));
        } else if (ClockIsVirtual()) {
            // Virtual time moves only when someone advances it; look again soon.
            q->cv.wait_for(g, std::chrono::milliseconds(2));
        } else {
            std::uint32_t now = ClockMilliseconds();
            std::int32_t wait = 50;
            for (const TimerEntry& t : q->timers)
                wait = std::min(wait, static_cast<std::int32_t>(t.due - now));
            if (wait > 0) q->cv.wait_for(g, std::chrono::milliseconds(wait));
        }
    }
}

bool TranslateMessage(const Message& m) {
    if (m.message != msg::KeyDown || !m.window) return false;
    int k = static_cast<int>(m.wParam);
    std::uint32_t c = 0;
    // The modifiers as they were when the key went down, not as they are now.
    bool shift = (m.lParam & keymod::Shift) != 0;
    if (m.lParam & (keymod::Control | keymod::Alt)) return false;
    if (k >= 'A' && k <= 'Z') {
        // Key code 65 without shift becomes 97, 'a'. Digits below ignore shift.
        c = shift ? static_cast<std::uint32_t>(k) : static_cast<std::uint32_t>(k - 'A' + 'a');
    } else if (k >= '0' && k <= '9') {
        c = static_cast<std::uint32_t>(k);
    } else if (k == key::Space || k == key::Return || k == key::Tab || k == key::Back || k == key::Escape) {
        c = static_cast<std::uint32_t>(k);
    }
    if (!c) return false;
    Message ch = m;
    ch.message = msg::Char;
    ch.wParam = c;
    // Placed in front so the character comes before messages already waiting, such as later key
    // presses.
    PostToFront(m.window, ch);
    return true;
}

LResult DispatchMessage(const Message& m) {
    if (!m.window || m.message == msg::Quit) return 0;
    return SendMessage(m.window, m.message, m.wParam, m.lParam);
}

void SetMessageFilter(MessageFilter filter) {
    Guard g(S().lock);
    S().filter = filter;
}

bool FilterMessage(Message& m) {
    MessageFilter filter;
    {
        Guard g(S().lock);
        filter = S().filter;
    }
    // Called on a copy after the lock is released, so the filter does not run under the window
    // system's lock.
    return filter && filter(m);
}

bool PumpMessages() {
    Message m;
    while (PeekMessage(m)) {
        if (m.message == msg::Quit) {
            // Raises the quit again, so an outer loop on this thread also sees it and ends.
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        if (FilterMessage(m)) continue;
        // Queues the character before the key press is dispatched; the key's handler still runs
        // first, since the character waits for the next peek.
        TranslateMessage(m);
        DispatchMessage(m);
    }
    return true;
}

}  // namespace plat
