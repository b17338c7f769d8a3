// The host tests' entry. A hidden option turns the program into the screenshot maker of
// scripts/screenshot.sh: --quillon-screenshot=<file.png> draws a main window with a menu bar, a
// dialog with controls and a message box, reads the framebuffer back and writes it as a PNG.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

int RunScreenshot(const std::string& path);

extern "C" const char* __lsan_default_suppressions() {
    // Mesa's software rasterizer keeps allocations for the life of the process.
    return "leak:swrast_dri.so\nleak:libEGL_mesa\n";
}

int main(int argc, char** argv) {
    // Mesa unloads its driver at exit, which leaves those leaks without a module name to suppress
    // by; keeping it loaded lets the suppression match. Without that file this does nothing.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    const char* option = "--quillon-screenshot=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0) return RunScreenshot(argv[i] + std::strlen(option));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
