// The states each model draw sees, read from the device's own queries by its draw probe at the
// moment of the draw: material set-up, the stage-0 texture rule, the toon stage, specular, fill
// modes, the world matrix of every record in list order, hidden groups and the edge pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_folder.h"
#include "render_fixture.h"
#include "runtime/model3/model3_draw.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_pose.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"
#include "runtime/render/effect_slots.h"
#include "runtime/render/render_state.h"
#include "runtime/render/scene_render.h"
#include "runtime/render/texture.h"

namespace rendertest {
namespace {

constexpr std::uint32_t kImmediateFormat =
    gfx::vf::kPosition | gfx::vf::kNormal | gfx::vf::kDiffuse | gfx::vf::kSpecular | gfx::vf::kTex1;
constexpr std::uint32_t kBufferFormat = gfx::vf::kPosition | gfx::vf::kNormal | gfx::vf::kDiffuse | gfx::vf::kTex1;

// What one draw call saw.
struct Seen {
    std::uint32_t format = 0;
    std::uint32_t alphaTest = 0, alphaRef = 0, alphaFunc = 0, fill = 0, shade = 0, lighting = 0, specular = 0;
    std::uint32_t vertexBlend = 0, zEnable = 0, srcBlend = 0, destBlend = 0, alphaBlend = 0;
    std::uint32_t tex0 = 0, tex1 = 0;
    std::uint32_t stage1Op = 0, stage1Arg1 = 0, stage1Arg2 = 0;
    gfx::Matrix world, world1;
    std::vector<ImmediateVertex> immediate;  // the head of the shared buffer, for immediate draws
    bool twoD() const { return (format & gfx::vf::kPositionRhw) != 0; }
};

bool SameMatrix(const gfx::Matrix& a, const gfx::Matrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f) return false;
    return true;
}

gfx::Matrix Translation(float x, float y, float z) {
    gfx::Matrix m;
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

gfx::Matrix ToGfx(const Matrix& m) {
    gfx::Matrix g;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g.m[r][c] = m.m[r][c];
    return g;
}

class DrawStates : public RenderTest {
protected:
    void SetUp() override {
        Open(64, 64);
        Object_FreeAll();
        LookAtQuads();
        dev->SetDrawProbe([this] { draws.push_back(Snapshot()); });
    }
    void TearDown() override {
        dev->SetDrawProbe({});
        Render_ReleaseDeviceResources();
        Toon = ToonRamp{};
        Model3Draw = Model3DrawState{};
        SceneRenderer.drawVisibleGroups = 1;
        SceneRenderer.drawBloomGroups = 0;
        RenderTest::TearDown();
    }
    Seen Snapshot() const {
        Seen s;
        s.format = dev->GetVertexFormat();
        s.alphaTest = dev->GetRenderState(gfx::RS::AlphaTestEnable);
        s.alphaRef = dev->GetRenderState(gfx::RS::AlphaRef);
        s.alphaFunc = dev->GetRenderState(gfx::RS::AlphaFunc);
        s.fill = dev->GetRenderState(gfx::RS::FillMode);
        s.shade = dev->GetRenderState(gfx::RS::ShadeMode);
        s.lighting = dev->GetRenderState(gfx::RS::Lighting);
        s.specular = dev->GetRenderState(gfx::RS::SpecularEnable);
        s.vertexBlend = dev->GetRenderState(gfx::RS::VertexBlend);
        s.zEnable = dev->GetRenderState(gfx::RS::ZEnable);
        s.srcBlend = dev->GetRenderState(gfx::RS::SrcBlend);
        s.destBlend = dev->GetRenderState(gfx::RS::DestBlend);
        s.alphaBlend = dev->GetRenderState(gfx::RS::AlphaBlendEnable);
        s.tex0 = dev->GetTexture(0).id;
        s.tex1 = dev->GetTexture(1).id;
        s.stage1Op = dev->GetTextureStageState(1, gfx::TSS::ColorOp);
        s.stage1Arg1 = dev->GetTextureStageState(1, gfx::TSS::ColorArg1);
        s.stage1Arg2 = dev->GetTextureStageState(1, gfx::TSS::ColorArg2);
        s.world = dev->GetTransform(gfx::TS::World);
        s.world1 = dev->GetTransform(gfx::WorldMatrix(1));
        if (s.format == kImmediateFormat) {
            const std::size_t n = std::min<std::size_t>(ZV.immediateVertices.size(), 24);
            s.immediate.assign(ZV.immediateVertices.begin(), ZV.immediateVertices.begin() + static_cast<std::ptrdiff_t>(n));
        }
        return s;
    }
    // The draws of the 3D scene (the overlay's pre-transformed ones left out).
    std::vector<Seen> Draws3D() const {
        std::vector<Seen> out;
        for (const Seen& s : draws)
            if (!s.twoD()) out.push_back(s);
        return out;
    }

    // A quad model from (-1,-1) to (1,1) at depth z in one group, lit, bound wholly to bone 0, on a
    // new scene object placed at `at`, with four distinct textures as numbers 0..3. Returns the
    // model ID.
    int AddQuad(Vec3 at, float z = 0.0f) {
        Quad quad;
        quad.z = z;
        quad.binding = Model3Binding{0, 1, 1.0f, 0};
        const QuadObject q = AddQuadObject(quad, at);
        EXPECT_TRUE(q.m);
        if (!q.m) return -1;
        EXPECT_GE(q.object, 0);
        q.m->lighting = 1;  // as a new model is, with its solid, Gouraud-shaded fill
        Model3Gpu* gpu = Model3Gpu_Get(q.id);
        for (int t = 0; t < 4; ++t) {
            const std::uint32_t px = 0xFF000000u | (0x40u * static_cast<std::uint32_t>(t + 1));
            gpu->textures[static_cast<std::size_t>(t)] = dev->CreateTextureFromPixels(1, 1, &px);
            EXPECT_TRUE(gpu->textures[static_cast<std::size_t>(t)]);
        }
        ids.push_back(q.id);
        objects.push_back(q.object);
        return q.id;
    }
    std::uint32_t Tex(int model, int number) const {
        return Model3Gpu_Get(model)->textures[static_cast<std::size_t>(number)].id;
    }
    void Rebuild(int model) {
        Model3* m = Model3_Get(model);
        m->rebuild = 1;
        ASSERT_TRUE(Model3_RebuildBuffers(m, Model3Gpu_Get(model), dev)) << "type " << m->vbType;
    }
    // One group of one instance, as the list draw makes it.
    void DrawOne(int model, int group = 0, int object = 0) {
        Rebuild(model);
        draws.clear();
        DrawRecord r;
        r.object = object, r.model = model, r.group = group;
        Model3_DrawMaterial(r);
    }
    void UseShippedEffects() {
        ZV.dataFolder = Test_ShippedDataFolder().string();
    }
    void MakeSkinnable(int model) {
        Model3* m = Model3_Get(model);
        m->boneCount = 2;
        m->animate = 1;
        Model3_ComputeBindMatrices(*m, Model3Gpu_Get(model)->pose);
    }

    std::vector<Seen> draws;
    std::vector<int> ids, objects;
};

TEST_F(DrawStates, TheProbeSeesEveryKindOfDrawAndCanBeRemoved) {
    struct V {
        float x, y, z, rhw;
        std::uint32_t c;
    } v[3] = {{0, 0, 0, 1, ~0u}, {10, 0, 0, 1, ~0u}, {0, 10, 0, 1, ~0u}};
    const std::uint16_t idx[3] = {0, 1, 2};
    dev->SetVertexFormat(gfx::vf::kPositionRhw | gfx::vf::kDiffuse);
    gfx::VertexBufferId vb = dev->CreateVertexBuffer(sizeof v);
    std::memcpy(dev->LockVertexBuffer(vb, 0, 0), v, sizeof v);
    dev->UnlockVertexBuffer(vb);
    gfx::IndexBufferId ib = dev->CreateIndexBuffer(sizeof idx, gfx::IndexFormat::Index16);
    std::memcpy(dev->LockIndexBuffer(ib, 0, 0), idx, sizeof idx);
    dev->UnlockIndexBuffer(ib);
    dev->SetStreamSource(vb, 0, sizeof(V));
    dev->SetIndices(ib);
    dev->SetRenderState(gfx::RS::AlphaRef, 42);
    EXPECT_TRUE(dev->DrawPrimitiveUP(gfx::Primitive::TriangleList, 1, v, sizeof(V)));
    EXPECT_TRUE(dev->DrawIndexedPrimitiveUP(gfx::Primitive::TriangleList, 0, 3, 1, idx, gfx::IndexFormat::Index16, v,
                                            sizeof(V)));
    EXPECT_TRUE(dev->DrawPrimitive(gfx::Primitive::TriangleList, 0, 1));
    EXPECT_TRUE(dev->DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, 3, 0, 1));
    // A call the device refuses is still a call.
    EXPECT_FALSE(dev->DrawPrimitive(gfx::Primitive::TriangleList, 5, 1));
    gfx::FontId font = dev->CreateFont(gfx::FontDesc{"IPAGothic", 16, 400, false, 0});
    dev->DrawText(font, "a", gfx::Rect{0, 0, 32, 32}, gfx::text::kNoClip, 0xFFFFFFFFu);
    ASSERT_EQ(draws.size(), 6u);
    EXPECT_EQ(draws[0].alphaRef, 42u);
    EXPECT_EQ(draws[0].format, gfx::vf::kPositionRhw | gfx::vf::kDiffuse);
    dev->SetDrawProbe({});
    dev->DrawPrimitiveUP(gfx::Primitive::TriangleList, 1, v, sizeof(V));
    EXPECT_EQ(draws.size(), 6u);
    dev->DestroyFont(font);
    dev->DestroyVertexBuffer(vb);
    dev->DestroyIndexBuffer(ib);
}

// Alpha test and specular are in place at the draw of the group, in every material-path type,
// and the alpha test is off again after it.
TEST_F(DrawStates, AlphaTestAndSpecularAreSetBeforeTheDrawAndTheTestEndsAfterIt) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    struct Case {
        std::uint8_t alphaTest;
        std::int16_t reference;
        std::int32_t specular;
    } cases[] = {{1, 128, 0}, {1, 0, 1}, {0, 200, 1}, {0, 0, 0}};
    for (int type : {0, 1, 2, 3, 9}) {
        for (const Case& c : cases) {
            m->vbType = type;
            m->groups[0].alphaTest = c.alphaTest;
            m->groups[0].alphaReference = c.reference;
            m->groups[0].specular = c.specular;
            RenderStates_Default();
            // The opposite of what the group asks, so a missing set shows.
            dev->SetRenderState(gfx::RS::AlphaTestEnable, c.alphaTest ? gfx::kFalse : gfx::kTrue);
            dev->SetRenderState(gfx::RS::AlphaRef, 7);
            dev->SetRenderState(gfx::RS::SpecularEnable, c.specular ? gfx::kFalse : gfx::kTrue);
            DrawOne(id);
            const std::string what = "type " + std::to_string(type) + " test " + std::to_string(c.alphaTest) +
                                     " ref " + std::to_string(c.reference) + " specular " + std::to_string(c.specular);
            ASSERT_EQ(draws.size(), 1u) << what;
            EXPECT_EQ(draws[0].alphaTest, c.alphaTest ? gfx::kTrue : gfx::kFalse) << what;
            EXPECT_EQ(draws[0].alphaRef, c.alphaTest ? static_cast<std::uint32_t>(c.reference) : 7u) << what;
            EXPECT_EQ(draws[0].alphaFunc, gfx::kCmpGreaterEqual) << what;
            EXPECT_EQ(draws[0].specular, c.specular ? gfx::kTrue : gfx::kFalse) << what;
            EXPECT_EQ(dev->GetRenderState(gfx::RS::AlphaTestEnable), gfx::kFalse) << what;
            // The call leaves solid fill and no stage-0 texture.
            EXPECT_EQ(dev->GetRenderState(gfx::RS::FillMode), gfx::kFillSolid) << what;
            EXPECT_FALSE(dev->GetTexture(0)) << what;
        }
    }
}

