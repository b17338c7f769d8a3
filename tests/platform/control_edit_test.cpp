/*
 * Exercises the window-free models behind edit, range and button controls by calling them
 * directly. Number parsing and formatting are plain functions, while the models keep their state
 * in public fields that the tests set up first and read back afterwards. The typing and clicking
 * calls return a bool that the tests check next to the resulting state, so a refused action is
 * seen both in the answer and in the fields.
 */
#include <gtest/gtest.h>

#include "platform/win/control_models.h"

namespace {

TEST(EditInteger, ParsingWithItsSuccessFlag) {
    struct Case {
        const char* text;
        bool isSigned;
        bool ok;
        // 64 bits, because the accepted values run from -2147483648 (signed) to 4294967295
        // (unsigned), which no single 32-bit type covers.
        std::int64_t value;
    };
    const Case cases[] = {
        {"123", false, true, 123},
        {"  42  ", false, true, 42},
        {"0", true, true, 0},
        {"-7", true, true, -7},
        {"-7", false, false, 0},  // unsigned refuses a sign
        {"4294967295", false, true, 4294967295LL},
        {"4294967296", false, false, 0},
        {"2147483647", true, true, 2147483647},
        {"2147483648", true, false, 0},
        {"-2147483648", true, true, -2147483648LL},
        {"-2147483649", true, false, 0},
        {"", false, false, 0},
        {"   ", true, false, 0},
        {"-", true, false, 0},
        {"12abc", false, false, 0},
        {"abc", true, false, 0},
        {"1 2", false, false, 0},
        {"+5", true, false, 0},
        {"１２", false, false, 0},  // full-width digits are not decimal digits here
        {"3.5", true, false, 0},
    };
    for (const Case& c : cases) {
        const plat::EditInteger r = plat::ParseEditInteger(c.text, c.isSigned);
        EXPECT_EQ(r.ok, c.ok) << '"' << c.text << '"' << (c.isSigned ? " signed" : " unsigned");
        // The value is compared for failing rows too: a refused text must give 0, not a partly
        // parsed number such as 12 for "12abc".
        EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
    }
}

TEST(EditInteger, Formatting) {
    EXPECT_EQ(plat::FormatEditInteger(-5, true), "-5");
    EXPECT_EQ(plat::FormatEditInteger(65000, false), "65000");
    // Unsigned formatting takes the low 32 bits, so -1 becomes 2^32 - 1.
    EXPECT_EQ(plat::FormatEditInteger(-1, false), "4294967295");
}

TEST(EditModel, NumberOnlyRefusesTypedNonDigits) {
    plat::EditModel e;
    e.numberOnly = true;
    EXPECT_TRUE(e.TypeChar(U'9'));
    EXPECT_FALSE(e.TypeChar(U'-'));
    EXPECT_FALSE(e.TypeChar(U'a'));
    EXPECT_FALSE(e.TypeChar(U'３'));
    EXPECT_TRUE(e.TypeChar(U'0'));
    EXPECT_EQ(e.text, "90");
    // One bad character refuses the whole text, and the old "90" survives. An accepted text
    // replaces the content instead of being appended to it.
    EXPECT_FALSE(e.TypeText("12a"));
    EXPECT_EQ(e.text, "90");
    EXPECT_TRUE(e.TypeText("65000"));
    EXPECT_EQ(e.text, "65000");
}

TEST(EditModel, LineBreaksOnlyInMultiLineEdits) {
    plat::EditModel single;
    // A single-line edit drops line breaks from a longer text but still accepts the rest, whereas
    // a typed line break alone is refused.
    EXPECT_TRUE(single.TypeText("a\r\nb\nc"));
    EXPECT_EQ(single.text, "abc");
    EXPECT_FALSE(single.TypeChar(U'\n'));
    EXPECT_TRUE(single.TypeChar(U'ア'));
    EXPECT_EQ(single.text, "abcア");

    plat::EditModel multi;
    multi.multiLine = true;
    // Both a bare "\n" and an existing "\r\n" end up as one "\r\n", so the pair must not be
    // doubled.
    EXPECT_TRUE(multi.TypeText("a\nb\r\nc"));
    EXPECT_EQ(multi.text, "a\r\nb\r\nc");
    EXPECT_TRUE(multi.TypeChar(U'\r'));
    EXPECT_EQ(multi.text, "a\r\nb\r\nc\r\n");
    // The byte 0xFF never occurs in valid UTF-8.
    EXPECT_FALSE(multi.TypeText("\xff"));
}

TEST(RangeModel, PositionStaysInTheRange) {
    plat::RangeModel r;
    r.SetRange(0, 180);
    r.SetPos(90);
    EXPECT_EQ(r.pos, 90);
    r.SetPos(500);
    EXPECT_EQ(r.pos, 180);
    r.SetPos(-3);
    EXPECT_EQ(r.pos, 0);
    r.SetPos(150);
    r.SetRange(0, 60);  // a shrinking range pulls the position in
    EXPECT_EQ(r.pos, 60);
    r.SetRange(10, 5);  // reversed ends are swapped
    EXPECT_EQ(r.min, 5);
    EXPECT_EQ(r.max, 10);
    // The ends are put in order before clamping, so the old position 60 falls to the new maximum
    // 10.
    EXPECT_EQ(r.pos, 10);
}

TEST(ButtonModel, AutoKindsChangeOnClick) {
    plat::ButtonModel check{plat::ButtonKind::AutoCheckBox};
    // Click answers whether the check state changed, which is why the manual check box and the
    // push button return false.
    EXPECT_TRUE(check.Click());
    EXPECT_EQ(check.check, 1);
    EXPECT_TRUE(check.Click());
    EXPECT_EQ(check.check, 0);

    plat::ButtonModel manual{plat::ButtonKind::CheckBox};
    EXPECT_FALSE(manual.Click());
    EXPECT_EQ(manual.check, 0);
    EXPECT_TRUE(manual.SetCheck(1));

    plat::ButtonModel radio{plat::ButtonKind::AutoRadio};
    EXPECT_TRUE(radio.Click());
    EXPECT_FALSE(radio.Click());  // a checked radio button stays checked
    EXPECT_EQ(radio.check, 1);

    plat::ButtonModel push{plat::ButtonKind::Push};
    EXPECT_FALSE(push.Click());
    EXPECT_FALSE(push.SetCheck(1));
    EXPECT_EQ(push.check, 0);
}

}  // namespace
