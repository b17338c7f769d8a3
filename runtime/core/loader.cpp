#include "runtime/core/loader.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/path.h"
#include "platform/base/text.h"
#include "platform/win/win.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"

namespace {

std::size_t CodePoints(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::vector<ThreadSlot> gThreadSlots;
plat::RecursiveLock gThreadTableLock;

}  // namespace

bool LibDataLoader::Start() {
    if (thread_.Running()) {
        Log_Print("*** エラー *** 既にHANDLE作成済み");
        return false;
    }
    // Running before the thread can look at it.
    state_ = LoaderState::Running;
    exited_ = false;
    bool started = false;
    if (!failNextStartForTests) {
        try {
            started = thread_.Start([this] { Run(); }, "LibDataLoader");
        } catch (const std::system_error&) {
            started = false;
        }
    }
    failNextStartForTests = false;
    if (!started) {
        state_ = LoaderState::New;
        Log_Print("*** エラー *** スレッド作成");
        return false;
    }
    return true;
}

bool LibDataLoader::Enqueue(std::int32_t modelId, const std::string& folder, const std::string& fileName,
                            FileAsker asker) {
    LoaderJob job;
    job.modelId = modelId;
    job.asker = asker;
    job.wake = ZV.mainWindow;
    if (!fileName.empty()) {
        job.folder = folder;
        job.fileName = fileName;
        job.path = folder.empty() ? fileName : plat::PathJoin(folder, fileName);
        if (CodePoints(folder) > kLoaderNameChars || CodePoints(fileName) > kLoaderNameChars ||
            CodePoints(job.path) > kLoaderPathChars)
            return false;
    }
    {
        plat::LockGuard hold(lock_);
        queue_.push_back(std::move(job));
    }
    Wake();
    return true;
}

void LibDataLoader::Wake() {
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        woken_ = true;
    }
    wakeUp_.notify_one();
}

int LibDataLoader::QueueLength() {
    plat::LockGuard hold(lock_);
    return static_cast<int>(queue_.size());
}

void LibDataLoader::Run() {
    while (state_.load() == LoaderState::Running) {
        LoaderJob job;
        bool taken = false;
        {
            plat::LockGuard hold(lock_);
            if (!queue_.empty()) {
                job = queue_.front();
                taken = true;
            }
        }
        if (taken) {
            // The job stays queued while it loads, so the release pass keeps away from it.
            Model3_LoadFromFolder(job.modelId, job.folder, job.fileName, job.asker);
            {
                plat::LockGuard hold(lock_);
                if (!queue_.empty()) queue_.erase(queue_.begin());
            }
            // Outside the lock: the post takes the window system's own.
            if (job.wake) plat::PostMessage(job.wake, kLoaderJobDone, static_cast<plat::WParam>(job.modelId), 0);
        }
        // A pass rests 1 ms at most: a new job or the stop ends the rest at once.
        std::unique_lock<std::mutex> hold(wakeLock_);
        wakeUp_.wait_for(hold, std::chrono::milliseconds(1), [this] { return woken_; });
        woken_ = false;
    }
    exited_ = true;
}

int LibDataLoader::ReleasePendingModels() {
    plat::LockGuard hold(lock_);
    if (!queue_.empty()) return static_cast<int>(queue_.size());
    const int count = Model3_Count();
    for (int id = 0; id < count; ++id) {
        Model3* m = Model3_Get(id);
        if (m && m->inUse && m->releaseRequested) Model3Table_FreeSlot(id);
    }
    return Model3_Count();
}

void LibDataLoader::Stop() {
    if (state_.load() == LoaderState::Stopped) return;
    Log_Print("LibDataLoader 終了待ち");
    state_ = LoaderState::Stopping;
    Wake();
    if (thread_.Running()) {
        // A job may be asking the main thread something (a message box, a sent message): keep
        // serving what is sent here until the thread has left its loop.
        if (plat::IsMainThread()) {
            while (!exited_.load()) {
                plat::Message m;
                plat::PeekMessage(m, {}, 0, 0, plat::Peek::Keep);
                SleepMs(1);
            }
        }
        thread_.Join();
    }
    // The jobs left queued are never loaded: each ends as a failed load does, so a wait on its
    // model returns and the release pass frees it.
    std::vector<LoaderJob> dropped;
    {
        plat::LockGuard hold(lock_);
        dropped.swap(queue_);
    }
    for (const LoaderJob& job : dropped) {
        Model3_Release(job.modelId);
        if (job.wake) plat::PostMessage(job.wake, kLoaderJobDone, static_cast<plat::WParam>(job.modelId), 0);
    }
    Log_Print("LibDataLoader 終了");
    state_ = LoaderState::Stopped;
}

bool LibDataLoader::HasJob(std::int32_t modelId) {
    plat::LockGuard hold(lock_);
    for (const LoaderJob& job : queue_)
        if (job.modelId == modelId) return true;
    return false;
}

LibDataLoader* Lib_Loader() { return LibRegistry.loader.get(); }

plat::RecursiveLock& Lib_LoaderLock() {
    static plat::RecursiveLock beforeStart;
    LibDataLoader* loader = Lib_Loader();
    return loader ? loader->Lock() : beforeStart;
}

void LibRegistry_StartLoader() {
    ThreadTable_Create();
    LibRegistry.loader = std::make_unique<LibDataLoader>();
    LibRegistry.loader->Start();
}

void LibRegistry_FreeModelsAndStopLoader() {
    // The loader stops first, so no job uses a record while the tables go.
    if (LibDataLoader* loader = Lib_Loader()) loader->Stop();
    Model3Table_FreeAll();
    Object_FreeAll();
    ThreadTable_Destroy();
}

void LibRegistry_StopLoaderForDeviceRelease() {
    if (LibDataLoader* loader = Lib_Loader()) loader->Stop();
    Model3Table_ReleaseAllResources();
}

int Model3_ProcessReleases() {
    LibDataLoader* loader = Lib_Loader();
    return loader ? loader->ReleasePendingModels() : 0;
}

void ThreadTable_Create() {
    plat::LockGuard hold(gThreadTableLock);
    gThreadSlots.clear();
    for (int i = 0; i < 8; ++i) {
        ThreadSlot slot;
        slot.number = static_cast<std::int16_t>(i);
        gThreadSlots.push_back(slot);
    }
}

void ThreadTable_Destroy() {
    plat::LockGuard hold(gThreadTableLock);
    for (ThreadSlot& slot : gThreadSlots) {
        if (slot.state == 3) continue;
        Log_Print("スレッド %d 終了待ち", slot.number);
        slot.state = 2;  // no slot ever holds a thread: nothing to wait for
        Log_Print("スレッド %d 終了", slot.number);
        slot.state = 3;
    }
    gThreadSlots.clear();
}

int ThreadTable_Count() {
    plat::LockGuard hold(gThreadTableLock);
    return static_cast<int>(gThreadSlots.size());
}
