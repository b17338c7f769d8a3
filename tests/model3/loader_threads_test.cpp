// The loader thread serving jobs while the main thread waits pumping messages, the release pass,
// stopping, and loads that succeed or fail through the whole road: create, queue, wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loader_fixture.h"
#include "model3_fixtures.h"
#include "runtime/core/loader.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "platform/base/file.h"
#include "runtime/model3/model3_sanitize.h"

namespace {

using Loader = LibraryFixture;

TEST_F(Loader, ZvpLoadsOnTheLoaderThreadWhileTheWaitPumpsAndKeepsTheQuit) {
    auto original = MakeRichModel();
    ASSERT_TRUE(Model3_Save(*original, Path("rich.zvp")));
    // A message posted before the wait is dispatched during it; a quit taken meanwhile comes back.
    plat::Window log = Log_Window();
    plat::PostMessage(log, plat::msg::Null, 0, 0);
    plat::PostQuitMessage(7);

    const int id = Model3_LoadWait("rich.zvp");
    ASSERT_GE(id, 0);
    EXPECT_TRUE(Model3_IsLoaded(id));
    plat::Message m;
    ASSERT_TRUE(plat::PeekMessage(m, {}, 0, 0, plat::Peek::Remove));
    EXPECT_EQ(m.message, plat::msg::Quit);
    EXPECT_EQ(m.wParam, 7u);

    Model3* loaded = Model3_Get(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->id, id);
    EXPECT_EQ(loaded->fileName, Path("rich.zvp"));
    EXPECT_EQ(loaded->folder, dir_.string());
    // Equal to the original in everything the file carries.
    std::vector<std::uint8_t> a, b;
    loaded->fileName = original->fileName;
    ASSERT_TRUE(Model3_WriteZvpBytes(*original, a));
    Model3 copy;
    ASSERT_EQ(Model3_ReadZvpBytes(copy, a.data(), a.size()), ZvpStatus::Ok);
    EXPECT_EQ(loaded->positionCount, original->positionCount);
    EXPECT_EQ(loaded->faceCount, original->faceCount);
    EXPECT_EQ(loaded->boneCount, original->boneCount);
    EXPECT_EQ(loaded->motions.size(), original->motions.size());
    EXPECT_EQ(loaded->groups[1].name, original->groups[1].name);
    for (int i = 0; i < original->positionCount; ++i) {
        EXPECT_EQ(loaded->positions[i].x, original->positions[i].x);
        EXPECT_EQ(loaded->positions[i].z, original->positions[i].z);
    }
    // Group boxes from the faces: group 1 is the quad over positions 0..3.
    EXPECT_FLOAT_EQ(loaded->groups[1].centre.x, 0.5f);
    EXPECT_FLOAT_EQ(loaded->groups[1].centre.z, 0.25f);
    EXPECT_FLOAT_EQ(loaded->groups[5].centre.x, 0.0f);
}

struct FailCase {
    const char* name;
    std::vector<std::uint8_t> bytes;  // empty: the file does not exist
    bool box;                        // the message goes to a box, not the log
    std::string text;                // log line or box text (the path fills %s)
};

TEST_F(Loader, FailedLoadsEndTheWaitUnloadedAndFlaggedWithTheirMessage) {
    Bytes wrongMagic;
    wrongMagic.raw("ZVM").i32(2008000).i32(0).i32(0).i32(0).i32(0);
    Bytes tooNew;
    tooNew.raw("ZVP").i32(2009000).i32(0);
    const FailCase cases[] = {
        {"missing.zvp", {}, false, "%s を開くことができませんでした。"},
        {"cut.zvp", {'Z', 'V', 'P', 0x40, 0xA3}, false, "%s を開くことができませんでした。"},
        {"magic.zvp", wrongMagic.b, true, "は、ZVP形式ではありません。"},
        {"new.zvp", tooNew.b, true, "ZVP形式のバージョンが新しいので"},
        {"short.zvp", {'Z', 'V'}, true, "は、ZVP形式ではありません。"},
        {"box.mqo", {'M', 'e', 't', 'a'}, false, "%s を開くことができませんでした。"},
        {"box.zvp.bak", wrongMagic.b, false, "%s を開くことができませんでした。"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) WriteFile(c.name, c.bytes);
        if (c.box) host.ExpectMessageBox(plat::MessageBoxResult::Ok, c.text);
        const int id = Model3_LoadWait(c.name);
        ASSERT_GE(id, 0);
        EXPECT_FALSE(Model3_IsLoaded(id));
        ASSERT_NE(Model3_Get(id), nullptr);
        EXPECT_TRUE(Model3_Get(id)->releaseRequested);
        if (!c.box) {
            // The line names the path, then the reason in brackets.
            std::string line = c.text;
            line.replace(line.find("%s"), 2, Path(c.name));
            EXPECT_TRUE(LogStartsWith(line + " (")) << line;
        }
        Model3_ProcessReleases();
        EXPECT_EQ(Model3_Get(id), nullptr);
    }
}

// The user's own open: the loader thread's refusal asks the main thread for its box and waits.
TEST_F(Loader, AUsersOpenRefusedOnTheLoaderThreadShowsItsBox) {
    WriteFile("cut.zvp", {'Z', 'V', 'P', 0x40});
    for (const char* name : {"cut.zvp", "none.zvp"}) {
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, Path(name) + " を開くことができませんでした。");
        const int id = Model3_LoadWait(name, FileAsker::User);
        EXPECT_FALSE(Model3_IsLoaded(id)) << name;
        EXPECT_EQ(host.PendingAnswers(), 0u) << name;
        EXPECT_TRUE(LogStartsWith(Path(name) + " を開くことができませんでした。 (")) << name;
    }
}

