// Test entry of the gfx tests: GoogleTest's main, plus what LeakSanitizer needs to tell the GL
// driver's own process-lifetime allocations from ours.
#include <dlfcn.h>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions() {
    // Mesa's software rasterizer keeps allocations for the life of the process.
    return "leak:swrast_dri.so\nleak:libEGL_mesa\n";
}

int main(int argc, char** argv) {
    // Mesa unloads its driver at exit, which leaves those leaks without a module name to suppress
    // by; keeping it loaded lets the suppression match. A machine without it just skips this.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
