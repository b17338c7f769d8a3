// The model ID table's slots, scene objects and their world matrices, and the render data of the
// drawing types checked through the device's buffers.
#include <gtest/gtest.h>

#include <cmath>

#include "loader_fixture.h"
#include "platform/gfx/device.h"
#include "runtime/core/device.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_skin.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"

namespace {

using Scene = LibraryFixture;

TEST_F(Scene, ModelIdsAreReusedAndStopAt256) {
    EXPECT_EQ(Model3_Create(), 0);
    EXPECT_EQ(Model3_Create(), 1);
    EXPECT_FALSE(Model3_IsLoaded(0));
    EXPECT_EQ(Model3_Get(-1), nullptr);
    EXPECT_EQ(Model3_Get(Model3_Count()), nullptr);
    Model3_ReleaseAll();
    EXPECT_NE(Model3_Get(0), nullptr);
    Model3_ProcessReleases();
    EXPECT_EQ(Model3_Get(0), nullptr);
    EXPECT_EQ(Model3_Get(1), nullptr);
    EXPECT_EQ(Model3_Count(), 2);
    for (int i = 0; i < kModel3MaxIds; ++i) ASSERT_EQ(Model3_Create(), i);
    EXPECT_EQ(Model3_Create(), -1);
    EXPECT_EQ(Model3_Count(), kModel3MaxIds);
}

bool MatrixNear(const Matrix& a, const Matrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f) return false;
    return true;
}

TEST_F(Scene, ObjectsAreReusedAndBuildTheirWorldMatrices) {
    EXPECT_EQ(ObjectCreate(), 0);
    EXPECT_EQ(ObjectCreate(), 1);
    EXPECT_EQ(Object_Get(1)->modelId, 1);
    OBJECT* o = Object_Get(0);
    Object_SetPosition(o, 1, 2, 3);
    Object_SetQuaternion(o, 0, 0, 0, 2);
    Object_UpdateAllMatrices();
    Matrix expect;
    Matrix_FromQuatPosScale(expect, 1, 2, 3, 0, 0, 0, 1, 1, 1, 1);
    EXPECT_TRUE(MatrixNear(Object_GetMatrix(0)->world, expect));
    EXPECT_EQ(o->quaternion.w, 2.0f);  // the stored quaternion is not normalised

    // Euler mode again: (90, 0, 0) is a quarter turn about Y, x going to -z or +z.
    Object_SetRotation(o, 90, 0, 0);
    Object_UpdateMatrix(0);
    Vec3 p;
    Vec3_TransformCoord(p, 1, 0, 0, Object_GetMatrix(0)->world);
    EXPECT_NEAR(std::fabs(p.z - 3.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);

    // A reused object starts in Euler mode even after a quaternion user.
    Object_SetQuaternion(o, 0, 0.7071f, 0, 0.7071f);
    Object_Delete(0);
    EXPECT_EQ(ObjectCreate(), 0);
    EXPECT_EQ(Object_GetMatrix(0)->rotationMode, 0);
    o->euler = {0, 90, 0};  // a caller writing the fields directly
    Object_UpdateMatrix(0);
    Matrix euler;
    Matrix_ComposeEulerDeg(euler, 0, 0, 0, 0, 90, 0, 1, 1, 1);
    EXPECT_TRUE(MatrixNear(Object_GetMatrix(0)->world, euler));
    EXPECT_EQ(Object_Count(), 2);
    EXPECT_FALSE(Object_SetPosition(Object_Get(5), 0, 0, 0));

    for (int i = 2; i < kObjectMax; ++i) ASSERT_EQ(ObjectCreate(), i);
    EXPECT_EQ(ObjectCreate(), -1);
}

// A quad and a triangle in group 0 sharing two corners, a lone triangle in group 1.
void FillModel(Model3& m) {
    m.positionCount = 5;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}};
    m.uvCount = 1;
    m.uvs = {{0, 0}};
    m.normalCount = 1;
    m.normals = {{0, 0, -1}};
    m.colourCount = 1;
    m.colours = {{10, 20, 30, 255}};
    m.bindings.assign(5, Model3Binding{1, 2, 0.5f, 0});
    m.faceCount = 4;
    m.faces.resize(4);
    m.faces[0].cornerCount = 4;
    for (int c = 0; c < 4; ++c) m.faces[0].corners[c] = {c, 0, 0, 0};
    m.faces[1].cornerCount = 3;
    m.faces[1].corners[0] = {0, 0, 0, 0};
    m.faces[1].corners[1] = {2, 0, 0, 0};
    m.faces[1].corners[2] = {4, 0, 0, 0};
    m.faces[2].cornerCount = 2;  // a line: no triangle
    m.faces[3].cornerCount = 3;
    m.faces[3].corners[0] = {0, 0, 0, 0};
    m.faces[3].corners[1] = {1, 0, 0, 0};
    m.faces[3].corners[2] = {4, 0, 0, 0};
    m.faces[3].group = 1;
    m.groupCount = 2;
    m.skinnedPositions = m.positions;
    m.skinnedNormals = m.positions;
}

