/*
 * Checks the base units computed from a dialog font's point size, then the conversion of dialog
 * units to pixels with them.
 */
#include <gtest/gtest.h>

#include "platform/win/dialog.h"

namespace {

TEST(DialogUnits, BaseUnitsFollowTheFontSize) {
    struct Case {
        int points, x, y;
    };
    // A size of 0 gives the same base units as 9 points.
    const Case cases[] = {{9, 6, 12}, {8, 6, 11}, {12, 8, 16}, {0, 6, 12}};
    for (const Case& c : cases) {
        const plat::DialogBaseUnits b = plat::DialogBaseUnitsForFont(c.points);
        EXPECT_EQ(b.x, c.x) << c.points;
        EXPECT_EQ(b.y, c.y) << c.points;
    }
}

TEST(DialogUnits, PixelsRoundToNearest) {
    const plat::DialogBaseUnits nine = plat::DialogBaseUnitsForFont(9);
    // A 56 x 15 palette button of a 9-point dialog fits the 90-pixel-wide palette window.
    EXPECT_EQ(plat::DialogUnitsToPixelsX(56, nine), 84);
    EXPECT_EQ(plat::DialogUnitsToPixelsY(15, nine), 23);  // 22.5 rounds up
    // Halves round away from zero: -15 * 12 / 8 = -22.5 becomes -23, mirroring the positive case.
    EXPECT_EQ(plat::DialogUnitsToPixelsY(-15, nine), -23);
    const plat::DialogBaseUnits eight = plat::DialogBaseUnitsForFont(8);
    EXPECT_EQ(plat::DialogUnitsToPixelsX(145, eight), 218);  // 217.5
    EXPECT_EQ(plat::DialogUnitsToPixelsY(130, eight), 179);  // 178.75
}

}  // namespace
