#include "gl_driver.h"

#include <dlfcn.h>

// LeakSanitizer's scan of dynamic thread-local blocks misreads those of Mesa's initial-exec TLS
// on this glibc and crashes now and then, so thread-local storage is not scanned. What is then
// reachable only from there is the loader's and SDL's own bookkeeping, suppressed by name.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:libEGL_mesa\n"
           "leak:add_to_global_resize\n"
           "leak:_dl_map_object_deps\n"
           "leak:libSDL2\n"
           // SDL's PulseAudio driver, tried when SDL picks the sound driver itself.
           "leak:libpulse\n"
           // What the media libraries' dependencies allocate once when they are loaded.
           "leak:libsrt-gnutls\n"
           "leak:libglib-2.0\n"
           // The OpenMP run-time's data of a thread that set its thread count (FluidSynth).
           "leak:libgomp\n";
}

void Test_KeepGlDriverLoaded() {
    // A machine without one of these just skips it.
    const char* libraries[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libEGL_mesa.so.0",
                               "libGLX_mesa.so.0"};
    for (const char* name : libraries) dlopen(name, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}

// Mesa's software rasteriser runs worker threads of its own, and tearing a context down while one
// of them still holds its mutex is reported inside the driver; only races within our code count.
extern "C" const char* __tsan_default_suppressions() {
    return "race:swrast_dri.so\n";
}