// The stage-0 texture: the texture-on flag, then the group track of the current motion.
TEST_F(DrawStates, TheStageZeroTextureFollowsTheFlagTheNumberAndTheCurrentKey) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    ASSERT_FALSE(m->motions.empty());
    struct Case {
        std::uint8_t textureOn;
        int number;
        int keys;        // keys of the group track; the current one is key 1
        int keyTexture;  // the current key's texture number
        int want;        // render-data texture number, -1 for none
    } cases[] = {
        {0, 2, 0, 0, -1},    // the flag off: none
        {1, 0, 0, 0, -1},    // number 0 without keys: none
        {1, 2, 0, 0, 2},     // the group's number
        {1, 2, 2, 3, 3},     // a current key picks its own
        {1, 2, 2, 0, 0},     // ... number 0 included
        {0, 2, 2, 3, -1},    // the flag still wins over keys
        {1, 300, 0, 0, -1},  // a number past the table is no texture
        {1, -4, 0, 0, -1},
        {1, 2, 2, 999, -1},
    };
    for (int type : {0, 2, 9}) {
        for (const Case& c : cases) {
            m->vbType = type;
            m->groups[0].textureOn = c.textureOn;
            m->groups[0].texture = c.number;
            Model3GroupTrack& track = m->motions[static_cast<std::size_t>(m->currentMotion)].groupTracks[0];
            track = Model3GroupTrack{};
            track.keyCount = c.keys;
            track.currentKey = 1;
            track.keys[1].texture = static_cast<std::int16_t>(c.keyTexture);
            dev->SetTexture(0, gfx::TextureId{Tex(id, 1)});  // never the answer
            DrawOne(id);
            const std::string what = "type " + std::to_string(type) + " on " + std::to_string(c.textureOn) +
                                     " number " + std::to_string(c.number) + " keys " + std::to_string(c.keys);
            ASSERT_EQ(draws.size(), 1u) << what;
            EXPECT_EQ(draws[0].tex0, c.want < 0 ? 0u : Tex(id, c.want)) << what;
            EXPECT_FALSE(dev->GetTexture(0)) << what;
        }
    }
}