// The exact size of a buffer: the last byte locks, the one after does not.
template <class Lock, class Unlock>
bool HoldsBytes(std::uint32_t bytes, Lock lock, Unlock unlock) {
    if (bytes == 0) return false;
    if (!lock(bytes - 1)) return false;
    unlock();
    return lock(bytes) == nullptr;
}

TEST_F(Scene, RenderDataOfEachTypeHoldsItsVerticesAndIndices) {
    ASSERT_GE(Window_CreateWithDevice(), 0);
    plat::gfx::Device* device = Lib_Device();
    ASSERT_NE(device, nullptr);
    const int id = Model3_Create();
    Model3* m = Model3_Get(id);
    Model3Gpu* gpu = Model3Gpu_Get(id);
    FillModel(*m);
    auto vbBytes = [&](plat::gfx::VertexBufferId vb, std::uint32_t bytes) {
        return HoldsBytes(
            bytes, [&](std::uint32_t at) { return device->LockVertexBuffer(vb, at, 1); },
            [&] { device->UnlockVertexBuffer(vb); });
    };
    auto ibBytes = [&](plat::gfx::IndexBufferId ib, std::uint32_t bytes) {
        return HoldsBytes(
            bytes, [&](std::uint32_t at) { return device->LockIndexBuffer(ib, at, 1); },
            [&] { device->UnlockIndexBuffer(ib); });
    };
    auto build = [&](int type) {
        m->vbType = type;
        m->rebuild = 1;
        ASSERT_TRUE(Model3_RebuildBuffers(m, gpu, device));
        EXPECT_EQ(m->rebuild, 0);
    };

    build(1);  // quad 2 + triangle 1 = 9 corners in group 0, 3 in group 1
    ASSERT_TRUE(gpu->vb1);
    EXPECT_EQ(gpu->vb1->groups[0].size(), 9u);
    EXPECT_EQ(gpu->vb1->groups[1].size(), 3u);
    EXPECT_EQ(gpu->vb1->groups[0][5].corner, 3);  // second fan triangle (0, 2, 3)
    EXPECT_EQ(gpu->vb1->groups[0][6].face, 1);
    EXPECT_EQ(gpu->vb1->groups[0][0].v.diffuse, 0xFFC8C8C8u);  // the group colour

    build(2);
    EXPECT_EQ(gpu->counts[0], 9);
    EXPECT_TRUE(vbBytes(gpu->vertexBuffers[0], 9 * 36));
    EXPECT_TRUE(vbBytes(gpu->vertexBuffers[1], 3 * 36));

    build(3);  // five distinct positions in group 0 (0..4 all used), nine indices, 16-bit
    ASSERT_TRUE(gpu->vb3);
    EXPECT_EQ(gpu->vb3->groups[0].stage.Count(), 5);
    EXPECT_EQ(gpu->vb3->groups[0].triangleCount, 3);
    EXPECT_EQ(gpu->counts[0], 9);
    EXPECT_TRUE(vbBytes(gpu->vertexBuffers[0], 5 * 36));
    EXPECT_TRUE(ibBytes(gpu->indexBuffers[0], 9 * 2));

    build(4);  // one bone pair: one batch per group, no mixed face
    ASSERT_TRUE(gpu->vb4);
    ASSERT_EQ(gpu->vb4->groups[0].size(), 1u);
    EXPECT_EQ(gpu->vb4->groups[0][0].indexCount, 9);
    EXPECT_TRUE(vbBytes(gpu->vb4->groups[0][0].vertexBuffer, 5 * 40));
    for (std::uint8_t f : gpu->vb4->mixed) EXPECT_EQ(f, 0);
    m->bindings[2].bone1 = 3;  // the quad and the first triangle now mix pairs
    build(4);
    EXPECT_EQ(gpu->vb4->mixed[0], 1);
    EXPECT_EQ(gpu->vb4->mixed[1], 1);
    EXPECT_EQ(gpu->vb4->mixed[3], 0);

    build(5);  // groups share vertices model-wide; both bones travel in the index bytes
    ASSERT_TRUE(gpu->vb5);
    EXPECT_EQ(gpu->vb5->stage.Count(), 5);
    EXPECT_TRUE(vbBytes(gpu->vertexBuffers[0], 5 * 32));
    EXPECT_TRUE(ibBytes(gpu->indexBuffers[1], 3 * 2));
    auto* v = static_cast<Model3VBBoneVertex*>(device->LockVertexBuffer(gpu->vertexBuffers[0], 0, 0));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0].bones, 1u | (2u << 8));
    device->UnlockVertexBuffer(gpu->vertexBuffers[0]);

    build(9);
    ASSERT_TRUE(gpu->vb9);
    EXPECT_EQ(gpu->vb9->groups[0].vertices.size(), 5u);
    EXPECT_EQ(gpu->vb9->groups[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 4}));

    build(8);  // not built yet: drawn per face
    EXPECT_EQ(m->vbType, 0);

    // Released, the render data holds nothing for the ID's next model.
    Model3_Release(id);
    Model3_ProcessReleases();
    EXPECT_FALSE(gpu->vertexBuffers[0]);
    EXPECT_FALSE(gpu->vb1);
    EXPECT_FALSE(gpu->vb4);
    EXPECT_FALSE(gpu->vb9);
}

