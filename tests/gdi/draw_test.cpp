// DIB sections, DCs, rectangle fill, pixels, BitBlt with clipping, and bad handles.
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

namespace {

using plat::GdiRgb;

// A memory DC holding a fresh DIB section.
struct MemoryDc {
    // The three calls build on each other: the section exists before it is selected, and the
    // object the new DC held before is kept for the destructor to put back.
    MemoryDc(int w, int h) {
        bitmap = plat::CreateDibSection(w, h, &pixels);
        dc = plat::CreateMemoryDc();
        previous = plat::SelectObject(dc, bitmap);
    }
    // The order matters: DeleteObject refuses an object that is still selected, so the old bitmap
    // goes back into the DC first, and the section is deleted last.
    ~MemoryDc() {
        plat::SelectObject(dc, previous);
        plat::DeleteDc(dc);
        plat::DeleteObject(bitmap);
    }
    plat::GdiObject bitmap, previous;
    plat::Dc dc;
    // The null initialiser runs before the constructor body, so it does not undo the pointer that
    // CreateDibSection writes there.
    std::uint32_t* pixels = nullptr;
};

int CountColour(const plat::Bitmap32& bm, std::uint32_t c) {
    int n = 0;
    // The comparison binds tighter than +=, so each matching pixel adds 1 and each other pixel
    // adds 0.
    for (std::uint32_t p : bm.pixels) n += p == c;
    return n;
}

TEST(Dib, TopDownPixelsThroughThePointer) {
    MemoryDc m(16, 8);
    // ASSERT rather than EXPECT, because the rest of the test dereferences the pixel pointer and
    // must not run without it.
    ASSERT_TRUE(m.bitmap && m.dc && m.pixels);
    EXPECT_EQ(plat::GetObjectKind(m.previous), plat::GdiObjectKind::Bitmap);  // the stock 1 x 1
    const plat::Bitmap32* store = plat::GetDibBitmap(m.bitmap);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->width, 16);
    EXPECT_EQ(store->height, 8);
    EXPECT_EQ(plat::GetDcBitmap(m.dc), store);
    // Row 0 is the top row; the pointer and the DC see the same pixels.
    m.pixels[1 * 16 + 3] = 0x00123456;
    EXPECT_EQ(plat::GetPixel(m.dc, 3, 1), 0x00123456u);
    // SetPixel returns the colour it stored. GdiRgb puts its first argument in bits 16 to 23, so
    // (1, 2, 3) reads back as 0x00010203. Pixel (15, 7) is the last one of the 16 x 8 bitmap, and
    // the calls that follow step just outside it.
    EXPECT_EQ(plat::SetPixel(m.dc, 15, 7, GdiRgb(1, 2, 3)), 0x00010203u);
    EXPECT_EQ(m.pixels[7 * 16 + 15], 0x00010203u);
    EXPECT_EQ(plat::SetPixel(m.dc, 16, 0, 0), plat::kInvalidColour);
    EXPECT_EQ(plat::SetPixel(m.dc, -1, 0, 0), plat::kInvalidColour);
    EXPECT_EQ(plat::GetPixel(m.dc, 0, 8), plat::kInvalidColour);
}

TEST(Dib, BadSizesGiveNoBitmap) {
    // A dummy non-null value that is never dereferenced: the null check after the call then proves
    // that the failed creation cleared the pointer.
    std::uint32_t* pixels = reinterpret_cast<std::uint32_t*>(16);
    EXPECT_FALSE(plat::CreateDibSection(0, 10, &pixels));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_FALSE(plat::CreateDibSection(10, 0));
    EXPECT_FALSE(plat::CreateDibSection(-5, 10));
    // 65536 x 65536 is 2^32 pixels, a count that wraps to 0 in 32 bits, so the size must be
    // refused and not taken for a small one.
    EXPECT_FALSE(plat::CreateDibSection(1 << 16, 1 << 16));
}

