// The source tree's data folder, and a program folder of a test's own under the temporary folder
// for tests that start the library: <root>/prog/Data/System holding the placeholder texture the
// start-up loads, copied from the source tree's data folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// data/Data of the source tree (the build names it), with the shipped System files.
inline std::filesystem::path Test_SourceDataFolder() { return QUILLON_SOURCE_DATA; }

// Made afresh; the root is <temp>/<prefix>_<pid>_<test name>. The caller removes it.
inline std::filesystem::path Test_MakeProgramFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised tests
    const fs::path root = fs::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(root);
    fs::create_directories(root / "prog" / "Data" / "System");
    fs::copy_file(Test_SourceDataFolder() / "System" / "tex_null.bmp", root / "prog" / "Data" / "System" / "tex_null.bmp");
    return root;
}