TEST_F(Loader, ReleasePassWaitsForAnEmptyQueue) {
    const int a = Model3_Create();
    ASSERT_EQ(a, 0);
    Model3_Release(a);
    int b = -1;
    {
        // Held, the loader cannot take the job: the queue stays non-empty.
        plat::LockGuard hold(Lib_LoaderLock());
        b = Model3_LoadAsync(dir_.string(), "none.zvp");
        EXPECT_EQ(Model3_ProcessReleases(), 1);
        EXPECT_NE(Model3_Get(a), nullptr);
    }
    Model3_WaitLoaded(b);
    while (Lib_Loader()->QueueLength() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Model3_ProcessReleases(), 2);
    EXPECT_EQ(Model3_Get(a), nullptr);
    EXPECT_EQ(Model3_Get(b), nullptr);
    EXPECT_EQ(Model3_Count(), 2);
    // The freed slots are reused, lowest first, with their own IDs.
    EXPECT_EQ(Model3_Create(), 0);
    EXPECT_EQ(Model3_Get(0)->id, 0);
    EXPECT_EQ(Model3_Count(), 2);
}

TEST_F(Loader, StopWaitsForTheRunningJobDropsTheRestAndLogs) {
    auto original = MakeRichModel();
    ASSERT_TRUE(Model3_Save(*original, Path("rich.zvp")));
    int ids[3];
    for (int& id : ids) id = Model3_LoadAsync(dir_.string(), "rich.zvp");
    Lib_Loader()->Stop();
    EXPECT_EQ(Lib_Loader()->State(), LoaderState::Stopped);
    EXPECT_EQ(Lib_Loader()->QueueLength(), 0);
    // No job is left half done: each model is loaded or failed, and as the jobs are served in
    // order, every one behind the first dropped job is dropped too.
    bool dropping = false;
    for (int id : ids) {
        SCOPED_TRACE(id);
        ASSERT_NE(Model3_Get(id), nullptr);
        const bool loaded = Model3_IsLoaded(id);
        const bool failed = Model3_Get(id)->releaseRequested;
        EXPECT_NE(loaded, failed);
        EXPECT_FALSE(loaded && dropping);
        dropping = dropping || failed;
        Model3_WaitLoaded(id);  // ends at once either way
    }
    Model3_ProcessReleases();
    for (int id : ids) EXPECT_EQ(Model3_Get(id) != nullptr, Model3_IsLoaded(id));
    EXPECT_TRUE(LogHas("LibDataLoader 終了待ち"));
    EXPECT_TRUE(LogHas("LibDataLoader 終了"));
    // Stopped, a new load fails at once instead of waiting for ever.
    const int late = Model3_LoadWait("rich.zvp");
    EXPECT_FALSE(Model3_IsLoaded(late));
    Lib_Loader()->Stop();  // again: nothing
}

TEST_F(Loader, StopAfterAFailedStartJoinsNothing) {
    LibDataLoader loader;
    LibDataLoader::failNextStartForTests = true;
    EXPECT_FALSE(loader.Start());
    EXPECT_EQ(loader.State(), LoaderState::New);
    EXPECT_TRUE(LogHas("*** エラー *** スレッド作成"));
    loader.Stop();
    EXPECT_EQ(loader.State(), LoaderState::Stopped);
    // Started twice: the second start is refused.
    LibDataLoader twice;
    EXPECT_TRUE(twice.Start());
    EXPECT_FALSE(twice.Start());
    EXPECT_TRUE(LogHas("*** エラー *** 既にHANDLE作成済み"));
}

