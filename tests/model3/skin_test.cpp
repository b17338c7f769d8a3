// CPU skinning against a chain posed by hand and the skinned normals of moved faces.
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_normals.h"
#include "runtime/model3/model3_pose.h"
#include "runtime/model3/model3_sanitize.h"
#include "runtime/model3/model3_skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr float kEps = 1e-5f;
const float kHalf = std::sqrt(0.5f);

void ExpectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, kEps);
    EXPECT_NEAR(v.y, y, kEps);
    EXPECT_NEAR(v.z, z, kEps);
}

// Root, bone 1 at (0, 1, 0) turned a quarter about z (the row vector (0, 1, 0) becomes (1, 0, 0)),
// bone 2 one unit above bone 1, unturned; so bone 2 stands at (1, 1, 0).
struct Chain {
    std::unique_ptr<Model3> m;
    Model3Pose pose;

    Chain() {
        PreallocateFlag = 0;
        m = Model3_Alloc();
        m->boneCount = 3;
        m->bones[1].position = {0, 1, 0};
        m->bones[2].position = {0, 1, 0};
        m->bones[2].parent = 1;
        Model3BoneKey k;
        k.rotation = {0, 0, kHalf, kHalf};
        m->bones[1].tracks[0] = {k};
        m->animate = 1;
        Model3_ComputeBindMatrices(*m, pose);
        Model3_UpdatePose(*m, pose);
    }
};

struct BlendCase {
    const char* what;
    float weight;
    Vec3 expected;
};

TEST(Model3Skin, BlendOfTwoBones) {
    // p = (0, 2.5, 0): through bone 1, (0, 1.5, 0) turned to (1.5, 0, 0) plus (0, 1, 0) gives
    // (1.5, 1, 0); through bone 2, (0, 0.5, 0) plus (1, 1, 0) gives (1, 1.5, 0).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const BlendCase cases[] = {
        {"weight 1 follows bone 1", 1.0f, {1.5f, 1.0f, 0.0f}},
        {"weight 0 follows bone 2", 0.0f, {1.0f, 1.5f, 0.0f}},
        {"weight 0.5 lies half way", 0.5f, {1.25f, 1.25f, 0.0f}},
        {"weight 0.25: a quarter bone 1", 0.25f, {1.125f, 1.375f, 0.0f}},
        {"weight above 1 follows bone 2", 1.5f, {1.0f, 1.5f, 0.0f}},
        {"negative weight follows bone 2", -1.0f, {1.0f, 1.5f, 0.0f}},
        {"NaN weight follows bone 2", nan, {1.0f, 1.5f, 0.0f}},
    };
    Chain c;
    for (const BlendCase& k : cases) {
        SCOPED_TRACE(k.what);
        Model3Binding b{1, 2, k.weight, 0};
        ExpectVec(Model3_SkinPosition(*c.m, c.pose, b, {0, 2.5f, 0}), k.expected.x, k.expected.y, k.expected.z);
    }
}

TEST(Model3Skin, BonesPastTheBoneCountBecomeTheRoot) {
    Chain c;
    c.m->boneCount = 10;
    Model3Binding b{40, 127, 0.5f, 0};
    ExpectVec(Model3_SkinPosition(*c.m, c.pose, b, {3, 4, 5}), 3, 4, 5);
    EXPECT_EQ(b.bone0, 0);
    EXPECT_EQ(b.bone1, 0);
}

// Three faces around the corner (0, 0, 0) of a unit cube, all bound to bone 1 with the rest
// positions of a tetrahedron-like fan, plus a lone triangle.
std::unique_ptr<Model3> CornerModel() {
    PreallocateFlag = 0;
    auto m = Model3_Alloc();
    m->positionCount = 7;
    m->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
    m->faceCount = 4;
    m->faces.resize(4);
    auto tri = [&](int f, int a, int b, int c) {
        m->faces[f].cornerCount = 3;
        m->faces[f].corners[0].position = a;
        m->faces[f].corners[1].position = b;
        m->faces[f].corners[2].position = c;
    };
    tri(0, 0, 2, 1);  // normal (0, 0, -1)
    tri(1, 0, 1, 3);  // normal (0, -1, 0)
    tri(2, 0, 3, 2);  // normal (-1, 0, 0)
    tri(3, 4, 5, 6);  // normal (0, 0, 1)
    Model3_EnsureArrays(*m);
    m->animate = 1;
    return m;
}