// Blending (type 4) takes the group's number alone; the bone effect (type 5) the keys and the
// number but not the flag. A hidden group still draws its type-4 batches (only the mixed faces
// look at the display mode) but nothing in type 5.
TEST_F(DrawStates, TheSkinnedTypesTakeTheirTexturesByTheirOwnRules) {
    UseShippedEffects();
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    MakeSkinnable(id);
    Model3GroupTrack& track = m->motions[static_cast<std::size_t>(m->currentMotion)].groupTracks[0];
    struct Case {
        int type;
        std::uint8_t textureOn;
        int keys, displayMode;
        bool drawn;
        int want;
    } cases[] = {
        {4, 0, 0, 4, true, 2}, {4, 1, 2, 4, true, 2},  // neither the flag nor the keys
        {4, 1, 0, 0, true, 2},
        {5, 0, 0, 4, true, 2}, {5, 0, 2, 4, true, 3},  // the keys, not the flag
        {5, 1, 0, 0, false, 2},
    };
    for (const Case& c : cases) {
        m->vbType = c.type;
        m->groups[0].textureOn = c.textureOn;
        m->groups[0].texture = 2;
        m->groups[0].displayMode = c.displayMode;
        m->groups[0].alphaTest = 1;
        m->groups[0].alphaReference = 90;
        track = Model3GroupTrack{};
        track.keyCount = c.keys;
        track.currentKey = 0;
        track.keys[0].texture = 3;
        RenderStates_Default();
        DrawOne(id);
        const std::string what = "type " + std::to_string(c.type) + " on " + std::to_string(c.textureOn) + " keys " +
                                 std::to_string(c.keys) + " display mode " + std::to_string(c.displayMode);
        EXPECT_EQ(!draws.empty(), c.drawn) << what;
        for (const Seen& s : draws) {
            EXPECT_EQ(s.tex0, Tex(id, c.want)) << what;
            EXPECT_EQ(s.alphaTest, gfx::kTrue) << what;
            EXPECT_EQ(s.alphaRef, 90u) << what;
            EXPECT_EQ(s.vertexBlend, gfx::kBlend1Weights) << what;
        }
        EXPECT_EQ(dev->GetRenderState(gfx::RS::AlphaTestEnable), gfx::kFalse) << what;
        EXPECT_EQ(dev->GetRenderState(gfx::RS::VertexBlend), gfx::kBlendDisable) << what;
        EXPECT_EQ(dev->GetRenderState(gfx::RS::IndexedVertexBlendEnable), gfx::kFalse) << what;
        EXPECT_FALSE(dev->GetTexture(0)) << what;
    }
}

// With the ramp loaded, stage 1 modulates by it and lighting is off; without it stage 1 is left.
TEST_F(DrawStates, TheToonStageIsSetOnlyWhileTheRampIsLoaded) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    std::uint32_t ramp = 0xFF808080u;
    Toon.texture = dev->CreateTextureFromPixels(1, 1, &ramp);
    ASSERT_TRUE(Toon.texture);
    for (int type : {0, 2, 3, 9}) {
        for (std::uint8_t on : {0, 1}) {
            m->vbType = type;
            Toon.on = on;
            dev->SetTexture(1, gfx::TextureId{});
            dev->SetTextureStageState(1, gfx::TSS::ColorOp, gfx::kOpDisable);
            dev->SetTextureStageState(1, gfx::TSS::ColorArg1, gfx::kArgDiffuse);
            dev->SetTextureStageState(1, gfx::TSS::ColorArg2, gfx::kArgDiffuse);
            DrawOne(id);
            const std::string what = "type " + std::to_string(type) + " ramp " + std::to_string(on);
            ASSERT_EQ(draws.size(), 1u) << what;
            const Seen& s = draws[0];
            EXPECT_EQ(s.tex1, on ? Toon.texture.id : 0u) << what;
            EXPECT_EQ(s.stage1Op, on ? gfx::kOpModulate : gfx::kOpDisable) << what;
            EXPECT_EQ(s.stage1Arg1, on ? gfx::kArgTexture : gfx::kArgDiffuse) << what;
            EXPECT_EQ(s.stage1Arg2, on ? gfx::kArgCurrent : gfx::kArgDiffuse) << what;
            // The model asks for light and the option allows it; only the ramp turns it off.
            EXPECT_EQ(s.lighting, on ? gfx::kFalse : gfx::kTrue) << what;
        }
    }
    dev->SetTexture(1, gfx::TextureId{});
}

