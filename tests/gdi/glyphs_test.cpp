// The glyph source: face-name mapping, GDI heights, rendering, measuring and bad ids.
#include "platform/gdi/glyphs.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

using plat::FontCharset;

// The int start value makes the total an int whatever the element type of the coverage. An empty
// bitmap, such as that of a space, sums to 0.
int CoverageSum(const plat::Glyph& g) {
    return std::accumulate(g.coverage.begin(), g.coverage.end(), 0);
}

TEST(GlyphFaces, SystemFaceNamesMapToIpaFonts) {
    struct Case {
        const char* face;
        const char* family;
    };
    // The last entry is in lower case with two ASCII spaces and one full-width space, so it
    // matches only if the lookup ignores case and treats a run of either kind of space alike.
    const Case cases[] = {
        {"ＭＳ 明朝", "IPAMincho"},      {"MS Mincho", "IPAMincho"},     {"ＭＳ Ｐ明朝", "IPAPMincho"},
        {"ＭＳ ゴシック", "IPAGothic"},  {"MS Gothic", "IPAGothic"},     {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"MS UI Gothic", "IPAPGothic"}, {"MS Shell Dlg", "IPAPGothic"}, {"ms  ui　gothic", "IPAPGothic"},
    };
    for (const Case& c : cases) {
        const plat::FaceMatch m = plat::ResolveFace(c.face, 400, FontCharset::ShiftJis);
        EXPECT_EQ(m.family, c.family) << c.face;
        EXPECT_FALSE(m.file.empty()) << c.face;
        // A system name mapped to its IPA family counts as a proper match. The fallback flag is
        // kept for names the lookup doesn't know.
        EXPECT_FALSE(m.fallback) << c.face;
    }
}

TEST(GlyphFaces, UnknownNamesFallBackToGothicOrMincho) {
    const plat::FaceMatch gothic = plat::ResolveFace("No Such Face");
    EXPECT_EQ(gothic.family, "IPAGothic");
    EXPECT_TRUE(gothic.fallback);
    // This unknown name contains 明朝, which is enough to choose the Mincho family. The name above
    // has no such hint and ends on Gothic.
    const plat::FaceMatch mincho = plat::ResolveFace("存在しない明朝");
    EXPECT_EQ(mincho.family, "IPAMincho");
    EXPECT_TRUE(mincho.fallback);
    EXPECT_EQ(plat::ResolveFace("").family, "IPAGothic");
    // An installed family asked for by its own name is taken as it is.
    const plat::FaceMatch own = plat::ResolveFace("IPAPMincho");
    EXPECT_EQ(own.family, "IPAPMincho");
    EXPECT_FALSE(own.fallback);
}

TEST(GlyphFaces, LatinFacesTakeTheFaceOrAStandInElseIpa) {
    for (const char* face : {"Arial", "Courier New"}) {
        const plat::FaceMatch m = plat::ResolveFace(face);
        EXPECT_FALSE(m.file.empty()) << face;
        // Whether these fonts are installed depends on the machine, so both outcomes are accepted.
        // Searching backwards from position 0 can match only at the start, which makes a result of
        // 0 a prefix test for "IPA".
        if (m.fallback)
            EXPECT_EQ(m.family.rfind("IPA", 0), 0u) << face << " -> " << m.family;
        else
            EXPECT_NE(m.family.find_first_of("AaLC"), std::string::npos) << face << " -> " << m.family;
    }
    // A Shift-JIS font always ends on a face that can show Japanese.
    const plat::FaceMatch jp = plat::ResolveFace("Arial", 700, FontCharset::ShiftJis);
    // The same request goes through the font cache to a drawn glyph, so the promise is checked on
    // ink and not on the family name, which appears only in the failure message.
    auto font = plat::OpenGlyphFont({"Arial", -16, 700, FontCharset::ShiftJis});
    ASSERT_TRUE(font);
    auto g = plat::GetGlyph(font, U'起');
    ASSERT_TRUE(g);
    EXPECT_GT(CoverageSum(*g), 0) << jp.family;
}

TEST(GlyphFonts, GdiHeightsMapToPixelSizes) {
    plat::GlyphFontMetrics m;
    // Negative: character height = FreeType pixel size.
    ASSERT_TRUE(plat::GetGlyphFontMetrics(plat::OpenGlyphFont({"ＭＳ ゴシック", -16}), m));
    EXPECT_EQ(m.pixelSize, 16);
    EXPECT_GE(m.height, 16);
    EXPECT_EQ(m.ascent + m.descent, m.height);
    // Positive: cell height, the em is smaller.
    ASSERT_TRUE(plat::GetGlyphFontMetrics(plat::OpenGlyphFont({"ＭＳ 明朝", 21}), m));
    EXPECT_EQ(m.height, 21);
    EXPECT_EQ(m.ascent + m.descent, 21);
    EXPECT_LT(m.pixelSize, 21);
    // The em inside a 21-pixel cell depends on the font's own ascent and descent, so the test
    // accepts 15 to 20 pixels instead of fixing one number.
    EXPECT_GT(m.pixelSize, 14);
    EXPECT_EQ(m.family, "IPAMincho");
    // Zero: the default.
    ASSERT_TRUE(plat::GetGlyphFontMetrics(plat::OpenGlyphFont({"ＭＳ ゴシック", 0}), m));
    EXPECT_EQ(m.pixelSize, 16);
}

