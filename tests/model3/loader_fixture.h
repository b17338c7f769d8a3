// A started library in a headless host with its log window, working in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "platform/win/controls.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "log_lines.h"

// Gives a test a started library and a fresh folder that is also the current one, so a bare name
// and Path() reach the same file. SetUp starts the globals before the log window, and TearDown
// stops them before the folder goes. The log helpers pump host first, then read the lines.
class LibraryFixture : public testing::Test {
protected:
    void SetUp() override {
        start_ = plat::CurrentFolder();
        // Process ID and test name together keep test processes running side by side out of each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("quillon_loader_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        plat::SetCurrentFolder(dir_.string());
        Log_ResetForTests();
        Lib_StartGlobals();
        Log_CreateWindow();
    }
    void TearDown() override {
        Lib_StopGlobals();
        Log_ResetForTests();
        // Going back first means the process no longer stands in the folder about to be deleted.
        plat::SetCurrentFolder(start_);
        std::filesystem::remove_all(dir_);
    }
    std::vector<std::string> LogLines() {
        host.Pump();  // lines from the loader thread arrive through the queue
        return Test_LogLines();
    }
    bool LogHas(const std::string& line) {
        for (const std::string& s : LogLines())
            if (s == line) return true;
        return false;
    }
    bool LogStartsWith(const std::string& start) {
        for (const std::string& s : LogLines())
            if (s.rfind(start, 0) == 0) return true;
        return false;
    }
    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // Folders within the name must exist already; the stream closes on return, so a load can
        // follow at once.
        std::ofstream f(dir_ / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Path(const std::string& name) { return (dir_ / name).string(); }

    plat::HeadlessHost host;
    std::string start_;
    std::filesystem::path dir_;
};
