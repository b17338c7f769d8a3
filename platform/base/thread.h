// Threads and locks: a named worker thread and the recursive lock the shared tables use.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

using RecursiveLock = std::recursive_mutex;
using LockGuard = std::lock_guard<std::recursive_mutex>;

class Thread {
public:
    Thread() = default;
    ~Thread() { Join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body` on a new thread; the name shows in debuggers (at most 15 bytes are kept).
    bool Start(std::function<void()> body, const std::string& name);
    // Waits without time-out; does nothing when not started.
    void Join();
    bool Running() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

// True on the program's main thread (the one that constructed the static objects).
bool IsMainThread();

}  // namespace plat