TEST(GlyphFonts, SameSpecSameId) {
    const auto a = plat::OpenGlyphFont({"ＭＳ ゴシック", -12});
    const auto b = plat::OpenGlyphFont({"ＭＳ ゴシック", -12});
    // One pixel of height is enough to make a different font, so the height has to be part of what
    // identifies a spec.
    const auto c = plat::OpenGlyphFont({"ＭＳ ゴシック", -13});
    EXPECT_TRUE(a);
    EXPECT_EQ(a.value, b.value);
    EXPECT_NE(a.value, c.value);
}

TEST(Glyphs, RenderCoverageWithMetrics) {
    const auto font = plat::OpenGlyphFont({"ＭＳ ゴシック", -16});
    auto full = plat::GetGlyph(font, U'起');
    auto half = plat::GetGlyph(font, U'A');
    auto space = plat::GetGlyph(font, U' ');
    ASSERT_TRUE(full && half && space);
    // The fixed-pitch Gothic: full width is the em, half width half of it (8 pixels a byte).
    EXPECT_EQ(full->advance, 16);
    EXPECT_EQ(half->advance, 8);
    EXPECT_EQ(space->advance, 8);
    // A space moves the pen by its advance but has no bitmap, so callers must accept an empty
    // coverage array.
    EXPECT_TRUE(space->coverage.empty());
    EXPECT_GT(CoverageSum(*full), 0);
    // The coverage holds one entry per pixel with no padding between rows, so a pixel is found at
    // y * width + x.
    EXPECT_EQ(full->coverage.size(), static_cast<size_t>(full->width * full->height));
    // 'A' stands on the baseline: its top is above, its bottom row at or just above it.
    EXPECT_GT(half->top, 8);
    // The top counts upwards from the baseline, so top minus height is where the bitmap ends: a
    // top of 12 with a height of 12 gives 0, exactly on the baseline.
    EXPECT_LE(half->top - half->height, 1);
    // The cache returns the same glyph.
    EXPECT_EQ(plat::GetGlyph(font, U'起').get(), full.get());
}

TEST(Glyphs, BoldIsHeavier) {
    auto regular = plat::GetGlyph(plat::OpenGlyphFont({"ＭＳ 明朝", -20, 400}), U'動');
    auto bold = plat::GetGlyph(plat::OpenGlyphFont({"ＭＳ 明朝", -20, 700}), U'動');
    ASSERT_TRUE(regular && bold);
    // Bold must carry over a tenth more ink: a regular sum of 1000 needs more than 1100.
    // Multiplying first matters, since 11 / 10 alone is 1 in integers.
    EXPECT_GT(CoverageSum(*bold), CoverageSum(*regular) * 11 / 10);
}

TEST(Glyphs, MissingCodePointsComeFromTheJapaneseFallback) {
    // Without this font the request would already resolve to an IPA face, and the per-character
    // fallback would not be exercised.
    if (plat::ResolveFace("DejaVu Sans").fallback) GTEST_SKIP() << "no Latin-only font installed";
    const auto font = plat::OpenGlyphFont({"DejaVu Sans", -16});
    auto g = plat::GetGlyph(font, U'起');
    ASSERT_TRUE(g);
    EXPECT_GT(CoverageSum(*g), 0);
    EXPECT_GE(g->advance, 14);
}

TEST(Glyphs, MeasureText) {
    const auto font = plat::OpenGlyphFont({"ＭＳ ゴシック", -16});
    plat::GlyphFontMetrics m;
    ASSERT_TRUE(plat::GetGlyphFontMetrics(font, m));
    const plat::TextExtent e = plat::MeasureText(font, "起動しました。");
    // Width is counted by character and not by byte: the text is 21 bytes of UTF-8 but 7
    // characters, so 112 pixels.
    EXPECT_EQ(e.width, 7 * 16);
    EXPECT_EQ(e.height, m.height);
    EXPECT_EQ(plat::MeasureText(font, "Key 12").width, 6 * 8);
    const plat::TextExtent empty = plat::MeasureText(font, "");
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, m.height);
    // Broken UTF-8 measures as replacement characters, without a crash.
    EXPECT_GT(plat::MeasureText(font, std::string("\xE8\xB5", 2)).width, 0);
}

TEST(Glyphs, BadIdsGiveNothing) {
    plat::GlyphFontMetrics m;
    EXPECT_FALSE(plat::GetGlyphFontMetrics(plat::GlyphFontId{}, m));
    EXPECT_FALSE(plat::GetGlyphFontMetrics(plat::GlyphFontId{123456}, m));
    EXPECT_EQ(plat::GetGlyph(plat::GlyphFontId{}, U'A'), nullptr);
    EXPECT_EQ(plat::GetGlyph(plat::GlyphFontId{123456}, U'A'), nullptr);
    const plat::TextExtent e = plat::MeasureText(plat::GlyphFontId{}, "abc");
    EXPECT_EQ(e.width, 0);
    EXPECT_EQ(e.height, 0);
    // Extreme heights are clamped, not refused, and the cell follows the size actually used.
    for (int height : {-100000, 100000, -2147483647 - 1, 2147483647}) {
        // The list holds both ends of int. The smallest has no positive counterpart, so a height
        // must be limited before its sign is dropped, or the negation overflows.
        const auto font = plat::OpenGlyphFont({"ＭＳ ゴシック", height});
        ASSERT_TRUE(font) << height;
        ASSERT_TRUE(plat::GetGlyphFontMetrics(font, m));
        EXPECT_EQ(m.pixelSize, 2048) << height;
        EXPECT_LT(m.height, 4096) << height;
    }
    EXPECT_TRUE(plat::GetGlyph(plat::OpenGlyphFont({"ＭＳ ゴシック", 1}), U'A'));
}

}  // namespace
