// The device's frame operations, defaults, targets, present and capture.
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gfx/context.h"
#include "platform/gfx/gl_interop.h"
#include "tests/gfx/gfx_fixture.h"

namespace gfxtest {
namespace {

TEST_F(DeviceTest, ClearReachesOnlyTheViewport) {
    dev->Clear(clear::kTarget, 0xFF0000FF, 1.0f, 0);
    // The viewport covers columns 10 to 25 and rows 20 to 27. The probes take two opposite corners
    // inside it and one pixel beyond each of its four sides, where the blue of the first clear
    // must remain.
    dev->SetViewport({10, 20, 16, 8, 0.0f, 1.0f});
    dev->Clear(clear::kTarget, 0xFFFF0000, 1.0f, 0);
    EXPECT_TRUE(Near(Pixel(10, 20), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(25, 27), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(9, 20), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(26, 20), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(10, 19), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(10, 28), 0, 0, 255));
}

TEST_F(DeviceTest, PretransformedQuadCoversItsIntegerPixels) {
    dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
    ASSERT_TRUE(Quad(10, 12, 20, 16, 0xFFFFFFFF));
    plat::Bitmap32 f = Frame();
    for (int y = 8; y < 20; ++y)
        for (int x = 6; x < 24; ++x) {
            // The right and bottom edges are left out, so corners at 10 and 20 light columns 10 to
            // 19. The scan reaches 4 pixels further on all sides to catch a quad that is shifted
            // or too large.
            bool inside = x >= 10 && x < 20 && y >= 12 && y < 16;
            EXPECT_EQ(f.At(x, y) & 0xFFFFFF, inside ? 0xFFFFFFu : 0u) << x << ", " << y;
        }
}

TEST_F(DeviceTest, CullsCounterClockwiseByDefaultAlsoForPretransformed) {
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    // Clockwise on screen: drawn.
    ScreenVertex cw[3] = {{4, 4, 0, 1, 0xFFFF0000}, {28, 4, 0, 1, 0xFFFF0000}, {4, 28, 0, 1, 0xFFFF0000}};
    // Counter-clockwise on screen: culled.
    ScreenVertex ccw[3] = {{36, 4, 0, 1, 0xFF00FF00}, {36, 28, 0, 1, 0xFF00FF00}, {60, 4, 0, 1, 0xFF00FF00}};
    dev->SetVertexFormat(kScreenFormat);
    dev->DrawPrimitiveUP(Primitive::TriangleList, 1, cw, sizeof(ScreenVertex));
    dev->DrawPrimitiveUP(Primitive::TriangleList, 1, ccw, sizeof(ScreenVertex));
    EXPECT_TRUE(Near(Pixel(8, 8), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(40, 8), 0, 0, 0));
    // Drawing the same vertices again with the opposite cull mode shows that the first attempt was
    // dropped for its winding and not for its position or format.
    dev->SetRenderState(RS::CullMode, kCullCW);
    dev->DrawPrimitiveUP(Primitive::TriangleList, 1, ccw, sizeof(ScreenVertex));
    EXPECT_TRUE(Near(Pixel(40, 8), 0, 255, 0));
}

TEST_F(DeviceTest, DepthDefaultsToLessEqualWithWrites) {
    dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
    ASSERT_TRUE(Quad(0, 0, 32, 32, 0xFFFF0000, 0.5f));
    Quad(0, 0, 32, 32, 0xFF00FF00, 0.5f);  // equal depth passes
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 255, 0));
    Quad(0, 0, 32, 32, 0xFF0000FF, 0.75f);  // behind: fails
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 255, 0));
    // With depth alone cleared, the green quad stays in the colour buffer, so white at the probe
    // can come only from the quad drawn next.
    dev->Clear(clear::kDepth, 0, 1.0f, 0);
    Quad(0, 0, 32, 32, 0xFFFFFFFF, 1.0f);  // the far plane itself still passes
    EXPECT_TRUE(Near(Pixel(5, 5), 255, 255, 255));
}