// Immediate faces take their fill from the group's display mode, buffered types from the
// model's draw mode; the call always ends solid.
TEST_F(DrawStates, FillModeByDisplayModeForImmediateFacesAndByDrawModeForBuffers) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    constexpr std::uint32_t kAny = 0;
    struct Case {
        int type, drawMode, displayMode;
        std::uint32_t fill, shade;
    } cases[] = {
        {0, 2, 1, gfx::kFillPoint, gfx::kShadeGouraud},
        {0, 2, 2, gfx::kFillWireframe, gfx::kShadeGouraud},
        {0, 2, 3, gfx::kFillSolid, gfx::kShadeFlat},
        {0, 2, 4, gfx::kFillSolid, gfx::kShadeGouraud},
        {0, 1, 4, gfx::kFillSolid, gfx::kShadeGouraud},  // the display mode wins for immediate faces
        {0, 0, 2, gfx::kFillWireframe, gfx::kShadeGouraud},
        {2, 1, 4, gfx::kFillWireframe, kAny},  // buffers follow the draw mode
        {2, 0, 4, gfx::kFillPoint, kAny},
        {2, 3, 2, gfx::kFillSolid, kAny},
        {3, 1, 1, gfx::kFillWireframe, kAny},
        {9, 0, 3, gfx::kFillPoint, kAny},
        {1, 2, 1, gfx::kFillSolid, kAny},
        {2, 7, 4, gfx::kFillWireframe, kAny},  // an unknown draw mode leaves the fill as it was
    };
    for (const Case& c : cases) {
        m->vbType = c.type;
        m->drawMode = c.drawMode;
        m->groups[0].displayMode = c.displayMode;
        RenderStates_Default();
        dev->SetRenderState(gfx::RS::FillMode, gfx::kFillWireframe);
        DrawOne(id);
        const std::string what = "type " + std::to_string(c.type) + " draw mode " + std::to_string(c.drawMode) +
                                 " display mode " + std::to_string(c.displayMode);
        ASSERT_EQ(draws.size(), 1u) << what;
        EXPECT_EQ(draws[0].fill, c.fill) << what;
        if (c.shade != kAny) {
            EXPECT_EQ(draws[0].shade, c.shade) << what;
        }
        EXPECT_EQ(dev->GetRenderState(gfx::RS::FillMode), gfx::kFillSolid) << what;
    }
}

// A hidden group is not drawn and sets none of its material states; the bloom flag lets it
// through when the renderer draws bloom groups, and clearing the visible-groups flag stops the rest.
TEST_F(DrawStates, AHiddenGroupMakesNoDrawAndSetsNoMaterialState) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    std::uint32_t ramp = 0xFF808080u;
    Toon.texture = dev->CreateTextureFromPixels(1, 1, &ramp);
    Toon.on = 1;
    m->groups[0].alphaTest = 1;
    m->groups[0].alphaReference = 128;
    m->groups[0].specular = 1;
    struct Case {
        int displayMode;
        std::uint8_t bloom, drawVisible, drawBloom;
        bool drawn;
    } cases[] = {
        {0, 0, 1, 0, false}, {0, 1, 1, 0, false}, {0, 1, 1, 1, true}, {4, 0, 0, 1, false}, {4, 0, 1, 0, true},
    };
    for (int type : {0, 2, 3, 9}) {
        for (const Case& c : cases) {
            m->vbType = type;
            m->groups[0].displayMode = c.displayMode;
            m->groups[0].bloom = c.bloom;
            SceneRenderer.drawVisibleGroups = c.drawVisible;
            SceneRenderer.drawBloomGroups = c.drawBloom;
            dev->SetRenderState(gfx::RS::AlphaTestEnable, gfx::kFalse);
            dev->SetRenderState(gfx::RS::AlphaRef, 7);
            dev->SetRenderState(gfx::RS::SpecularEnable, gfx::kFalse);
            dev->SetTexture(1, gfx::TextureId{});
            dev->SetVertexFormat(kImmediateFormat);
            DrawOne(id);
            const std::string what = "type " + std::to_string(type) + " display mode " +
                                     std::to_string(c.displayMode) + " bloom " + std::to_string(c.bloom) +
                                     " flags " + std::to_string(c.drawVisible) + std::to_string(c.drawBloom);
            EXPECT_EQ(draws.size(), c.drawn ? 1u : 0u) << what;
            if (c.drawn) continue;
            EXPECT_EQ(dev->GetRenderState(gfx::RS::AlphaRef), 7u) << what;
            EXPECT_EQ(dev->GetRenderState(gfx::RS::SpecularEnable), gfx::kFalse) << what;
            EXPECT_FALSE(dev->GetTexture(1)) << what;
            EXPECT_FALSE(dev->GetTexture(0)) << what;
            // The buffer layout of types 1 to 3 is set on entry, before the gate.
            EXPECT_EQ(dev->GetVertexFormat(), type == 2 || type == 3 ? kBufferFormat : kImmediateFormat) << what;
        }
    }
    dev->SetTexture(1, gfx::TextureId{});
}

