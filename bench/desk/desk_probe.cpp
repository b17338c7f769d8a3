// Watches the X screen for the desktop benchmarks (bench/desk_bench.sh); not part of the suite.
//   desk_probe first X Y -- program [arguments...]
//     starts the program and prints "first_frame_ms=<ms> pid=<pid>" once the pixel (X, Y) of the
//     screen shows the preview's grey (128 within 8); the program is left running.
//   desk_probe change X Y W H BUTTON
//     clicks the mouse button (4 and 5 are the wheel) where the pointer is and prints
//     "change_ms=<ms>" once any pixel of the rectangle differs from what it showed before.
// Exit status 1 when nothing is seen within a minute (first) or ten seconds (change).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The pixels of a screen rectangle as 0xRRGGBB; empty when the grab fails (nothing mapped yet).
std::vector<unsigned long> Grab(Display* d, int x, int y, int w, int h) {
    std::vector<unsigned long> out;
    XImage* im = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                           AllPlanes, ZPixmap);
    if (!im) return out;
    out.reserve(static_cast<std::size_t>(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.push_back(XGetPixel(im, i, j) & 0xFFFFFFul);
    XDestroyImage(im);
    return out;
}

bool Grey128(unsigned long p) {
    for (int shift : {16, 8, 0}) {
        const long c = static_cast<long>((p >> shift) & 255);
        if (c < 120 || c > 136) return false;
    }
    return true;
}

int First(Display* d, int x, int y, char** argv) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        // Our output is the caller's result: the program writes its own to stderr.
        dup2(2, 1);
        execvp(argv[0], argv);
        _exit(127);
    }
    while (MsSince(start) < 60000) {
        std::vector<unsigned long> p = Grab(d, x, y, 1, 1);
        if (!p.empty() && Grey128(p[0])) {
            std::printf("first_frame_ms=%.1f pid=%d\n", MsSince(start), static_cast<int>(pid));
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("first_frame_ms=none pid=%d\n", static_cast<int>(pid));
    return 1;
}

int Change(Display* d, int x, int y, int w, int h, unsigned button) {
    // XTest is opened at run time: only its library is installed, not its header.
    using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    auto fake = xtst ? reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent")) : nullptr;
    if (!fake) {
        std::fprintf(stderr, "desk_probe: no XTest\n");
        return 1;
    }
    const std::vector<unsigned long> before = Grab(d, x, y, w, h);
    if (before.empty()) return 1;
    const auto start = Clock::now();
    fake(d, button, 1, 0);
    fake(d, button, 0, 0);
    XFlush(d);
    while (MsSince(start) < 10000) {
        if (Grab(d, x, y, w, h) != before) {
            std::printf("change_ms=%.1f\n", MsSince(start));
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::printf("change_ms=none\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "desk_probe: no X display\n");
        return 1;
    }
    if (argc >= 6 && std::strcmp(argv[1], "first") == 0 && std::strcmp(argv[4], "--") == 0)
        return First(d, std::atoi(argv[2]), std::atoi(argv[3]), argv + 5);
    if (argc == 7 && std::strcmp(argv[1], "change") == 0)
        return Change(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                      static_cast<unsigned>(std::atoi(argv[6])));
    std::fprintf(stderr, "usage: desk_probe first X Y -- program [args...] | change X Y W H BUTTON\n");
    return 2;
}
