/*
 * Keeps the current host in an atomic pointer that owns nothing.
 */
#include "platform/host/host.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<Host*> gHost{nullptr};
}

void SetHost(Host* host) {
    gHost.store(host);
}

Host* CurrentHost() {
    return gHost.load();
}

}  // namespace plat
