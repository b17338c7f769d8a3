// The options dialog's polygon count as typed: numbers past the range of an int still read as
// large, never as a wrapped small or negative count.
#include "editor/shell/dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionsPolygonCount, LongNumbersClampToTheTop) {
    struct Case {
        const char* text;
        int stored;
    } cases[] = {{"3000000000", 65000}, {"4294967296", 65000}, {"99999999999999999999999", 65000},
                 {"-4294967296", 10000}, {"  70000", 65000}, {"+20000x", 20000}};
    for (const Case& c : cases) EXPECT_EQ(Shell_ClampPolygonCount(c.text), c.stored) << c.text;
}

}  // namespace