TEST_F(DeviceTest, FlatShadingTakesTheFirstVertex) {
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(RS::ShadeMode, kShadeFlat);
    // The two triangles start with different colours, red and then green, so the second one also
    // shows that the flat colour is taken anew for each triangle.
    ScreenVertex v[6] = {{0, 0, 0, 1, 0xFFFF0000},  {40, 0, 0, 1, 0xFF00FF00},  {0, 40, 0, 1, 0xFF0000FF},
                         {64, 24, 0, 1, 0xFF00FF00}, {64, 64, 0, 1, 0xFFFF0000}, {24, 64, 0, 1, 0xFF0000FF}};
    dev->SetVertexFormat(kScreenFormat);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 2, v, sizeof(ScreenVertex)));
    // The first three probes lie near the red, green and blue corners of one triangle and allow no
    // tolerance, so the slightest interpolation would fail them.
    EXPECT_TRUE(Near(Pixel(3, 3), 255, 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(30, 5), 255, 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(5, 30), 255, 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(58, 58), 0, 255, 0, 0));
    dev->SetRenderState(RS::ShadeMode, kShadeGouraud);
    dev->DrawPrimitiveUP(Primitive::TriangleList, 1, v, sizeof(ScreenVertex));
    // The point is 10 of 40 pixels along both legs, so green and blue weigh about a quarter each,
    // near 64. The limit of 40 leaves room for rounding, and flat shading would give 0.
    Rgba mid = Split(Pixel(10, 10));
    EXPECT_GT(mid.g, 40);
    EXPECT_GT(mid.b, 40);
}

TEST_F(DeviceTest, WireframeDrawsEdgesOnly) {
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(RS::FillMode, kFillWireframe);
    ASSERT_TRUE(Quad(8, 8, 56, 56, 0xFFFFFFFF));
    plat::Bitmap32 f = Frame();
    EXPECT_EQ(f.At(40, 24) & 0xFFFFFF, 0u);  // inside, off the fan's diagonal
    int edge = 0;
    // Which row a line on the edge at y = 8 lands on is left open, so five rows around it are
    // searched for at least one lit pixel. The left edge is treated the same way below.
    for (int y = 6; y <= 10; ++y) edge += (f.At(32, y) & 0xFFFFFF) != 0;
    EXPECT_GE(edge, 1);
    int left = 0;
    for (int x = 6; x <= 10; ++x) left += (f.At(x, 32) & 0xFFFFFF) != 0;
    EXPECT_GE(left, 1);
    // Culling still applies to wireframe.
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    ScreenVertex ccw[3] = {{8, 8, 0, 1, 0xFFFFFFFF}, {8, 56, 0, 1, 0xFFFFFFFF}, {56, 8, 0, 1, 0xFFFFFFFF}};
    dev->DrawPrimitiveUP(Primitive::TriangleList, 1, ccw, sizeof(ScreenVertex));
    f = Frame();
    int lit = 0;
    // The whole frame is counted instead of a few probes, because a wireframe triangle that
    // slipped through would light only thin lines.
    for (auto p : f.pixels) lit += (p & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 0);
}

TEST_F(DeviceTest, PointAndLineListsDrawOnePixel) {
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    ScreenVertex pts[2] = {{5, 7, 0, 1, 0xFFFF0000}, {20, 30, 0, 1, 0xFF00FF00}};
    dev->SetVertexFormat(kScreenFormat);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::PointList, 2, pts, sizeof(ScreenVertex)));
    EXPECT_TRUE(Near(Pixel(5, 7), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(20, 30), 0, 255, 0));
    // The right and lower neighbours must stay black, which shows a point to be one pixel and not
    // a larger square.
    EXPECT_TRUE(Near(Pixel(6, 7), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(5, 8), 0, 0, 0));
    ScreenVertex line[2] = {{10, 50, 0, 1, 0xFFFFFFFF}, {40, 50, 0, 1, 0xFFFFFFFF}};
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::LineList, 1, line, sizeof(ScreenVertex)));
    // The line is probed well inside its length, with the rows above and below, so the test fixes
    // its thickness but says nothing about how the end pixels are treated.
    EXPECT_TRUE(Near(Pixel(20, 50), 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(20, 49), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(20, 51), 0, 0, 0));
}