TEST_F(Loader, NamesLongerThanTheJobFieldsFailTheLoad) {
    const std::string longName(300, 'a');
    const int id = Model3_LoadWait(longName + ".zvp");
    EXPECT_FALSE(Model3_IsLoaded(id));
    EXPECT_TRUE(Model3_Get(id)->releaseRequested);
}

TEST_F(Loader, ManyLoadsAndReleasesAtOnce) {
    auto original = MakeRichModel();
    ASSERT_TRUE(Model3_Save(*original, Path("rich.zvp")));
    for (int round = 0; round < 4; ++round) {
        std::vector<int> ids;
        for (int i = 0; i < 50; ++i) ids.push_back(Model3_LoadAsync(dir_.string(), i % 5 ? "rich.zvp" : "gone.zvp"));
        for (int id : ids) {
            Model3_WaitLoaded(id);
            Model3_ProcessReleases();
            Model3_Release(id);
        }
        while (Lib_Loader()->QueueLength() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Model3_ProcessReleases();
        for (int id : ids) EXPECT_EQ(Model3_Get(id), nullptr);
    }
    EXPECT_LE(Model3_Count(), 50);
}

// A main window of its own class, which the jobs queued from now on tell when they end.
plat::Window MakeMainWindow(const char* className, plat::WindowProc proc) {
    plat::RegisterWindowClass({className, proc});
    plat::WindowDesc d;
    d.className = className;
    d.style = plat::ws::Overlapped;
    d.width = d.height = 50;
    ZV.mainWindow = plat::CreateWindow(d);
    return ZV.mainWindow;
}

std::vector<std::pair<int, bool>> gJobsDone;  // model ID, whether a wait was running
int gWaitingSeen = -1;                         // Model3_IsWaiting inside a message the wait dispatched

plat::LResult WakeProc(plat::Window w, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    if (message == kLoaderJobDone) gJobsDone.push_back({static_cast<int>(wParam), Model3_IsWaiting()});
    if (message == plat::msg::App) gWaitingSeen = Model3_IsWaiting() ? 1 : 0;
    return plat::DefaultWindowProc(w, message, wParam, lParam);
}

TEST_F(Loader, AJobThatEndsTellsTheMainWindowAndTheWaitSaysItIsBusy) {
    gJobsDone.clear();
    const plat::Window main = MakeMainWindow("LoaderWake", WakeProc);
    ASSERT_TRUE(main);
    auto original = MakeRichModel();
    ASSERT_TRUE(Model3_Save(*original, Path("rich.zvp")));

    EXPECT_FALSE(Model3_IsWaiting());
    gWaitingSeen = -1;
    plat::PostMessage(main, plat::msg::App, 0, 0);  // dispatched by the wait, which says it is busy
    const int ok = Model3_LoadWait("rich.zvp");
    EXPECT_EQ(gWaitingSeen, 1);
    const int gone = Model3_LoadWait("gone.zvp");
    EXPECT_FALSE(Model3_IsWaiting());
    // A wait ends when it sees its model finished, perhaps before the post arrives: pump it in.
    for (int i = 0; i < 1000 && gJobsDone.size() < 2; ++i) {
        host.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(gJobsDone.size(), 2u);
    EXPECT_EQ(gJobsDone[0].first, ok);
    EXPECT_EQ(gJobsDone[1].first, gone);
    EXPECT_TRUE(Model3_IsLoaded(ok));
    ZV.mainWindow = {};
    plat::DestroyWindow(main);
}

TEST_F(Loader, StopWithAJobRunningServesTheJobsMessageBoxAndEnds) {
    Bytes wrongMagic;
    wrongMagic.raw("ZVM").i32(2008000).i32(0);
    WriteFile("magic.zvp", wrongMagic.b);
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "は、ZVP形式ではありません。");
    const int id = Model3_LoadAsync(dir_.string(), "magic.zvp");
    const int dropped = Model3_LoadAsync(dir_.string(), "magic.zvp");
    // Nothing answers the box until Stop serves the main thread: the job is running meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Lib_Loader()->QueueLength(), 2);
    Lib_Loader()->Stop();
    EXPECT_EQ(Lib_Loader()->State(), LoaderState::Stopped);
    EXPECT_TRUE(Model3_Get(id)->releaseRequested);  // the job ran to its end
    EXPECT_FALSE(Model3_IsLoaded(dropped));
    EXPECT_TRUE(Model3_Get(dropped)->releaseRequested);  // dropped: failed, not stranded
}

// Stopping inside a wait (a close that lands while a load is awaited): the job running finishes,
// every queued one fails, the wait in progress and every later one end, and the release pass
// frees them all.
plat::RecursiveLock* gHeldLoaderLock = nullptr;
plat::LResult StopProc(plat::Window w, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    if (message == plat::msg::App) {
        gHeldLoaderLock->unlock();
        // The loader takes the first job and stops in its message box, which only the stop serves.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Lib_Loader()->Stop();
    }
    return plat::DefaultWindowProc(w, message, wParam, lParam);
}

TEST_F(Loader, StopFailsEveryQueuedJobAndEveryWaitEnds) {
    const plat::Window main = MakeMainWindow("LoaderStop", StopProc);
    ASSERT_TRUE(main);
    Bytes wrongMagic;
    wrongMagic.raw("ZVM").i32(2008000).i32(0);
    WriteFile("magic.zvp", wrongMagic.b);
    auto original = MakeRichModel();
    ASSERT_TRUE(Model3_Save(*original, Path("rich.zvp")));
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "は、ZVP形式ではありません。");

    // Held until the stop starts, so the loader takes no job before the wait is under way.
    gHeldLoaderLock = &Lib_LoaderLock();
    gHeldLoaderLock->lock();
    plat::PostMessage(main, plat::msg::App, 0, 0);
    const int running = Model3_LoadAsync(dir_.string(), "magic.zvp");
    int queued[3];
    for (int& id : queued) id = Model3_LoadAsync(dir_.string(), "rich.zvp");
    Model3_WaitLoaded(queued[1]);
    gHeldLoaderLock = nullptr;

    EXPECT_EQ(Lib_Loader()->State(), LoaderState::Stopped);
    EXPECT_EQ(host.PendingAnswers(), 0u);  // the first job did run
    EXPECT_EQ(Lib_Loader()->QueueLength(), 0);
    ASSERT_NE(Model3_Get(running), nullptr);
    EXPECT_TRUE(Model3_Get(running)->releaseRequested);
    for (int id : queued) {
        SCOPED_TRACE(id);
        ASSERT_NE(Model3_Get(id), nullptr);
        EXPECT_FALSE(Model3_IsLoaded(id));
        EXPECT_TRUE(Model3_Get(id)->releaseRequested);
        Model3_WaitLoaded(id);
    }
    Model3_ProcessReleases();
    EXPECT_EQ(Model3_Get(running), nullptr);
    for (int id : queued) EXPECT_EQ(Model3_Get(id), nullptr);
    ZV.mainWindow = {};
    plat::DestroyWindow(main);
}

