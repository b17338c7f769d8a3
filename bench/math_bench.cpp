// The math that runs per vertex and per bone: matrix products, point transforms (two per skinned
// vertex), quaternion products, and a bone key interpolated and turned into its matrix.
#include "runtime/core/math3d.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

Matrix SomeMatrix(float seed) {
    Matrix m;
    Matrix_ComposeEulerDeg(m, seed, 2 * seed, -seed, 30 + seed, 45 - seed, 10 * seed, 1, 1.5f, 0.5f);
    return m;
}

void BM_MatrixMultiply(benchmark::State& state) {
    Matrix a = SomeMatrix(1), b = SomeMatrix(2), out;
    for (auto _ : state) {
        Matrix_Multiply(out, a, b);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiply);

// Two bones a vertex, blended: the shape of the software skinning loop.
void BM_SkinVertices(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<Vec3> in(count), out(count);
    for (int i = 0; i < count; ++i) in[i] = {float(i % 17), float(i % 5) - 2, float(i % 11) * 0.5f};
    const Matrix b0 = SomeMatrix(1), b1 = SomeMatrix(3);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            Vec3 p0, p1;
            Vec3_TransformCoord(p0, in[i].x, in[i].y, in[i].z, b0);
            Vec3_TransformCoord(p1, in[i].x, in[i].y, in[i].z, b1);
            const float w = 0.25f;
            out[i] = {p0.x * w + p1.x * (1 - w), p0.y * w + p1.y * (1 - w), p0.z * w + p1.z * (1 - w)};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SkinVertices)->Arg(1024)->Arg(65000);

void BM_QuatMultiplyNormalize(benchmark::State& state) {
    Quat q, o;
    Quat_FromAxisAngleDeg(q, 0.3f, 0.9f, 0.1f, 40);
    Quat_FromAxisAngleDeg(o, 1, 0, 0, 0.5f);
    for (auto _ : state) {
        Quat_MultiplyNormalize(q, o);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_QuatMultiplyNormalize);

// One bone per call: ten key components by Catmull-Rom, the quaternion normalised, its matrix.
void BM_BoneKeyToMatrix(benchmark::State& state) {
    float keys[4][10];
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 10; ++c) keys[k][c] = float(k * 10 + c) * 0.01f;
    float t = 0.0f;
    Matrix out;
    for (auto _ : state) {
        float v[10];
        for (int c = 0; c < 10; ++c) v[c] = Math_CatmullRom(keys[0][c], keys[1][c], keys[2][c], keys[3][c], t);
        Quat q{v[3], v[4], v[5], v[6]};
        Quat_Normalize(q);
        Matrix_FromQuatPosScale(out, v[0], v[1], v[2], q.x, q.y, q.z, q.w, v[7], v[8], v[9]);
        benchmark::DoNotOptimize(out);
        t = t < 1.0f ? t + 0.01f : 0.0f;
    }
}
BENCHMARK(BM_BoneKeyToMatrix);

void BM_QuatFromMatrix(benchmark::State& state) {
    Matrix m = SomeMatrix(4);
    Quat q;
    for (auto _ : state) {
        Quat_FromMatrix(q, m);
        benchmark::DoNotOptimize(q);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QuatFromMatrix);

}  // namespace
