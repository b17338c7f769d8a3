// MoveTo/LineTo: the pixel choice in every direction, the left-out last pixel, polylines, clipping.
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A 12 x 12 bitmap drawn with a white pen; Lit() lists the pixels the lines changed.
class LineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        surface.Resize(12, 12, 0);
        dc = plat::CreateBitmapDc(surface);
        pen = plat::CreatePen(plat::PenStyle::Solid, 1, plat::GdiRgb(255, 255, 255));
        old = plat::SelectObject(dc, pen);
    }
    void TearDown() override {
        plat::SelectObject(dc, old);
        EXPECT_TRUE(plat::DeleteObject(pen));
        EXPECT_TRUE(plat::DeleteDc(dc));
    }
    Pixels Lit() const {
        Pixels out;
        for (int y = 0; y < surface.height; ++y)
            for (int x = 0; x < surface.width; ++x)
                if (surface.At(x, y) != 0) out.insert({x, y});
        return out;
    }
    plat::Bitmap32 surface;
    plat::Dc dc;
    plat::GdiObject pen, old;
};

struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> lit;
};

TEST_F(LineFixture, PixelTable) {
    const LineCase cases[] = {
        {"right", 2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {"left", 6, 5, 2, 5, {{6, 5}, {5, 5}, {4, 5}, {3, 5}}},
        {"down", 5, 2, 5, 5, {{5, 2}, {5, 3}, {5, 4}}},
        {"up", 5, 5, 5, 2, {{5, 5}, {5, 4}, {5, 3}}},
        {"zero length", 5, 5, 5, 5, {}},
        {"one step", 5, 5, 6, 5, {{5, 5}}},
        {"one step diagonal", 5, 5, 4, 6, {{5, 5}}},
        {"diagonal down-right", 2, 2, 5, 5, {{2, 2}, {3, 3}, {4, 4}}},
        {"diagonal up-left", 5, 5, 2, 2, {{5, 5}, {4, 4}, {3, 3}}},
        {"diagonal up-right", 2, 5, 5, 2, {{2, 5}, {3, 4}, {4, 3}}},
        {"diagonal down-left", 5, 2, 2, 5, {{5, 2}, {4, 3}, {3, 4}}},
        // The eight octants of a 4:1 line; step 2 lies exactly half-way and shows the tie rule
        // (smaller y when wider than tall, larger x when taller than wide).
        {"x-major +x +y", 5, 5, 9, 6, {{5, 5}, {6, 5}, {7, 5}, {8, 6}}},
        {"x-major +x -y", 5, 5, 9, 4, {{5, 5}, {6, 5}, {7, 4}, {8, 4}}},
        {"x-major -x +y", 5, 5, 1, 6, {{5, 5}, {4, 5}, {3, 5}, {2, 6}}},
        {"x-major -x -y", 5, 5, 1, 4, {{5, 5}, {4, 5}, {3, 4}, {2, 4}}},
        {"y-major +y +x", 5, 5, 6, 9, {{5, 5}, {5, 6}, {6, 7}, {6, 8}}},
        {"y-major +y -x", 5, 5, 4, 9, {{5, 5}, {5, 6}, {5, 7}, {4, 8}}},
        {"y-major -y +x", 5, 5, 6, 1, {{5, 5}, {5, 4}, {6, 3}, {6, 2}}},
        {"y-major -y -x", 5, 5, 4, 1, {{5, 5}, {5, 4}, {5, 3}, {4, 2}}},
        // Lines without ties round to the nearest pixel.
        {"3:1", 5, 5, 8, 6, {{5, 5}, {6, 5}, {7, 6}}},
        {"3:1 reversed", 8, 6, 5, 5, {{8, 6}, {7, 6}, {6, 5}}},
        {"1:3 up-left", 5, 5, 4, 2, {{5, 5}, {5, 4}, {4, 3}}},
        // Two ties on one line, and its reverse lighting the same inner pixels.
        {"2:1 ties", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"2:1 ties reversed", 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {"1:2 ties", 0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}},
        {"1:2 ties reversed", 2, 4, 0, 0, {{2, 4}, {2, 3}, {1, 2}, {1, 1}}},
    };
    for (const LineCase& c : cases) {
        surface.Resize(12, 12, 0);
        ASSERT_TRUE(plat::MoveTo(dc, c.x0, c.y0));
        ASSERT_TRUE(plat::LineTo(dc, c.x1, c.y1));
        EXPECT_EQ(Lit(), Pixels(c.lit.begin(), c.lit.end())) << c.name;
        plat::GdiPoint at;
        plat::MoveTo(dc, 0, 0, &at);
        EXPECT_EQ(at.x, c.x1) << c.name << ": the line moves the current position to its end";
        EXPECT_EQ(at.y, c.y1) << c.name;
    }
}

TEST_F(LineFixture, PolylineLightsEachCornerOnce) {
    plat::MoveTo(dc, 1, 1);
    plat::LineTo(dc, 1, 4);
    plat::LineTo(dc, 4, 4);
    plat::LineTo(dc, 4, 1);
    plat::LineTo(dc, 1, 1);
    Pixels outline;
    for (int i = 1; i <= 4; ++i) outline.insert({{1, i}, {4, i}, {i, 1}, {i, 4}});
    EXPECT_EQ(Lit(), outline);
}

TEST_F(LineFixture, PenColourAndNullPen) {
    const auto red = plat::CreatePen(plat::PenStyle::Solid, 1, plat::GdiRgb(255, 0, 0));
    const auto white = plat::SelectObject(dc, red);
    EXPECT_EQ(white.value, pen.value);
    plat::MoveTo(dc, 0, 0);
    plat::LineTo(dc, 3, 0);
    EXPECT_EQ(surface.At(1, 0), 0x00FF0000u);
    plat::SelectObject(dc, plat::GetStockObject(plat::StockObject::NullPen));
    plat::MoveTo(dc, 0, 5);
    plat::LineTo(dc, 8, 5);
    EXPECT_EQ(surface.At(4, 5), 0u);
    plat::SelectObject(dc, plat::GetStockObject(plat::StockObject::BlackPen));
    surface.Resize(12, 12, 0x00FFFFFF);
    plat::MoveTo(dc, 0, 2);
    plat::LineTo(dc, 2, 2);
    EXPECT_EQ(surface.At(0, 2), 0u);
    EXPECT_EQ(surface.At(2, 2), 0x00FFFFFFu);
    EXPECT_TRUE(plat::DeleteObject(red));
}

TEST_F(LineFixture, ClippedAtTheEdges) {
    // A long line across: only its part on the bitmap, the same pixels as an unclipped one.
    plat::MoveTo(dc, -30, -10);
    plat::LineTo(dc, 30, 20);  // slope 1/2
    for (const auto& [x, y] : Lit()) {
        const int t = x + 30;  // steps from the start; odd steps are ties, taking the smaller y
        EXPECT_EQ(y, -10 + t / 2) << x;
    }
    EXPECT_EQ(Lit().size(), 12u);  // every column once
    // Far-off coordinates are walked only over the bitmap and still land exactly.
    surface.Resize(12, 12, 0);
    plat::MoveTo(dc, -2000000000, 3);
    plat::LineTo(dc, 2000000000, 3);
    EXPECT_EQ(Lit().size(), 12u);
    surface.Resize(12, 12, 0);
    plat::MoveTo(dc, -2000000000, -2000000000);
    plat::LineTo(dc, 2000000000, 2000000000);
    Pixels diagonal;
    for (int i = 0; i < 12; ++i) diagonal.insert({i, i});
    EXPECT_EQ(Lit(), diagonal);
    // Entirely off the bitmap.
    surface.Resize(12, 12, 0);
    plat::MoveTo(dc, -5, 20);
    plat::LineTo(dc, 30, 40);
    EXPECT_TRUE(Lit().empty());
}

}  // namespace