TEST_F(DeviceTest, AlphaTestComparesWithTheReference) {
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(RS::AlphaTestEnable, kTrue);
    dev->SetRenderState(RS::AlphaFunc, kCmpGreaterEqual);
    // Both quads have alpha 100. Against a reference of 101 the comparison 100 >= 101 fails and
    // the left half stays black, while against 100 equality passes and the right half is drawn.
    dev->SetRenderState(RS::AlphaRef, 101);
    Quad(0, 0, 32, 64, MakeColor(100, 255, 255, 255));
    dev->SetRenderState(RS::AlphaRef, 100);
    Quad(32, 0, 64, 64, MakeColor(100, 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(10, 10), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(40, 10), 255, 255, 255));
}

TEST_F(DeviceTest, BlendModes) {
    struct Case {
        std::uint32_t src, dst;
        int r, g, b;
    };
    // Source (200, 100, 0) at alpha 128 over (0, 0, 200).
    const float a = 128 / 255.0f;
    // With a = 128/255, about 0.502, the first case gives 100, 50 and 100. The second adds to the
    // destination, so blue stays at 200, and the third leaves the destination as it was.
    const Case cases[] = {
        {kBlendSrcAlpha, kBlendInvSrcAlpha, int(200 * a + 0.5f), int(100 * a + 0.5f), int(200 * (1 - a) + 0.5f)},
        {kBlendSrcAlpha, kBlendOne, int(200 * a + 0.5f), int(100 * a + 0.5f), 200},
        {kBlendZero, kBlendOne, 0, 0, 200},
    };
    for (const Case& c : cases) {
        // The target is cleared again for each case, since blending reads what is already there.
        // C8 is the blue of 200 that the expected values start from.
        dev->Clear(clear::kTarget, 0xFF0000C8, 1.0f, 0);
        dev->SetRenderState(RS::AlphaBlendEnable, kTrue);
        dev->SetRenderState(RS::SrcBlend, c.src);
        dev->SetRenderState(RS::DestBlend, c.dst);
        Quad(0, 0, 64, 64, MakeColor(128, 200, 100, 0));
        EXPECT_TRUE(Near(Pixel(30, 30), c.r, c.g, c.b, 2)) << c.src << "/" << c.dst;
    }
}

// Counts overlaps in the stencil, then shows each count in its own colour.
TEST_F(DeviceTest, StencilCountsWithWrappingIncrementAndDecrement) {
    dev->Clear(clear::kTarget | clear::kDepth | clear::kStencil, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(RS::StencilEnable, kTrue);
    dev->SetRenderState(RS::StencilFunc, kCmpAlways);
    dev->SetRenderState(RS::StencilPass, kStencilIncr);
    dev->SetRenderState(RS::ZWriteEnable, kFalse);
    dev->SetRenderState(RS::AlphaBlendEnable, kTrue);
    // Zero for the source and one for the destination keep the colour buffer unchanged, so with
    // depth writes off as well the counting quads leave their mark in the stencil alone.
    dev->SetRenderState(RS::SrcBlend, kBlendZero);
    dev->SetRenderState(RS::DestBlend, kBlendOne);
    // The three quads overlap in bands of 16 columns. Counted from the left the bands hold 1, 2, 3
    // and 2.
    Quad(0, 0, 48, 64, 0xFFFFFFFF);
    Quad(16, 0, 64, 64, 0xFFFFFFFF);
    Quad(32, 0, 64, 64, 0xFFFFFFFF);
    // The first band, counted once, is decremented twice: 1 -> 0 -> 255.
    dev->SetRenderState(RS::StencilPass, kStencilDecr);
    Quad(0, 0, 16, 64, 0xFFFFFFFF);
    Quad(0, 0, 16, 64, 0xFFFFFFFF);
    // Colour output has to come back before the counts are shown, and the stencil must now be
    // kept, or the first display quad would alter the values that the next ones compare.
    dev->SetRenderState(RS::AlphaBlendEnable, kFalse);
    dev->SetRenderState(RS::StencilPass, kStencilKeep);
    dev->SetRenderState(RS::StencilFunc, kCmpEqual);
    const std::uint32_t colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    // After the two decrements no band holds 1, so green should appear nowhere. The other three
    // references each pick out their own bands.
    const int refs[4] = {255, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        dev->SetRenderState(RS::StencilRef, static_cast<std::uint32_t>(refs[i]));
        Quad(0, 0, 64, 64, colors[i]);
    }
    EXPECT_TRUE(Near(Pixel(8, 30), 255, 0, 0));     // 1 - 2 wrapped to 255
    EXPECT_TRUE(Near(Pixel(24, 30), 0, 0, 255));    // 2
    EXPECT_TRUE(Near(Pixel(40, 30), 255, 255, 0));  // 3
    EXPECT_TRUE(Near(Pixel(56, 30), 0, 0, 255));    // 2
    // Incrementing 255 wraps to 0.
    dev->Clear(clear::kStencil | clear::kTarget, 0xFF000000, 1.0f, 255);
    dev->SetRenderState(RS::StencilFunc, kCmpAlways);
    dev->SetRenderState(RS::StencilPass, kStencilIncr);
    // This quad is black on black and matters only for the stencil step from 255 to 0. If the
    // increment stopped at 255, the white quad below would be rejected and the probe would stay
    // black.
    Quad(0, 0, 64, 64, 0xFF000000);
    dev->SetRenderState(RS::StencilFunc, kCmpEqual);
    dev->SetRenderState(RS::StencilPass, kStencilKeep);
    dev->SetRenderState(RS::StencilRef, 0);
    Quad(0, 0, 64, 64, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(30, 30), 255, 255, 255));
}

