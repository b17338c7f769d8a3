// Model drawing through the real device: the lit image of every buffered type, the draw order of
// opaque and translucent groups, the alpha-test cut-out and the toon stage.
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "program_folder.h"
#include "render_fixture.h"
#include "runtime/model3/model3_draw.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"
#include "runtime/render/render_state.h"
#include "runtime/render/scene_render.h"
#include "runtime/render/texture.h"
#include "runtime/render/effect_slots.h"
#include "runtime/model3/model3_skin.h"
#include "runtime/model3/model3_pose.h"

namespace rendertest {
namespace {

// Quad models, each on its own scene object at the identity, seen by LookAtQuads on a 64 x 64
// back buffer: model x and y of -1..1 at z 0 cover pixels 24..39.
class ModelMaterial : public RenderTest {
protected:
    void SetUp() override {
        Open(64, 64);
        Object_FreeAll();
        LookAtQuads();
    }
    void TearDown() override {
        Render_ReleaseDeviceResources();  // no effect of this device outlives it
        Toon = ToonRamp{};
        Model3Draw = Model3DrawState{};
        RenderTest::TearDown();
    }
    // A quad from (x0, y0) to (x1, y1) at depth z facing the camera, unlit, in one group of `colour`.
    Model3* AddQuad(float x0, float y0, float x1, float y1, float z, std::array<float, 4> colour) {
        const QuadObject q = AddQuadObject({x0, y0, x1, y1, z, colour});
        EXPECT_TRUE(q.m);
        if (!q.m) return nullptr;
        EXPECT_GE(q.object, 0);
        q.m->lighting = 0;
        ids.push_back(q.id);
        return q.m;
    }
    void Frame(bool lights = false) {
        for (int id : ids) {
            Model3* m = Model3_Get(id);
            m->rebuild = 1;
            ASSERT_TRUE(Model3_RebuildBuffers(m, Model3Gpu_Get(id), dev));
        }
        Draw(lights);
    }
    void Draw(bool lights = false) {
        Clear(0xFF000000u);
        if (lights) Render_SetFrameMaterialAndLight();
        RenderStates_Default();
        dev->SetRenderState(gfx::RS::CullMode, gfx::kCullNone);
        Render_BuildDrawLists();
        Render_DrawListsFixed();
    }
    std::vector<int> ids;
};

TEST_F(ModelMaterial, LitQuadIsTheSameInEveryBufferedTypeAndFollowsTheLightFormula) {
    Model3* m = AddQuad(-1, -1, 1, 1, 0, {255, 255, 255, 255});
    SplitTexture(ids[0], 0xFFFF0000u, 0xFF0000FFu);
    m->lighting = 1;
    // A point light 2 units in front of the centre: every corner sees it at N.L = 2 / sqrt(6).
    SceneParams.lightPosition[0] = 0, SceneParams.lightPosition[1] = 0, SceneParams.lightPosition[2] = -2;
    SceneParams.lightColor[0] = SceneParams.lightColor[1] = SceneParams.lightColor[2] = 0.5f;
    RenderVals.ambient[0] = RenderVals.ambient[1] = RenderVals.ambient[2] = 0.125f;
    const double lit = 0.125 + 0.5 * 2.0 / std::sqrt(6.0);
    const int want = static_cast<int>(std::lround(lit * 255.0));  // 136
    std::uint32_t first[2] = {0, 0};
    for (int type : {0, 1, 2, 3, 9}) {
        m->vbType = type;
        Frame(true);
        EXPECT_TRUE(At(27, 32, {want, 0, 0}, 6)) << "type " << type;
        EXPECT_TRUE(At(36, 32, {0, 0, want}, 6)) << "type " << type;
        EXPECT_TRUE(At(3, 3, {0, 0, 0})) << "type " << type;
        if (type == 0) {
            first[0] = Pixel(27, 32), first[1] = Pixel(36, 35);
        } else {
            EXPECT_TRUE(At(27, 32, Split(first[0]), 2)) << "type " << type << " differs from type 0";
            EXPECT_TRUE(At(36, 35, Split(first[1]), 2)) << "type " << type << " differs from type 0";
        }
    }
    // The light option off draws the same model unlit, at full texture colour.
    Model3Draw.lightOption = 0;
    Frame(true);
    EXPECT_TRUE(At(27, 32, {255, 0, 0}, 24));
}

TEST_F(ModelMaterial, OpaqueDrawsBeforeTranslucentWhateverTheBuildOrder) {
    // Object 0 is the translucent one, nearer; object 1 the opaque one behind it. Drawn in build
    // order, the translucent quad would fill depth first and hide the opaque one behind it.
    AddQuad(-1, -1, 1, 1, -1, {255, 0, 0, 128});
    AddQuad(-1, -1, 1, 1, 0, {0, 0, 255, 255});
    for (int type : {0, 2}) {
        for (int id : ids) Model3_Get(id)->vbType = type;
        Frame();
        ASSERT_EQ(SceneRenderer.opaque.size(), 1u);
        ASSERT_EQ(SceneRenderer.translucent.size(), 1u);
        EXPECT_EQ(SceneRenderer.translucent[0].object, 0);
        // Half red over the blue quad.
        EXPECT_TRUE(At(32, 32, {128, 0, 127}, 8)) << "type " << type;
    }
}

TEST_F(ModelMaterial, TranslucentGroupsDrawFarToNear) {
    // Built near first: only the sort puts the far (blue) quad first. Half-alpha red over half
    // blue over black gives (128, 0, 64); the wrong order gives (64, 0, 128), or red alone when
    // the near quad's depth hides the far one.
    AddQuad(-1, -1, 1, 1, -1, {255, 0, 0, 128});
    AddQuad(-1, -1, 1, 1, 0, {0, 0, 255, 128});
    Frame();
    ASSERT_EQ(SceneRenderer.translucent.size(), 2u);
    EXPECT_EQ(SceneRenderer.translucent[0].object, 1);
    EXPECT_TRUE(At(32, 32, {128, 0, 64}, 8));
    // Move the red quad behind the blue one: the order follows the distance, not the object.
    Model3* red = Model3_Get(ids[0]);
    for (auto& p : red->positions) p.z = 1;
    red->skinnedPositions = red->positions;
    red->groups[0].centre.z = 1;
    Frame();
    EXPECT_EQ(SceneRenderer.translucent[0].object, 0);
    EXPECT_TRUE(At(32, 32, {64, 0, 128}, 8));
}

TEST_F(ModelMaterial, AlphaTestCutsOutTexelsBelowTheReference) {
    Model3* m = AddQuad(-1, -1, 1, 1, 0, {255, 255, 255, 255});
    // Left half red at alpha 100, right half blue opaque.
    SplitTexture(ids[0], 0x64FF0000u, 0xFF0000FFu);
    for (int type : {0, 3}) {
        m->vbType = type;
        m->groups[0].alphaTest = 0;
        Frame();
        EXPECT_TRUE(At(27, 32, {100, 0, 0}, 10)) << "blended without the test, type " << type;
        m->groups[0].alphaTest = 1;
        m->groups[0].alphaReference = 128;
        Frame();
        EXPECT_TRUE(At(27, 32, {0, 0, 0})) << "cut out, type " << type;
        EXPECT_TRUE(At(36, 32, {0, 0, 255}, 24)) << "kept, type " << type;
        m->groups[0].alphaReference = 64;
        Frame();
        EXPECT_TRUE(At(27, 32, {100, 0, 0}, 10)) << "above a lower reference, type " << type;
    }
    // The test does not outlive its group.
    EXPECT_EQ(dev->GetRenderState(gfx::RS::AlphaTestEnable), gfx::kFalse);
}

TEST_F(ModelMaterial, ToonStageDarkensByTheRamp) {
    Model3* m = AddQuad(-1, -1, 1, 1, 0, {255, 255, 255, 255});
    SplitTexture(ids[0], 0xFFFF0000u, 0xFF0000FFu);
    // A ramp of one grey level, so the darkening does not depend on where the ramp is read.
    std::uint32_t ramp[32 * 4];
    for (std::uint32_t& p : ramp) p = 0xFF606060u;
    Toon.texture = dev->CreateTextureFromPixels(32, 4, ramp);
    ASSERT_TRUE(Toon.texture);
    for (int type : {0, 2, 9}) {
        m->vbType = type;
        Toon.on = 0;
        m->lighting = 0;
        Frame();
        EXPECT_TRUE(At(27, 32, {255, 0, 0}, 24)) << "unlit without the ramp, type " << type;
        // Lit with no light set would be black: the toon stage turns lighting off.
        Toon.on = 1;
        m->lighting = 1;
        Frame();
        EXPECT_TRUE(At(27, 32, {0x60, 0, 0}, 8)) << "type " << type;
        EXPECT_TRUE(At(36, 32, {0, 0, 0x60}, 8)) << "type " << type;
        dev->SetTexture(1, gfx::TextureId{});
    }
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// A quad on two bones: the left corners on bone 0 (the root, still), the right corners a quarter
// on bone 0 and three quarters on bone 1, which is moved by (2, 0.5, 0).
class SkinnedDraw : public ModelMaterial {
protected:
    void SetUp() override {
        ModelMaterial::SetUp();
        // The shipped Bone.fx of type 5.
        ZV.dataFolder = Test_SourceDataFolder().string();
        m = AddQuad(-1, -1, 1, 1, 0, {255, 255, 255, 255});
        ASSERT_TRUE(m);
        m->boneCount = 2;
        m->animate = 1;
        m->bindings[0] = m->bindings[1] = Model3Binding{0, 1, 1.0f, 0};
        m->bindings[2] = m->bindings[3] = Model3Binding{0, 1, 0.25f, 0};
        gpu = Model3Gpu_Get(ids[0]);
        Model3_ComputeBindMatrices(*m, gpu->pose);
        Matrix_Translation(move, 2.0f, 0.5f, 0.0f);
        ASSERT_TRUE(Model3_SetBoneMatrix(gpu->pose, 1, move));
        // Where the processor puts the corners.
        m->vbType = 0;
        ASSERT_TRUE(Model3_SkinVertices(*m, gpu->pose));
        skinned = m->skinnedPositions;
        ASSERT_GT((skinned[2].x + skinned[3].x) / 2, 2.0f) << "the CPU pass moved the right edge";
        m->skinnedPositions = m->positions;  // the buffered types must not read these
    }
    // A frame of the model in `type`: built, skinned on the pose as the frame update does, drawn.
    void SkinnedFrame(int type, bool lights = false) {
        m->vbType = type;
        m->rebuild = 1;
        ASSERT_TRUE(Model3_RebuildBuffers(m, gpu, dev));
        Skin(lights);
    }
    // The next frame's skin and draw, without a rebuild.
    void Skin(bool lights = false) {
        ASSERT_TRUE(Model3_SkinVertices(*m, *gpu, dev));
        if (m->vbType != 0) m->skinnedPositions = m->positions;  // only type 0 draws from these
        Draw(lights);
    }
    static int Px(float x) { return static_cast<int>(std::floor(32.0f + 8.0f * x)); }
    static int Py(float y) { return static_cast<int>(std::floor(32.0f - 8.0f * y)); }
    // Probes just inside and just outside the left and right edges of the quad `at`, and inside
    // the moved part that the rest pose does not cover.
    void ExpectShape(const std::vector<Vec3>& at, const std::string& what) {
        const Vec3 l = at[0], r0 = at[3], r1 = at[2];
        const float rx = (r0.x + r1.x) / 2, ry = (r0.y + r1.y) / 2;
        EXPECT_TRUE(At(Px(rx - 0.4f), Py(ry), {255, 255, 255}, 12)) << what;
        EXPECT_TRUE(At(Px(rx + 0.4f), Py(ry), {0, 0, 0}, 12)) << what;
        EXPECT_TRUE(At(Px(l.x + 0.4f), Py(0), {255, 255, 255}, 12)) << what;
        EXPECT_TRUE(At(Px(l.x - 0.4f), Py(0), {0, 0, 0}, 12)) << what;
        EXPECT_TRUE(At(Px(r1.x - 0.4f), Py(r1.y - 0.3f), {255, 255, 255}, 12)) << what;
    }
    void ExpectSkinnedShape(const std::string& what) { ExpectShape(skinned, what); }
    Model3* m = nullptr;
    Model3Gpu* gpu = nullptr;
    Matrix move;
    std::vector<Vec3> skinned;
};

TEST_F(SkinnedDraw, EveryAnimatedTypeLandsWhereTheProcessorSkinsFrameAfterFrame) {
    for (int type : {1, 2, 3, 4, 5}) {
        const std::string name = "type " + std::to_string(type);
        ASSERT_TRUE(Model3_SetBoneMatrix(gpu->pose, 1, move));
        SkinnedFrame(type);
        if (type == 5) {
            ASSERT_TRUE(EffectSlots[kEffectSlotBone].effect) << "Bone.fx did not load";
        }
        ExpectSkinnedShape(name);
        // The bone back at rest: the next frame's skin takes the rest pose again, with no rebuild.
        Matrix rest;
        Matrix_Identity(rest);
        ASSERT_TRUE(Model3_SetBoneMatrix(gpu->pose, 1, rest));
        Skin();
        ExpectShape(m->positions, name + " back at rest");
    }
}

// The whole quad on bone 1, turned 60 degrees about y, lit by a point light far in front: the
// turned normal sees the light at N.L = 0.5, the built one at 1.
TEST_F(SkinnedDraw, NormalsFollowTheSkinWhereTheTypeRefreshesThem) {
    for (auto& b : m->bindings) b = Model3Binding{0, 1, 0.0f, 0};
    Matrix turn;
    Matrix_RotationYDeg(turn, 60.0f);
    ASSERT_TRUE(Model3_SetBoneMatrix(gpu->pose, 1, turn));
    m->lighting = 1;
    SceneParams.lightPosition[0] = 0, SceneParams.lightPosition[1] = 0, SceneParams.lightPosition[2] = -1000;
    SceneParams.lightColor[0] = SceneParams.lightColor[1] = SceneParams.lightColor[2] = 0.5f;
    RenderVals.ambient[0] = RenderVals.ambient[1] = RenderVals.ambient[2] = 0.125f;
    const int turned = static_cast<int>(std::lround((0.125 + 0.5 * 0.5) * 255.0));  // 96
    const int built = static_cast<int>(std::lround((0.125 + 0.5) * 255.0));         // 159
    struct Case {
        int type, normalSkinning, want;
    } cases[] = {
        {2, 1, turned}, {2, 0, built},  // type 2 takes the skinned normals only when they are skinned
        {1, 1, turned},                 // type 1 always takes them
        {3, 1, built},                  // type 3 keeps the normals of its build
        {0, 1, turned},                 // drawn from the record, as the reference
    };
    for (const Case& c : cases) {
        m->normalSkinning = c.normalSkinning;
        SkinnedFrame(c.type, true);
        EXPECT_TRUE(At(32, 32, {c.want, c.want, c.want}, 6))
            << "type " << c.type << ", normal skinning " << c.normalSkinning;
    }
}

TEST_F(SkinnedDraw, BoneEffectTypeFiveSurvivesAReset) {
    m->vbType = 5;
    Frame();
    ASSERT_TRUE(EffectSlots[kEffectSlotBone].effect) << "Bone.fx did not load";
    ExpectSkinnedShape("type 5");
    dev->EndScene();
    ASSERT_EQ(Device_Reset(), 0);
    EXPECT_FALSE(EffectSlots[kEffectSlotBone].effect);
    EXPECT_EQ(EffectSlots[kEffectSlotBone].reload, 1);
    // The device keeps its transforms across a reset, but the library's restore after it puts in
    // its own 45-degree projection; the camera sets ours again. The view still stands.
    SetQuadProjection();
    dev->BeginScene();
    Frame();
    EXPECT_TRUE(EffectSlots[kEffectSlotBone].effect) << "reloaded by its flag";
    ExpectSkinnedShape("type 5 after the reset");
}

// Type 5 with Bone.fx and Bone.fxo as a test's own data folder holds them: a file that does not
// load shows one "ERROR" box naming the file the user has, the model draws nothing, and nothing is
// tried again until the next device reset.
TEST_F(SkinnedDraw, ABoneEffectThatDoesNotLoadShowsOneBoxUntilTheNextReset) {
    namespace fs = std::filesystem;
    std::ifstream in(Test_SourceDataFolder() / "System" / "HLSL" / "Bone.fx", std::ios::binary);
    const std::string shipped{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(shipped.empty());
    const char* broken = "@effect 1\n@bogus\n";
    struct Case {
        const char* what;
        const char* fx;   // null: no such file
        const char* fxo;
        const char* says;  // in the box; null: it loads without one
        const char* never;
    } cases[] = {
        {"a source that does not compile, no compiled file", broken, nullptr, "/System/HLSL/Bone.fx: ", "Bone.fxo"},
        {"no source, a compiled file that does not load", nullptr, broken, "/System/HLSL/Bone.fxo: ", "Bone.fx:"},
        {"neither file", nullptr, nullptr, "/System/HLSL/Bone.fx: the file cannot be read", "Bone.fxo"},
        {"no source, a good compiled file", nullptr, shipped.c_str(), nullptr, nullptr},
    };
    const fs::path data = fs::path(testing::TempDir()) / ("quillon_bone_fx_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        fs::create_directories(data / "System" / "HLSL");
        if (c.fx) std::ofstream(data / "System" / "HLSL" / "Bone.fx", std::ios::binary) << c.fx;
        if (c.fxo) std::ofstream(data / "System" / "HLSL" / "Bone.fxo", std::ios::binary) << c.fxo;
        ZV.dataFolder = data.string();
        Render_ReleaseDeviceResources();  // every case loads afresh
        const std::size_t before = host.Requests().size();
        if (c.says) host.ExpectMessageBox(plat::MessageBoxResult::Ok, c.says);
        SkinnedFrame(5);
        if (!c.says) {
            EXPECT_EQ(host.Requests().size(), before);
            EXPECT_TRUE(EffectSlots[kEffectSlotBone].effect);
            ExpectSkinnedShape("from the compiled file");
            continue;
        }
        std::vector<plat::ModalRecord> asked = host.Requests();
        ASSERT_EQ(asked.size(), before + 1);
        EXPECT_EQ(asked.back().caption, "ERROR");
        EXPECT_EQ(asked.back().text.find(c.never), std::string::npos) << asked.back().text;
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_FALSE(EffectSlots[kEffectSlotBone].effect);
        EXPECT_EQ(Ink({0, 0, 64, 64}, 0xFF000000u), 0) << "the model draws nothing without its effect";
        // Frames go on without a retry, even once the file is mended.
        std::ofstream(data / "System" / "HLSL" / "Bone.fx", std::ios::binary) << shipped;
        Skin();
        Skin();
        EXPECT_EQ(host.Requests().size(), before + 1);
        EXPECT_FALSE(EffectSlots[kEffectSlotBone].effect);
        // The next reset raises the flag: the mended file loads on the next frame.
        dev->EndScene();
        ASSERT_EQ(Device_Reset(), 0);
        SetQuadProjection();
        dev->BeginScene();
        Skin();
        EXPECT_EQ(host.Requests().size(), before + 1);
        EXPECT_TRUE(EffectSlots[kEffectSlotBone].effect) << "loaded after the reset";
        ExpectSkinnedShape("after the reset");
    }
    fs::remove_all(data);
}

}  // namespace
}  // namespace rendertest
