// The main of every test program: GoogleTest, with a modal request that a test's script did not
// expect failing that test with the request's text.
#include <gtest/gtest.h>

#include "gl_driver.h"
#include "platform/host/headless.h"

int main(int argc, char** argv) {
    Test_KeepGlDriverLoaded();
    ::testing::InitGoogleTest(&argc, argv);
    plat::HeadlessHost::SetDefaultUnexpectedHandler(
        [](const std::string& text) { ADD_FAILURE() << text; });
    return RUN_ALL_TESTS();
}