TEST_F(DeviceTest, SetRenderTargetRefusesNullAndResetsTheViewport) {
    // A small viewport is set first so that a reset can be seen. The refused call must leave both
    // the target and this viewport alone, while the accepted one must replace it with the full
    // size of the new target.
    dev->SetViewport({5, 5, 10, 10, 0.0f, 1.0f});
    EXPECT_FALSE(dev->SetRenderTarget(SurfaceId{}));
    EXPECT_EQ(dev->GetRenderTarget().id, dev->GetBackBufferSurface().id);
    EXPECT_EQ(dev->GetViewport().width, 10);
    TextureDesc td;
    td.width = 1024;
    td.height = 1024;
    td.usage = Usage::RenderTarget;
    TextureId rt = dev->CreateTexture(td);
    ASSERT_TRUE(rt);
    ASSERT_TRUE(dev->SetRenderTarget(dev->GetTextureSurface(rt)));
    Viewport vp = dev->GetViewport();
    EXPECT_EQ(vp.x, 0);
    EXPECT_EQ(vp.width, 1024);
    EXPECT_EQ(vp.height, 1024);
    ASSERT_TRUE(dev->SetRenderTarget(dev->GetBackBufferSurface()));
    EXPECT_EQ(dev->GetViewport().width, 64);
}

// Renders into a 1024 x 1024 target, then draws the target on the back buffer.
TEST_F(DeviceTest, RenderTargetOf1024AndR32F) {
    // The target is far larger than the 64-pixel back buffer, so it gets a depth surface of its
    // own size. That one surface serves all three colour formats.
    SurfaceDesc sd;
    sd.width = 1024;
    sd.height = 1024;
    sd.format = Format::D24X8;
    SurfaceId depth = dev->CreateDepthStencilSurface(sd);
    ASSERT_TRUE(depth);
    struct Case {
        Format format;
        int r, g, b;
    };
    // The float formats store red alone, and the channels they lack read as 1 when sampled. That
    // is why 64 in red comes back as (64, 255, 255).
    for (Case c : {Case{Format::A8R8G8B8, 0, 255, 0}, Case{Format::R32F, 64, 255, 255}, Case{Format::R16F, 64, 255, 255}}) {
        TextureDesc td;
        td.width = 1024;
        td.height = 1024;
        td.format = c.format;
        td.usage = Usage::RenderTarget;
        TextureId rt = dev->CreateTexture(td);
        ASSERT_TRUE(rt);
        SurfaceId old = dev->GetRenderTarget();
        SurfaceId oldDepth = dev->GetDepthStencilSurface();
        ASSERT_TRUE(dev->SetRenderTarget(dev->GetTextureSurface(rt)));
        ASSERT_TRUE(dev->SetDepthStencilSurface(depth));
        dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
        // Top-left quarter gets the colour; a value of 64/255 in red for the float formats.
        ASSERT_TRUE(Quad(0, 0, 512, 512, c.format == Format::A8R8G8B8 ? 0xFF00FF00 : MakeColor(255, 64, 0, 0)));
        // The target must be unbound before its texture is sampled, since reading a texture while
        // rendering into it has no defined result.
        ASSERT_TRUE(dev->SetRenderTarget(old));
        dev->SetDepthStencilSurface(oldDepth);
        dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
        dev->SetTexture(0, rt);
        // The whole texture shrinks onto 64 pixels, 16 texels to a pixel, so the 512-texel quarter
        // covers pixels 0 to 31. The probe at 10 falls inside it and the one at 50 outside.
        ScreenTexVertex q[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {64, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                                {64, 64, 0, 1, 0xFFFFFFFF, 1, 1}, {0, 64, 0, 1, 0xFFFFFFFF, 0, 1}};
        dev->SetVertexFormat(kScreenTexFormat);
        ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]));
        EXPECT_TRUE(Near(Pixel(10, 10), c.r, c.g, c.b, 2)) << static_cast<int>(c.format);
        // Cleared areas of the float formats show as (0, 255, 255) because of their missing
        // channels, so the check for black fits only the format with all channels.
        if (c.format == Format::A8R8G8B8) {
            EXPECT_TRUE(Near(Pixel(50, 50), 0, 0, 0));
        }
        // Stage 0 is emptied before the texture is destroyed, so the draws of the next round don't
        // refer to a texture that is gone.
        dev->SetTexture(0, {});
        dev->DestroyTexture(rt);
    }
}

