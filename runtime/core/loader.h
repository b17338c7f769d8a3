// The background model loader: one worker thread, the queue of load jobs it serves in order, the
// release pass that frees flagged models between frames, and the lock that guards the queue and
// the model tables. Also the thread table, eight slots the library keeps but starts no thread in.
//
// Does: start and stop the thread (stop waits for the job being loaded, fails the queued ones,
// and keeps serving what other threads send the main thread meanwhile, so a job that logs or
// asks something never deadlocks the stop); serve one job per pass with a 1 ms sleep; refuse
// names that do not fit a job's fields; free flagged models only while no job is queued.
// Does not: read files (the job body is Model3_LoadFromFolder), or own the model tables (they
// live in LibRegistry; the lock here guards them).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/thread.h"
#include "platform/win/win.h"
#include "runtime/core/file_report.h"

// Field sizes of a job: folder and file name 255 characters, the path 511.
inline constexpr std::size_t kLoaderNameChars = 255;
inline constexpr std::size_t kLoaderPathChars = 511;

struct LoaderJob {
    std::int32_t modelId = -1;
    std::string folder;
    std::string fileName;
    std::string path;  // folder and file name joined
    plat::Window wake;  // the main window when queued: told when the job ends
    FileAsker asker = FileAsker::Program;  // the user's own open shows its refusal in a box
};

// Posted to the job's main window when a job ends (wParam the model ID), so a wait in progress
// goes on at once and the main thread restarts its frame timer after the load's pause.
inline constexpr std::uint32_t kLoaderJobDone = plat::msg::App + 0x102;

enum class LoaderState : std::int32_t { New = 0, Running = 1, Stopping = 2, Stopped = 3 };

class LibDataLoader {
public:
    LibDataLoader() = default;
    ~LibDataLoader() { Stop(); }
    LibDataLoader(const LibDataLoader&) = delete;
    LibDataLoader& operator=(const LibDataLoader&) = delete;

    // Starts the thread. False, with a log line, when it exists already or cannot be made
    // (the state then stays New and no job is ever served).
    bool Start();
    // Appends a job (main thread). False, queueing nothing, when the folder, file name or the
    // joined path is longer than its field.
    bool Enqueue(std::int32_t modelId, const std::string& folder, const std::string& fileName,
                 FileAsker asker = FileAsker::Program);
    // The release pass: the queue length while jobs are queued, else frees every model flagged
    // for release and returns the model count.
    int ReleasePendingModels();
    // Stops the thread and waits for the job it is loading. Every job still queued is dropped and
    // its model ends as a failed load: not loaded, flagged for release, its window told. Nothing
    // more when stopped already.
    void Stop();
    // Whether a job for the model is queued or loading (the loader owns its record meanwhile).
    bool HasJob(std::int32_t modelId);

    LoaderState State() const { return state_.load(); }
    int QueueLength();
    plat::RecursiveLock& Lock() { return lock_; }

    // Tests: the next Start fails as if the thread could not be made.
    static inline bool failNextStartForTests = false;

private:
    void Run();
    void Wake();

    plat::RecursiveLock lock_;
    // Cuts a pass's rest short when a job comes or the stop begins.
    std::mutex wakeLock_;
    std::condition_variable wakeUp_;
    bool woken_ = false;
    std::vector<LoaderJob> queue_;
    std::atomic<LoaderState> state_{LoaderState::New};
    std::atomic<bool> exited_{false};
    plat::Thread thread_;
};

// The loader of the registry (null before the globals are started).
LibDataLoader* Lib_Loader();
// The lock that guards the model tables: the loader's, or a lock of its own before start-up.
plat::RecursiveLock& Lib_LoaderLock();

// The start-up and shutdown the registry does with its loader and tables.
void LibRegistry_StartLoader();
// Stops the loader, then frees every model, its render data and the scene objects.
void LibRegistry_FreeModelsAndStopLoader();
// Stops the loader and empties every model's device resources, for the device going away while
// the program still runs (the main window closing).
void LibRegistry_StopLoaderForDeviceRelease();
// Frees the models flagged for release, only while no load is queued; the loader's result.
int Model3_ProcessReleases();

// The thread table: eight slots, none of which the library starts a thread in.
struct ThreadSlot {
    std::int16_t flag = 1;
    std::int32_t state = 0;  // 0 new, 2 stopping, 3 stopped
    std::int16_t number = 0;
};
void ThreadTable_Create();
// Stops every slot in order (each logs its two lines) and empties the table.
void ThreadTable_Destroy();
int ThreadTable_Count();
