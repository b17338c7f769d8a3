#include "platform/base/file.h"
#include "platform/base/path.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>

namespace {

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillon-save-XXXXXX";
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
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string big(8192, 'x');
    bool saved = plat::SaveWholeFile(path_, big.data(), big.size());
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
    EXPECT_EQ(plat::ListFolder(root_), std::vector<std::string>{"model.zvp"});
}

TEST_F(AtomicSave, SaveIntoMissingFolderFails) {
    EXPECT_FALSE(plat::SaveWholeFile(root_ + "/no/such/file", "x", 1));
}

TEST(ReadWholeFile, RefusesMissingFilesAndFolders) {
    std::vector<std::uint8_t> b{1, 2};
    EXPECT_FALSE(plat::ReadWholeFile("/nonexistent/file", b));
    EXPECT_TRUE(b.empty());
    EXPECT_FALSE(plat::ReadWholeFile("/tmp", b));
    EXPECT_FALSE(plat::ReadWholeFile("", b));
}

}  // namespace
