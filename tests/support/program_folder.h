// A program folder of a test's own under the temporary folder, for tests that start the library:
// <root>/prog/Data/System holding the placeholder texture the start-up loads, copied from the
// source tree's data folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Made afresh; the root is <temp>/<prefix>_<pid>_<test name>. The caller removes it.
inline std::filesystem::path Test_MakeProgramFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    // The tests' environment names the fixtures folder, tests/fixtures of the source tree.
    const char* fixtures = std::getenv("QUILLON_FIXTURES");
    const fs::path source = fixtures ? fs::path(fixtures).parent_path().parent_path() : fs::path(".");
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised tests
    const fs::path root = fs::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(root);
    fs::create_directories(root / "prog" / "Data" / "System");
    fs::copy_file(source / "data/Data/System/tex_null.bmp", root / "prog" / "Data" / "System" / "tex_null.bmp");
    return root;
}
