/*
 * Runs whole-file saves and reads against the real file system. Each fixture test works in its own
 * temporary folder, so a listing shows whether a save left anything beside its target. Save tests
 * store a body, break a later save and read the first body back; read tests compare the reported
 * errno, with a forked child standing in for an ordinary user when the tests run as root.
 */
#include "platform/base/file.h"
#include "platform/base/path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>

namespace {

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillon-save-XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        path_ = root_ + "/model.zvp";
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
    std::string Read() {
        std::vector<std::uint8_t> b;
        EXPECT_TRUE(plat::ReadWholeFile(path_, b));
        return std::string(b.begin(), b.end());
    }
    std::string root_, path_;
};

TEST_F(AtomicSave, ReplacesTheFileAndLeavesNoTemporary) {
    ASSERT_TRUE(plat::SaveWholeFile(path_, "old", 3));
    ASSERT_TRUE(plat::SaveWholeFile(path_, "new body", 8));
    EXPECT_EQ(Read(), "new body");
    EXPECT_EQ(plat::ListFolder(root_), std::vector<std::string>{"model.zvp"});
}

TEST_F(AtomicSave, AbandonedSaveKeepsTheOldFile) {
    ASSERT_TRUE(plat::SaveWholeFile(path_, "old", 3));
    {
        // The inner scope destroys f before the checks, so the listing shows what an uncommitted
        // save leaves behind.
        plat::AtomicFile f;
        ASSERT_TRUE(f.Open(path_));
        ASSERT_TRUE(f.Write("partial", 7));
    }  // no Commit
    EXPECT_EQ(Read(), "old");
    EXPECT_EQ(plat::ListFolder(root_).size(), 1u);
}

TEST_F(AtomicSave, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(plat::SaveWholeFile(path_, "old", 3));
    // A file-size limit makes the write itself fail (EFBIG), also when running as root.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the oversized write return an error
    // instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit drops, so it can be raised again without privileges. The 8192 bytes
    // below exceed it.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string big(8192, 'x');
    bool saved = plat::SaveWholeFile(path_, big.data(), big.size());
    // The limit covers the whole process, so it is lifted before the checks read files or print.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(Read(), "old");
    EXPECT_EQ(plat::ListFolder(root_), std::vector<std::string>{"model.zvp"});
}

TEST_F(AtomicSave, SeekPatchesWhatWasWrittenAndABadSeekFailsTheSave) {
    {
        plat::AtomicFile f;
        ASSERT_TRUE(f.Open(path_));
        ASSERT_TRUE(f.Write("size=????;body", 14));
        // "size=" fills offsets 0 to 4, so 5 is the first '?'. Four bytes are overwritten in place
        // and the end stays at 14.
        EXPECT_EQ(f.Seek(5, SEEK_SET), 5);
        ASSERT_TRUE(f.Write("0014", 4));
        EXPECT_EQ(f.Seek(0, SEEK_END), 14);
        ASSERT_TRUE(f.Commit());
    }
    EXPECT_EQ(Read(), "size=0014;body");
    plat::AtomicFile f;
    ASSERT_TRUE(f.Open(path_));
    ASSERT_TRUE(f.Write("new", 3));
    EXPECT_EQ(f.Seek(-10, SEEK_SET), -1);
    EXPECT_TRUE(f.Failed());
    EXPECT_FALSE(f.Commit());
    EXPECT_EQ(Read(), "size=0014;body");
    // f is still alive here, so the temporary must be gone once Commit has failed, not only after
    // destruction.
    EXPECT_EQ(plat::ListFolder(root_), std::vector<std::string>{"model.zvp"});
}

TEST_F(AtomicSave, SaveIntoMissingFolderFails) {
    EXPECT_FALSE(plat::SaveWholeFile(root_ + "/no/such/file", "x", 1));
}