TEST(ColourPacking, ChannelsTruncateKeepTheirLowBitsAndFileGarbageStaysDefined) {
    const float plain[4] = {255, 255, 255, 255}, half[4] = {255, 255, 255, 128};
    const float nan = std::nanf("");
    struct Case {
        Model3Rgba colour;
        const float* tint;
        std::uint32_t want;
    } cases[] = {
        {{200, 200, 200, 255}, half, 0x80C8C8C8u},     // alpha 255 x 128 / 255
        {{10.9f, 20.5f, 30.99f, 255}, plain, 0xFF0A141Eu},
        {{300, 0, 0, 255}, plain, 0xFF2C0000u},        // red keeps its low 8 bits
        {{nan, 1e30f, -1e30f, nan}, plain, 0x0000FF00u},  // NaN 0, past the range its ends
    };
    for (const Case& c : cases) EXPECT_EQ(Model3VB_PackColour(c.colour, c.tint), c.want) << std::hex << c.want;
    EXPECT_EQ(Model3_Truncate(-2.7f), -2);
    EXPECT_EQ(Model3_Truncate(3e9f), 2147483647);
    EXPECT_EQ(Model3_Truncate(-3e9f), -2147483647 - 1);
}

TEST_F(Scene, IndicesPastSixteenBitsTakeThirtyTwo) {
    ASSERT_GE(Window_CreateWithDevice(), 0);
    plat::gfx::Device* device = Lib_Device();
    const int id = Model3_Create();
    Model3* m = Model3_Get(id);
    // 70,000 distinct positions in triangles of group 1 after one triangle of group 0: the
    // model-wide numbers of type 5 pass 65,535 though no group is large.
    const int tris = 23400;
    m->positionCount = tris * 3;
    m->positions.resize(static_cast<std::size_t>(m->positionCount));
    for (int i = 0; i < m->positionCount; ++i) m->positions[static_cast<std::size_t>(i)] = {float(i), 0, 0};
    m->bindings.assign(m->positions.size(), Model3Binding{});
    m->uvCount = 1;
    m->uvs = {{0, 0}};
    m->faceCount = tris;
    m->faces.resize(static_cast<std::size_t>(tris));
    for (int f = 0; f < tris; ++f) {
        Model3Face& face = m->faces[static_cast<std::size_t>(f)];
        face.cornerCount = 3;
        for (int c = 0; c < 3; ++c) face.corners[c] = {f * 3 + c, 0, 0, 0};
        face.group = f == tris - 1 ? 1 : 0;
    }
    m->groupCount = 2;
    m->vbType = 5;
    m->rebuild = 1;
    ASSERT_TRUE(Model3_RebuildBuffers(m, Model3Gpu_Get(id), device));
    Model3Gpu* gpu = Model3Gpu_Get(id);
    EXPECT_EQ(gpu->counts[1], 3);
    // Three 32-bit indices: 12 bytes.
    EXPECT_NE(device->LockIndexBuffer(gpu->indexBuffers[1], 11, 1), nullptr);
    device->UnlockIndexBuffer(gpu->indexBuffers[1]);
    EXPECT_EQ(device->LockIndexBuffer(gpu->indexBuffers[1], 12, 1), nullptr);
}

