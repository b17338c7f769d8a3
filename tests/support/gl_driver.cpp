#include "gl_driver.h"

#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libEGL_mesa\n";
}

void Test_KeepGlDriverLoaded() {
    // A machine without one of these just skips it.
    const char* libraries[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libEGL_mesa.so.0",
                               "libGLX_mesa.so.0"};
    for (const char* name : libraries) dlopen(name, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}