TEST(ReadWholeFile, RefusesMissingFilesAndFolders) {
    // Starts non-empty so that the check below proves a failed read clears the buffer.
    std::vector<std::uint8_t> b{1, 2};
    EXPECT_FALSE(plat::ReadWholeFile("/nonexistent/file", b));
    EXPECT_TRUE(b.empty());
    EXPECT_FALSE(plat::ReadWholeFile("/tmp", b));
    EXPECT_FALSE(plat::ReadWholeFile("", b));
}

using ReadErrors = AtomicSave;

// A refusal carries the system's reason, so a file that exists but cannot be read is never
// reported as missing.
TEST_F(ReadErrors, SayWhyAFileCouldNotBeRead) {
    ASSERT_TRUE(plat::SaveWholeFile(path_, "body", 4));
    struct Case {
        std::string path;
        int error;
    } cases[] = {{root_ + "/none.zvp", ENOENT},
                 {root_, EISDIR},
                 {path_ + "/inside.zvp", ENOTDIR},  // a file used as a folder
                 {"", ENOENT}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b{1};
        int error = 0;
        EXPECT_FALSE(plat::ReadWholeFile(c.path, b, &error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_TRUE(b.empty());
        EXPECT_FALSE(plat::ErrorText(error).empty());
    }
    EXPECT_EQ(plat::ErrorText(ENOTDIR), std::strerror(ENOTDIR));
}

// Root reads everything, so as root the reads run in a child that has given up root.
TEST_F(ReadErrors, AFileOrFolderTheUserMayNotOpenIsNotReadableNotMissing) {
    ASSERT_TRUE(plat::CreateFolder(root_ + "/Closed"));
    ASSERT_TRUE(plat::SaveWholeFile(root_ + "/Closed/model.zvp", "x", 1));
    ASSERT_TRUE(plat::SaveWholeFile(path_, "x", 1));
    // mkdtemp creates the folder with mode 0700, which would stop the child's user at root_ before
    // the modes set below came into play.
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path_.c_str(), 0), 0);
    ASSERT_EQ(chmod((root_ + "/Closed").c_str(), 0), 0);
    // The case lookup cannot list the closed folder: the open still meets the folder, not a
    // missing name.
    const std::string paths[] = {path_, root_ + "/Closed/model.zvp", root_ + "/closed/MODEL.zvp"};
    // Returns a count rather than using EXPECT, since failures recorded in a forked child never
    // reach the parent. At most 3, it cannot be confused with exit code 100.
    auto check = [&]() {
        int wrong = 0;
        for (const std::string& p : paths) {
            std::vector<std::uint8_t> b;
            int error = 0;
            if (plat::ReadWholeFile(p, b, &error) || error != EACCES) ++wrong;
        }
        return wrong;
    };
    if (geteuid() != 0) {
        EXPECT_EQ(check(), 0);
    } else {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: after setuid the process may no longer change it.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
            // _exit keeps the child from returning into the test runner and from flushing output
            // buffers copied from the parent.
            _exit(check());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "100: the child could not give up root";
    }
    // Without this, TearDown as an ordinary user could not empty the folder. The file at path_ can
    // stay at mode 0, as deleting needs rights on its folder only.
    chmod((root_ + "/Closed").c_str(), 0755);
}

TEST_F(ReadErrors, ReadFileStartReadsOnlyTheHead) {
    ASSERT_TRUE(plat::SaveWholeFile(path_, "ZVP1234567", 10));
    std::vector<std::uint8_t> b;
    ASSERT_TRUE(plat::ReadFileStart(path_, 7, b));
    EXPECT_EQ(std::string(b.begin(), b.end()), "ZVP1234");
    // The count is an upper bound: a shorter file succeeds with its 10 bytes.
    ASSERT_TRUE(plat::ReadFileStart(path_, 100, b));
    EXPECT_EQ(b.size(), 10u);
    int error = 0;
    EXPECT_FALSE(plat::ReadFileStart(root_ + "/none", 7, b, &error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