TEST(Dc, DefaultsAndStateSetters) {
    plat::Bitmap32 surface;
    surface.Resize(4, 4);
    const plat::Dc dc = plat::CreateBitmapDc(surface);
    // Each setter returns the value it replaces. The first call of a pair therefore checks the
    // default of a fresh DC, and the second checks that the first one took effect.
    EXPECT_EQ(plat::SetBkMode(dc, plat::BackgroundMode::Transparent), plat::BackgroundMode::Opaque);
    EXPECT_EQ(plat::SetBkMode(dc, plat::BackgroundMode::Opaque), plat::BackgroundMode::Transparent);
    EXPECT_EQ(plat::SetBkColor(dc, GdiRgb(1, 2, 3)), GdiRgb(255, 255, 255));
    EXPECT_EQ(plat::SetTextColor(dc, GdiRgb(4, 5, 6)), GdiRgb(0, 0, 0));
    EXPECT_EQ(plat::SetTextColor(dc, 0), GdiRgb(4, 5, 6));
    const auto stockPen = plat::GetStockObject(plat::StockObject::BlackPen);
    const auto pen = plat::CreatePen(plat::PenStyle::Solid, 1, 0);
    EXPECT_EQ(plat::SelectObject(dc, pen).value, stockPen.value);
    // Putting the stock pen back also frees the created pen from the DC, which lets the
    // DeleteObject further down succeed.
    EXPECT_EQ(plat::SelectObject(dc, stockPen).value, pen.value);
    EXPECT_EQ(plat::SelectObject(dc, plat::GetStockObject(plat::StockObject::NullBrush)).value,
              plat::GetStockObject(plat::StockObject::WhiteBrush).value);
    EXPECT_TRUE(plat::DeleteObject(pen));
    EXPECT_TRUE(plat::DeleteDc(dc));
}

TEST(Dc, OverASurfaceFollowsItsSize) {
    plat::Bitmap32 surface;
    const plat::Dc dc = plat::CreateBitmapDc(surface);  // zero size: everything draws nothing
    EXPECT_EQ(plat::SetPixel(dc, 0, 0, 1), plat::kInvalidColour);
    plat::MoveTo(dc, -3, -3);
    // Drawing on a zero-size surface counts as success with nothing drawn, whereas SetPixel
    // reports the missing pixel with kInvalidColour.
    EXPECT_TRUE(plat::LineTo(dc, 5, 5));
    EXPECT_TRUE(plat::FillRect(dc, {0, 0, 5, 5}, plat::GetStockObject(plat::StockObject::BlackBrush)));
    EXPECT_TRUE(plat::TextOut(dc, 0, 0, "起動"));
    // The DC was made while the surface was empty and is not made again, so the write to (5, 2),
    // the last pixel of 6 x 3, shows that it picks up the new size. The white fill makes the
    // written 0 distinguishable.
    surface.Resize(6, 3, 0x00FFFFFF);  // the window grew
    EXPECT_EQ(plat::SetPixel(dc, 5, 2, 0), 0u);
    EXPECT_EQ(surface.At(5, 2), 0u);
    // A bitmap cannot go into a DC over a surface.
    const auto dib = plat::CreateDibSection(2, 2);
    EXPECT_FALSE(plat::SelectObject(dc, dib));
    EXPECT_TRUE(plat::DeleteDc(dc));
    EXPECT_TRUE(plat::DeleteObject(dib));
}

