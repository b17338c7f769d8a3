#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, JapaneseNamesRoundTripThroughCp932) {
    struct Case {
        const char* utf8;
        size_t cp932Bytes;
    };
    const Case cases[] = {
        {"プリミティブ", 12},
        {"コリジョンキャラ.ZVP", 20},
        {"起動しました。", 14},
        {"ZV.LibInit() 初期化 終了", 24},
        {"", 0},
    };
    for (const Case& c : cases) {
        std::string cp932;
        ASSERT_TRUE(plat::Utf8ToCp932(c.utf8, cp932)) << c.utf8;
        EXPECT_EQ(cp932.size(), c.cp932Bytes) << c.utf8;
        EXPECT_EQ(plat::Cp932Length(c.utf8), c.cp932Bytes) << c.utf8;
        std::string back;
        ASSERT_TRUE(plat::Cp932ToUtf8(cp932, back)) << c.utf8;
        EXPECT_EQ(back, c.utf8);
    }
}

TEST(Text, KnownCp932Bytes) {
    // "プ" is 0x83 0x76 and the ideographic space 0x81 0x40 in CP932.
    EXPECT_EQ(plat::ToCp932("プ"), "\x83\x76");
    EXPECT_EQ(plat::ToCp932("\u3000"), "\x81\x40");
    // The CP932 extensions (NEC row 13) convert, which plain Shift_JIS would refuse.
    EXPECT_EQ(plat::ToCp932("①"), "\x87\x40");
}

TEST(Text, UnconvertibleTextStopsAtLastGoodCharacter) {
    std::string out;
    EXPECT_FALSE(plat::Utf8ToCp932("AB\U0001F600CD", out));  // emoji has no CP932 form
    EXPECT_EQ(out, "AB");
    EXPECT_FALSE(plat::Utf8ToCp932("あ\xFFい", out));  // not UTF-8
    EXPECT_EQ(out, "\x82\xA0");
    std::string utf8;
    EXPECT_FALSE(plat::Cp932ToUtf8("A\x82", utf8));  // cut double-byte character
    EXPECT_EQ(utf8, "A");
}

TEST(Text, CutsAtCharacterBoundary) {
    const std::string cp932 = plat::ToCp932("aあいう");  // 1 + 2 + 2 + 2 bytes
    struct Case {
        size_t max;
        size_t expect;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {6, 5}, {7, 7}, {100, 7}};
    for (const Case& c : cases) EXPECT_EQ(plat::CutCp932(cp932, c.max).size(), c.expect) << c.max;
    EXPECT_EQ(plat::FitCp932("あいう", 5), plat::ToCp932("あい"));
    // A cut double-byte character at the end of the input is dropped, not kept half.
    EXPECT_EQ(plat::CutCp932("a\x82", 10), "a");
}

TEST(Text, TextFilesAreUtf8WhenValidElseCp932) {
    EXPECT_EQ(plat::DecodeTextFile("\xEF\xBB\xBF" "abc"), "abc");
    EXPECT_EQ(plat::DecodeTextFile("変数"), "変数");
    EXPECT_EQ(plat::DecodeTextFile(plat::ToCp932("変数 = 1")), "変数 = 1");
    EXPECT_TRUE(plat::IsValidUtf8("\xEF\xBF\xBD"));  // a real U+FFFD is valid
    EXPECT_FALSE(plat::IsValidUtf8("\xC0\xAF"));     // overlong
    EXPECT_FALSE(plat::IsValidUtf8("\xED\xA0\x80")); // surrogate
}

}  // namespace