// A 3D object's part takes an unkeyed texture number from its own row of the object's textures
// (or from the render data when the part is -1), but a texture-animation key always names a
// texture of the render data of the scene object's model.
TEST_F(DrawStates, APartTakesItsRowsTexturesAndItsKeysFromTheModel) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    gfx::TextureId row[kModel3MaxTextures] = {};
    std::uint32_t px = 0xFF102030u;
    for (int t = 0; t < 4; ++t) row[t] = dev->CreateTextureFromPixels(1, 1, &px);
    Model3GroupTrack& track = m->motions[static_cast<std::size_t>(m->currentMotion)].groupTracks[0];
    struct Case {
        int part, number, keys, keyTexture;
        std::uint32_t want;
    } cases[] = {
        {3, 2, 0, 0, row[2].id},       {3, 0, 0, 0, 0u},          {-1, 2, 0, 0, Tex(id, 2)},
        {3, 2, 2, 3, Tex(id, 3)},      {3, 2, 2, 0, Tex(id, 0)},  {-1, 2, 2, 1, Tex(id, 1)},
    };
    for (const Case& c : cases) {
        m->groups[0].textureOn = 1;
        m->groups[0].texture = c.number;
        track = Model3GroupTrack{};
        track.keyCount = c.keys;
        track.currentKey = 0;
        track.keys[0].texture = static_cast<std::int16_t>(c.keyTexture);
        draws.clear();
        Model3_DrawAsObjectPart(c.part, objects[0], *m, row);
        const std::string what = "part " + std::to_string(c.part) + " number " + std::to_string(c.number) +
                                 " keys " + std::to_string(c.keys);
        ASSERT_EQ(draws.size(), 1u) << what;
        EXPECT_EQ(draws[0].tex0, c.want) << what;
        EXPECT_FALSE(dev->GetTexture(0)) << what;
    }
    for (gfx::TextureId& t : row)
        if (t) dev->DestroyTexture(t);
}

// The list draw sets each record's own object matrix before its group: opaque records first,
// then translucent ones far to near, whatever the object order.
TEST_F(DrawStates, EachRecordDrawsAtItsObjectsMatrixInListOrder) {
    const int nearGlass = AddQuad({10, 0, 0}, -1.0f);
    const int solid = AddQuad({20, 0, 0});
    const int farGlass = AddQuad({30, 0, 0}, 3.0f);
    Model3_Get(nearGlass)->groups[0].colour[3] = 128.0f;
    Model3_Get(farGlass)->groups[0].colour[3] = 128.0f;
    for (int type : {0, 2}) {
        for (int id : ids) {
            Model3_Get(id)->vbType = type;
            Rebuild(id);
        }
        RenderStates_Default();
        Render_BuildDrawLists();
        std::vector<DrawRecord> order;
        Render_ForEachRecordInDrawOrder([&](const DrawRecord& r) { order.push_back(r); });
        ASSERT_EQ(order.size(), 3u);
        EXPECT_EQ(order[0].model, solid);
        EXPECT_EQ(order[1].model, farGlass);
        EXPECT_EQ(order[2].model, nearGlass);
        draws.clear();
        Render_DrawListsFixed();
        ASSERT_EQ(draws.size(), 3u) << "type " << type;
        const float want[3] = {20, 30, 10};
        for (std::size_t i = 0; i < 3; ++i) {
            const ObjectMatrix* om = Object_GetMatrix(order[i].object);
            gfx::Matrix w;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) w.m[r][c] = om->world.m[r][c];
            EXPECT_TRUE(SameMatrix(draws[i].world, w)) << "type " << type << " record " << i;
            EXPECT_FLOAT_EQ(draws[i].world.m[3][0], want[i]) << "type " << type << " record " << i;
        }
    }
}

// Without a model to draw (invisible, or no faces) the call changes nothing at all, not even the
// fill mode and texture that every other call leaves solid and empty.
TEST_F(DrawStates, AnInvisibleOrEmptyModelChangesNoDeviceState) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    m->drawMode = 1;
    for (int type : {0, 2, 4}) {
        m->vbType = type;
        for (int which = 0; which < 2; ++which) {
            m->visible = which == 0 ? 0 : 1;
            m->faceCount = which == 0 ? 1 : 0;
            dev->SetRenderState(gfx::RS::FillMode, gfx::kFillPoint);
            dev->SetRenderState(gfx::RS::Lighting, gfx::kFalse);
            dev->SetTexture(0, gfx::TextureId{Tex(id, 1)});
            draws.clear();
            DrawRecord r;
            r.object = 0, r.model = id, r.group = 0;
            Model3_DrawMaterial(r);
            const std::string what = "type " + std::to_string(type) + (which == 0 ? " invisible" : " no faces");
            EXPECT_TRUE(draws.empty()) << what;
            EXPECT_EQ(dev->GetRenderState(gfx::RS::FillMode), gfx::kFillPoint) << what;
            EXPECT_EQ(dev->GetRenderState(gfx::RS::Lighting), gfx::kFalse) << what;
            EXPECT_EQ(dev->GetTexture(0).id, Tex(id, 1)) << what;
        }
    }
    dev->SetTexture(0, gfx::TextureId{});
}

