// The host tests' entry. A hidden option turns the program into the screenshot maker of
// scripts/screenshot.sh: --quillon-screenshot=<file.png> draws a main window with a menu bar, a
// dialog with controls and a message box, reads the framebuffer back and writes it as a PNG.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gl_driver.h"

int RunScreenshot(const std::string& path);

int main(int argc, char** argv) {
    Test_KeepGlDriverLoaded();
    const char* option = "--quillon-screenshot=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0) return RunScreenshot(argv[i] + std::strlen(option));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
