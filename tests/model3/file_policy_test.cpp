// The file policy through the whole road of a load: the user's own opens show their refusal in a
// box (from the loader thread too) with the reason in the log, the program's only log, and the
// names a model gives are looked up below its folder without sinking the model.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "loader_fixture.h"
#include "model3_fixtures.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "runtime/core/device.h"
#include "runtime/import/motion3_load.h"
#include "runtime/import/zvm.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "runtime/render/texture.h"

namespace {

using FilePolicy = LibraryFixture;

// A zvi image of w x h pixels.
std::vector<std::uint8_t> Zvi(int w, int h) {
    Bytes b;
    b.i32(0).i32(0).i32(w).i32(h);
    for (int i = 0; i < w * h; ++i) b.u8(10).u8(20).u8(30).u8(255);
    return b.b;
}

TEST_F(FilePolicy, TextureNamesFromElsewhereLoadByTheirLastComponentAndSaveBackUnchanged) {
    ASSERT_GE(Window_CreateWithDevice(), 0);
    std::filesystem::create_directories(dir_ / "model" / "tex");
    std::filesystem::create_directories(dir_ / "tex");
    WriteFile("model/tex/Wood.ZVI", Zvi(2, 2));
    WriteFile("model/stone.zvi", Zvi(3, 3));
    WriteFile("model/grass.zvi", Zvi(2, 1));
    WriteFile("model/leaf.zvi", Zvi(1, 2));
    WriteFile("tex/grass.zvi", Zvi(4, 4));  // where "..\tex\grass.zvi" points: never opened
    const char* names[] = {"",
                           "TEX\\wood.zvi",
                           "C:\\Users\\me\\tex\\STONE.zvi",
                           "..\\tex\\grass.zvi",
                           "/srv/art/leaf.zvi",
                           "gone.zvi"};
    const int sizes[][2] = {{0, 0}, {2, 2}, {3, 3}, {2, 1}, {1, 2}, {0, 0}};
    auto original = Model3_Alloc();
    original->textureCount = 6;
    for (int i = 1; i < 6; ++i) {
        original->textures[static_cast<std::size_t>(i)].used = 1;
        original->textures[static_cast<std::size_t>(i)].fileName = names[i];
    }
    ASSERT_TRUE(Model3_Save(*original, Path("model/m.zvp")));

    const int id = Model3_LoadWait(Path("model/m.zvp"));
    ASSERT_TRUE(Model3_IsLoaded(id));
    Model3* m = Model3_Get(id);
    Model3Gpu* gpu = Model3Gpu_Get(id);
    for (int i = 1; i < 6; ++i) {
        const auto n = static_cast<std::size_t>(i);
        EXPECT_EQ(m->textures[n].fileName, names[i]);
        EXPECT_EQ(m->textures[n].width, sizes[i][0]) << names[i];
        EXPECT_EQ(m->textures[n].height, sizes[i][1]) << names[i];
        EXPECT_EQ(static_cast<bool>(gpu->textures[n]), i != 5) << names[i];
    }
    // The name that finds nothing: the image reader's line names where it was looked for.
    EXPECT_TRUE(LogStartsWith("*** ERROR *** " + Path("model/gone.zvi") + " Loadできませんでした。 ("));

    ASSERT_TRUE(Model3_Save(*m, Path("model/back.zvp")));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(plat::ReadWholeFile(Path("model/back.zvp"), bytes));
    const std::string text(bytes.begin(), bytes.end());
    for (int i = 1; i < 6; ++i) EXPECT_NE(text.find(plat::ToCp932(names[i])), std::string::npos) << names[i];
    auto back = Model3_Alloc();
    ASSERT_EQ(Model3_ReadZvpFile(*back, Path("model/back.zvp")), ZvpStatus::Ok);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(back->textures[static_cast<std::size_t>(i)].fileName, names[i]);
    EXPECT_EQ(host.Requests().size(), 0u);  // a texture the model names is the program's load
}

struct Refused {
    const char* name;
    std::vector<std::uint8_t> bytes;  // empty: nothing is written
    std::string reason;               // the log line's reason
};

TEST_F(FilePolicy, TheUsersOwnOpenShowsItsRefusalFromTheLoaderThreadAndAGamesOnlyLogs) {
    WriteFile("m.zvp", {'Z', 'V', 'P'});
    std::filesystem::create_directories(dir_ / "folder.zvp");
    const Refused cases[] = {
        {"cut.zvp", {'Z', 'V', 'P', 0x40, 0xA3}, "offset 3, version: the file ends"},
        {"counts.zvp", {'Z', 'V', 'P', 0xC0, 0xA3, 0x1E, 0x00, 0xFF, 0xFF, 0xFF, 0x7F},
         "offset 7, position count: 2147483647 is outside 0..260000"},
        {"missing.zvp", {}, std::strerror(ENOENT)},
        {"folder.zvp", {}, std::strerror(EISDIR)},
        {"m.zvp/inside.zvp", {}, std::strerror(ENOTDIR)},  // a file where a folder should be
        // The importers not built yet refuse their files; an extension no reader has is refused.
        {"model.dxf", {'0', '\n'}, "the DXF reader is not built yet"},
        {"model.LWO", {'F', 'O', 'R', 'M'}, "the LWO reader is not built yet"},
        {"model.mqo", {'M', 'e', 't', 'a'}, "the MQO reader is not built yet"},
        {"model.Mx", {0, 0, 0, 0}, "the MX reader is not built yet"},
        {"model.rok", {'R', 'O', 'K'}, "the ROK reader is not built yet"},
        {"model.obj", {'v', ' ', '0'}, "no reader for this extension"},
        {"model.zvp.bak", {'Z', 'V', 'P'}, "no reader for this extension"},
        {"model", {'Z', 'V', 'P'}, "no reader for this extension"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) WriteFile(c.name, c.bytes);
        const std::string line = Path(c.name) + " を開くことができませんでした。";
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, line);
        const int asked = Model3_LoadWait(Path(c.name), FileAsker::User);
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_EQ(host.Requests().back().text, line);
        EXPECT_FALSE(Model3_IsLoaded(asked));
        EXPECT_TRUE(LogHas(line + " (" + c.reason + ")")) << LogLines().back();
        // The same file loaded by a game: the same line, and no box (one would fail the test).
        const std::size_t boxes = host.Requests().size();
        const int played = Model3_LoadWait(Path(c.name));
        EXPECT_FALSE(Model3_IsLoaded(played));
        EXPECT_EQ(host.Requests().size(), boxes);
        const std::vector<std::string> lines = LogLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line + " (" + c.reason + ")"), 2);
    }
}