// Type 4 sets both world matrices of each batch before its draw, each bone's rest origin taken
// off, its pose applied and the object's matrix after; the object's matrix is back afterwards.
TEST_F(DrawStates, BlendedBatchesDrawWithTheirTwoBoneMatricesAndTheWorldReturns) {
    const int id = AddQuad({3, 0, 0});
    Model3* m = Model3_Get(id);
    MakeSkinnable(id);
    m->bindings.assign(4, Model3Binding{0, 1, 0.5f, 0});
    m->bones[1].position = {0.5f, 0.25f, 0};
    m->vbType = 4;
    Rebuild(id);
    Model3Gpu* gpu = Model3Gpu_Get(id);
    Model3_ComputeBindMatrices(*m, gpu->pose);
    Matrix move;
    Matrix_Translation(move, 2.0f, 0.5f, 0.0f);
    ASSERT_TRUE(Model3_SetBoneMatrix(gpu->pose, 1, move));
    dev->SetTransform(gfx::TS::World, Translation(3, 0, 0));
    draws.clear();
    DrawRecord r;
    r.object = 0, r.model = id, r.group = 0;
    Model3_DrawMaterial(r);
    ASSERT_EQ(draws.size(), 1u);
    auto expected = [&](int bone) {
        Vec3 o;
        Model3_GetBoneBaseOrigin(o, gpu->pose, bone);
        Matrix t, tc, out;
        Matrix_Translation(t, -o.x, -o.y, -o.z);
        Matrix_Multiply(tc, t, gpu->pose.current[static_cast<std::size_t>(bone)]);
        Matrix_Multiply(out, tc, Object_GetMatrix(0)->world);
        return ToGfx(out);
    };
    EXPECT_TRUE(SameMatrix(draws[0].world, expected(0)));
    EXPECT_TRUE(SameMatrix(draws[0].world1, expected(1)));
    EXPECT_FLOAT_EQ(draws[0].world1.m[3][0], 3.0f + 2.0f - 0.5f);
    EXPECT_EQ(draws[0].format & gfx::vf::kWeightsMask, gfx::vf::kWeights1);
    EXPECT_TRUE(SameMatrix(dev->GetTransform(gfx::TS::World), Translation(3, 0, 0)));
}

// The edge pass: at each visible object's own matrix, unlit, filled by the group's display mode,
// the render-data texture of the group's number (none in the editor's weight view); afterwards
// lighting on and solid fill.
TEST_F(DrawStates, TheEdgePassSetsItsOwnStatesAtEachObject) {
    const int id = AddQuad({3, 0, 0});
    Model3* m = Model3_Get(id);
    m->edge = 1;
    m->groups[0].textureOn = 0;  // the pass does not look at the flag
    m->groups[0].alphaTest = 1;  // nor at the alpha test
    struct Case {
        int drawMode, displayMode, texture, editorHost;
        std::uint32_t fill, shade;
        int want;
    } cases[] = {
        {2, 2, 0, 0, gfx::kFillWireframe, gfx::kShadeGouraud, 0},  // number 0 is render-data texture 0
        {2, 4, 2, 0, gfx::kFillSolid, gfx::kShadeGouraud, 2},
        {1, 1, 2, 0, gfx::kFillPoint, gfx::kShadeGouraud, 2},
        {3, 3, 2, 0, gfx::kFillSolid, gfx::kShadeFlat, 2},
        {3, 3, 2, 1, gfx::kFillSolid, gfx::kShadeFlat, -1},  // the editor's weight view
        {2, 4, 2, 1, gfx::kFillSolid, gfx::kShadeGouraud, 2},
        {2, 4, 300, 0, gfx::kFillSolid, gfx::kShadeGouraud, -1},
    };
    for (const Case& c : cases) {
        m->drawMode = c.drawMode;
        m->groups[0].displayMode = c.displayMode;
        m->groups[0].texture = c.texture;
        ZV.editorHost = c.editorHost;
        RenderStates_Default();
        dev->SetRenderState(gfx::RS::Lighting, gfx::kTrue);
        dev->SetRenderState(gfx::RS::AlphaTestEnable, gfx::kFalse);
        draws.clear();
        Model3_DrawAllFixed();
        const std::string what = "draw mode " + std::to_string(c.drawMode) + " display mode " +
                                 std::to_string(c.displayMode) + " texture " + std::to_string(c.texture) +
                                 " editor " + std::to_string(c.editorHost);
        ASSERT_EQ(draws.size(), 1u) << what;
        const Seen& s = draws[0];
        EXPECT_EQ(s.format, kImmediateFormat) << what;
        EXPECT_FLOAT_EQ(s.world.m[3][0], 3.0f) << what;
        EXPECT_EQ(s.lighting, gfx::kFalse) << what;
        EXPECT_EQ(s.fill, c.fill) << what;
        EXPECT_EQ(s.shade, c.shade) << what;
        EXPECT_EQ(s.tex0, c.want < 0 ? 0u : Tex(id, c.want)) << what;
        EXPECT_EQ(s.alphaTest, gfx::kFalse) << what;
        EXPECT_EQ(dev->GetRenderState(gfx::RS::Lighting), gfx::kTrue) << what;
        EXPECT_EQ(dev->GetRenderState(gfx::RS::FillMode), gfx::kFillSolid) << what;
    }
    ZV.editorHost = 0;
}

