/*
 * Splits a range over at most three threads that are kept once started. Started picks the path:
 * with enough items, at least one worker and the busy lock won, it hands the range to Start;
 * otherwise the caller runs the whole range itself. Start publishes one job under a new generation
 * number, each worker derives its part from its index, and Wait returns once the pending count is
 * zero. There is room for one job at a time, so the busy lock is held from Start until Wait
 * returns.
 */
#include "runtime/model3/model3_workers.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Workers started on first use and kept: the per-frame work would pay a thread start otherwise.
class Workers {
public:
    static Workers& Get() {
        static Workers w;
        return w;
    }
    int Count() const { return static_cast<int>(threads_.size()); }
    std::mutex& Busy() { return busy_; }

    // The caller holds Busy() from Start to Wait. With `withCaller` the caller's thread takes the
    // first part in Wait; without, the workers take every part while the caller goes on.
    void Start(int n, Model3RangeFn fn, bool withCaller) {
        {
            std::lock_guard<std::mutex> g(lock_);
            fn_ = fn;
            n_ = n;
            first_ = withCaller ? 1 : 0;
            parts_ = Count() + first_;
            pending_ = Count();
            ++generation_;
        }
        wake_.notify_all();
    }
    void Wait() {
        if (first_ == 1) Part(0);
        std::unique_lock<std::mutex> g(lock_);
        done_.wait(g, [&] { return pending_ == 0; });
        fn_ = {};
    }

private:
    Workers() {
        const unsigned cores = std::thread::hardware_concurrency();
        // An unknown processor count is reported as 0, which clamps to no workers; 8 processors
        // give 3.
        const int count = std::clamp(static_cast<int>(cores) - 1, 0, 3);
        for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { Loop(i); });
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    void Part(int part) {
        // Neighbouring parts share a boundary, so no item is skipped or run twice: n = 10 in 4
        // parts gives [0,2), [2,5), [5,7) and [7,10). The product is 64-bit so that a large n
        // cannot overflow.
        const long long begin = static_cast<long long>(n_) * part / parts_;
        const long long end = static_cast<long long>(n_) * (part + 1) / parts_;
        if (end > begin) fn_(static_cast<int>(begin), static_cast<int>(end));
    }
    void Loop(int worker) {
        unsigned long long seen = 0;
        for (;;) {
            int part;
            {
                std::unique_lock<std::mutex> g(lock_);
                // Comparing generations lets a worker that was not yet waiting when Start notified
                // still find the job, and keeps it from taking the same job twice.
                wake_.wait(g, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
                part = worker + first_;
            }
            Part(part);
            std::lock_guard<std::mutex> g(lock_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex busy_, lock_;
    std::condition_variable wake_, done_;
    Model3RangeFn fn_;
    int n_ = 0, parts_ = 1, pending_ = 0, first_ = 1;
    unsigned long long generation_ = 0;
    bool stop_ = false;
};

}  // namespace

namespace {

// Starts the parts on the workers when they may take them, keeping them busy in `busy`.
bool Started(int n, int minimum, Model3RangeFn fn, bool withCaller, std::unique_lock<std::mutex>& busy) {
    if (n < minimum) return false;
    Workers& w = Workers::Get();
    busy = std::unique_lock<std::mutex>(w.Busy(), std::try_to_lock);
    if (!busy || w.Count() == 0) return false;
    w.Start(n, fn, withCaller);
    return true;
}

}  // namespace

void Model3_ParallelForRef(int n, int minimum, Model3RangeFn fn) {
    if (n <= 0) return;
    std::unique_lock<std::mutex> busy;
    if (Started(n, minimum, fn, true, busy))
        Workers::Get().Wait();
    else
        fn(0, n);
}

Model3Parallel::Model3Parallel(int n, int minimum, Model3RangeFn fn) {
    if (n <= 0) return;
    std::unique_lock<std::mutex> busy;
    if (Started(n, minimum, fn, false, busy))
        busy_ = std::move(busy);
    else
        fn(0, n);
}

void Model3Parallel::Wait() {
    // No lock is held after an inline run or an earlier Wait, so calling again, as the destructor
    // does, is harmless.
    if (!busy_.owns_lock()) return;
    Workers::Get().Wait();
    busy_.unlock();
}

Model3Parallel::~Model3Parallel() { Wait(); }
