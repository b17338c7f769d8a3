// On-screen text through the glyph source: Japanese face names, drawing inside the measured
// rectangle, colour, clipping and the atlas growing on demand.
#include "platform/gdi/glyphs.h"
#include "tests/gfx/gfx_fixture.h"

namespace gfxtest {
namespace {

class TextTest : public DeviceTest {
protected:
    void SetUp() override { Open(320, 64); }
};

// Bounding box of the pixels that differ from the clear colour.
Rect Ink(const plat::Bitmap32& f, std::uint32_t background) {
    Rect r{f.width, f.height, -1, -1};
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.At(x, y) != background) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

TEST_F(TextTest, MinchoJapaneseDrawsInsideItsMeasuredRectangle) {
    FontDesc fd;
    fd.face = "ＭＳ 明朝";
    fd.height = 21;
    fd.charset = 128;
    std::string error;
    FontId font = dev->CreateFont(fd, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_NE(plat::ResolveFace(fd.face, 400, plat::FontCharset::ShiftJis).family.find("Mincho"), std::string::npos);
    const std::string msg = "初期化に失敗しました。";
    Rect m = dev->MeasureText(font, msg);
    EXPECT_GT(m.Width(), 11 * 10);  // eleven full-width characters
    EXPECT_GE(m.Height(), 18);
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    const int x = 7, y = 9;
    int h = dev->DrawText(font, msg, Rect{x, y, 0, 0}, text::kNoClip | text::kNoPrefix, 0xFFFFFF00);
    EXPECT_EQ(h, m.Height());
    plat::Bitmap32 f = Frame();
    Rect ink = Ink(f, 0xFF000000);
    ASSERT_GT(ink.right, ink.left) << "nothing drawn";
    EXPECT_GE(ink.left, x + m.left);
    EXPECT_GE(ink.top, y + m.top);
    EXPECT_LE(ink.right, x + m.right);
    EXPECT_LE(ink.bottom, y + m.bottom);
    // Most of the width carries ink, and the strongest pixels are the text colour.
    EXPECT_GT(ink.Width(), m.Width() * 3 / 4);
    int yellow = 0;
    for (auto p : f.pixels) yellow += p == 0xFFFFFF00u;
    EXPECT_GT(yellow, 50);
}

TEST_F(TextTest, ClipsToTheRectangleUnlessNoClip) {
    FontDesc fd;
    fd.face = "Arial";
    fd.height = 20;
    FontId font = dev->CreateFont(fd);
    ASSERT_TRUE(font);
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    dev->DrawText(font, "WWWWWWWWWW", Rect{10, 10, 40, 50}, 0, 0xFFFFFFFF);
    Rect ink = Ink(Frame(), 0xFF000000);
    EXPECT_LE(ink.right, 40);
    EXPECT_GE(ink.left, 10);
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    dev->DrawText(font, "WWWWWWWWWW", Rect{10, 10, 40, 50}, text::kNoClip, 0xFFFFFFFF);
    EXPECT_GT(Ink(Frame(), 0xFF000000).right, 60);
    // Two lines are twice as high as one.
    EXPECT_EQ(dev->MeasureText(font, "A\nB").Height(), 2 * dev->MeasureText(font, "A").Height());
}

TEST_F(TextTest, TextLeavesTheDeviceStateForTheNextDraw) {
    FontDesc fd;
    fd.face = "ＭＳ ゴシック";
    fd.height = 16;
    fd.charset = 128;
    FontId font = dev->CreateFont(fd);
    ASSERT_TRUE(font);
    dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
    dev->SetViewport({0, 0, 100, 64, 0, 1});
    dev->DrawText(font, "テスト", Rect{200, 20, 0, 0}, text::kNoClip, 0xFFFFFFFF);
    // A draw after the text uses the device's own blend (off) and viewport.
    Quad(0, 0, 320, 64, 0x80FF0000);
    EXPECT_TRUE(Near(Pixel(50, 30), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(150, 30), 0, 0, 0));  // outside the viewport
    // Many distinct glyphs fill more than one atlas row without failing.
    std::string many;
    for (char32_t c = 0x4E00; c < 0x4E00 + 400; ++c) {
        char buf[4] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 63)),
                       static_cast<char>(0x80 | (c & 63)), 0};
        many += buf;
    }
    EXPECT_GT(dev->DrawText(font, many, Rect{0, 0, 0, 0}, text::kNoClip, 0xFFFFFFFF), 0);
    // Measuring new glyphs uploads them; the stage textures bound around it stay where they were.
    std::uint32_t red[1] = {0xFFFF0000}, grey[1] = {0xFF808080}, green[1] = {0xFF00FF00};
    TextureId a = dev->CreateTextureFromPixels(1, 1, red), b = dev->CreateTextureFromPixels(1, 1, grey);
    TextureId c = dev->CreateTextureFromPixels(1, 1, green);
    dev->SetViewport({0, 0, 320, 64, 0, 1});
    dev->SetTexture(0, a);
    dev->SetTexture(1, b);
    dev->SetTextureStageState(1, TSS::ColorOp, kOpModulate);
    dev->SetTexture(1, c);
    Quad(0, 0, 320, 64, 0xFFFFFFFF);  // c reaches GL here
    dev->SetTexture(1, b);
    Quad(0, 0, 320, 64, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(50, 30), 128, 0, 0));
    dev->MeasureText(font, "新しい字");
    dev->SetTexture(1, c);
    Quad(0, 0, 320, 64, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(50, 30), 0, 0, 0));  // red times green; green on stage 0 would show green
    dev->DestroyFont(font);
    EXPECT_EQ(dev->DrawText(font, "x", Rect{0, 0, 0, 0}, 0, 0xFFFFFFFF), 0);
}

}  // namespace
}  // namespace gfxtest
