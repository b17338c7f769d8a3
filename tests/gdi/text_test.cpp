// TextOut: glyph pixels inside the measured extent, text colour, transparent and opaque background.
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

namespace {

using plat::GdiRgb;

// Neither the text nor the background colours set below equal this grey, so a pixel that differs
// from it has been drawn on.
constexpr std::uint32_t kGrey = 0x00808080;

// A 200 x 40 surface filled with grey and a DC over it.
class TextFixture : public ::testing::Test {
protected:
    void SetUp() override {
        surface.Resize(200, 40, kGrey);
        dc = plat::CreateBitmapDc(surface);
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early with its own font still selected. Putting the stock
        // font back first means the DC goes without holding it.
        plat::SelectObject(dc, plat::GetStockObject(plat::StockObject::SystemFont));
        EXPECT_TRUE(plat::DeleteDc(dc));
    }
    plat::Bitmap32 surface;
    plat::Dc dc;
};

TEST_F(TextFixture, GlyphPixelsStayInsideTheMeasuredExtent) {
    const auto font = plat::CreateFont({"ＭＳ 明朝", 21, 400, plat::FontCharset::ShiftJis});
    ASSERT_TRUE(font);
    plat::SelectObject(dc, font);
    plat::SetBkMode(dc, plat::BackgroundMode::Transparent);
    plat::SetTextColor(dc, GdiRgb(255, 255, 255));
    const char* text = "起動しました。";
    plat::GdiSize extent;
    ASSERT_TRUE(plat::GetTextExtent(dc, text, extent));
    EXPECT_EQ(extent.cy, 21);  // a positive height is the cell height
    EXPECT_GT(extent.cx, 7 * 14);
    EXPECT_LE(extent.cx, 7 * 21);
    const int x0 = 10, y0 = 8;
    ASSERT_TRUE(plat::TextOut(dc, x0, y0, text));
    int changed = 0, white = 0, outside = 0;
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) {
            const std::uint32_t p = surface.At(x, y);
            // Unchanged pixels are skipped, so the counts below cover just what TextOut drew,
            // including the partly covered edges blended between grey and white.
            if (p == kGrey) continue;
            ++changed;
            white += p == 0x00FFFFFFu;
            if (x < x0 || x >= x0 + extent.cx || y < y0 || y >= y0 + extent.cy) ++outside;
        }
    EXPECT_GT(changed, 150);
    EXPECT_GT(white, 30);  // fully covered pixels are exactly the text colour
    EXPECT_EQ(outside, 0);
    // Every character left ink in its own part of the line.
    const int each = extent.cx / 7;
    // The seventh character is the full stop, whose small mark could miss the ink limit, so the
    // loop ends after six.
    for (int c = 0; c < 6; ++c) {
        int ink = 0;
        for (int y = y0; y < y0 + extent.cy; ++y)
            for (int x = x0 + c * each; x < x0 + (c + 1) * each; ++x) ink += surface.At(x, y) != kGrey;
        EXPECT_GT(ink, 5) << "character " << c;
    }
    // The font is taken out of the DC before it is deleted, because a selected object is still in
    // use.
    plat::SelectObject(dc, plat::GetStockObject(plat::StockObject::SystemFont));
    EXPECT_TRUE(plat::DeleteObject(font));
}

TEST_F(TextFixture, OpaqueFillsTheCellTransparentLeavesIt) {
    plat::SetTextColor(dc, GdiRgb(255, 255, 0));
    plat::SetBkColor(dc, GdiRgb(0, 0, 255));
    plat::GdiSize e;
    ASSERT_TRUE(plat::GetTextExtent(dc, "Key 7", e));
    EXPECT_EQ(e.cx, 5 * 8);  // the default font: 8 pixels a half-width character

    plat::SetBkMode(dc, plat::BackgroundMode::Opaque);
    ASSERT_TRUE(plat::TextOut(dc, 4, 4, "Key 7"));
    int background = 0;
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) {
            const bool inCell = x >= 4 && x < 4 + e.cx && y >= 4 && y < 4 + e.cy;
            const std::uint32_t p = surface.At(x, y);
            if (!inCell) EXPECT_EQ(p, kGrey) << x << "," << y;
            else EXPECT_NE(p, kGrey) << x << "," << y;
            background += p == 0x000000FFu;
        }
    // Pure blue must fill over half the cell. Blended glyph edges count neither as blue nor as
    // grey.
    EXPECT_GT(background, e.cx * e.cy / 2);

    // Refilling at the same size wipes the opaque text, while the DC goes on drawing into this
    // surface. The blue background colour also stays set, so the check below proves that
    // transparent mode ignores it.
    surface.Resize(200, 40, kGrey);
    plat::SetBkMode(dc, plat::BackgroundMode::Transparent);
    ASSERT_TRUE(plat::TextOut(dc, 4, 4, "Key 7"));
    int grey = 0, ink = 0;
    for (int y = 4; y < 4 + e.cy; ++y)
        for (int x = 4; x < 4 + e.cx; ++x) {
            grey += surface.At(x, y) == kGrey;
            ink += surface.At(x, y) != kGrey;
            EXPECT_NE(surface.At(x, y), 0x000000FFu);
        }
    EXPECT_GT(grey, e.cx * e.cy / 2);
    EXPECT_GT(ink, 20);
}

TEST_F(TextFixture, ClippedAndEmptyTexts) {
    plat::SetBkMode(dc, plat::BackgroundMode::Opaque);
    EXPECT_TRUE(plat::TextOut(dc, 5, 5, ""));
    // Even in opaque mode an empty text has a cell of zero width, so its starting pixel stays
    // grey.
    EXPECT_EQ(surface.At(5, 5), kGrey);
    // Off every edge, far away, and broken UTF-8: nothing outside the bitmap is touched.
    EXPECT_TRUE(plat::TextOut(dc, -20, -10, "起動しました。"));
    EXPECT_TRUE(plat::TextOut(dc, 190, 35, "起動しました。"));
    EXPECT_TRUE(plat::TextOut(dc, -2000000000, 2000000000, "abc"));
    // Eight characters of 8 pixels need 64, and 2147483600 + 64 is past the largest int, so the
    // pen position must not be summed in plain int.
    EXPECT_TRUE(plat::TextOut(dc, 2147483600, 0, "abcdefgh"));
    // The explicit length keeps the zero byte and the z after it in the string. FF can't occur in
    // UTF-8, and E8 lacks its two following bytes.
    EXPECT_TRUE(plat::TextOut(dc, 60, 10, std::string("\xFF\xE8\x00z", 4)));
    plat::GdiSize e;
    ASSERT_TRUE(plat::GetTextExtent(dc, "", e));
    EXPECT_EQ(e.cx, 0);
    EXPECT_GT(e.cy, 0);
}

}  // namespace