TEST(FillRect, FillsHalfOpenAndClips) {
    MemoryDc m(8, 8);
    const auto brush = plat::CreateSolidBrush(GdiRgb(0, 0, 255));
    ASSERT_TRUE(plat::FillRect(m.dc, {2, 3, 5, 6}, brush));
    const plat::Bitmap32& bm = *plat::GetDibBitmap(m.bitmap);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bm.At(x, y), (x >= 2 && x < 5 && y >= 3 && y < 6) ? 0x000000FFu : 0u) << x << "," << y;
    // Inverted and empty rectangles fill nothing.
    EXPECT_TRUE(plat::FillRect(m.dc, {6, 6, 1, 1}, brush));
    EXPECT_TRUE(plat::FillRect(m.dc, {4, 0, 4, 8}, brush));
    // Still the 3 x 3 pixels of the first fill: columns 2 to 4 and rows 3 to 5, as right and
    // bottom are exclusive.
    EXPECT_EQ(CountColour(bm, 0x000000FF), 9);
    // Over the edges: only the part on the bitmap.
    EXPECT_TRUE(plat::FillRect(m.dc, {-100, 6, 100, 1000}, brush));
    // Rows 6 and 7 are filled across all 8 columns, which gives 16 pixels, and none of them
    // overlaps the earlier 9.
    EXPECT_EQ(CountColour(bm, 0x000000FF), 9 + 16);
    // The null brush draws nothing; a pen is not a brush.
    const auto before = bm.pixels;
    EXPECT_TRUE(plat::FillRect(m.dc, {0, 0, 8, 8}, plat::GetStockObject(plat::StockObject::NullBrush)));
    EXPECT_FALSE(plat::FillRect(m.dc, {0, 0, 8, 8}, plat::GetStockObject(plat::StockObject::BlackPen)));
    EXPECT_EQ(bm.pixels, before);
    EXPECT_TRUE(plat::DeleteObject(brush));
}

// Source 4 x 4 with pixel (x, y) = 0x100 * y + x + 1; destination 6 x 6 filled with 0xEE.
class BlitFixture : public ::testing::Test {
protected:
    BlitFixture() : src(4, 4) {
        // The + 1 keeps every source pixel non-zero, and the 16 values are all different: row 0
        // holds 1 to 4 and row 3 holds 0x301 to 0x304. None equals 0xEE, so a copied pixel cannot
        // be mistaken for an untouched one.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) src.pixels[y * 4 + x] = static_cast<std::uint32_t>(0x100 * y + x + 1);
        dst.Resize(6, 6, 0xEE);
        dstDc = plat::CreateBitmapDc(dst);
    }
    // The body runs before the members are destroyed, so the DC is deleted while the surface it
    // draws on still exists.
    ~BlitFixture() override { plat::DeleteDc(dstDc); }
    // Computes the original value instead of reading the bitmap, so it stays a valid reference
    // after a test has overwritten the source.
    std::uint32_t Src(int x, int y) const { return static_cast<std::uint32_t>(0x100 * y + x + 1); }
    MemoryDc src;
    plat::Bitmap32 dst;
    plat::Dc dstDc;
};

TEST_F(BlitFixture, CopiesInside) {
    ASSERT_TRUE(plat::BitBlt(dstDc, 1, 2, 3, 2, src.dc, 1, 1));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // The source column is x - 1 + 1 = x and the source row is y - 2 + 1 = y - 1, hence
            // Src(x, y - 1) for the copied pixels.
            const bool in = x >= 1 && x < 4 && y >= 2 && y < 4;
            EXPECT_EQ(dst.At(x, y), in ? Src(x, y - 1) : 0xEEu) << x << "," << y;
        }
}