TEST_F(DeviceTest, PresentCopiesIntoASubRectangleOfTheSurface) {
    dev->Clear(clear::kTarget, 0xFF0000FF, 1.0f, 0);
    Quad(32, 0, 64, 32, 0xFFFF0000);
    Quad(40, 8, 48, 16, 0xFF00FF00);
    plat::Bitmap32 surface;
    surface.Resize(100, 80, 0xFF808080);
    Rect src{32, 0, 64, 32}, dst{10, 20, 42, 52};
    ASSERT_TRUE(dev->Present(&src, &dst, surface));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            std::uint32_t want = 0xFF808080;
            if (x >= 10 && x < 42 && y >= 20 && y < 52) {
                // Each surface pixel is mapped back to its source. Pixel (18, 28) comes from back
                // buffer pixel (40, 8), the first corner of the green square. Both rectangles are
                // 32 x 32, so colours must match exactly.
                int bx = x - 10 + 32, by = y - 20;
                want = (bx >= 40 && bx < 48 && by >= 8 && by < 16) ? 0xFF00FF00 : 0xFFFF0000;
            }
            ASSERT_EQ(surface.At(x, y), want) << x << ", " << y;
        }
    // A source outside the back buffer is refused and the surface stays.
    Rect bad{50, 0, 70, 10};
    EXPECT_FALSE(dev->Present(&bad, &dst, surface));
    // A stretched present fills the whole destination.
    plat::Bitmap32 small;
    small.Resize(16, 16, 0);
    // A null destination means the whole surface, so 32 pixels shrink to 16 and the green square
    // lands on 4 to 7 in both directions. An image turned upside down would show red at (5, 5).
    ASSERT_TRUE(dev->Present(&src, nullptr, small));
    EXPECT_EQ(small.At(0, 15), 0xFFFF0000u);
    EXPECT_EQ(small.At(5, 5), 0xFF00FF00u);
}

// A host that shows presented textures itself turns the read-back off and reads on demand.
TEST_F(DeviceTest, PresentWithoutReadBackFillsTheTextureOnly) {
    dev->Clear(clear::kTarget, 0xFF00FF00, 1.0f, 0);
    plat::Bitmap32 surface;
    surface.Resize(20, 10, 0xFF808080);
    // Nothing has been presented for this surface yet, so there is neither a texture nor anything
    // to read. Both calls must report that and not fail.
    EXPECT_FALSE(ReadPresented(*dev, surface));
    EXPECT_EQ(PresentedTexture(*dev, surface), 0u);
    SetPresentReadBack(*dev, false);
    Rect src{0, 0, 10, 10}, dst{5, 0, 15, 10};
    ASSERT_TRUE(dev->Present(&src, &dst, surface));
    EXPECT_NE(PresentedTexture(*dev, surface), 0u);
    EXPECT_EQ(surface.At(7, 5), 0xFF808080u);  // untouched until asked
    ASSERT_TRUE(ReadPresented(*dev, surface));
    EXPECT_EQ(surface.At(7, 5), 0xFF00FF00u);
    EXPECT_EQ(surface.At(2, 5), 0xFF808080u);  // what the surface held outside the destination
    SetPresentReadBack(*dev, true);
}

