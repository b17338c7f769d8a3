// ZVP load and save of a large model (65,000 quads, 128 bones, one 100-frame motion), beside the
// time to read the same file's bytes: the ratio of the two is what the reader and writer cost over
// the disk. Also the per-frame work of that model: motion step, pose and skinning.
// BM_ZvpDecodeRatio (the byte decoder alone) and BM_ZvpLoadToDrawableRatio (Model3_LoadWait and
// the render data of VB_TYPE 0, 2 and 4) time their work and the read of the file's bytes in turn,
// in the same run, and print "ratio=" lines.
#include "big_zvp_model.h"
#include "platform/base/file.h"
#include "platform/host/headless.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_motion.h"
#include "runtime/model3/model3_pose.h"
#include "runtime/model3/model3_sanitize.h"
#include "runtime/model3/model3_settings.h"
#include "runtime/model3/model3_skin.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using bigzvp::kBones;
using bigzvp::kColumns;
using bigzvp::kFrames;
using bigzvp::kRows;
using bigzvp::MakeModel;

// The model saved once for the whole program, in a folder of its own removed at exit.
struct SavedModel {
    std::filesystem::path dir;
    std::string path;
    SavedModel() {
        dir = std::filesystem::temp_directory_path() / ("quillon_zvp_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "big.zvp").string();
        auto m = MakeModel();
        if (!Model3_Save(*m, path)) std::fprintf(stderr, "cannot save %s\n", path.c_str());
    }
    ~SavedModel() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const std::string& ModelFile() {
    static const SavedModel saved;
    return saved.path;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(ModelFile())));
}

void BM_ZvpReadFileBytes(benchmark::State& state) {
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        if (!plat::ReadWholeFile(ModelFile(), bytes)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_ZvpReadFileBytes)->Unit(benchmark::kMillisecond);

void BM_ZvpLoad(benchmark::State& state) {
    for (auto _ : state) {
        Model3 m;
        if (Model3_ReadZvpFile(m, ModelFile()) != ZvpStatus::Ok) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.faces.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_ZvpLoad)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The second of two reads: the bytes in the page cache and the vector already sized, as
// BM_ZvpReadFileBytes reads them.
double ReadBytesMs(std::vector<std::uint8_t>& bytes) {
    plat::ReadWholeFile(ModelFile(), bytes);
    const auto t0 = Clock::now();
    if (!plat::ReadWholeFile(ModelFile(), bytes)) std::fprintf(stderr, "read failed\n");
    benchmark::DoNotOptimize(bytes.data());
    return MsSince(t0);
}

void Report(benchmark::State& state, const char* what, double work, double read) {
    const double n = static_cast<double>(state.iterations());
    const double ratio = read > 0 ? work / read : 0;
    state.counters["work_ms"] = work / n;
    state.counters["read_ms"] = read / n;
    state.counters["ratio"] = ratio;
    std::fprintf(stderr, "%s: %.3f ms, read of the bytes %.3f ms, ratio=%.2f\n", what, work / n, read / n, ratio);
}

// The decoder alone, from the bytes in memory into a new record (made and freed outside the time).
void BM_ZvpDecodeRatio(benchmark::State& state) {
    std::vector<std::uint8_t> file, bytes;
    plat::ReadWholeFile(ModelFile(), file);
    double decode = 0, read = 0;
    for (auto _ : state) {
        auto m = Model3_Alloc();
        const auto t0 = Clock::now();
        if (Model3_ReadZvpBytes(*m, file.data(), file.size()) != ZvpStatus::Ok) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(m->faces.data());
        decode += MsSince(t0);
        read += ReadBytesMs(bytes);
    }
    Report(state, "decode", decode, read);
}
BENCHMARK(BM_ZvpDecodeRatio)->Unit(benchmark::kMillisecond);

// The runtime with a device on a headless host, once for the program.
void StartRuntime() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static plat::HeadlessHost host;
    Lib_StartGlobals();
    ZV.backBufferWidth = 640;
    ZV.backBufferHeight = 480;
    if (Window_CreateWithDevice() < 0 || !Lib_Device()) {
        std::fprintf(stderr, "no device\n");
        std::abort();
    }
}

// Model3_LoadWait through the loader thread and the load tail, then the render data of the type
// as the first frame builds it; the model is released outside the time.
void BM_ZvpLoadToDrawableRatio(benchmark::State& state) {
    StartRuntime();
    const int type = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> bytes;
    double load = 0, read = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int id = Model3_LoadWait(ModelFile());
        Model3* m = Model3_Get(id);
        if (!m || !m->loaded) {
            state.SkipWithError("load failed");
            break;
        }
        Model3_SetVBType(*m, type, false);
        Model3_RebuildBuffers(m, Model3Gpu_Get(id), Lib_Device());
        load += MsSince(t0);
        Model3_Release(id);
        Lib_Loader()->ReleasePendingModels();
        read += ReadBytesMs(bytes);
    }
    char what[64];
    std::snprintf(what, sizeof what, "load to drawable, VB_TYPE %d", type);
    Report(state, what, load, read);
}
BENCHMARK(BM_ZvpLoadToDrawableRatio)->Arg(0)->Arg(2)->Arg(4)->ArgName("vb_type")->Unit(benchmark::kMillisecond);

void BM_ZvpSave(benchmark::State& state) {
    auto m = MakeModel();
    const std::string path = ModelFile() + ".out.zvp";
    for (auto _ : state) {
        if (!Model3_Save(*m, path)) state.SkipWithError("save failed");
    }
    SetBytes(state);
}
BENCHMARK(BM_ZvpSave)->Unit(benchmark::kMillisecond);

// One frame of an animated model: the motion step, the key search and pose of 128 bones and the
// skinning of every vertex, with and without the normals.
void BM_ZvpModelPoseAndSkinPerFrame(benchmark::State& state) {
    auto m = MakeModel();
    m->normalSkinning = static_cast<std::int32_t>(state.range(0));
    Model3Pose pose;
    Model3_ComputeBindMatrices(*m, pose);
    Model3_SkinVertices(*m, pose);  // the thread's normal counters grow here, once
    for (auto _ : state) {
        Model3_AdvanceMotion(*m, 1.0f);
        Model3_UpdatePose(*m, pose);
        Model3_SkinVertices(*m, pose);
        benchmark::DoNotOptimize(m->skinnedPositions.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ZvpModelPoseAndSkinPerFrame)->Arg(0)->Arg(1)->ArgName("normals")->Unit(benchmark::kMillisecond);

}  // namespace