// The faces assembled on the processor, read from the shared buffer at the draw: a quad's front
// fan, the mirror of each front triangle reversed at -x, then the back fan (3, 2, 1), (3, 1, 0)
// with negated normals and the corner colours; the weight view's colours; the highlight instance.
TEST_F(DrawStates, ImmediateFacesAssembleFrontMirrorAndBackCopiesWithTheirColours) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    m->vbType = 0;
    m->groups[0].mirror = 1;
    m->groups[0].doubleSided = 1;
    m->normals[0] = {0, 0.6f, -0.8f};
    m->colours[0] = {100, 50, 20, 255};
    const float cx[4] = {-1, -1, 1, 1}, cy[4] = {-1, 1, 1, -1};
    const int order[18] = {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0, 3, 2, 1, 3, 1, 0};
    struct Case {
        int displayMode, drawMode, vertexColours, boneCount, currentBone, object;
        std::uint32_t front, back;
        float frontNz;  // the front normal's z: -0.8 from the normal array, -1 from the face
    } cases[] = {
        {4, 2, 0, 2, 0, 0, 0x80C8C8C8u, 0x80643214u, -0.8f},  // group colour, tint alpha 128
        {4, 2, 1, 2, 0, 0, 0x80643214u, 0x80643214u, -0.8f},  // vertex colours
        {3, 2, 0, 2, 0, 0, 0x80C8C8C8u, 0x80643214u, -1.0f},  // flat: the face normal in front only
        {4, 3, 0, 6, 5, 0, 0xFF310093u, 0xFFFFFFFFu, -0.8f},  // weight view, bone 5 second of (3, 5)
        {4, 3, 0, 6, 3, 0, 0xFF310093u, 0xFFFF0000u, -0.8f},  // ... bone 3 first
        {4, 3, 0, 6, 2, 0, 0xFFC4C4C4u, 0xFFFFFFFFu, -0.8f},  // ... a bone not bound here
        {4, 3, 0, 6, 0, 0, 0xFFC4C4C4u, 0xFFFFFFFFu, -0.8f},  // ... bone 0
        {4, 3, 0, 1, 3, 0, 0xFFC40000u, 0xFFFF0000u, -0.8f},  // ... a single bone
        {4, 2, 0, 2, 0, 252, 0x00FF00FFu, 0x80643214u, -0.8f},  // the highlight instance
    };
    for (const Case& c : cases) {
        m->groups[0].displayMode = c.displayMode;
        for (int i = 0; i < 4; ++i) m->groups[0].colour[i] = i < 3 ? 200.0f : 255.0f;
        m->tint[3] = 128.0f;
        m->drawMode = c.drawMode;
        m->vertexColours = c.vertexColours;
        m->boneCount = c.boneCount;
        m->bindings.assign(4, Model3Binding{3, 5, 0.25f, 0});
        Model3Draw.currentBone = c.currentBone;
        DrawOne(id, 0, c.object);
        const std::string what = "display mode " + std::to_string(c.displayMode) + " draw mode " +
                                 std::to_string(c.drawMode) + " bone " + std::to_string(c.currentBone) + " object " +
                                 std::to_string(c.object);
        ASSERT_EQ(draws.size(), 1u) << what;
        const std::vector<ImmediateVertex>& v = draws[0].immediate;
        ASSERT_GE(v.size(), 18u) << what;
        for (int i = 0; i < 18; ++i) {
            const ImmediateVertex& x = v[static_cast<std::size_t>(i)];
            const bool mirror = i >= 6 && i < 12, back = i >= 12;
            const int k = order[i];
            const std::string at = what + " vertex " + std::to_string(i);
            const float nz = back ? 0.8f : c.frontNz;
            const float ny = back ? -0.6f : (c.frontNz == -1.0f ? 0.0f : 0.6f);
            const float lift = c.object == 252 && !back ? 0.1f : 0.0f;  // along the front normal
            EXPECT_FLOAT_EQ(x.x, mirror ? -cx[k] : cx[k]) << at;
            EXPECT_NEAR(x.y, cy[k] + lift * ny, 1e-6f) << at;
            EXPECT_NEAR(x.z, lift * nz, 1e-6f) << at;
            EXPECT_FLOAT_EQ(x.ny, ny) << at;
            EXPECT_FLOAT_EQ(x.nz, nz) << at;
            EXPECT_EQ(x.diffuse, back ? c.back : c.front) << at;
            EXPECT_EQ(x.specular, back ? 0u : 0xFF404040u) << at;
            EXPECT_FLOAT_EQ(x.u, m->uvs[static_cast<std::size_t>(k)].u) << at;
        }
    }
}

// Faces of one and two corners of the group draw as a point and a line after the group's own
// draw, again at -x with the mirror on, also when a buffered group has no triangles; a face with
// no corners draws nothing, and the primitives leave the lighting on.
TEST_F(DrawStates, OneAndTwoCornerFacesDrawAsPointsAndLinesAfterTheGroup) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    m->lighting = 0;
    m->groupCount = 2;
    m->groups[1] = m->groups[0];
    m->faceCount = 4;
    m->faces.resize(4);
    m->faces[1].cornerCount = 2;
    m->faces[1].corners[0] = {0, 0, 0, 0};
    m->faces[1].corners[1] = {2, 0, 0, 2};
    m->faces[2].cornerCount = 1;
    m->faces[2].corners[0] = {1, 0, 0, 1};
    m->faces[3].cornerCount = 0;
    struct Case {
        int type, quadGroup, mirror;
        std::size_t draws;
    } cases[] = {
        {0, 0, 0, 3}, {0, 0, 1, 5}, {2, 0, 1, 5}, {2, 1, 1, 4},  // the quad elsewhere: the pass alone
    };
    for (const Case& c : cases) {
        m->vbType = c.type;
        m->faces[0].group = c.quadGroup;
        m->groups[0].mirror = c.mirror;
        DrawOne(id);
        const std::string what = "type " + std::to_string(c.type) + " quad in " + std::to_string(c.quadGroup) +
                                 " mirror " + std::to_string(c.mirror);
        EXPECT_EQ(draws.size(), c.draws) << what;
        if (c.quadGroup == 0 && !draws.empty()) {
            EXPECT_EQ(draws[0].format, c.type == 0 ? kImmediateFormat : kBufferFormat) << what;
        }
        EXPECT_EQ(dev->GetRenderState(gfx::RS::Lighting), gfx::kTrue) << what;
    }
}

// The outline of a quad is its reversed fan (3, 2, 1), (3, 1, 0) pushed out along the normals,
// black, and with the mirror on the mirror of each of those triangles after the face's own.
TEST_F(DrawStates, TheEdgePassAssemblesTheReversedFanThenItsMirror) {
    const int id = AddQuad({0, 0, 0});
    Model3* m = Model3_Get(id);
    m->edge = 1;
    m->edgeWidth = 2.0f;
    m->groups[0].mirror = 1;
    m->groups[0].doubleSided = 1;  // ignored by the pass
    draws.clear();
    Model3_DrawAllFixed();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<ImmediateVertex>& v = draws[0].immediate;
    ASSERT_GE(v.size(), 12u);
    // Corners of the quad: 0 (-1,-1), 1 (-1,1), 2 (1,1), 3 (1,-1); mirrored ones at -x.
    const float cx[4] = {-1, -1, 1, 1}, cy[4] = {-1, 1, 1, -1};
    const int want[12] = {3, 2, 1, 3, 1, 0, 1, 2, 3, 0, 1, 3};
    for (int i = 0; i < 12; ++i) {
        const bool mirrored = i >= 6;
        const std::string what = "vertex " + std::to_string(i);
        EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(i)].x, mirrored ? -cx[want[i]] : cx[want[i]]) << what;
        EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(i)].y, cy[want[i]]) << what;
        EXPECT_NEAR(v[static_cast<std::size_t>(i)].z, -0.1f, 1e-6f) << what;  // 2 x 0.05 along (0, 0, -1)
        EXPECT_EQ(v[static_cast<std::size_t>(i)].diffuse, 0xFF000000u) << what;
    }
}