// The default context as if its window were shown on a display of `hz`.
class ShownContext final : public GlContext {
public:
    // Takes ownership of the real context, which lives as long as this wrapper.
    ShownContext(std::unique_ptr<GlContext> inner, int hz) : inner_(std::move(inner)), hz_(hz) {}
    bool MakeCurrent() override { return inner_->MakeCurrent(); }
    void SetSwapInterval(int interval) override { inner_->SetSwapInterval(interval); }
    // This is the one answer not passed on to the inner context, so a test can choose the refresh
    // rate without depending on the display it runs on.
    int RefreshRate() const override { return hz_; }

private:
    std::unique_ptr<GlContext> inner_;
    int hz_;
};

// Presents with interval 1 come no faster than the display refreshes, whether or not the driver
// waits; immediate ones never wait.
TEST_F(DeviceTest, PresentsWaitForTheRefreshOnlyWithIntervalOne) {
    // Five presents at 50 Hz span four beats of 20 ms, so at least 80 ms less the tolerance. Three
    // immediate ones at 1 Hz would take 2 s if they waited, and must finish sooner.
    struct Case {
        int interval, hz, presents;
        bool waits;
    } cases[] = {{1, 50, 5, true}, {-1, 1, 3, false}};
    for (const Case& c : cases) {
        // The previous device is released first, together with its context, before another context
        // is created for its replacement.
        dev.reset();
        std::string error;
        auto inner = CreateSdlGlContext(&error);
        ASSERT_TRUE(inner) << error;
        DeviceDesc desc;
        desc.width = desc.height = 16;
        desc.presentInterval = c.interval;
        desc.context = std::make_unique<ShownContext>(std::move(inner), c.hz);
        // The description owns the context through a unique_ptr, so it can't be copied and has to
        // be moved into the device.
        dev = Device::Create(std::move(desc), &error);
        ASSERT_TRUE(dev) << error;
        plat::Bitmap32 surface;
        surface.Resize(16, 16, 0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < c.presents; ++i) ASSERT_TRUE(dev->Present(nullptr, nullptr, surface));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double beats = (c.presents - 1) / static_cast<double>(c.hz);  // the first one is at once
        if (c.waits)
            EXPECT_GE(seconds, beats * 0.99) << "interval " << c.interval;
        else
            EXPECT_LT(seconds, beats) << "interval " << c.interval;
    }
}

TEST_F(DeviceTest, MultisampledBackBufferResolvesOnPresent) {
    Open(64, 64, 4);
    // Support is known only once a device exists, so the request for 4 samples comes first and the
    // test is skipped afterwards if the capability is missing.
    if (!dev->Caps().multisample4) GTEST_SKIP() << "no 4-sample support";
    EXPECT_EQ(dev->Multisample(), 4);
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    ScreenVertex tri[3] = {{0, 0, 0, 1, 0xFFFFFFFF}, {64, 0, 0, 1, 0xFFFFFFFF}, {0, 64, 0, 1, 0xFFFFFFFF}};
    dev->SetVertexFormat(kScreenFormat);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, tri, sizeof tri[0]));
    plat::Bitmap32 surface;
    surface.Resize(64, 64, 0);
    ASSERT_TRUE(dev->Present(nullptr, nullptr, surface));
    EXPECT_TRUE(Near(surface.At(5, 5), 255, 255, 255));
    EXPECT_TRUE(Near(surface.At(60, 60), 0, 0, 0));
    // Pixel centres on the diagonal edge are half covered: resolved to grey.
    int grey = 0;
    for (int x = 1; x < 64; ++x) {
        Rgba c = Split(surface.At(x, 64 - x));
        // The limits accept any clear mix of black and white, because the exact grey depends on
        // where the samples lie. Without multisampling these pixels would be fully black or fully
        // white.
        grey += c.r > 20 && c.r < 235;
    }
    EXPECT_GT(grey, 10);
}

