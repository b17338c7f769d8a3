// 2D primitives in the design space, the line batch, the one-shot additive quad, fill modes,
// the text queue, movie messages and the fade, on the real device.
#include <cstring>

#include "render_fixture.h"
#include "platform/base/text.h"
#include "runtime/core/frame.h"
#include "runtime/render/texture.h"

namespace rendertest {
namespace {

// Drives the 2D drawing calls on an offscreen device and judges them by the pixels read back, by
// render states and by queue or batch counts. Tests that draw first call Open, which leaves a
// scene begun with alpha blending set, then clear to a known colour, draw, and probe with At for
// one exact pixel, Near for thin lines and Ink for text. Text goes through a queue that must be
// drawn before its pixels exist. The drawing state is global, so tests set the fields they depend
// on and the fixture resets the renderer afterwards.
constexpr std::uint32_t kBlack = 0xFF000000u;

// The parameter is the back-buffer width and height, so one body checks both a scaled and an
// unscaled buffer.
class Design2D : public RenderTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// A 64 x 32 texture in the table: left half blue, right half green.
ImageHandle TwoColourImage(gfx::Device* dev) {
    std::vector<std::uint32_t> px(64 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) px[y * 64 + x] = x < 32 ? 0xFF0000FFu : 0xFF00FF00u;
    // The record is filled by hand because no image file is loaded; its stored size has to agree
    // with the 64 x 32 pixels of the texture.
    int id = Texture_AllocRecord();
    TextureRecord& rec = LibRegistry.textures[static_cast<std::size_t>(id)];
    rec.texture = dev->CreateTextureFromPixels(64, 32, px.data());
    rec.info.width = 64;
    rec.info.height = 32;
    return id;
}

TEST_P(Design2D, LinesBoxesPointsAndTexturedQuadsLandAtScaledDesignPositions) {
    const auto [w, h] = GetParam();
    Open(w, h);
    const float sx = w / 1280.0f, sy = h / 720.0f;
    EXPECT_FLOAT_EQ(Render_DesignScaleX(), sx);
    EXPECT_FLOAT_EQ(Render_DesignScaleY(), sy);
    // Design positions are scaled and then truncated: at 1920 x 1080 the factor is 1.5, so design
    // (300, 50) is probed at pixel (450, 75).
    auto X = [&](int x) { return static_cast<int>(x * sx); };
    auto Y = [&](int y) { return static_cast<int>(y * sy); };
    Clear(kBlack);
    Texture_Bind(-1);
    Render_DrawLine2DColor(100, 50, 500, 50, 255, 0, 0, 255);
    Render_DrawBox2D(100, 100, 300, 200, 0, 255, 0, 255);
    Render_DrawPoint2D(640, 360, 255, 255, 0, 255);
    // The right angle is at design (700, 100) and the long side runs where x + y = 900, which
    // decides the two probes below.
    Render_DrawTriangle2D(Point2D{700, 100, 255, 0, 255, 255}, Point2D{800, 100, 255, 0, 255, 255},
                          Point2D{700, 200, 255, 0, 255, 255});
    ImageHandle img = TwoColourImage(dev);
    ASSERT_TRUE(Texture_Draw(img, 400, 300));

    EXPECT_TRUE(Near(X(300), Y(50), {255, 0, 0}));
    // Four pixels under the line must still be black, so a line drawn too thick fails.
    EXPECT_TRUE(At(X(300), Y(50) + 4, {0, 0, 0}));
    // The box's four edges, its inside empty.
    EXPECT_TRUE(Near(X(200), Y(100), {0, 255, 0}));
    EXPECT_TRUE(Near(X(200), Y(200), {0, 255, 0}));
    EXPECT_TRUE(Near(X(100), Y(150), {0, 255, 0}));
    EXPECT_TRUE(Near(X(300), Y(150), {0, 255, 0}));
    EXPECT_TRUE(At(X(200), Y(150), {0, 0, 0}));
    EXPECT_TRUE(Near(X(640), Y(360), {255, 255, 0}));
    EXPECT_TRUE(At(X(720), Y(120), {255, 0, 255}));
    // 790 + 190 = 980 lies beyond the long side at 900, while 720 + 120 = 840 above lies inside
    // it.
    EXPECT_TRUE(At(X(790), Y(190), {0, 0, 0}));
    // The image covers design (400, 300)-(464, 332), scaled.
    EXPECT_TRUE(At(X(408), Y(316), {0, 0, 255}));
    EXPECT_TRUE(At(X(456), Y(316), {0, 255, 0}));
    EXPECT_TRUE(At(X(470), Y(316), {0, 0, 0}));
    EXPECT_TRUE(At(X(408), Y(336), {0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(BackBuffers, Design2D,
                         ::testing::Values(std::make_pair(1920, 1080), std::make_pair(1280, 720)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST_F(RenderTest, OnACanvasPrimitivesMoveByTheSmallCanvasAndTextsByTheDesignSize) {
    Open(1280, 720);
    ZV.editorHost = 1;
    ZV.editorKind = 3;
    RenderShell.design2DByKind[3] = 1;
    float x = 0, y = 0;
    Render_Place2D(x, y);
    // The values equal a 640 x 480 canvas centred on the fixture's 1920 x 1080 screen: (1920 -
    // 640) / 2 = 640 and (1080 - 480) / 2 = 300.
    EXPECT_FLOAT_EQ(x, 640.0f);
    EXPECT_FLOAT_EQ(y, 300.0f);
    ZV.views[ZV.subMode][0].centreX = 10;
    ZV.views[ZV.subMode][0].centreY = -20;
    x = y = 0;
    Render_Place2D(x, y);
    // The view's centre is added to that origin: 640 + 10 and 300 - 20.
    EXPECT_FLOAT_EQ(x, 650.0f);
    EXPECT_FLOAT_EQ(y, 280.0f);
    // The centre also shifts texts, so it goes back to zero before the text origin is checked.
    ZV.views[ZV.subMode][0].centreX = ZV.views[ZV.subMode][0].centreY = 0;
    // A text at design (0, 0) is drawn from (320, 180), not from where primitives go.
    Clear(kBlack);
    Text_Print(0, 0, "%s", "ＷＷＷ");
    Text_DrawQueue();
    // This origin equals a 1280 x 720 area centred on the same screen: (1920 - 1280) / 2 = 320 and
    // (1080 - 720) / 2 = 180.
    EXPECT_GT(Ink(gfx::Rect{320, 180, 400, 215}, kBlack), 20);
    EXPECT_EQ(Ink(gfx::Rect{600, 280, 700, 330}, kBlack), 0);
    EXPECT_EQ(Ink(gfx::Rect{0, 0, 100, 40}, kBlack), 0);
    // The text offset is truncated from the exact sum: 180 + 0.99999994 stays 180, where a float
    // sum rounds up to 181.
    auto topInkRow = [&](float centreY) {
        ZV.views[ZV.subMode][0].centreY = centreY;
        Clear(kBlack);
        Text_Print(0, 0, "%s", "ＷＷＷ");
        Text_DrawQueue();
        for (int y = 170; y < 230; ++y)
            if (Ink(gfx::Rect{320, y, 400, y + 1}, kBlack) > 0) return y;
        return -1;
    };
    const int top = topInkRow(0.0f);
    // Stops on the -1 of a blank result, which would otherwise compare equal to another blank
    // result in the next check.
    ASSERT_GE(top, 180);
    EXPECT_EQ(topInkRow(0.99999994f), top);
    // A whole unit moves the text by one row, which shows that the centre really reaches the text
    // position.
    EXPECT_EQ(topInkRow(1.0f), top + 1);
    ZV.views[ZV.subMode][0].centreY = 0;
}

// The count tells the batch's state: -1 is closed, 0 is open and empty, and above that it is the
// number of vertices waiting.
TEST_F(RenderTest, LineBatchDrawsOnFlushAndReopensWhenFull) {
    Open(1280, 720);
    Clear(kBlack);
    Texture_Bind(-1);
    EXPECT_EQ(Render_LineBatchCount(), -1);
    Render_FlushLineBatch();  // none open: nothing, still closed
    EXPECT_EQ(Render_LineBatchCount(), -1);
    Render_OpenLineBatch();
    Render_FlushLineBatch();  // empty: closed
    EXPECT_EQ(Render_LineBatchCount(), -1);

    Render_OpenLineBatch();
    Render_DrawLine2DColor(10, 10, 200, 10, 255, 255, 255, 255);
    // Two vertices for one line.
    EXPECT_EQ(Render_LineBatchCount(), 2);
    EXPECT_TRUE(At(100, 10, {0, 0, 0})) << "a batched line appears only when flushed";
    Render_FlushLineBatch();
    EXPECT_TRUE(Near(100, 10, {255, 255, 255}));
    EXPECT_EQ(Render_LineBatchCount(), -1);

    // 5,000 lines fill the batch exactly: drawn, and the batch is open again and empty.
    Render_OpenLineBatch();
    // The lines cycle through rows 100 to 149, a hundred on each, so the probe at row 120 hits one
    // of them.
    for (int i = 0; i < 5000; ++i) Render_DrawLine2DColor(10, 100 + i % 50, 300, 100 + i % 50, 0, 0, 255, 255);
    EXPECT_EQ(Render_LineBatchCount(), 0);
    // Read before any explicit flush, so the pixels can only come from the batch drawing itself
    // when full.
    EXPECT_TRUE(Near(150, 120, {0, 0, 255}));
    // Filling up left a new batch open; flushing it while empty closes it.
    Render_FlushLineBatch();
}

// Setting the additive flag affects just the next quad. Over (100, 0, 0) the first quad adds (0,
// 100, 0) to give (100, 100, 0); the second is opaque and blends normally, so it replaces the
// background with (0, 100, 0).
TEST_F(RenderTest, AdditiveQuadBlendsOnceThenNormally) {
    Open(1280, 720);
    Clear(0xFF640000u);  // (100, 0, 0)
    Texture_Bind(-1);
    // Corners run round the rectangle from (x0, 10) to (x1, 10), (x1, 60) and (x0, 60); crossing
    // the order would not fill it.
    auto Quad = [](float x0, float x1, std::uint32_t color) {
        Quad2D q{};
        const float xs[4] = {x0, x1, x1, x0}, ys[4] = {10, 10, 60, 60};
        for (int i = 0; i < 4; ++i) q.x[i] = xs[i], q.y[i] = ys[i];
        q.color = color;
        return q;
    };
    Render_SetQuadAdditive(1);
    ASSERT_TRUE(Render_DrawQuad2D(Quad(10, 60, 0xFF006400u)));
    // The normal blend must be back as soon as the first quad is drawn, not merely by the time the
    // next one starts.
    EXPECT_EQ(dev->GetRenderState(gfx::RS::DestBlend), gfx::kBlendInvSrcAlpha);
    ASSERT_TRUE(Render_DrawQuad2D(Quad(100, 150, 0xFF006400u)));
    EXPECT_TRUE(At(30, 30, {100, 100, 0}));
    EXPECT_TRUE(At(120, 30, {0, 100, 0}));
}

TEST_F(RenderTest, FillModesFollowTheTableAndOtherValuesChangeNothing) {
    Open(1280, 720);
    struct Case {
        int mode;
        std::uint32_t fill, shade;
    } cases[] = {{1, gfx::kFillPoint, gfx::kShadeGouraud}, {2, gfx::kFillWireframe, gfx::kShadeGouraud},
                 {3, gfx::kFillSolid, gfx::kShadeFlat},     {4, gfx::kFillSolid, gfx::kShadeGouraud},
                 {5, gfx::kFillSolid, gfx::kShadeGouraud}};
    for (const Case& c : cases) {
        // Starts each case from solid and flat, so that modes 4 and 5, which are solid too, still
        // have to change the shading to pass.
        Render_SetFillMode(3);
        Render_SetFillMode(c.mode);
        EXPECT_EQ(dev->GetRenderState(gfx::RS::FillMode), c.fill) << c.mode;
        EXPECT_EQ(dev->GetRenderState(gfx::RS::ShadeMode), c.shade) << c.mode;
    }
    // Wireframe differs from the solid fill of modes 3 to 5, so a fallback to one of those would
    // show; 0 and 6 are the values just outside the table.
    Render_SetFillMode(2);
    for (int mode : {0, 6, -1}) {
        Render_SetFillMode(mode);
        EXPECT_EQ(dev->GetRenderState(gfx::RS::FillMode), gfx::kFillWireframe) << mode;
        EXPECT_EQ(dev->GetRenderState(gfx::RS::ShadeMode), gfx::kShadeGouraud) << mode;
    }
}

TEST_F(RenderTest, QueuedJapaneseTextIsDrawnScaledAndTheQueueEmptied) {
    Open(1920, 1080);
    EXPECT_EQ(Font_CurrentHeight(), 31);  // 21 x 1.5, truncated
    Clear(kBlack);
    Text_SetColor(255, 255, 0, 255);
    Text_Print(100, 200, "%s", "日本語のテキスト");
    ASSERT_EQ(Text_Queue().size(), 1u);
    EXPECT_EQ(Text_Queue()[0].r, 255);
    // Red and blue are checked because they differ in yellow, so swapped channels would fail.
    EXPECT_EQ(Text_Queue()[0].b, 0);
    Text_DrawQueue();
    EXPECT_TRUE(Text_Queue().empty());
    // Drawn from (150, 300) on this back buffer, in yellow.
    const gfx::Rect where{150, 300, 150 + 8 * 31, 300 + 34};
    EXPECT_GT(Ink(where, kBlack), 200);
    // This area contains (100, 200), where the text would land if its position were not scaled.
    EXPECT_EQ(Ink(gfx::Rect{0, 0, 140, 290}, kBlack), 0);
    plat::Bitmap32 bmp;
    dev->ReadBackBuffer(&where, bmp);
    int yellow = 0;
    // The tolerance of 10 counts only pixels close to full yellow, so partly blended edges are
    // left out and the threshold is lower than for Ink.
    for (std::uint32_t p : bmp.pixels) yellow += Close(p, {255, 255, 0}, 10);
    EXPECT_GT(yellow, 50);

    // Another size re-creates the font for that entry.
    Text_SetSize(2.0f);
    Text_Print(0, 0, "x");
    Text_DrawQueue();
    // 21 x 1.5 x 2 = 63, multiplied before truncating; doubling the truncated 31 would give 62.
    EXPECT_EQ(Font_CurrentHeight(), 63);
    // Truncated from the exact product: 1.5 x 21 x this size is just below 65, where a float
    // product rounds up to 65.
    Font_Create(0x1.082082p+1f);
    EXPECT_EQ(Font_CurrentHeight(), 64);
}

TEST_F(RenderTest, TextQueueRules) {
    Open(1280, 720);
    // Dropped while the frame is busy.
    Frame_SetBusy(1);
    Text_Print(0, 0, "busy");
    EXPECT_TRUE(Text_Queue().empty());
    Frame_SetBusy(0);
    // Cut to 255 Shift-JIS bytes at a character boundary.
    std::string longText;
    for (int i = 0; i < 200; ++i) longText += "あ";
    Text_Print(0, 0, "%s", longText.c_str());
    ASSERT_EQ(Text_Queue().size(), 1u);
    std::string cp;
    ASSERT_TRUE(plat::Utf8ToCp932(Text_Queue()[0].text, cp));
    // Each character takes two bytes in Shift-JIS, so 200 of them need 400. The limit of 255 is
    // odd and would split one, so 127 whole characters, 254 bytes, remain.
    EXPECT_EQ(cp.size(), 254u);
    // A format directive inside an argument stays text.
    Text_Print(0, 0, "%s", "%d%s%n");
    // If the argument were formatted a second time, its directives would read arguments that were
    // never passed.
    EXPECT_EQ(Text_Queue().back().text, "%d%s%n");
    // Passes that render nothing cannot pile texts up without end.
    Text_ClearQueue();
    for (std::size_t i = 0; i < kTextQueueLimit + 10; ++i) Text_Print(0, 0, "t");
    EXPECT_EQ(Text_Queue().size(), kTextQueueLimit);
    Text_ClearQueue();
    EXPECT_TRUE(Text_Queue().empty());
}

TEST(MovieMessages, TheKeyNumberAndTheTextAreChecked) {
    static char messages[16][256];
    std::memset(messages, 0, sizeof messages);
    std::strcpy(messages[3], "0123456789");
    // The last row is filled to its end, so a length scan that is not bounded by 256 would run out
    // of the array.
    std::memset(messages[15], 'a', 256);  // no terminator
    // A starting value that is no expected length, so a call that leaves n unset fails.
    std::size_t n = 99;
    // Compares addresses: the result points into the caller's table and is not a copy.
    EXPECT_EQ(Movie_MessageText(messages, 1, 3, n), messages[3]);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(Movie_MessageText(messages, 1, 15, n), messages[15]);
    EXPECT_EQ(n, 256u);
    // 16 is the first number past the table's rows 0 to 15.
    EXPECT_EQ(Movie_MessageText(messages, 1, 16, n), nullptr);
    EXPECT_EQ(Movie_MessageText(messages, 1, -1, n), nullptr);
    EXPECT_EQ(Movie_MessageText(messages, 0, 3, n), nullptr) << "a track without keys has no current key";
}

TEST_F(RenderTest, MovieMessageOfTenCharactersStartsAtDesign560) {
    Open(1280, 720);
    Clear(kBlack);
    Text_DrawMovieMessage("0123456789");
    EXPECT_FLOAT_EQ(Font_CurrentSize(), 2.0f);
    // The area from 560 to 720 is symmetric about the design centre, 640.
    EXPECT_GT(Ink(gfx::Rect{560, 640, 720, 700}, kBlack), 50);
    EXPECT_EQ(Ink(gfx::Rect{0, 600, 550, 720}, kBlack), 0);
}

TEST_F(RenderTest, MovieImageOfAnEmptySlotIsSkipped) {
    Open(1280, 720);
    ZV.imageHandle[2] = -1;
    EXPECT_FALSE(Overlay_DrawMovieImage(2, MovieImageValues{}));
    ZV.imageHandle[2] = 40;  // no such record
    EXPECT_FALSE(Overlay_DrawMovieImage(2, MovieImageValues{}));
    // The count itself is the first slot number out of range, and it is refused like an empty
    // slot.
    EXPECT_FALSE(Overlay_DrawMovieImage(kImageHandleCount, MovieImageValues{}));
    ZV.imageHandle[2] = TwoColourImage(dev);
    Clear(kBlack);
    MovieImageValues v;
    v.x = 200, v.y = 100;
    EXPECT_TRUE(Overlay_DrawMovieImage(2, v));
    // The image is placed by its middle: 64 pixels around x = 200 span 168 to 232 with the colours
    // meeting at 200. Placed by its left edge, it would leave 180 black.
    EXPECT_TRUE(At(180, 100, {0, 0, 255}));
    EXPECT_TRUE(At(220, 100, {0, 255, 0}));
}

TEST_F(RenderTest, FadeAtLevelsZeroHalfAndOne) {
    Open(1280, 720);
    struct Case {
        float level;
        // The alpha is that of black laid over white: level 0.5 gives 127.5, rounded to 128, which
        // leaves a grey of 255 - 128 = 127.
        int alpha, grey;
    } cases[] = {{0.0f, 255, 0}, {0.5f, 128, 127}, {1.0f, 0, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(Render_FadeAlpha(c.level), c.alpha);
        Clear(0xFFFFFFFFu);
        Render_SetBrightness(c.level);
        Render_Overlay2D();
        // The first and last pixels are probed as well as the centre, so a fade that stops short
        // of an edge fails.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{640, 360}, std::pair{1279, 719}})
            EXPECT_TRUE(At(x, y, {c.grey, c.grey, c.grey}, 3)) << c.level;
    }
}

TEST_F(RenderTest, FadeCoversTheWholeBackBufferInTheMovieKind) {
    Open(1920, 1080);
    ZV.designScale = 0;
    Font_Create(1.0f);
    ZV.editorHost = 1;
    ZV.editorKind = 23;
    ZV.views[ZV.subMode][0].projection = 1;  // no canvas frame
    Clear(0xFFFFFFFFu);
    Render_SetBrightness(0.0f);
    Render_Overlay2D();
    // This point lies outside 1280 x 720, so a fade covering just the unscaled design area would
    // leave it white.
    EXPECT_TRUE(At(1900, 1060, {0, 0, 0}, 3));
    EXPECT_TRUE(At(10, 10, {0, 0, 0}, 3));
}

}  // namespace
}  // namespace rendertest
