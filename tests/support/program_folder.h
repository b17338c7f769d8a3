// A program folder of a test's own under the temporary folder, for tests that start the library:
// <root>/prog/Data/System holding the placeholder texture the start-up loads, copied from the
// source tree's data folder. The source tree's place is built in, so a test program run by hand,
// from any folder and without ctest's environment, finds it too.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// The source tree's data/Data: the shipped System images and effects.
inline std::filesystem::path Test_ShippedDataFolder() {
    return std::filesystem::path(QUILLON_SOURCE_DIR) / "data" / "Data";
}

// Made afresh; the root is <temp>/<prefix>_<pid>_<test name>. The caller removes it.
inline std::filesystem::path Test_MakeProgramFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised tests
    const fs::path root = fs::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(root);
    fs::create_directories(root / "prog" / "Data" / "System");
    fs::copy_file(Test_ShippedDataFolder() / "System" / "tex_null.bmp", root / "prog" / "Data" / "System" / "tex_null.bmp");
    return root;
}
