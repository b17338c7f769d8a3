// X files on the loader thread while the main thread goes on as the editor does: the release pass
// runs and the current folder moves (as a chooser moves it). Each model's texture still comes
// from below its own file's folder, and a refused file's box waits for the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../model3/loader_fixture.h"
#include "runtime/core/device.h"
#include "runtime/core/loader.h"
#include "runtime/import/x_file.h"
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "x_fixtures.h"

namespace {

using XThreads = LibraryFixture;

// A binary X by our writer: `triangles` triangles whose one material names tex.zvi.
std::vector<std::uint8_t> TexturedX(int triangles) {
    auto m = Model3_Alloc();
    m->positionCount = 3;
    m->positions = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}};
    m->faceCount = triangles;
    m->faces.resize(static_cast<std::size_t>(triangles));
    for (Model3Face& f : m->faces) {
        f.cornerCount = 3;
        f.corners[1].position = 1;
        f.corners[2].position = 2;
    }
    m->textureCount = 2;
    m->textures[1].used = 1;
    m->textures[1].fileName = "tex.zvi";
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(X_WriteBytes(*m, bytes));
    return bytes;
}

struct Folder {
    const char* name;
    int triangles;  // tells the models apart
    int width;      // of its tex.zvi
};

TEST_F(XThreads, TexturesComeFromEachFilesFolderWhileTheCurrentFolderMovesAndReleasesRun) {
    ASSERT_GE(Window_CreateWithDevice(), 0);
    const Folder folders[] = {{"a", 1, 2}, {"b", 2, 4}, {"c/deep", 3, 8}};
    for (const Folder& f : folders) {
        std::filesystem::create_directories(dir_ / f.name);
        WriteFile(std::string(f.name) + "/m.x", TexturedX(f.triangles));
        WriteFile(std::string(f.name) + "/tex.zvi", Zvi(f.width, 1));
    }
    // Where a lookup through the current folder would land: never opened.
    std::filesystem::create_directories(dir_ / "decoy");
    WriteFile("decoy/tex.zvi", Zvi(16, 1));
    const std::string moves[] = {(dir_ / "decoy").string(), (dir_ / "a").string(), dir_.string(),
                                 (dir_ / "b").string()};

    struct Load {
        int id;
        const Folder* folder;
        bool released;
    };
    std::vector<Load> ids;
    for (int i = 0; i < 60; ++i) {
        const Folder& f = folders[i % 3];
        ids.push_back({Model3_LoadAsync((dir_ / f.name).string(), "m.x"), &f, i % 4 == 1});
        if (ids.back().released) Model3_Release(ids.back().id);  // released while queued or loading
        plat::SetCurrentFolder(moves[i % 4]);
        Model3_ProcessReleases();
    }
    int checked = 0;
    for (const auto& [id, f, released] : ids) {
        SCOPED_TRACE(f->name);
        Model3_WaitLoaded(id);
        // A released slot may since hold a later load of another folder: its ID is that one's now.
        if (released) continue;
        plat::SetCurrentFolder(moves[id % 4]);
        Model3_ProcessReleases();
        const Model3* m = Model3_Get(id);
        if (!m || !Model3_IsLoaded(id)) continue;
        ++checked;
        EXPECT_EQ(m->folder, (dir_ / f->name).string());
        EXPECT_EQ(m->faceCount, f->triangles);
        EXPECT_EQ(m->textures[1].fileName, "tex.zvi");
        EXPECT_EQ(m->textures[1].width, f->width);
    }
    EXPECT_GE(checked, 40);  // the 45 never released all load
    for (const Load& entry : ids) Model3_Release(entry.id);
    while (Lib_Loader()->QueueLength() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Model3_ProcessReleases();
    for (const Load& entry : ids) EXPECT_EQ(Model3_Get(entry.id), nullptr);
    EXPECT_EQ(host.Requests().size(), 0u);
}

TEST_F(XThreads, ARefusedFilesBoxWaitsForTheMainThreadAndTheDocumentIsKept) {
    WriteFile("doc.x", TexturedX(2));
    WriteFile("zvp.x", {'Z', 'V', 'P', 0, 0, 0, 0});
    WriteFile("cut.x", {'x', 'o', 'f', ' ', '0', '3', '0', '3', 'b', 'i', 'n', ' ', '0', '0', '3', '2', 1, 0});
    const int doc = Model3_LoadWait("doc.x");
    ASSERT_TRUE(Model3_IsLoaded(doc));
    const struct {
        const char* name;
        std::string box;
    } cases[] = {{"zvp.x", Path("zvp.x") + " は、X形式ではありません。"},
                 {"cut.x", Path("cut.x") + " を開くことができませんでした。"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = host.Requests().size();
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, c.box);
        const int id = Model3_LoadAsync(dir_.string(), c.name, FileAsker::User);
        plat::SetCurrentFolder(std::filesystem::temp_directory_path().string());
        Model3_ProcessReleases();
        // The loader asks the main thread for the box: nothing shows while the main thread does
        // not serve it, and the job is still running meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(host.Requests().size(), before);
        EXPECT_EQ(Lib_Loader()->QueueLength(), 1);
        Model3_WaitLoaded(id);
        ASSERT_EQ(host.Requests().size(), before + 1);
        EXPECT_EQ(host.Requests().back().text, c.box);
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_FALSE(Model3_IsLoaded(id));
        Model3_ProcessReleases();
        EXPECT_EQ(Model3_Get(id), nullptr);
        // The document open before is untouched.
        ASSERT_TRUE(Model3_IsLoaded(doc));
        EXPECT_EQ(Model3_Get(doc)->faceCount, 2);
        EXPECT_EQ(Model3_Get(doc)->fileName, Path("doc.x"));
        plat::SetCurrentFolder(dir_.string());
    }
}

}  // namespace
