// The start-up's and the window procedure's pure rules, as tables.
#include <gtest/gtest.h>

#include "runtime/core/device.h"
#include "runtime/core/lib_init.h"

namespace {

// Each row holds the caps to feed in and the four results to expect. The last row also sets the
// two majors apart (5 and 6), and both must come back as 4.
TEST(LibRules, GpuLevelAndAntiAliasFromCaps) {
    struct Case {
        std::uint32_t blend;
        int vs, ps;
        int level, antiAlias, vsMajor, psMajor;
    } cases[] = {
        {0, 3, 3, 0, 0, 3, 3},  // no vertex blending: level 0 whatever the shaders
        {4, 0, 0, 1, 0, 0, 0},  // below 1.0
        {4, 1, 1, 3, 1, 1, 1},  // 1.1: level 3, anti-alias on
        {4, 2, 2, 5, 1, 2, 2},
        {4, 3, 3, 6, 1, 3, 3},
        {4, 4, 4, 8, 1, 4, 4},
        {4, 5, 6, 8, 1, 4, 4},  // majors stop at 4
    };
    for (const Case& c : cases) {
        plat::gfx::DeviceCaps caps;
        caps.maxVertexBlendMatrices = c.blend;
        caps.vertexShaderMajor = c.vs;
        caps.pixelShaderMajor = c.ps;
        GpuChoice g = Lib_ChooseGpu(caps);
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << " vs " << c.vs);
        EXPECT_EQ(g.level, c.level);
        EXPECT_EQ(g.antiAlias, c.antiAlias);
        EXPECT_EQ(g.vertexShaderMajor, c.vsMajor);
        EXPECT_EQ(g.pixelShaderMajor, c.psMajor);
    }
}

TEST(LibRules, BackBufferClampedToTheScreen) {
    struct Case {
        int sw, sh, w, h;
    } cases[] = {{1024, 768, 1024, 720}, {1920, 1080, 1280, 720}, {800, 600, 800, 600}, {1280, 720, 1280, 720}};
    for (const Case& c : cases) {
        // Lib_ClampBackBuffer changes w and h in place, so each row starts again from 1280 x 720.
        // The sides are clamped separately: a 1024 x 768 screen cuts the width to 1024 and leaves
        // the height at 720, so the aspect ratio is not kept.
        int w = 1280, h = 720;
        Lib_ClampBackBuffer(w, h, c.sw, c.sh);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(LibRules, ProgramFolderOfAModulePath) {
    EXPECT_EQ(Lib_ProgramFolderOf("/opt/quillon/quillon"), "/opt/quillon");
    EXPECT_EQ(Lib_ProgramFolderOf("C:\\Games\\zv\\zv.exe"), "C:\\Games\\zv");
    // No separator after the first character: the whole name, so the data folder is name + "/Data".
    EXPECT_EQ(Lib_ProgramFolderOf("quillon"), "quillon");
    // The separator at index 0 does not count as a folder boundary; cutting there would leave an
    // empty folder name.
    EXPECT_EQ(Lib_ProgramFolderOf("\\quillon"), "\\quillon");
}

TEST(LibRules, AspectKeepingHeights) {
    struct Case {
        int width;
        bool editor;
        int versionClass;
        int height;
    } cases[] = {
        {1000, true, 5, 799},   // XP
        {1000, true, 6, 798},   // Vista and later, what Linux reports
        {1000, true, 4, 790},   // Windows 2000
        {1000, false, 6, 611},  // a game: (1006 x 0.5625) + 46, truncated
        {1274, false, 6, 766},
    };
    // The game rows add 6 to the width first: 1000 gives 1006 x 0.5625 = 565.875, plus 46 is
    // 611.875, cut to 611. A width of 1274 gives exactly 720 + 46.
    for (const Case& c : cases) EXPECT_EQ(Window_AspectHeight(c.width, c.editor, c.versionClass), c.height);
    EXPECT_EQ(Lib_GetWindowsVersion(), 6);
}

TEST(LibRules, MouseWordsAboveTenThousandAreNegative) {
    EXPECT_EQ(Window_MouseCoord(0), 0);
    EXPECT_EQ(Window_MouseCoord(10000), 10000);
    EXPECT_EQ(Window_MouseCoord(10001), 10001 - 65536);
    EXPECT_EQ(Window_MouseCoord(65535), -1);
}

TEST(LibRules, MemoryAboveThirtyTwoBitsIsClamped) {
    EXPECT_EQ(Lib_ClampMemory(1000), 1000u);
    EXPECT_EQ(Lib_ClampMemory(0xFFFFFFFFull), 0xFFFFFFFFu);
    // 5 GiB does not fit in 32 bits. Plain truncation would leave 1 GiB, so the result has to
    // saturate instead.
    EXPECT_EQ(Lib_ClampMemory(5ull << 30), 0xFFFFFFFFu);
    // The amount depends on the machine running the test, so just a non-zero answer is required.
    EXPECT_GT(Lib_GetAvailablePhysicalMemory(), 0u);
}

}  // namespace
