// A program folder of its own (Data/System with the placeholder texture), the library's globals
// and the shell's state started afresh, and the headless host.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "editor/shell/entry.h"
#include "editor/shell/kinds.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/settings.h"
#include "editor/shell/shell_state.h"
#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "platform/win/controls.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "log_lines.h"
#include "program_folder.h"

namespace shelltest {

namespace fs = std::filesystem;

// Gives each test a program folder of its own and fresh global state, then undoes both. The
// library's globals are started before the shell state is reset and the module path is set, and
// derived fixtures call this set-up before adding their own. The headless host is a member, so it
// exists before the set-up and outlasts the tear-down.
class ShellProgram : public testing::Test {
protected:
    void SetUp() override {
        // Remembered before the folder changes, so the tear-down can return to it.
        start_ = plat::CurrentFolder();
        root_ = Test_MakeProgramFolder("quillon_shell");
        Log_ResetForTests();
        Lib_StartGlobals();
        Shell_ResetState();
        ShellPending = ShellPendingCalls{};
        ZV.modulePath = (root_ / "prog" / "quillon").string();
        plat::SetCurrentFolder(root_.string());
    }
    void TearDown() override {
        Window_SetShellHook(nullptr);
        Lib_StopGlobals();
        Log_ResetForTests();
        // Leaves the test's folder before it is deleted.
        plat::SetCurrentFolder(start_);
        fs::remove_all(root_);
    }
    std::string Data() const { return (root_ / "prog" / "Data").string(); }

    plat::HeadlessHost host;
    std::string start_;
    fs::path root_;
};

}  // namespace shelltest
