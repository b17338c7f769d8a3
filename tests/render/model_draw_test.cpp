// Model drawing through the real device: the drawing types agree, copies and the edge outline.
#include "render_fixture.h"
#include "runtime/model3/model3_draw.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"
#include "runtime/render/scene_render.h"

namespace rendertest {
namespace {

// A textured quad model on one scene object, drawn unlit through the draw lists (the frame's
// light and material are not set here).
class ModelDraw : public RenderTest {
protected:
    void SetUp() override {
        Open(64, 64);
        Object_FreeAll();
        // A quad from (-1,-1) to (1,1) at z 0 seen from z -4.
        const QuadObject q = AddQuadObject({});
        m = q.m;
        ASSERT_TRUE(m);
        ASSERT_EQ(q.object, 0);
        id = q.id;
        m->lighting = 0;  // unlit here: the lit image is the next step of these tests
        // Left half red, right half blue.
        SplitTexture(id, 0xFFFF0000u, 0xFF0000FFu);
        LookAtQuads();
    }
    void Frame() {
        m->rebuild = 1;
        ASSERT_TRUE(Model3_RebuildBuffers(m, Model3Gpu_Get(id), dev));
        Clear(0xFF000000u);
        RenderStates_Default();
        dev->SetRenderState(gfx::RS::CullMode, gfx::kCullNone);
        Render_BuildDrawLists();
        Render_DrawListsFixed();
        Model3_DrawAllFixed();
    }
    int id = -1;
    Model3* m = nullptr;
};

TEST_F(ModelDraw, EveryBufferedTypeDrawsTheSameTexturedQuad) {
    for (int type : {0, 1, 2, 3, 9}) {
        m->vbType = type;
        Frame();
        EXPECT_EQ(SceneRenderer.opaque.size(), 1u) << type;
        // The quad covers pixels 24..39 both ways (a quarter of the 90-degree view at distance 4);
        // left red, right blue, the rest background.
        EXPECT_EQ(Ink(gfx::Rect{0, 0, 64, 64}, 0xFF000000u), 16 * 16) << "type " << type;
        EXPECT_TRUE(At(27, 32, {255, 0, 0}, 24)) << "type " << type;
        EXPECT_TRUE(At(36, 32, {0, 0, 255}, 24)) << "type " << type;
        EXPECT_TRUE(At(3, 3, {0, 0, 0})) << "type " << type;
    }
}

TEST_F(ModelDraw, MirrorCopyAppearsAtNegatedX) {
    m->groups[0].texture = 0;
    for (auto& p : m->positions) p.x += 2.5f;  // quad from x 1.5 to 3.5: only right of centre
    m->vbType = 0;
    Frame();
    EXPECT_TRUE(At(8, 32, {0, 0, 0}));
    m->groups[0].mirror = 1;
    Frame();
    EXPECT_TRUE(At(8, 32, {255, 255, 255}));
    EXPECT_TRUE(At(56, 32, {255, 255, 255}));
}

// The shared buffer sends its corners once each; one that holds a single triangle sends every
// triangle apart, with its copies, and the picture is the same.
TEST_F(ModelDraw, ASharedBufferOfOneTriangleDrawsTheSamePicture) {
    m->groups[0].texture = 0;
    m->groups[0].mirror = 1;
    m->groups[0].doubleSided = 1;
    for (auto& p : m->positions) p.x += 0.5f;  // the mirror copy overlaps the quad
    m->vbType = 0;
    auto picture = [&] {
        Frame();
        plat::Bitmap32 bmp;
        EXPECT_TRUE(dev->ReadBackBuffer(nullptr, bmp));
        return bmp.pixels;
    };
    const std::vector<std::uint32_t> whole = picture();
    const std::vector<ImmediateVertex> saved = ZV.immediateVertices;
    ZV.immediateVertices.resize(3);
    const std::vector<std::uint32_t> apart = picture();
    ZV.immediateVertices = saved;
    EXPECT_GT(Ink(gfx::Rect{0, 0, 64, 64}, 0xFF000000u), 16 * 16);
    EXPECT_TRUE(whole == apart);
}

TEST_F(ModelDraw, DoubleSidedCopyShowsWithBackFacesCulled) {
    m->groups[0].texture = 0;
    m->vbType = 0;
    // Seen from behind: the front triangles are culled, the back copy faces the camera.
    dev->SetTransform(gfx::TS::View, gfx::MatrixLookAtLH({0, 0, 4}, {0, 0, 0}, {0, 1, 0}));
    auto frame = [&] {
        Clear(0xFF000000u);
        RenderStates_Default();
        Render_BuildDrawLists();
        Render_DrawListsFixed();
    };
    dev->SetRenderState(gfx::RS::CullMode, gfx::kCullCCW);
    frame();
    EXPECT_TRUE(At(32, 32, {0, 0, 0}));
    m->groups[0].doubleSided = 1;
    frame();
    EXPECT_TRUE(At(32, 32, {255, 255, 255}));
}

TEST_F(ModelDraw, EdgePassOutlinesTheVisibleObjectInBlack) {
    m->groups[0].texture = 0;
    m->vbType = 0;
    m->edge = 1;
    m->edgeWidth = 20.0f;  // one unit out along the normal: toward the camera, covering the quad
    Frame();
    EXPECT_TRUE(At(32, 32, {0, 0, 0}));
    Object_SetVisible(Object_Get(0), 0);
    Frame();
    EXPECT_TRUE(At(32, 32, {0, 0, 0}));  // neither the model nor its outline
    Object_SetVisible(Object_Get(0), 1);
    m->edge = 0;
    Frame();
    EXPECT_TRUE(At(32, 32, {255, 255, 255}));
}

}  // namespace
}  // namespace rendertest
