// ZVP load and save of a large model (65,000 quads, 128 bones, one 100-frame motion), beside the
// time to read the same file's bytes: the ratio of the two is what the reader and writer cost over
// the disk. Also the per-frame work of that model: motion step, pose and skinning.
#include "big_zvp_model.h"
#include "platform/base/file.h"
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_motion.h"
#include "runtime/model3/model3_pose.h"
#include "runtime/model3/model3_sanitize.h"
#include "runtime/model3/model3_skin.h"
#include "runtime/model3/model3_zvp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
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
