// GDI on a window: a DC over its surface, BitBlt from a memory bitmap, DCs dying with the window.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/host/headless.h"
#include "platform/win/win.h"
#include "platform/win/window_dc.h"

namespace plat {
namespace {

// Checks that a window's DC draws onto that window's surface and that its life is bounded by the
// window's. Make gives a visible 64 x 32 window, drawing goes from a brush into a memory bitmap
// and from there to the window DC, and the result is read back from the surface once the DC is
// released.
class WinDc : public ::testing::Test {
protected:
    HeadlessHost host;
    Window Make() {
        RegisterWindowClass({"DcTest", DefaultWindowProc, 0, 0});
        WindowDesc d;
        d.className = "DcTest";
        d.style = ws::Visible;
        d.width = 64;
        d.height = 32;
        return CreateWindow(d);
    }
};

TEST_F(WinDc, BlitFromAMemoryBitmapLandsOnTheSurfaceAndPresents) {
    Window w = Make();
    ASSERT_TRUE(w);
    GdiObject dib = CreateDibSection(8, 8);
    Dc mem = CreateMemoryDc();
    ASSERT_TRUE(SelectObject(mem, dib));
    GdiObject red = CreateSolidBrush(GdiRgb(255, 0, 0));
    ASSERT_TRUE(FillRect(mem, GdiRect{0, 0, 8, 8}, red));

    Dc dc = GetWindowDc(w);
    ASSERT_TRUE(dc);
    // Read before the blit, so the check after the release shows that the pair costs exactly one
    // present.
    int before = host.PresentCount(w);
    ASSERT_TRUE(BitBlt(dc, 60, 2, 8, 8, mem, 0, 0));  // clipped at the right edge
    EXPECT_TRUE(ReleaseWindowDc(w, dc));
    EXPECT_EQ(host.PresentCount(w), before + 1);

    const Bitmap32& s = *GetWindowSurface(w);
    // Columns 60 to 67 were asked for and the surface ends at 63, so four columns and rows 2 to 9
    // turn red.
    EXPECT_EQ(s.At(60, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(s.At(63, 9) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(s.At(59, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(s.At(60, 10) & 0xFFFFFF, 0xFF0000u);

    EXPECT_FALSE(ReleaseWindowDc(w, dc));  // released twice
    DeleteDc(mem);
    DeleteObject(dib);
    DeleteObject(red);
}

TEST_F(WinDc, ADcStillHeldDiesWithItsWindow) {
    Window w = Make();
    Dc dc = GetWindowDc(w);
    ASSERT_TRUE(dc);
    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_EQ(GetDcBitmap(dc), nullptr);
    EXPECT_EQ(SetPixel(dc, 1, 1, GdiRgb(1, 2, 3)), kInvalidColour);
    EXPECT_FALSE(GetWindowDc(w));
}

}  // namespace
}  // namespace plat
