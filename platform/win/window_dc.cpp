/*
 * Pairs each GDI context handed out for a window with that window in one locked list, so a release
 * can check ownership and a dying window's leftover contexts can be found. The lock covers the
 * list alone; deleting and presenting run after it is dropped.
 */
#include "platform/win/window_dc.h"

#include "platform/win/win_internal.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace plat {

namespace {
struct HeldDc {
    Window window;
    Dc dc;
};
std::mutex gLock;
std::vector<HeldDc> gHeld;
}  // namespace

Dc GetWindowDc(Window w) {
    Bitmap32* surface = GetWindowSurface(w);
    if (!surface) return Dc();
    Dc dc = CreateBitmapDc(*surface);
    if (!dc) return dc;
    std::lock_guard<std::mutex> guard(gLock);
    gHeld.push_back({w, dc});
    return dc;
}

bool ReleaseWindowDc(Window w, Dc dc) {
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = std::find_if(gHeld.begin(), gHeld.end(),
                               [&](const HeldDc& h) { return h.window == w && h.dc.value == dc.value; });
        // An unknown pair, such as a second release of the same DC, returns before anything is
        // deleted or presented.
        if (it == gHeld.end()) return false;
        gHeld.erase(it);
    }
    DeleteDc(dc);
    PresentWindow(w);
    return true;
}

void detail::ReleaseWindowDcsOf(Window w) {
    std::vector<Dc> dying;
    {
        std::lock_guard<std::mutex> guard(gLock);
        for (auto it = gHeld.begin(); it != gHeld.end();) {
            if (it->window == w) {
                dying.push_back(it->dc);
                it = gHeld.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Dc dc : dying) DeleteDc(dc);
}

}  // namespace plat
