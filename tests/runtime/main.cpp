// Test entry of the runtime tests. The runtime starts the real device on Mesa's software GL,
// which keeps some allocations for the life of the process; LeakSanitizer is told about them.
#include <dlfcn.h>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\nleak:libEGL_mesa\n"; }

int main(int argc, char** argv) {
    // Keep the driver loaded at exit so its leaks still carry its name for the suppression.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
