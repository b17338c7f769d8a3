// The desktop opener gets the target as one argument, never through a shell.
#include "platform/base/clock.h"
#include "platform/base/file.h"
#include "platform/base/opener.h"
#include "platform/base/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

// Puts a folder holding its own xdg-open at the front of PATH, so the opener's lookup finds the
// script, which logs its arguments to a file the test reads back.
TEST(Opener, TargetReachesXdgOpenAsOneArgument) {
    char pattern[] = "/tmp/quillon-opener-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string out = root + "/args";
    {
        // A stand-in xdg-open that writes each argument on its own line.
        std::ofstream script(root + "/xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out << "'; done\n";
    }
    // Without the execute bit the PATH search would pass over the script.
    chmod((root + "/xdg-open").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (root + ":" + savedPath).c_str(), 1);

    // A shell would split this at the spaces and semicolon and run touch, creating the pwned file
    // checked for below.
    const std::string target = "my file; touch " + root + "/pwned $(id).zvp";
    ASSERT_TRUE(plat::OpenWithDesktop(target));
    ASSERT_TRUE(plat::OpenWithDesktop("-option-like"));
    setenv("PATH", savedPath.c_str(), 1);

    std::vector<std::uint8_t> bytes;
    // Polls for up to 500 × 10 ms, five seconds, until two newlines are in the file.
    for (int i = 0; i < 500 && !(plat::ReadWholeFile(out, bytes) && std::count(bytes.begin(), bytes.end(), '\n') >= 2); ++i)
        plat::SleepMilliseconds(10);
    std::string text(bytes.begin(), bytes.end());
    // Both lines arrive, in either order: each run is its own process.
    EXPECT_NE(text.find(target + "\n"), std::string::npos) << text;
    // The leading dash gets "./" in front, so it cannot be read as an option.
    EXPECT_NE(text.find("./-option-like\n"), std::string::npos) << text;
    EXPECT_FALSE(plat::PathExists(root + "/pwned"));
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST(Opener, AHostMayReplaceTheOpener) {
    std::string seen;
    plat::SetDesktopOpener([&](const std::string& t) {
        seen = t;
        return true;
    });
    EXPECT_TRUE(plat::OpenWithDesktop("https://example.invalid/"));
    // The empty target is refused before the handler runs, since seen keeps the earlier address.
    EXPECT_FALSE(plat::OpenWithDesktop(""));
    // The lambda refers to the local seen, so it must not stay installed after this test.
    plat::SetDesktopOpener(nullptr);
    EXPECT_EQ(seen, "https://example.invalid/");
}

}  // namespace
