// AVI test support: the reader of avi_reader.h and a folder of each test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "avi_reader.h"

namespace avitest {

// A folder of the running test's own under the temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / ("quillon_avi_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace avitest