// FillModel on three bones: bone 1 moved by (1, 0, 0), bone 2 by (0, 2, 0). Positions 0..3 are half
// on each (moved by (0.5, 1, 0)); position 4 is on bone 1 alone (moved by (1, 0, 0)).
class SkinnedBuffers : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        ASSERT_GE(Window_CreateWithDevice(), 0);
        device = Lib_Device();
        ASSERT_NE(device, nullptr);
        const int id = Model3_Create();
        m = Model3_Get(id);
        gpu = Model3Gpu_Get(id);
        FillModel(*m);
        m->bindings[4] = Model3Binding{1, 2, 1.0f, 0};
        m->boneCount = 3;
        m->animate = 1;
        Model3_ComputeBindMatrices(*m, gpu->pose);
        Matrix t;
        Matrix_Translation(t, 1, 0, 0);
        Model3_SetBoneMatrix(gpu->pose, 1, t);
        Matrix_Translation(t, 0, 2, 0);
        Model3_SetBoneMatrix(gpu->pose, 2, t);
    }
    void Build(int type) {
        m->vbType = type;
        m->rebuild = 1;
        ASSERT_TRUE(Model3_RebuildBuffers(m, gpu, device));
    }
    // The first n vertices of group 0's buffer as `type` builds them, and after one skin.
    void BuildAndSkin(int type, std::size_t n, std::vector<Model3VBVertex>& built,
                      std::vector<Model3VBVertex>& after) {
        Build(type);
        built = Read(0, n);
        ASSERT_EQ(built.size(), n);
        ASSERT_TRUE(Model3_SkinVertices(*m, *gpu, device));
        after = Read(0, n);
        ASSERT_EQ(after.size(), n);
    }
    static Vec3 Moved(const Vec3& p, int k) { return k == 4 ? Vec3{p.x + 1, p.y, p.z} : Vec3{p.x + 0.5f, p.y + 1, p.z}; }
    // A copy of the first n vertices of a group's buffer, read through the lock.
    std::vector<Model3VBVertex> Read(int group, std::size_t n) {
        const auto vb = gpu->vertexBuffers[static_cast<std::size_t>(group)];
        auto* v = static_cast<Model3VBVertex*>(
            device->LockVertexBuffer(vb, 0, static_cast<std::uint32_t>(n * sizeof(Model3VBVertex))));
        if (!v) return {};
        std::vector<Model3VBVertex> out(v, v + n);
        device->UnlockVertexBuffer(vb);
        return out;
    }
    plat::gfx::Device* device = nullptr;
    Model3* m = nullptr;
    Model3Gpu* gpu = nullptr;
};

void ExpectPosition(const Model3VBVertex& v, const Vec3& p, const std::string& what) {
    EXPECT_FLOAT_EQ(v.x, p.x) << what;
    EXPECT_FLOAT_EQ(v.y, p.y) << what;
    EXPECT_FLOAT_EQ(v.z, p.z) << what;
}

TEST_F(SkinnedBuffers, TypeTwoRewritesEveryCornerInBuildOrderKeepingColourAndUv) {
    m->normalSkinning = 1;
    m->uvCount = 5;  // a UV and a colour per corner, so keeping them is visible
    m->uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}, {0.9f, 1.0f}};
    for (auto& f : m->faces)
        for (auto& c : f.corners) c.uv = c.position;
    std::vector<Model3VBVertex> built, after;
    ASSERT_NO_FATAL_FAILURE(BuildAndSkin(2, 9, built, after));
    // The quad's fan (0, 1, 2) (0, 2, 3), then the triangle (0, 2, 4).
    const int order[9] = {0, 1, 2, 0, 2, 3, 0, 2, 4};
    for (int i = 0; i < 9; ++i) {
        const auto k = static_cast<std::size_t>(order[i]);
        const std::string what = "vertex " + std::to_string(i);
        ExpectPosition(after[static_cast<std::size_t>(i)], Moved(m->positions[k], order[i]), what);
        EXPECT_EQ(after[static_cast<std::size_t>(i)].nx, m->skinnedNormals[k].x) << what;
        EXPECT_EQ(after[static_cast<std::size_t>(i)].ny, m->skinnedNormals[k].y) << what;
        EXPECT_EQ(after[static_cast<std::size_t>(i)].nz, m->skinnedNormals[k].z) << what;
        EXPECT_EQ(after[static_cast<std::size_t>(i)].diffuse, built[static_cast<std::size_t>(i)].diffuse) << what;
        EXPECT_EQ(after[static_cast<std::size_t>(i)].u, m->uvs[k].u) << what;
        EXPECT_EQ(after[static_cast<std::size_t>(i)].v, m->uvs[k].v) << what;
    }
    // The triangle of group 1 is (0, 1, 4) in its own buffer.
    const std::vector<Model3VBVertex> lone = Read(1, 3);
    ASSERT_EQ(lone.size(), 3u);
    ExpectPosition(lone[1], Moved(m->positions[1], 1), "group 1");
    ExpectPosition(lone[2], Moved(m->positions[4], 4), "group 1");

    // Without normal skinning the built normals stay.
    Build(2);
    m->normalSkinning = 0;
    m->skinnedNormals.assign(m->skinnedNormals.size(), Vec3{9, 9, 9});
    ASSERT_TRUE(Model3_SkinVertices(*m, *gpu, device));
    const std::vector<Model3VBVertex> plain = Read(0, 9);
    ASSERT_EQ(plain.size(), 9u);
    EXPECT_EQ(plain[4].nz, -1.0f);
    ExpectPosition(plain[4], Moved(m->positions[2], 2), "without normal skinning");
}

