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

    // The caller holds Busy().
    void Run(int n, const std::function<void(int, int)>& fn) {
        const int parts = Count() + 1;
        {
            std::lock_guard<std::mutex> g(lock_);
            fn_ = &fn;
            n_ = n;
            parts_ = parts;
            pending_ = Count();
            ++generation_;
        }
        wake_.notify_all();
        Part(0);
        std::unique_lock<std::mutex> g(lock_);
        done_.wait(g, [&] { return pending_ == 0; });
        fn_ = nullptr;
    }

private:
    Workers() {
        const unsigned cores = std::thread::hardware_concurrency();
        const int count = std::clamp(static_cast<int>(cores) - 1, 0, 3);
        for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { Loop(i + 1); });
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
        const long long begin = static_cast<long long>(n_) * part / parts_;
        const long long end = static_cast<long long>(n_) * (part + 1) / parts_;
        if (end > begin) (*fn_)(static_cast<int>(begin), static_cast<int>(end));
    }
    void Loop(int part) {
        unsigned long long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(lock_);
                wake_.wait(g, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
            }
            Part(part);
            std::lock_guard<std::mutex> g(lock_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex busy_, lock_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)>* fn_ = nullptr;
    int n_ = 0, parts_ = 1, pending_ = 0;
    unsigned long long generation_ = 0;
    bool stop_ = false;
};

}  // namespace

void Model3_ParallelFor(int n, int minimum, const std::function<void(int, int)>& fn) {
    if (n <= 0) return;
    if (n >= minimum) {
        Workers& w = Workers::Get();
        std::unique_lock<std::mutex> busy(w.Busy(), std::try_to_lock);
        if (busy && w.Count() > 0) {
            w.Run(n, fn);
            return;
        }
    }
    fn(0, n);
}