TEST_F(DeviceTest, ResetResizesAndTellsTheOwner) {
    int before = 0, after = 0;
    dev->SetResetCallbacks([&] { ++before; }, [&] { ++after; });
    // The small viewport makes it visible that Reset puts it back to the full new size, 96 wide
    // here.
    dev->SetViewport({1, 1, 5, 5, 0, 1});
    ASSERT_TRUE(dev->Reset(96, 40, 0, 1));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(dev->BackBufferWidth(), 96);
    EXPECT_EQ(dev->BackBufferHeight(), 40);
    EXPECT_EQ(dev->GetViewport().width, 96);
    dev->Clear(clear::kTarget, 0xFF00FF00, 1.0f, 0);
    // This is the last pixel of the new back buffer and lies outside the old width of 64, so it
    // proves that the storage grew along with the reported size.
    EXPECT_TRUE(Near(Pixel(95, 39), 0, 255, 0));
}

// Reads the capture file back field by field: 24 bits, bottom row first, rows padded to 4 bytes.
TEST_F(DeviceTest, BmpCaptureMatchesTheBackBufferPixelForPixel) {
    dev->Clear(clear::kTarget, 0xFF102030, 1.0f, 0);
    ScreenVertex tri[3] = {{0, 0, 0, 1, 0xFFFF0000}, {64, 0, 0, 1, 0xFF00FF00}, {0, 64, 0, 1, 0xFF0000FF}};
    dev->SetVertexFormat(kScreenFormat);
    dev->DrawPrimitiveUP(Primitive::TriangleList, 1, tri, sizeof tri[0]);
    std::string path = ::testing::TempDir() + "gfx_capture.bmp";
    Rect r{3, 5, 16, 25};  // 13 wide: each row carries one byte of padding
    ASSERT_TRUE(dev->SaveBackBufferBmp(path, &r));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(f.size(), 54u);
    // Values are put together byte by byte, lowest first, so the host's byte order doesn't matter.
    // The top byte is made unsigned before the shift, because 24 bits could push it into the sign
    // of an int.
    auto u32 = [&](std::size_t at) { return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (std::uint32_t(f[at + 3]) << 24); };
    auto u16 = [&](std::size_t at) { return f[at] | (f[at + 1] << 8); };
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(u32(2), f.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(18), 13u);
    EXPECT_EQ(u32(22), 20u);
    EXPECT_EQ(u16(28), 24);
    // A row is 13 * 3 = 39 bytes, padded to 40, and 20 rows give 854 bytes with the header. This
    // has to be an ASSERT, since the loop below indexes the data on the strength of it.
    ASSERT_EQ(f.size(), 54u + 40u * 20u);
    plat::Bitmap32 back;
    ASSERT_TRUE(dev->ReadBackBuffer(&r, back));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 13; ++x) {
            // Row 0 of the image is the last one in the file: 54 + 19 * 40 = 814. The file has no
            // alpha, so it is filled in as FF to compare with the read-back.
            std::size_t at = 54 + static_cast<std::size_t>(19 - y) * 40 + x * 3;
            std::uint32_t got = 0xFF000000u | (f[at + 2] << 16) | (f[at + 1] << 8) | f[at];
            ASSERT_EQ(got, back.At(x, y)) << x << ", " << y;
        }
    Rect outside{60, 60, 70, 70};
    EXPECT_FALSE(dev->SaveBackBufferBmp(::testing::TempDir() + "gfx_none.bmp", &outside));
}

