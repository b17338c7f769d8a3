// Test entry of the shell tests: the entry starts the real device on Mesa's software GL, which
// keeps some allocations for the life of the process (LeakSanitizer is told about them), and a
// modal request that a test's script did not expect fails that test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/host/headless.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\nleak:libEGL_mesa\n"; }

int main(int argc, char** argv) {
    // Keep the driver loaded at exit so its leaks still carry its name for the suppression.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    testing::InitGoogleTest(&argc, argv);
    plat::HeadlessHost::SetDefaultUnexpectedHandler([](const std::string& text) { ADD_FAILURE() << text; });
    return RUN_ALL_TESTS();
}
