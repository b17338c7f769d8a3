// The large model of the ZVP benchmarks: 65,000 quads in a 260 x 250 grid, 128 bones in a chain,
// one 100-frame motion that bends it. Shared by model3_zvp_bench and desk/write_big_zvp (the model
// the desktop benchmark opens in the suite).
#pragma once

#include "runtime/model3/model3.h"
#include "runtime/model3/model3_sanitize.h"

#include <cmath>
#include <memory>

namespace bigzvp {

// MakeModel fills a fresh Model3 in memory: first the grid vertices with their bone bindings, then
// the quads that index them, then a chain of bones with three keys each. Model3_FinishRead runs
// only once all of that is in place, and the caller owns the result.
constexpr int kColumns = 260;
constexpr int kRows = 250;  // 260 x 250 = 65,000 quads
constexpr int kBones = 128;
constexpr int kFrames = 100;

inline std::unique_ptr<Model3> MakeModel() {
    PreallocateFlag = 0;
    auto m = Model3_Alloc();
    const int across = kColumns + 1;
    m->positionCount = across * (kRows + 1);
    m->uvCount = m->positionCount;
    m->normalCount = 1;
    m->colourCount = 1;
    m->positions.resize(static_cast<std::size_t>(m->positionCount));
    m->uvs.resize(static_cast<std::size_t>(m->uvCount));
    m->bindings.resize(static_cast<std::size_t>(m->positionCount));
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c < across; ++c) {
            const std::size_t i = static_cast<std::size_t>(r * across + c);
            m->positions[i] = {c * 0.1f, r * 0.1f, std::sin(c * 0.05f)};
            m->uvs[i] = {static_cast<float>(c) / kColumns, static_cast<float>(r) / kRows};
            // Spreads the rows over bones 1 to 126: row 0 gives 1, row 250 gives 1 + 31500 / 251 =
            // 126. The second binding, bone + 1, therefore stays within 127, the last bone.
            const int bone = 1 + (r * (kBones - 2)) / (kRows + 1);
            m->bindings[i] = {static_cast<std::uint8_t>(bone), static_cast<std::uint8_t>(bone + 1), 0.75f, 0};
        }
    }
    m->faceCount = kColumns * kRows;
    m->faces.resize(static_cast<std::size_t>(m->faceCount));
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            Model3Face& f = m->faces[static_cast<std::size_t>(r * kColumns + c)];
            const int p = r * across + c;
            // The corners go round the quad, so the first face is 0, 1, 262, 261. One index serves
            // position and texture coordinate because both arrays are filled vertex by vertex.
            const int corners[4] = {p, p + 1, p + across + 1, p + across};
            f.cornerCount = 4;
            for (int k = 0; k < 4; ++k) {
                f.corners[k].position = corners[k];
                f.corners[k].uv = corners[k];
            }
        }
    }
    m->boneCount = kBones;
    m->motions[0].frameCount = kFrames;
    for (int b = 1; b < kBones; ++b) {
        m->bones[b].position = {0.0f, kRows * 0.1f / kBones, 0.0f};
        m->bones[b].parent = b - 1;
        Model3BoneKey k0, k1, k2;
        k1.frame = kFrames / 2;
        // A unit quaternion: the squares of 0.05 and 0.99875 add up to 1. k0 and k2 keep the
        // default pose, so the bend comes and goes.
        k1.rotation = {0.0f, 0.0f, 0.05f, 0.99875f};
        k1.position = {0.01f * b, 0.0f, 0.0f};
        k2.frame = kFrames;
        m->bones[b].tracks[0] = {k0, k1, k2};
    }
    Model3_FinishRead(*m);
    m->animate = 1;
    return m;
}

}  // namespace bigzvp