TEST_F(BlitFixture, ClipsAtTheEdges) {
    struct Case {
        const char* name;
        // Destination corner, size, then source corner, in the order BitBlt takes them.
        int x, y, w, h, sx, sy;
    };
    const Case cases[] = {
        {"destination top-left", -2, -1, 4, 4, 0, 0},
        {"destination bottom-right", 4, 5, 4, 4, 0, 0},
        {"source top-left", 1, 1, 4, 4, -2, -3},
        {"source bottom-right", 0, 0, 6, 6, 2, 1},
        {"both", -1, 3, 10, 10, -2, 1},
        {"all outside", 10, 10, 4, 4, 0, 0},
        {"source outside", 0, 0, 4, 4, 4, 0},
        {"empty", 0, 0, 0, 4, 0, 0},
        {"negative", 0, 0, -3, 4, 0, 0},
        {"huge", -2000000000, -2000000000, 2100000000, 2100000000, -2000000000, -2000000000},
    };
    for (const Case& c : cases) {
        // Refilled for each case, so pixels copied by the previous one cannot satisfy or spoil
        // this check.
        dst.Resize(6, 6, 0xEE);
        // Success is expected even where nothing is copied, as with the empty, negative and fully
        // outside cases.
        ASSERT_TRUE(plat::BitBlt(dstDc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy)) << c.name;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // A destination pixel is copied when it lies in the rectangle and so does its source.
                const long long fx = static_cast<long long>(x) - c.x + c.sx;
                const long long fy = static_cast<long long>(y) - c.y + c.sy;
                // Worked example, "source top-left": fx = x - 3 and fy = y - 4, so only (3, 4) and
                // (4, 4) are copied, from source pixels (0, 0) and (1, 0). In the "huge" case the
                // offsets cancel out and the whole 4 x 4 source lands at the origin.
                const bool in = x - static_cast<long long>(c.x) >= 0 && x - static_cast<long long>(c.x) < c.w &&
                                y - static_cast<long long>(c.y) >= 0 && y - static_cast<long long>(c.y) < c.h &&
                                fx >= 0 && fx < 4 && fy >= 0 && fy < 4;
                EXPECT_EQ(dst.At(x, y), in ? Src(static_cast<int>(fx), static_cast<int>(fy)) : 0xEEu)
                    << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(BlitFixture, OverlappingWithinOneBitmap) {
    // Shift the source down-right by one inside itself: every row read before it is overwritten.
    ASSERT_TRUE(plat::BitBlt(src.dc, 1, 1, 3, 3, src.dc, 0, 0));
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x) EXPECT_EQ(src.pixels[y * 4 + x], Src(x - 1, y - 1)) << x << "," << y;
    // The first shift left the original top-left 3 x 3 block at (1, 1), so moving it back must
    // restore it exactly. This direction needs the opposite row order to the first: a fixed order
    // would overwrite rows in one of the two before they were read.
    ASSERT_TRUE(plat::BitBlt(src.dc, 0, 0, 3, 3, src.dc, 1, 1));  // and back up-left
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(src.pixels[y * 4 + x], Src(x, y)) << x << "," << y;
}

TEST(BadHandles, NullAndStaleHandlesAreRefused) {
    const plat::Dc none;
    // A non-zero value that no creation call returned, so the loop covers an unknown handle as
    // well as the default one.
    const plat::Dc madeUp{0x7FFFFFF0u};
    plat::GdiSize size;
    for (plat::Dc dc : {none, madeUp}) {
        EXPECT_FALSE(plat::MoveTo(dc, 1, 1));
        EXPECT_FALSE(plat::LineTo(dc, 2, 2));
        EXPECT_EQ(plat::SetPixel(dc, 0, 0, 0), plat::kInvalidColour);
        EXPECT_EQ(plat::GetPixel(dc, 0, 0), plat::kInvalidColour);
        EXPECT_FALSE(plat::FillRect(dc, {0, 0, 1, 1}, plat::GetStockObject(plat::StockObject::BlackBrush)));
        EXPECT_FALSE(plat::TextOut(dc, 0, 0, "a"));
        EXPECT_FALSE(plat::GetTextExtent(dc, "a", size));
        EXPECT_EQ(plat::SetBkMode(dc, plat::BackgroundMode::Opaque), plat::BackgroundMode::Invalid);
        EXPECT_EQ(plat::SetTextColor(dc, 0), plat::kInvalidColour);
        EXPECT_EQ(plat::SetBkColor(dc, 0), plat::kInvalidColour);
        EXPECT_FALSE(plat::SelectObject(dc, plat::GetStockObject(plat::StockObject::BlackPen)));
        EXPECT_EQ(plat::GetDcBitmap(dc), nullptr);
        EXPECT_FALSE(plat::DeleteDc(dc));
    }
    // A deleted DC and a deleted object are stale.
    MemoryDc m(4, 4);
    const plat::Dc gone = plat::CreateMemoryDc();
    ASSERT_TRUE(plat::DeleteDc(gone));
    EXPECT_FALSE(plat::DeleteDc(gone));
    // The stale DC is tried as source and then as destination, since BitBlt has to check both
    // handles.
    EXPECT_FALSE(plat::BitBlt(m.dc, 0, 0, 1, 1, gone, 0, 0));
    EXPECT_FALSE(plat::BitBlt(gone, 0, 0, 1, 1, m.dc, 0, 0));
    const auto pen = plat::CreatePen(plat::PenStyle::Solid, 1, 0);
    ASSERT_TRUE(plat::DeleteObject(pen));
    EXPECT_FALSE(plat::DeleteObject(pen));
    EXPECT_EQ(plat::GetObjectKind(pen), plat::GdiObjectKind::None);
    EXPECT_FALSE(plat::SelectObject(m.dc, pen));
    EXPECT_FALSE(plat::SelectObject(m.dc, plat::GdiObject{}));
    EXPECT_EQ(plat::GetDibBitmap(pen), nullptr);
    // The DC kept its objects after the refused selections.
    EXPECT_EQ(plat::GetDcBitmap(m.dc), plat::GetDibBitmap(m.bitmap));
    EXPECT_FALSE(plat::FillRect(m.dc, {0, 0, 1, 1}, pen));
}

TEST(BadHandles, SelectedObjectsAndStockObjectsSurviveDelete) {
    MemoryDc m(4, 4);
    const auto brush = plat::CreateSolidBrush(GdiRgb(9, 9, 9));
    const auto previous = plat::SelectObject(m.dc, brush);
    EXPECT_FALSE(plat::DeleteObject(brush));  // still selected
    EXPECT_FALSE(plat::DeleteObject(m.bitmap));
    // The refused delete must leave the brush usable, so it still fills the pixel.
    EXPECT_TRUE(plat::FillRect(m.dc, {0, 0, 1, 1}, brush));
    EXPECT_EQ(m.pixels[0], GdiRgb(9, 9, 9));
    plat::SelectObject(m.dc, previous);
    EXPECT_TRUE(plat::DeleteObject(brush));
    // Stock objects stay whatever is done to them.
    const auto black = plat::GetStockObject(plat::StockObject::BlackPen);
    // Deleting a stock object reports success but does nothing, unlike deleting a selected object,
    // which reports failure.
    EXPECT_TRUE(plat::DeleteObject(black));
    EXPECT_EQ(plat::GetObjectKind(black), plat::GdiObjectKind::Pen);
    // A bitmap is in one DC at a time; a DC's deletion lets it go.
    const plat::Dc other = plat::CreateMemoryDc();
    EXPECT_FALSE(plat::SelectObject(other, m.bitmap));
    const plat::Dc holder = plat::CreateMemoryDc();
    const auto dib = plat::CreateDibSection(2, 2);
    ASSERT_TRUE(plat::SelectObject(holder, dib));
    ASSERT_TRUE(plat::DeleteDc(holder));
    // Selecting the bitmap here works only because deleting the holder released it; the same DC
    // was refused m.bitmap, which m.dc still holds.
    EXPECT_TRUE(plat::SelectObject(other, dib));
    // The DC goes before the bitmap, because the bitmap is still selected in it and could not be
    // deleted otherwise.
    EXPECT_TRUE(plat::DeleteDc(other));
    EXPECT_TRUE(plat::DeleteObject(dib));
}

}  // namespace