TEST_F(FilePolicy, AFileTheUserMayNotReadIsNotReadableNotMissing) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bite for root (see ReadErrors in the platform tests)";
    auto m = Model3_Alloc();
    ASSERT_TRUE(Model3_Save(*m, Path("closed.zvp")));
    std::filesystem::permissions(Path("closed.zvp"), std::filesystem::perms::none);
    const std::string line = Path("closed.zvp") + " を開くことができませんでした。";
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, line);
    EXPECT_FALSE(Model3_IsLoaded(Model3_LoadWait(Path("closed.zvp"), FileAsker::User)));
    EXPECT_TRUE(LogHas(line + " (" + std::strerror(EACCES) + ")"));
}

TEST_F(FilePolicy, AMotionFileTheUserOpensShowsItsRefusal) {
    const int id = Model3_Create();
    Model3_Get(id)->loaded = 1;
    WriteFile("bad.zvm", {'Z', 'V', 'M', 0x78, 0x8C, 0x1E, 0x00});  // the version, then nothing
    const std::string line = Path("bad.zvm") + " を開くことができませんでした。";
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, line);
    EXPECT_FALSE(Motion3_Load(id, Path("bad.zvm"), FileAsker::User));
    EXPECT_EQ(host.PendingAnswers(), 0u);
    EXPECT_TRUE(LogHas(line + " (offset 7, first frame count: the file ends)"));
    EXPECT_FALSE(Motion3_Load(id, Path("bad.zvm")));  // a game's load: the log only
    EXPECT_EQ(host.Requests().size(), 1u);
    // The format's own box stands whoever asked.
    WriteFile("old.zvm", {'Z', 'V', 'M', 0, 0, 0, 0});
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "ZVM形式のバージョンが古いので");
    EXPECT_FALSE(Motion3_Load(id, Path("old.zvm")));
    EXPECT_EQ(host.PendingAnswers(), 0u);
}

TEST_F(FilePolicy, AnImageTheUserChoseShowsItsRefusal) {
    WriteFile("short.zvi", {0, 0, 0, 0});
    plat::gfx::TextureId texture{};
    plat::gfx::ImageInfo info{};
    for (const char* name : {"short.zvi", "missing.zvi", "missing.psd"}) {
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, std::string(name) + " を開くことができませんでした。");
        ImageLoad(texture, "", name, info, FileAsker::User);
        EXPECT_EQ(host.PendingAnswers(), 0u) << name;
        EXPECT_FALSE(texture);
    }
    EXPECT_TRUE(LogHas("*** ERROR *** short.zvi Loadできませんでした。 (the file is shorter than its 16-byte header)"));
    EXPECT_TRUE(LogHas(std::string("*** ERROR *** missing.zvi Loadできませんでした。 (") + std::strerror(ENOENT) + ")"));
    ImageLoad(texture, "", "missing.zvi", info);  // the program's load: no box
    EXPECT_EQ(host.Requests().size(), 3u);
}

// Rule of the slot: a file that opens but is refused keeps what the slot held; a file that is
// not there empties it.
TEST_F(FilePolicy, ARefusedImageKeepsTheTextureHeldAMissingOneEmptiesIt) {
    ASSERT_GE(Window_CreateWithDevice(), 0);
    WriteFile("good.zvi", Zvi(2, 3));
    WriteFile("bad.zvi", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1});  // pixels cut short
    WriteFile("bad.psd", {'8', 'B', 'P', 'S', 0, 2});
    plat::gfx::TextureId texture{};
    plat::gfx::ImageInfo info{};
    ImageLoad(texture, "", "good.zvi", info);
    ASSERT_TRUE(texture);
    const plat::gfx::TextureId held = texture;
    for (const char* name : {"bad.zvi", "bad.psd"}) {
        ImageLoad(texture, "", name, info);
        EXPECT_EQ(texture.id, held.id) << name;
        EXPECT_EQ(info.width, 2u) << name;
        EXPECT_EQ(info.height, 3u) << name;
    }
    EXPECT_TRUE(LogHas("*** ERROR *** bad.zvi Loadできませんでした。 (offset 16, pixels: 16 bytes needed, 1 follow)"));
    EXPECT_TRUE(LogHas("*** ERROR *** bad.psd Loadできませんでした。 (offset 4, version: 2, only 1 is read)"));
    ImageLoad(texture, "", "gone.zvi", info);
    EXPECT_FALSE(texture);
    EXPECT_EQ(info.width, 0u);
}

}  // namespace