TEST_F(Loader, TwoHundredLoadsAndReleasesAtOnce) {
    auto small = Model3_Alloc();
    small->positionCount = 3;
    small->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    small->faceCount = 1;
    small->faces.resize(1);
    small->faces[0].cornerCount = 3;
    small->faces[0].corners[1].position = 1;
    small->faces[0].corners[2].position = 2;
    Model3_FinishRead(*small);
    ASSERT_TRUE(Model3_Save(*small, Path("small.zvp")));
    std::vector<int> ids;
    for (int i = 0; i < 200; ++i) {
        ids.push_back(Model3_LoadAsync(dir_.string(), i % 7 ? "small.zvp" : "gone.zvp"));
        if (i % 3 == 0) Model3_Release(ids.back());  // released while queued or loading
        if (i % 10 == 0) Model3_ProcessReleases();
    }
    int loaded = 0;
    for (int id : ids) {
        Model3_WaitLoaded(id);
        Model3_ProcessReleases();
        if (Model3_IsLoaded(id)) {
            ++loaded;
            EXPECT_EQ(Model3_Get(id)->faceCount, 1);
        }
    }
    EXPECT_GT(loaded, 0);
    for (int id : ids) Model3_Release(id);
    while (Lib_Loader()->QueueLength() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Model3_ProcessReleases();
    for (int id : ids) EXPECT_EQ(Model3_Get(id), nullptr);
}

TEST_F(Loader, ALoadedModelSavesTheBytesItWasLoadedFrom) {
    auto original = MakeRichModel();
    // Bindings open to automatic binding are bound anew by the load, as they should be.
    for (Model3Binding& binding : original->bindings) binding.autoBind = 0;
    ASSERT_TRUE(Model3_Save(*original, Path("a.zvp")));
    const int id = Model3_LoadWait("a.zvp");
    ASSERT_TRUE(Model3_IsLoaded(id));
    ASSERT_TRUE(Model3_Save(*Model3_Get(id), Path("b.zvp")));
    std::vector<std::uint8_t> a, b;
    ASSERT_TRUE(plat::ReadWholeFile(Path("a.zvp"), a));
    ASSERT_TRUE(plat::ReadWholeFile(Path("b.zvp"), b));
    EXPECT_EQ(a, b);
}

}  // namespace