TEST(Model3Skin, VerticesAndNormalsFollowTheBones) {
    auto m = CornerModel();
    m->boneCount = 3;
    m->bones[1].position = {0, 1, 0};
    Model3BoneKey k;
    k.position = {0, 0, 2};  // bone 1 moves 2 along z
    m->bones[1].tracks[0] = {k};
    for (int v = 0; v < 4; ++v) m->bindings[v] = {1, 0, 1.0f, 0};
    for (int v = 4; v < 7; ++v) m->bindings[v] = {0, 0, 1.0f, 0};
    Model3Pose pose;
    Model3_ComputeBindMatrices(*m, pose);
    ASSERT_TRUE(Model3_UpdatePose(*m, pose));
    ASSERT_TRUE(Model3_SkinVertices(*m, pose));
    ExpectVec(m->skinnedPositions[0], 0, 0, 2);
    ExpectVec(m->skinnedPositions[3], 0, 0, 3);
    ExpectVec(m->skinnedPositions[4], 5, 0, 0);
    // A corner of three faces at right angles: the mean of the three, shorter than 1.
    const float third = -1.0f / 3.0f;
    ExpectVec(m->skinnedNormals[0], third, third, third);
    // A vertex of one face keeps that face's unit normal; the face normals are rewritten too.
    ExpectVec(m->skinnedNormals[5], 0, 0, 1);
    ExpectVec(m->faces[1].normal, 0, -1, 0);
    // The stored positions are untouched.
    ExpectVec(m->positions[0], 0, 0, 0);
}

TEST(Model3Skin, TypesAndFlagsThatSkipTheRecord) {
    auto m = CornerModel();
    Model3Pose pose;
    m->animate = 0;
    EXPECT_FALSE(Model3_SkinVertices(*m, pose));

    m->animate = 1;
    for (int type : {3, 5, 6, 7, 8}) {
        m->vbType = type;
        m->skinnedPositions[0] = {9, 9, 9};
        EXPECT_TRUE(Model3_SkinVertices(*m, pose));
        ExpectVec(m->skinnedPositions[0], 9, 9, 9);
    }

    // Without normal skinning the normals keep their values.
    m->vbType = 2;
    m->normalSkinning = 0;
    m->skinnedNormals[0] = {7, 7, 7};
    EXPECT_TRUE(Model3_SkinVertices(*m, pose));
    ExpectVec(m->skinnedPositions[0], 0, 0, 0);
    ExpectVec(m->skinnedNormals[0], 7, 7, 7);
}

TEST(Model3Skin, DegenerateFacesAndIndicesOutsideTheArrays) {
    auto m = CornerModel();
    // Face 1 collapses onto a line and face 2 repeats a corner: neither has a direction, and
    // neither shortens the mean at the corner they share with face 0.
    m->positions[3] = {2, 0, 0};
    m->faces[2].corners[1].position = 2;
    // A corner past the arrays is left out instead of read.
    m->faces[3].corners[2].position = 1000;
    Model3Pose pose;
    ASSERT_TRUE(Model3_SkinVertices(*m, pose));
    ExpectVec(m->faces[1].normal, 0, 0, 0);
    ExpectVec(m->faces[2].normal, 0, 0, 0);
    ExpectVec(m->faces[3].normal, 0, 0, 0);
    ExpectVec(m->skinnedNormals[0], 0, 0, -1);
    for (int v = 0; v < 7; ++v) EXPECT_FALSE(std::isnan(m->skinnedNormals[v].x));

    // A position count that runs ahead of its arrays skins only what is there.
    m->positionCount = 50;
    EXPECT_TRUE(Model3_SkinVertices(*m, pose));
}

