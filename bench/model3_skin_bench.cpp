// The per-frame model work: the pose of a skeleton and the CPU skinning of a model of 65,000 quads
// whose vertices each blend two bones, with and without the normal recomputation. Reported as
// vertices (or bones) per second.
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_pose.h"
#include "runtime/model3/model3_sanitize.h"
#include "runtime/model3/model3_skin.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Builds one synthetic skinned grid in memory and times two stages of its per-frame work
// separately. Each benchmark makes its own model, so neither sees state left by the other. The
// skinning run computes bind matrices and a pose once, then skins repeatedly from that fixed pose;
// the pose run moves the frame on and recomputes both, without skinning.
constexpr int kColumns = 260;
constexpr int kRows = 250;  // 260 x 250 = 65,000 quads
constexpr int kBones = 32;

std::unique_ptr<Model3> MakeGrid() {
    PreallocateFlag = 0;
    auto m = Model3_Alloc();
    // One more vertex than quads in each direction: 261 x 251 = 65,511 positions, the number the
    // vertex rate counts.
    const int across = kColumns + 1;
    m->positionCount = across * (kRows + 1);
    m->positions.resize(static_cast<std::size_t>(m->positionCount));
    m->bindings.resize(static_cast<std::size_t>(m->positionCount));
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c < across; ++c) {
            const std::size_t i = static_cast<std::size_t>(r * across + c);
            m->positions[i] = {c * 0.1f, r * 0.1f, std::sin(c * 0.05f)};
            // Spreads the rows over bones 1 to 30, so that bone + 1 stays within the 32 bones: row
            // 0 gives 1, and row 250 gives 1 + 7500 / 251 = 30, paired with 31.
            const int bone = 1 + (r * (kBones - 2)) / (kRows + 1);
            m->bindings[i] = {static_cast<std::uint8_t>(bone), static_cast<std::uint8_t>(bone + 1), 0.5f, 0};
        }
    }
    m->faceCount = kColumns * kRows;
    m->faces.resize(static_cast<std::size_t>(m->faceCount));
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            Model3Face& f = m->faces[static_cast<std::size_t>(r * kColumns + c)];
            const int p = r * across + c;
            f.cornerCount = 4;
            // The corners go round the quad's edge; the first face is 0, 1, 262, 261.
            f.corners[0].position = p;
            f.corners[1].position = p + 1;
            f.corners[2].position = p + across + 1;
            f.corners[3].position = p + across;
        }
    }
    m->boneCount = kBones;
    // Starts at 1 because each bone's parent is the one before it, which makes a single chain from
    // bone 0.
    for (int b = 1; b < kBones; ++b) {
        m->bones[b].position = {0.0f, kRows * 0.1f / kBones, 0.0f};
        m->bones[b].parent = b - 1;
        Model3BoneKey k0, k1;
        k1.frame = 30;
        k1.rotation = {0.0f, 0.0f, 0.1f, 0.995f};
        k1.position = {0.01f * b, 0.0f, 0.0f};
        m->bones[b].tracks[0] = {k0, k1};
    }
    Model3_FinishRead(*m);
    m->animate = 1;
    // Short of the key at frame 30, so the skinned pose isn't simply that key.
    m->currentFrame = 12;
    return m;
}

void BM_Model3SkinVertices(benchmark::State& state) {
    auto m = MakeGrid();
    m->normalSkinning = static_cast<std::int32_t>(state.range(0));
    Model3Pose pose;
    Model3_ComputeBindMatrices(*m, pose);
    Model3_UpdatePose(*m, pose);
    Model3_SkinVertices(*m, pose);  // the thread's normal counters grow here, once
    for (auto _ : state) {
        Model3_SkinVertices(*m, pose);
        benchmark::DoNotOptimize(m->skinnedPositions.data());
        benchmark::ClobberMemory();
    }
    // kIsRate divides the total over all iterations by the elapsed time.
    state.counters["vertices"] = benchmark::Counter(
        static_cast<double>(m->positionCount) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Model3SkinVertices)->Arg(0)->Arg(1)->ArgName("normals")->Unit(benchmark::kMillisecond);

void BM_Model3Pose(benchmark::State& state) {
    auto m = MakeGrid();
    Model3Pose pose;
    for (auto _ : state) {
        // Runs through frames 0 to 59 and wraps, so frames 31 to 59 lie past the last key.
        m->currentFrame = (m->currentFrame + 1) % 60;
        // Inside the loop, so the bone rate includes the bind matrices as well as the pose.
        Model3_ComputeBindMatrices(*m, pose);
        Model3_UpdatePose(*m, pose);
        benchmark::DoNotOptimize(pose.current.data());
    }
    state.counters["bones"] = benchmark::Counter(static_cast<double>(kBones) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Model3Pose)->Unit(benchmark::kMicrosecond);

}  // namespace
