#include <gtest/gtest.h>

#include "platform/win/dialog.h"
#include "platform/win/styles.h"

namespace {

using plat::NavControl;
using plat::NavKey;
namespace ws = plat::ws;

// A dialog like the edit options: a group of two radio buttons, a group of check boxes (one
// disabled), a static, an edit, and OK / Cancel push buttons.
std::vector<NavControl> Sample() {
    std::vector<NavControl> c(9);
    c[0] = {77, ws::TabStop | ws::Group};
    c[0].isAutoRadio = true;
    c[1] = {78, 0};
    c[1].isAutoRadio = true;
    c[2] = {80, ws::TabStop | ws::Group};
    c[3] = {81, ws::TabStop};
    c[3].enabled = false;
    c[4] = {82, ws::TabStop};
    c[5] = {-1, ws::Group};
    c[5].isStatic = true;
    c[6] = {1012, ws::TabStop | ws::Group};
    c[7] = {1, ws::TabStop | ws::Group};
    c[7].isPushButton = c[7].isDefPush = true;
    c[8] = {2, ws::TabStop};
    c[8].isPushButton = true;
    return c;
}

TEST(DialogNavigation, TabAndShiftTabVisitTabStopsWrapping) {
    const auto c = Sample();
    struct Case {
        int from;
        NavKey key;
        int to;
    };
    const Case cases[] = {
        {0, NavKey::Tab, 2},       // the second radio button is no tab stop
        {2, NavKey::Tab, 4},       // the disabled check box is skipped
        {4, NavKey::Tab, 6},       // statics never take the focus
        {8, NavKey::Tab, 0},       // wraps
        {0, NavKey::ShiftTab, 8},  // wraps backwards
        {6, NavKey::ShiftTab, 4},
        {-1, NavKey::Tab, 0},      // no focus yet: the first tab stop
        {-1, NavKey::ShiftTab, 8},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(plat::NavigateDialog(c, k.from, k.key).focus, k.to) << k.from;
    }
}

TEST(DialogNavigation, ArrowsStayInTheGroupAndClickAutoRadios) {
    const auto c = Sample();
    plat::NavResult r = plat::NavigateDialog(c, 0, NavKey::Down);
    EXPECT_EQ(r.focus, 1);
    EXPECT_TRUE(r.clickFocus);
    r = plat::NavigateDialog(c, 1, NavKey::Right);
    EXPECT_EQ(r.focus, 0);  // wraps inside the group, not on to the check boxes
    r = plat::NavigateDialog(c, 2, NavKey::Down);
    EXPECT_EQ(r.focus, 4);  // skips the disabled one
    EXPECT_FALSE(r.clickFocus);
    r = plat::NavigateDialog(c, 2, NavKey::Up);
    EXPECT_EQ(r.focus, 4);
    r = plat::NavigateDialog(c, 6, NavKey::Down);
    EXPECT_EQ(r.focus, -1);  // alone in its group
    r = plat::NavigateDialog(c, 7, NavKey::Right);
    EXPECT_EQ(r.focus, 8);
}

TEST(DialogNavigation, EnterAndEscapeGiveCommands) {
    auto c = Sample();
    EXPECT_EQ(plat::NavigateDialog(c, 6, NavKey::Enter).command, 1);   // the default push button
    EXPECT_EQ(plat::NavigateDialog(c, 8, NavKey::Enter).command, 2);   // the focused push button
    EXPECT_EQ(plat::NavigateDialog(c, 6, NavKey::Escape).command, plat::dlgid::Cancel);
    EXPECT_EQ(plat::NavigateDialog({}, -1, NavKey::Escape).command, plat::dlgid::Cancel);
    EXPECT_EQ(plat::NavigateDialog({}, -1, NavKey::Enter).command, plat::dlgid::Ok);
    c[7].isDefPush = false;
    c[7].id = 1344;
    EXPECT_EQ(plat::NavigateDialog(c, 6, NavKey::Enter).command, plat::dlgid::Ok);
    c[7].isDefPush = true;
    c[7].enabled = false;
    EXPECT_EQ(plat::NavigateDialog(c, 6, NavKey::Enter).command, 0);
}

}  // namespace