// Every layout holds the same pixels as the ordinary read-back, each row where the layout puts it,
// and the padding between rows is left alone; multisampled back buffers are resolved first.
TEST_F(DeviceTest, ReadIntoACallersLayoutMatchesTheOrdinaryReadBack) {
    for (int samples : {0, 4}) {
        if (samples && !dev->Caps().multisample4) continue;
        Open(64, 64, samples);
        dev->Clear(clear::kTarget, 0x80102030, 1.0f, 0);  // alpha 128: only B, G, R reach a 24-bit layout
        ScreenVertex tri[3] = {{0, 0, 0, 1, 0xFFFF0000}, {64, 0, 0, 1, 0xFF00FF00}, {0, 64, 0, 1, 0xFF0000FF}};
        dev->SetVertexFormat(kScreenFormat);
        dev->DrawPrimitiveUP(Primitive::TriangleList, 1, tri, sizeof tri[0]);
        const Rect r{3, 5, 16, 25};  // 13 x 20, away from every edge
        plat::Bitmap32 back;
        ASSERT_TRUE(dev->ReadBackBuffer(&r, back));
        // A row size of 0 asks for rows without gaps, 39 or 52 bytes here. The sizes 42 and 56
        // leave 3 and 4 bytes of padding after each row.
        struct Case {
            ReadLayout::Pixel pixel;
            bool bottomUp;
            std::size_t rowBytes;
        } cases[] = {
            {ReadLayout::Pixel::Bgr8, true, 0},   {ReadLayout::Pixel::Bgr8, true, 42},
            {ReadLayout::Pixel::Bgr8, false, 0},  {ReadLayout::Pixel::Bgra8, true, 0},
            {ReadLayout::Pixel::Bgra8, false, 56},
        };
        for (const Case& c : cases) {
            const std::size_t px = c.pixel == ReadLayout::Pixel::Bgr8 ? 3 : 4;
            const std::size_t row = c.rowBytes ? c.rowBytes : 13 * px;
            // The filler value lets the padding check below notice any byte written beyond the 13
            // pixels of a row.
            std::vector<std::uint8_t> out(row * 20, 0xEE);
            ASSERT_TRUE(dev->ReadBackBufferInto(r, ReadLayout{c.pixel, c.bottomUp, c.rowBytes}, out.data()));
            for (int y = 0; y < 20; ++y) {
                const std::uint8_t* line = out.data() + static_cast<std::size_t>(c.bottomUp ? 19 - y : y) * row;
                for (int x = 0; x < 13; ++x) {
                    const std::uint8_t* p = line + x * px;
                    const std::uint32_t want = back.At(x, y);
                    std::uint32_t got = (p[2] << 16) | (p[1] << 8) | p[0];
                    // Only the three colour bytes are compared. The fourth byte of the 32-bit
                    // layouts is left out by the mask.
                    ASSERT_EQ(got, want & 0xFFFFFFu) << samples << " samples, " << px << " bytes, " << x << ", " << y;
                }
                for (std::size_t i = 13 * px; i < row; ++i) ASSERT_EQ(line[i], 0xEE) << "padding of row " << y;
            }
        }
    }
    std::uint8_t untouched[16 * 4] = {};
    const ReadLayout bgr{ReadLayout::Pixel::Bgr8, true, 0};
    EXPECT_FALSE(dev->ReadBackBufferInto(Rect{60, 60, 70, 70}, bgr, untouched));  // past the edge
    EXPECT_FALSE(dev->ReadBackBufferInto(Rect{4, 4, 4, 8}, bgr, untouched));      // empty
    EXPECT_FALSE(dev->ReadBackBufferInto(Rect{0, 0, 4, 4}, bgr, nullptr));
    // Four pixels of 3 bytes need 12, so a row of 11 is too short. The 13 in the next call would
    // hold them but isn't a whole number of pixels, and is refused as well.
    EXPECT_FALSE(dev->ReadBackBufferInto(Rect{0, 0, 4, 4}, ReadLayout{ReadLayout::Pixel::Bgr8, true, 11}, untouched));
    EXPECT_FALSE(dev->ReadBackBufferInto(Rect{0, 0, 4, 4}, ReadLayout{ReadLayout::Pixel::Bgr8, true, 13}, untouched));
    // Every refused call has to leave the caller's memory alone, so the buffer must still hold its
    // initial zeros.
    for (std::uint8_t b : untouched) EXPECT_EQ(b, 0);
}

TEST_F(DeviceTest, CapsChooseTheFullFeatureLevel) {
    const DeviceCaps& c = dev->Caps();
    EXPECT_GT(c.maxVertexBlendMatrices, 0u);
    EXPECT_GE(c.vertexShaderMajor, 3);
    EXPECT_GE(c.pixelShaderMajor, 3);
    EXPECT_TRUE(c.renderTargetR32F);
    EXPECT_TRUE(c.renderTargetR16F);
    // The stencil counting test relies on 8 bits, since it expects values to wrap between 0 and
    // 255.
    EXPECT_EQ(c.stencilBits, 8);
    EXPECT_TRUE(c.textureAlpha);
}

}  // namespace
}  // namespace gfxtest
