// The frame renderer: draw-list classification and order, cull verdicts, viewports, the states,
// material and light it sets, and the order of its passes, on the real device.
#include <cmath>
#include <limits>
#include <string>

#include "render_fixture.h"
#include "runtime/render/camera.h"
#include "runtime/render/scene_render.h"

namespace rendertest {
namespace {

using gfx::Format;

// Checks the frame renderer in two layers. The draw-list, culling and viewport tests call its
// functions directly and need no device. The Frame tests open one, install hooks for the scene and
// overlay passes, and run whole frames; the hooks copy device state into g_seen while their pass
// runs, because later passes may change it. The draw lists live in the global SceneRenderer, so
// tests clear them before building, and sorting is a separate step after the records are added.
TEST(DrawLists, GroupsAreTranslucentByAlphaAlphaTestOrAnAlphaTexture) {
    Format slots[256] = {};
    slots[0] = Format::R8G8B8;
    // Only this format has an alpha channel, so slot 1 makes a group translucent even at full
    // alpha, while slot 0 does not.
    slots[1] = Format::A8R8G8B8;
    struct Case {
        float alpha;
        bool alphaTest;
        int texture;
        bool translucent;
    } cases[] = {
        {255.0f, false, 0, false}, {254.9f, false, 0, true}, {255.0f, true, 0, true},
        {255.0f, false, 1, true},  {255.0f, false, -1, false},
        // Numbers from a file that point outside the slots are no texture.
        {255.0f, false, 256, false}, {255.0f, false, 1 << 30, false}, {255.0f, false, -7, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Render_GroupIsTranslucent(c.alpha, c.alphaTest, slots, 256, c.texture), c.translucent)
            << c.alpha << " " << c.alphaTest << " " << c.texture;
}

// Records at the given view-space distances along z, built in order: object = index.
void Build(const std::vector<float>& distances, const std::vector<bool>& translucent) {
    // The lists are global, so records of an earlier build would otherwise remain in them.
    Render_ClearDrawLists();
    const gfx::Matrix view = gfx::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    for (std::size_t i = 0; i < distances.size(); ++i) {
        // The camera stands at z = -10 looking along +z, so a wanted distance of 30 becomes world
        // z = 20.
        const float centre[3] = {0, 0, distances[i] - 10.0f};
        Render_AddGroupRecord(static_cast<int>(i), 7, static_cast<int>(i % 3), centre, translucent[i], view);
    }
    // Sorting comes once all records are in; the opaque list is left in build order.
    Render_SortTranslucent(SceneRenderer.translucent);
}

std::string Objects(const std::vector<DrawRecord>& list) {
    std::string s;
    for (const DrawRecord& r : list) s += std::to_string(r.object) + " ";
    return s;
}

TEST(DrawLists, TranslucentRunsFarToNearWithTiesInBuildOrderAndOpaqueFirst) {
    // Objects 2 and 5 are opaque. The other five include three equal distances, to test ties, and
    // object 4 at distance 1, which must come last.
    Build({5, 30, 12, 30, 1, 8, 30}, {true, true, false, true, true, false, true});
    EXPECT_FLOAT_EQ(SceneRenderer.translucent.front().distance, 30.0f);
    // Far to near; the three at 30 keep build order (1, 3, 6).
    EXPECT_EQ(Objects(SceneRenderer.translucent), "1 3 6 0 4 ");
    EXPECT_EQ(Objects(SceneRenderer.opaque), "2 5 ");
    std::string order;
    // Walks both lists as a frame would, opaque records first, so that translucent ones blend over
    // what is already there.
    Render_ForEachRecordInDrawOrder([&](const DrawRecord& r) { order += std::to_string(r.object) + " "; });
    EXPECT_EQ(order, "2 5 1 3 6 0 4 ");
    // Equal distances everywhere, or one record: build order.
    Build({4, 4, 4}, {true, true, true});
    EXPECT_EQ(Objects(SceneRenderer.translucent), "0 1 2 ");
    Build({4}, {true});
    EXPECT_EQ(Objects(SceneRenderer.translucent), "0 ");
    // A distance that is not a number sorts as nearest and does not break the order.
    Build({3, 9, 6}, {true, true, true});
    // The list is already sorted here, so the record is found by its object number and not by its
    // position. Comparisons with NaN are false, so a plain far-to-near comparison would not give
    // the sort a consistent order.
    for (DrawRecord& r : SceneRenderer.translucent)
        if (r.object == 0) r.distance = std::numeric_limits<float>::quiet_NaN();
    Render_SortTranslucent(SceneRenderer.translucent);
    EXPECT_EQ(Objects(SceneRenderer.translucent), "1 2 0 ");
    Render_ClearDrawLists();
    EXPECT_TRUE(SceneRenderer.opaque.empty());
    EXPECT_TRUE(SceneRenderer.translucent.empty());
}

TEST(DrawLists, TheDistanceIsTheGroupCentreThroughTheView) {
    Render_ClearDrawLists();
    const gfx::Matrix view = gfx::MatrixLookAtLH({0, 0, -15}, {0, 0, 0}, {0, 1, 0});
    const float centre[3] = {3, 4, -15};
    // The centre is level with the camera in z and offset by (3, 4), so its view depth is 0. The
    // expected 5 is the straight-line length, the root of 9 + 16, and not the depth.
    Render_AddGroupRecord(0, 0, 0, centre, true, view);
    ASSERT_EQ(SceneRenderer.translucent.size(), 1u);
    EXPECT_NEAR(SceneRenderer.translucent[0].distance, 5.0f, 1e-5f);
    EXPECT_EQ(SceneRenderer.translucent[0].centre[1], 4.0f);
    Render_ClearDrawLists();
}

// A point exactly on a bound is kept and one half a unit beyond it is culled. The margins are 128
// pixels at the sides and 64 at top and bottom, and depth runs from -5 to 500.
TEST(Culling, BoundsAreStrict) {
    const int w = 1280, h = 720;
    // Two points decide the verdict: the object's own position and one above it, at the same x and
    // depth.
    auto Culled = [&](float x, float y, float z, float aboveY) {
        const float at[3] = {x, y, z}, above[3] = {x, aboveY, z};
        return Render_CullVerdict(at, above, w, h);
    };
    EXPECT_FALSE(Culled(640, 360, 10, 300));
    EXPECT_FALSE(Culled(w + 128.0f, 360, 10, 300));
    // 1280 + 128 = 1408 is still kept; 1408.5 is not.
    EXPECT_TRUE(Culled(w + 128.5f, 360, 10, 300));
    EXPECT_FALSE(Culled(-128, 360, 10, 300));
    EXPECT_TRUE(Culled(-128.5f, 360, 10, 300));
    EXPECT_FALSE(Culled(640, -64, 10, 300));
    EXPECT_TRUE(Culled(640, -64.5f, 10, 300));
    EXPECT_FALSE(Culled(640, 360, -5, 300));
    EXPECT_TRUE(Culled(640, 360, -5.5f, 300));
    EXPECT_FALSE(Culled(640, 360, 500, 300));
    EXPECT_TRUE(Culled(640, 360, 500.5f, 300));
    EXPECT_FALSE(Culled(640, 360, 10, h + 64.0f));
    // The bottom bound uses the upper point: the position at y = 360 is on screen, yet the object
    // is culled because its upper point is below 720 + 64 = 784.
    EXPECT_TRUE(Culled(640, 360, 10, h + 64.5f));
}

TEST(Viewports, SpecialKindsAndClippingToTheBackBuffer) {
    gfx::Viewport vp;
    // An ordinary kind has no viewport of its own, which is reported as false.
    EXPECT_FALSE(Render_SceneViewport(3, 1920, 1080, vp));
    ASSERT_TRUE(Render_SceneViewport(23, 1920, 1080, vp));
    // The movie area of 1280 x 720 is centred: (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180.
    EXPECT_EQ(vp.x, 320);
    EXPECT_EQ(vp.y, 180);
    EXPECT_EQ(vp.width, 1280);
    // A back buffer narrower than the movie: the origin would be negative.
    ASSERT_TRUE(Render_SceneViewport(23, 1000, 700, vp));
    // (1000 - 1280) / 2 = -140. The function returns it as it is; fitting to the buffer is left to
    // Render_ClipViewport.
    EXPECT_EQ(vp.x, -140);
    gfx::Viewport c = Render_ClipViewport(vp, 1000, 700);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    // The movie spans -140 to 1140, and its overlap with the buffer is the full 0 to 1000.
    EXPECT_EQ(c.width, 1000);
    EXPECT_EQ(c.height, 700);
    // Panned far right and down: only what lies inside stays; wholly outside is empty.
    c = Render_ClipViewport(gfx::Viewport{900, 600, 640, 480, 0, 1}, 1280, 720);
    EXPECT_EQ(c.x, 900);
    // 900 + 640 passes 1280, which leaves 380; 600 + 480 passes 720, which leaves 120.
    EXPECT_EQ(c.width, 380);
    EXPECT_EQ(c.height, 120);
    c = Render_ClipViewport(gfx::Viewport{2000, -900, 640, 480, 0, 1}, 1280, 720);
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.height, 0);
    // Even an empty result keeps its origin within the buffer's limits.
    EXPECT_LE(c.x, 1280);
    EXPECT_GE(c.y, 0);
    // The program kind: the monitor's centre moved by view 0's centre, truncated from the exact
    // sum (in float, 640 + 0.99999994 rounds up to 641).
    const int oldW = ZV.screenWidth, oldH = ZV.screenHeight;
    ViewWindow& view0 = ZV.views[ZV.subMode][0];
    const float oldCx = view0.centreX, oldCy = view0.centreY;
    ZV.screenWidth = 1920, ZV.screenHeight = 1080;
    view0.centreX = 0.99999994f, view0.centreY = -10.5f;
    ASSERT_TRUE(Render_SceneViewport(24, 1280, 720, vp));
    EXPECT_EQ(vp.x, 640);
    // The centred top is (1080 - 480) / 2 = 300; 300 - 10.5 = 289.5 is truncated to 289.
    EXPECT_EQ(vp.y, 289);
    EXPECT_EQ(vp.width, 640);
    // The height stays 480 although 289 + 480 passes the buffer's 720, since clipping is a
    // separate step.
    EXPECT_EQ(vp.height, 480);
    ZV.screenWidth = oldW, ZV.screenHeight = oldH;
    view0.centreX = oldCx, view0.centreY = oldCy;
}

// What the frame's hooks saw.
struct Seen {
    std::string order;
    gfx::Viewport sceneViewport;
    // alphaTest starts at a value the device would not report, so a hook that never ran cannot
    // pass for one that saw kFalse.
    std::uint32_t zEnable = 0, fill = 0, alphaTest = 99, destBlend = 0;
    std::uint32_t minFilterInOverlay = 99;
};
// Kept at namespace scope because the hook lambdas capture nothing; SetUp clears it for each test.
Seen g_seen;

// Installs recording hooks before the test body runs. The base TearDown replaces RenderShell, so
// they do not outlive the test.
class Frame : public RenderTest {
protected:
    void SetUp() override {
        g_seen = Seen{};
        RenderShell.drawScene = [] {
            gfx::Device* d = Lib_Device();
            g_seen.order += "scene ";
            g_seen.sceneViewport = d->GetViewport();
            g_seen.zEnable = d->GetRenderState(gfx::RS::ZEnable);
            g_seen.fill = d->GetRenderState(gfx::RS::FillMode);
            g_seen.alphaTest = d->GetRenderState(gfx::RS::AlphaTestEnable);
            g_seen.destBlend = d->GetRenderState(gfx::RS::DestBlend);
            // Queued in the middle of the frame, to show that the text is drawn later in the same
            // frame.
            Text_Print(10, 10, "%s", "テキスト");
        };
        RenderShell.drawOverlay = [] {
            g_seen.order += "overlay ";
            g_seen.minFilterInOverlay = Lib_Device()->GetSamplerState(0, gfx::SS::MinFilter);
        };
    }
};

TEST_F(Frame, ClearsWithTheBackColourAndRunsThePassesInOrder) {
    Open(1280, 720);
    // Open leaves a scene begun, and Render_Frame begins its own, so the open one is ended first.
    dev->EndScene();
    // Fill mode and alpha test are set wrong on purpose, so the values seen in the hook prove that
    // the frame sets them itself.
    dev->SetRenderState(gfx::RS::FillMode, gfx::kFillWireframe);
    dev->SetRenderState(gfx::RS::AlphaTestEnable, gfx::kTrue);
    Render_SetBackColor(256 + 10, 20, 512 + 30);  // the low 8 bits
    // Full brightness makes the fade's alpha 0, so the back colour can be compared without any
    // tolerance.
    Render_SetBrightness(1.0f);
    Render_Frame();
    EXPECT_EQ(g_seen.order, "scene overlay ");
    EXPECT_EQ(g_seen.zEnable, gfx::kTrue);
    EXPECT_EQ(g_seen.fill, gfx::kFillSolid);
    EXPECT_EQ(g_seen.alphaTest, gfx::kFalse);
    EXPECT_EQ(g_seen.destBlend, gfx::kBlendInvSrcAlpha);
    EXPECT_EQ(g_seen.minFilterInOverlay, gfx::kFilterNone);
    EXPECT_EQ(g_seen.sceneViewport.width, 1280);
    EXPECT_TRUE(At(1200, 700, {10, 20, 30}, 0));
    // The text queued inside the frame was drawn and the queue emptied.
    EXPECT_TRUE(Text_Queue().empty());
    // The background 0x0A141E is (10, 20, 30) in hex, the colour set above.
    EXPECT_GT(Ink(gfx::Rect{10, 10, 100, 40}, 0xFF0A141Eu), 20);

    // The material and light 1 of the frame come from the setters.
    Render_SetLightColor(0.5f, 0.25f, 1.0f);
    Render_SetLightPosition(1, 2, 3);
    Render_SetAmbientColor(0.2f, 0.3f, 0.4f);
    // The setters are followed by another frame, which is what hands their values to the device.
    Render_Frame();
    gfx::Light l;
    ASSERT_TRUE(dev->GetLight(1, l));
    EXPECT_EQ(l.type, gfx::LightType::Point);
    // The components differ from one another, so a mixed-up channel would not match.
    EXPECT_FLOAT_EQ(l.diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(l.ambient.b, 0.4f);
    EXPECT_FLOAT_EQ(l.position[2], 3.0f);
    EXPECT_FLOAT_EQ(l.range, 65000.0f);
    EXPECT_FLOAT_EQ(l.attenuation0, 1.0f);
    gfx::Material m = dev->GetMaterial();
    EXPECT_FLOAT_EQ(m.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m.power, 20.0f);
    EXPECT_FLOAT_EQ(m.specular.r, 0.0f);
}

TEST_F(Frame, TheMovieKindConfinesTheSceneAndTheOverlaySeesTheWholeBuffer) {
    Open(1920, 1080);
    dev->EndScene();
    ZV.editorKind = 23;
    // Replaces the recording hook; no text is queued, so nothing but the clear colours the scene
    // area.
    RenderShell.drawScene = [] {
        g_seen.sceneViewport = Lib_Device()->GetViewport();
        // A full-viewport clear inside the scene shows where the scene is confined.
        Lib_Device()->Clear(gfx::clear::kTarget, 0xFF00FF00u, 1.0f, 0);
    };
    Render_SetBrightness(1.0f);
    Render_Frame();
    EXPECT_EQ(g_seen.sceneViewport.x, 320);
    EXPECT_EQ(g_seen.sceneViewport.y, 180);
    EXPECT_EQ(g_seen.sceneViewport.width, 1280);
    EXPECT_EQ(g_seen.sceneViewport.height, 720);
    EXPECT_TRUE(At(960, 540, {0, 255, 0}, 0));
    // Outside the scene's rectangle, 320 to 1600 by 180 to 900, the green clear must not reach.
    EXPECT_TRUE(At(100, 100, {0, 0, 0}, 0));
    // After the frame the viewport is the whole buffer again, as the overlay pass needs.
    EXPECT_EQ(dev->GetViewport().width, 1920);
    EXPECT_EQ(dev->GetViewport().x, 0);
}

TEST_F(Frame, TheProgramKindViewportIsClippedToTheBackBuffer) {
    Open(1280, 720);
    dev->EndScene();
    ZV.editorKind = 24;
    ZV.screenWidth = 1920, ZV.screenHeight = 1080;  // (640, 300) + 640 x 480 passes the right edge
    Render_Frame();
    EXPECT_EQ(g_seen.sceneViewport.x, 640);
    EXPECT_EQ(g_seen.sceneViewport.y, 300);
    EXPECT_EQ(g_seen.sceneViewport.width, 640);
    // 300 + 480 = 780 is cut at 720, which leaves 420; the width stays 640 because 640 + 640 meets
    // the edge at 1280 exactly.
    EXPECT_EQ(g_seen.sceneViewport.height, 420);
}

TEST_F(Frame, WhileMediaPlaysNothingIsDrawn) {
    Open(1280, 720);
    dev->EndScene();
    Clear(0xFF123456u);
    // White differs from the colour already in the buffer, so a frame that cleared would be
    // noticed.
    Render_SetBackColor(255, 255, 255);
    ZV.videoPlaying = 1;
    Render_Frame();
    // Neither hook may run, and the old pixels below must stay untouched.
    EXPECT_EQ(g_seen.order, "");
    EXPECT_TRUE(At(5, 5, {0x12, 0x34, 0x56}, 0));
}

TEST_F(Frame, WithTheThreeDSceneOffTheShellPassesStillRun) {
    Open(1280, 720);
    dev->EndScene();
    Render_Enable3DScene(0);
    Render_Frame();
    // Turning the 3D scene off skips the library's own models; the two hooks still run, in the
    // same order.
    EXPECT_EQ(g_seen.order, "scene overlay ");
}

}  // namespace
}  // namespace rendertest