TEST_F(DrawStates, TheEdgePassDrawsOncePerVisibleInstanceAndSkipsHiddenOnes) {
    const int other = AddQuad({99, 0, 0});
    const int id = AddQuad({3, 0, 0});
    Model3* m = Model3_Get(id);
    m->edge = 1;
    // Object `id` shows the other model and object `other` shows the edged one: the outline
    // follows the instances, not the object whose number is the model's ID.
    ASSERT_EQ(objects[0], other);
    ASSERT_EQ(objects[1], id);
    Object_Get(other)->modelId = id;
    Object_Get(id)->modelId = other;
    // A second instance of the edged model.
    const int second = ObjectCreate();
    Object_Get(second)->modelId = id;
    Object_GetMatrix(second)->world.m[3][0] = -5.0f;
    auto worlds = [&] {
        draws.clear();
        Model3_DrawAllFixed();
        std::string s;
        for (const Seen& d : draws) s += std::to_string(static_cast<int>(d.world.m[3][0])) + " ";
        return s;
    };
    EXPECT_EQ(worlds(), "99 -5 ");
    Object_SetVisible(Object_Get(second), 0);
    EXPECT_EQ(worlds(), "99 ");
    Object_SetVisible(Object_Get(second), 1);
    m->visible = 0;
    EXPECT_EQ(worlds(), "");
    m->visible = 1;
    // All groups hidden: nothing drawn, but the matrix of the last instance is set and lighting
    // is back on after the pass.
    m->groups[0].displayMode = 0;
    dev->SetTransform(gfx::TS::World, gfx::Matrix{});
    EXPECT_EQ(worlds(), "");
    EXPECT_FLOAT_EQ(dev->GetTransform(gfx::TS::World).m[3][0], -5.0f);
    EXPECT_EQ(dev->GetRenderState(gfx::RS::Lighting), gfx::kTrue);
    m->groups[0].displayMode = 4;
    m->edge = 0;
    EXPECT_EQ(worlds(), "");
}

// A whole frame: the model's group at its object's matrix with the frame's defaults in force,
// the hidden group not at all, then the outline unlit, then the overlay; the toon stage is
// cleared at the end.
TEST_F(DrawStates, AFrameDrawsTheVisibleGroupWithTheDefaultsAndThenTheOutline) {
    dev->EndScene();
    const int id = AddQuad({0.5f, 0, 0});
    Model3* m = Model3_Get(id);
    m->vbType = 2;
    m->edge = 1;
    m->groupCount = 2;
    m->groups[1] = m->groups[0];
    m->groups[1].displayMode = 0;
    m->faces.push_back(m->faces[0]);
    m->faces[1].group = 1;
    m->faceCount = 2;
    m->groups[0].alphaTest = 1;
    m->groups[0].alphaReference = 50;
    Rebuild(id);
    std::uint32_t ramp = 0xFF808080u;
    Toon.texture = dev->CreateTextureFromPixels(1, 1, &ramp);
    Toon.on = 1;
    dev->SetRenderState(gfx::RS::ZEnable, gfx::kFalse);
    dev->SetRenderState(gfx::RS::DestBlend, gfx::kBlendOne);
    dev->SetRenderState(gfx::RS::FillMode, gfx::kFillPoint);
    draws.clear();
    Render_Frame();
    const std::vector<Seen> d3 = Draws3D();
    ASSERT_EQ(d3.size(), 2u) << "the visible group and its outline";
    EXPECT_EQ(d3[0].format, gfx::vf::kPosition | gfx::vf::kNormal | gfx::vf::kDiffuse | gfx::vf::kTex1);
    EXPECT_FLOAT_EQ(d3[0].world.m[3][0], 0.5f);
    EXPECT_EQ(d3[0].zEnable, gfx::kTrue);
    EXPECT_EQ(d3[0].alphaBlend, gfx::kTrue);
    EXPECT_EQ(d3[0].srcBlend, gfx::kBlendSrcAlpha);
    EXPECT_EQ(d3[0].destBlend, gfx::kBlendInvSrcAlpha);
    EXPECT_EQ(d3[0].alphaTest, gfx::kTrue);
    EXPECT_EQ(d3[0].alphaRef, 50u);
    EXPECT_EQ(d3[0].alphaFunc, gfx::kCmpGreaterEqual);
    EXPECT_EQ(d3[0].fill, gfx::kFillSolid);
    EXPECT_EQ(d3[0].lighting, gfx::kFalse);  // the toon ramp turns it off
    EXPECT_EQ(d3[0].tex1, Toon.texture.id);
    EXPECT_EQ(d3[1].format, kImmediateFormat);
    EXPECT_FLOAT_EQ(d3[1].world.m[3][0], 0.5f);
    EXPECT_EQ(d3[1].lighting, gfx::kFalse);
    EXPECT_EQ(d3[1].alphaTest, gfx::kFalse);
    // The 3D draws come before any of the overlay's.
    bool overlay = false;
    for (const Seen& s : draws) {
        if (s.twoD()) {
            overlay = true;
        } else {
            EXPECT_FALSE(overlay) << "a 3D draw after the overlay began";
        }
    }
    // After the frame: the world at identity, no texture in either stage.
    EXPECT_TRUE(SameMatrix(dev->GetTransform(gfx::TS::World), gfx::Matrix{}));
    EXPECT_FALSE(dev->GetTexture(0));
    EXPECT_FALSE(dev->GetTexture(1));
}

}  // namespace
}  // namespace rendertest
