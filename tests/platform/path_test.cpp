/*
 * Checks the path helpers in three layers: splitting and joining strings, matching names on disk
 * without regard to case, and looking up a file name that was read from inside another file. The
 * string tests touch no disk. The others work in a fresh folder under /tmp, made and removed
 * around each test, and compare results with the exact spelling on disk. Paths may come in with
 * either slash, and the resolved ones come out with forward slashes.
 */
#include "platform/base/file.h"
#include "platform/base/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(Path, SplitsTheLastComponentOnly) {
    struct Case {
        const char* path;
        const char* ext;
        const char* stem;
        const char* name;
        const char* folder;
    };
    // Only a dot in the last component starts an extension, so "a.b/c" has none, and only the last
    // such dot counts: "a.tar.gz" gives "gz" and stem "a.tar". The folder comes back with forward
    // slashes and no trailing one, except that the root stays "/".
    const Case cases[] = {
        {"Data\\Model\\robot.zvp", "zvp", "robot", "robot.zvp", "Data/Model"},
        {"a.b/c", "", "c", "c", "a.b"},
        {"a.tar.gz", "gz", "a.tar", "a.tar.gz", ""},
        {"/abs/x.X", "X", "x", "x.X", "/abs"},
        {"/x", "", "x", "x", "/"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::PathExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(plat::PathStem(c.path), c.stem) << c.path;
        EXPECT_EQ(plat::PathFileName(c.path), c.name) << c.path;
        EXPECT_EQ(plat::PathFolder(c.path), c.folder) << c.path;
    }
}

TEST(Path, JoinsAndConvertsSlashes) {
    EXPECT_EQ(plat::PathJoin("Data", "System\\tex_null.bmp"), "Data/System/tex_null.bmp");
    EXPECT_EQ(plat::PathJoin("Data/", "x"), "Data/x");
    EXPECT_EQ(plat::PathJoin("", "x"), "x");
    // An absolute second part replaces the first instead of being appended to it.
    EXPECT_EQ(plat::PathJoin("Data", "/abs"), "/abs");
    EXPECT_EQ(plat::ToFileFormPath("System/プリミティブ/box.zvp"), "System\\プリミティブ\\box.zvp");
    EXPECT_TRUE(plat::EqualsIgnoreCase("ZVP", "zvp"));
    EXPECT_FALSE(plat::EqualsIgnoreCase("zvp", "zva"));
}

// Gives each test its own empty folder. The aliases below only give the tests different suite
// names over this one fixture.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quillon-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
    void Touch(const std::string& rel, const std::string& body = "x") {
        std::ofstream(root_ + "/" + rel) << body;
    }
    std::string root_;
};

using PathResolve = TempFolder;

TEST_F(PathResolve, MatchesEachComponentWithoutCase) {
    ASSERT_TRUE(plat::CreateFolder(root_ + "/Data"));
    ASSERT_TRUE(plat::CreateFolder(root_ + "/Data/System"));
    Touch("Data/System/Toon.JPG");
    Touch("Data/System/コリジョンキャラ.ZVP");
    EXPECT_EQ(plat::ResolvePath(root_ + "\\data\\SYSTEM\\toon.jpg"), root_ + "/Data/System/Toon.JPG");
    EXPECT_EQ(plat::ResolvePath(root_ + "/DATA/system/コリジョンキャラ.zvp"),
              root_ + "/Data/System/コリジョンキャラ.ZVP");
    // A missing name comes back normalised, the components before it resolved, so an open
    // fails on the part that is really missing.
    EXPECT_EQ(plat::ResolvePath(root_ + "\\data\\none.bmp"), root_ + "/Data/none.bmp");
    // After the first component that is not found, the rest stays as typed: SYSTEM keeps its
    // capitals here, while the case above turned data into Data.
    EXPECT_EQ(plat::ResolvePath(root_ + "/nowhere/SYSTEM/x"), root_ + "/nowhere/SYSTEM/x");
    std::vector<std::uint8_t> bytes;
    // Reading resolves the name by itself, so the caller need not call ResolvePath first. The one
    // byte is Touch's default body.
    EXPECT_TRUE(plat::ReadWholeFile(root_ + "/data/system/TOON.jpg", bytes));
    EXPECT_EQ(bytes.size(), 1u);
}

TEST_F(PathResolve, RelativeNamesResolveFromTheCurrentFolder) {
    // The current folder belongs to the whole process, so it is put back before TearDown deletes
    // the folder it points to.
    std::string old = plat::CurrentFolder();
    ASSERT_TRUE(plat::CreateFolder(root_ + "/Model"));
    Touch("Model/Robot.zvp");
    ASSERT_TRUE(plat::SetCurrentFolder(root_));
    EXPECT_EQ(plat::ResolvePath("model\\robot.ZVP"), "Model/Robot.zvp");
    ASSERT_TRUE(plat::SetCurrentFolder(old));
}

using NamedFiles = TempFolder;

TEST_F(NamedFiles, ANameFromAFileIsLookedUpBelowItsFolderOnly) {
    ASSERT_TRUE(plat::CreateFolder(root_ + "/Model"));
    ASSERT_TRUE(plat::CreateFolder(root_ + "/Model/Tex"));
    ASSERT_TRUE(plat::CreateFolder(root_ + "/Data"));
    Touch("Model/Tex/Wood.BMP");
    Touch("Model/stone.bmp");
    Touch("secret.bmp");  // beside the model's folder: never reached from a name
    Touch("Data/sky.bmp");
    const std::string folder = root_ + "/Model", data = root_ + "/Data";
    struct Case {
        const char* name;
        std::string path;  // where it is opened
    } cases[] = {
        {"tex\\wood.bmp", folder + "/Tex/Wood.BMP"},
        {"TEX/WOOD.bmp", folder + "/Tex/Wood.BMP"},
        {"C:\\work\\tex\\STONE.bmp", folder + "/stone.bmp"},  // absolute: its last component
        {"c:Stone.bmp", folder + "/stone.bmp"},
        {"..\\tex\\stone.bmp", folder + "/stone.bmp"},  // climbing: its last component
        {"tex\\..\\..\\stone.bmp", folder + "/stone.bmp"},
        {"/usr/share/stone.bmp", folder + "/stone.bmp"},
        {"\\\\server\\share\\stone.bmp", folder + "/stone.bmp"},
        {"..\\secret.bmp", folder + "/secret.bmp"},  // not found: where it was looked for
        {"../Model/../secret.bmp", folder + "/secret.bmp"},
        {"none.bmp", folder + "/none.bmp"},
        {"sky.bmp", data + "/sky.bmp"},  // the second folder, when the first has nothing
        {"", ""},
        {"tex\\", ""},
        {"..", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::FindNamedFile(c.name, folder, data), c.path) << c.name;
    // With no second folder given, a name that is not found comes back as a path in the first.
    EXPECT_EQ(plat::FindNamedFile("sky.bmp", folder), folder + "/sky.bmp");
    EXPECT_TRUE(plat::IsAbsoluteName("C:\\x"));
    EXPECT_TRUE(plat::IsAbsoluteName("\\x"));
    // A drive prefix needs a letter before the colon; a digit does not make the name absolute.
    EXPECT_FALSE(plat::IsAbsoluteName("1:x"));
    EXPECT_FALSE(plat::IsAbsoluteName("tex\\x.bmp"));
}

}  // namespace