TEST_F(SkinnedBuffers, TypeThreeSkinsItsOwnVerticesAndKeepsTheirNormals) {
    std::vector<Model3VBVertex> built, after;
    ASSERT_NO_FATAL_FAILURE(BuildAndSkin(3, 5, built, after));
    const Model3VBGroup3& g = gpu->vb3->groups[0];
    for (int i = 0; i < 5; ++i) {
        const auto k = static_cast<std::size_t>(i);  // first met in position order
        const std::string what = "vertex " + std::to_string(i);
        ExpectPosition(after[k], Moved(m->positions[k], i), what);
        EXPECT_EQ(g.skinned[k].x, after[k].x) << what;
        EXPECT_EQ(after[k].nz, built[k].nz) << what;
        EXPECT_EQ(after[k].diffuse, built[k].diffuse) << what;
    }
    // The record's own skinned positions are not kept for this type.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m->skinnedPositions[static_cast<std::size_t>(i)].x, m->positions[static_cast<std::size_t>(i)].x);
    // Skinned from the staged rest positions every frame, not from the last frame's result.
    ASSERT_TRUE(Model3_SkinVertices(*m, *gpu, device));
    ExpectPosition(Read(0, 5)[2], Moved(m->positions[2], 2), "second frame");
    // A bone past the bone count is rewritten to the root in the staged binding.
    gpu->vb3->groups[0].stage.bindings[0] = Model3Binding{40, 40, 0.5f, 0};
    ASSERT_TRUE(Model3_SkinVertices(*m, *gpu, device));
    EXPECT_EQ(gpu->vb3->groups[0].stage.bindings[0].bone0, 0);
    ExpectPosition(Read(0, 5)[0], m->positions[0], "root");
}

TEST_F(SkinnedBuffers, TypeOneListFollowsTheSkinnedArrays) {
    m->normalSkinning = 1;
    Build(1);
    ASSERT_TRUE(Model3_SkinVertices(*m, *gpu, device));
    const int order[9] = {0, 1, 2, 0, 2, 3, 0, 2, 4};
    const auto& list = gpu->vb1->groups[0];
    ASSERT_EQ(list.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const auto k = static_cast<std::size_t>(order[i]);
        ExpectPosition(list[static_cast<std::size_t>(i)].v, Moved(m->positions[k], order[i]), "vertex " + std::to_string(i));
        EXPECT_EQ(list[static_cast<std::size_t>(i)].v.nz, m->skinnedNormals[k].z);
    }
}

TEST_F(SkinnedBuffers, BuffersOfAnotherTypeAreLeftAlone) {
    // Group buffers of type 3 while the type says 2 before its rebuild: their layout is not type 2's.
    Build(3);
    const std::vector<Model3VBVertex> built = Read(0, 5);
    m->vbType = 2;
    ASSERT_TRUE(Model3_SkinVertices(*m, *gpu, device));
    const std::vector<Model3VBVertex> after = Read(0, 5);
    ASSERT_EQ(after.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(after[i].x, built[i].x);
    // Without a device the record and the staged data still move; nothing is locked.
    Build(3);
    ASSERT_TRUE(Model3_SkinVertices(*m, *gpu, nullptr));
    EXPECT_FLOAT_EQ(gpu->vb3->groups[0].skinned[4].x, 3.0f);
    EXPECT_EQ(Read(0, 5)[4].x, 2.0f);
    // Not animating: nothing moves.
    m->animate = 0;
    EXPECT_FALSE(Model3_SkinVertices(*m, *gpu, device));
}

}  // namespace
