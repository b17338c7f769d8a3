// The host tests' entry: the GL driver stays loaded for the leak checker, as in the shared main.
#include <gtest/gtest.h>

#include "gl_driver.h"

int main(int argc, char** argv) {
    Test_KeepGlDriverLoaded();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