// A grid large enough for the skin and the normals to be split over the worker threads comes out
// bit for bit as each vertex alone: its blend on its own, and its normal from a small patch of its
// four faces (too small to be split), wherever the parts of the split begin and end.
TEST(Model3Skin, ALargeModelSkinsAndAveragesAsEachVertexAlone) {
    constexpr int kAcross = 121, kRows = 101;  // 12,221 positions, 12,000 quads
    Chain c;
    Model3& m = *c.m;
    m.positionCount = kAcross * kRows;
    m.positions.resize(static_cast<std::size_t>(m.positionCount));
    m.bindings.resize(m.positions.size());
    for (int i = 0; i < m.positionCount; ++i) {
        const float x = static_cast<float>(i % kAcross) * 0.1f, y = static_cast<float>(i / kAcross) * 0.1f;
        m.positions[static_cast<std::size_t>(i)] = {x, y, 0.3f * std::sin(x * 1.7f) * std::cos(y * 0.9f)};
        m.bindings[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 3),
                                                   static_cast<std::uint8_t>((i + 1) % 3), (i % 5) / 4.0f, 0};
    }
    auto quad = [](Model3Face& f, int p, int across) {
        const int corners[4] = {p, p + across, p + across + 1, p + 1};
        f.cornerCount = 4;
        for (int k = 0; k < 4; ++k) f.corners[k].position = corners[k];
    };
    m.faceCount = (kAcross - 1) * (kRows - 1);
    m.faces.resize(static_cast<std::size_t>(m.faceCount));
    for (int r = 0; r + 1 < kRows; ++r)
        for (int col = 0; col + 1 < kAcross; ++col)
            quad(m.faces[static_cast<std::size_t>(r * (kAcross - 1) + col)], r * kAcross + col, kAcross);
    Model3_EnsureArrays(m);
    m.normalSkinning = 1;
    const std::vector<Model3Binding> bindings = m.bindings;
    ASSERT_TRUE(Model3_SkinVertices(m, c.pose));

    auto same = [](const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int i = 0; i < m.positionCount; ++i) {
        Model3Binding b = bindings[static_cast<std::size_t>(i)];
        const Vec3 alone = Model3_SkinPosition(m, c.pose, b, m.positions[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(same(alone, m.skinnedPositions[static_cast<std::size_t>(i)])) << "position " << i;
    }
    // Every interior vertex near where a split into 2 to 4 parts begins, and a spread of others.
    std::vector<int> checked;
    for (int parts = 2; parts <= 4; ++parts)
        for (int p = 1; p < parts; ++p)
            for (int d = -2; d <= 2; ++d) checked.push_back(m.positionCount * p / parts + d);
    for (int i = 0; i < m.positionCount; i += 97) checked.push_back(i);
    PreallocateFlag = 0;
    auto patch = Model3_Alloc();
    patch->positionCount = 9;
    patch->faceCount = 4;
    patch->faces.resize(4);
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col) quad(patch->faces[static_cast<std::size_t>(r * 2 + col)], r * 3 + col, 3);
    for (int v : checked) {
        const int r = v / kAcross, col = v % kAcross;
        if (r < 1 || r + 1 >= kRows || col < 1 || col + 1 >= kAcross) continue;
        Vec3 points[9], normals[9];
        for (int k = 0; k < 9; ++k)
            points[k] = m.skinnedPositions[static_cast<std::size_t>((r - 1 + k / 3) * kAcross + col - 1 + k % 3)];
        Model3_AverageFaceNormals(*patch, points, normals, 9);
        EXPECT_TRUE(same(normals[4], m.skinnedNormals[static_cast<std::size_t>(v)])) << "normal " << v;
        const Model3Face& own = m.faces[static_cast<std::size_t>(r * (kAcross - 1) + col)];
        EXPECT_TRUE(same(patch->faces[3].normal, own.normal)) << "face at " << v;
    }
}

}  // namespace
