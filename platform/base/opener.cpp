#include "platform/base/opener.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace plat {

namespace {
std::mutex gOpenerLock;
DesktopOpener gOpener;

bool SpawnXdgOpen(const std::string& target) {
    // A target starting with "-" would read as an option.
    std::string arg = (!target.empty() && target[0] == '-') ? "./" + target : target;
    char program[] = "xdg-open";
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // Reap the child without making the caller wait for the opener.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
}  // namespace

bool OpenWithDesktop(const std::string& target) {
    if (target.empty()) return false;
    DesktopOpener opener;
    {
        std::lock_guard<std::mutex> guard(gOpenerLock);
        opener = gOpener;
    }
    return opener ? opener(target) : SpawnXdgOpen(target);
}

void SetDesktopOpener(DesktopOpener opener) {
    std::lock_guard<std::mutex> guard(gOpenerLock);
    gOpener = std::move(opener);
}

}  // namespace plat
