#include "platform/base/thread.h"

#include <pthread.h>

namespace plat {

bool Thread::Start(std::function<void()> body, const std::string& name) {
    if (thread_.joinable()) return false;
    thread_ = std::thread([body = std::move(body), name] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        body();
    });
    return true;
}

void Thread::Join() {
    if (thread_.joinable()) thread_.join();
}

namespace {
// Set while static objects are constructed, which happens on the program's main thread.
const std::thread::id gMainThread = std::this_thread::get_id();
}  // namespace

bool IsMainThread() {
    return std::this_thread::get_id() == gMainThread;
}

}  // namespace plat
