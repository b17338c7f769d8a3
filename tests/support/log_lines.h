// The lines of the "Log" window's list box, in order, for tests that check what was logged.
#pragma once

#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/win.h"
#include "runtime/core/log.h"

inline std::vector<std::string> Test_LogLines() {
    std::vector<std::string> out;
    plat::Window list = Log_ListBox();
    int n = static_cast<int>(plat::SendMessage(list, plat::lbm::GetCount, 0, 0));
    for (int i = 0; i < n; ++i) {
        std::string s;
        plat::SendMessage(list, plat::lbm::GetText, static_cast<plat::WParam>(i), reinterpret_cast<plat::LParam>(&s));
        out.push_back(s);
    }
    return out;
}
