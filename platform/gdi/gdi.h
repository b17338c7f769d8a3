// GDI: device contexts that draw into 32-bit bitmaps.
// Does: 32-bit top-down bitmaps with their pixel pointer (GDI's DIB sections); memory DCs
// that hold such a bitmap, and DCs over any existing Bitmap32 (a window's surface); pens (solid or
// null), solid brushes and stock objects; select; MoveTo/LineTo with GDI's line rule; rectangle
// fill; set and get pixel; background mode and colour; text colour; TextOut of UTF-8 text with the
// selected font (glyphs from the glyph source); text extent; BitBlt copy with clipping.
// Does not: raster operations other than a copy, wide or styled pens (every pen draws 1 pixel
// wide), paths, regions, clip rectangles other than the bitmap's edges, mapping modes, text
// alignment other than top-left, palettes, or bitmaps of other depths.
//
// Colours are 0x00RRGGBB, the layout of the bitmap's pixels (not the 0x00BBGGRR of a Windows
// COLORREF). Drawing writes the colour with a zero top byte, as GDI does into a DIB section:
// readers of a surface treat it as opaque.
//
// Handles carry a number that is never reused while the process runs (until 2^32 objects were
// made), so a deleted or made-up handle is found and refused: functions return false, a null
// handle or kInvalidColour, and draw nothing. Every function may be called from any thread; one
// lock guards the tables and the drawing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/glyphs.h"

namespace plat {

// ---------------------------------------------------------------------------------------------
// Values

using GdiColour = std::uint32_t;                         // 0x00RRGGBB
inline constexpr GdiColour kInvalidColour = 0xFFFFFFFFu; // the error value of colour functions

inline constexpr GdiColour GdiRgb(int r, int g, int b) {
    return (static_cast<GdiColour>(r & 255) << 16) | (static_cast<GdiColour>(g & 255) << 8) |
           static_cast<GdiColour>(b & 255);
}

struct GdiPoint {
    int x = 0;
    int y = 0;
};
struct GdiSize {
    int cx = 0;
    int cy = 0;
};
// Right and bottom are outside the rectangle.
struct GdiRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A device context. 0 is none.
struct Dc {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
};

// A pen, brush, font or bitmap. 0 is none.
struct GdiObject {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
};

enum class GdiObjectKind { None, Pen, Brush, Font, Bitmap };
enum class PenStyle { Solid, Null };
enum class BackgroundMode { Invalid, Transparent, Opaque };  // Invalid: the error value

// Shared objects that always exist; deleting one does nothing. SystemFont is the font of a new DC:
// fixed-pitch Gothic with character height 16, so a half-width character is 8 pixels wide.
enum class StockObject { BlackPen, WhitePen, NullPen, BlackBrush, WhiteBrush, NullBrush, SystemFont };

// ---------------------------------------------------------------------------------------------
// Bitmaps

// A 32-bit top-down bitmap, filled with 0. `pixels` (when given) receives its pixel pointer, row 0
// first, width pixels a row; it stays valid until the bitmap is deleted. Null handle for a width
// or height below 1 or a bitmap of more than 2^26 pixels.
GdiObject CreateDibSection(int width, int height, std::uint32_t** pixels = nullptr);

// The pixel store of a bitmap object; null when `bitmap` is not a live bitmap.
Bitmap32* GetDibBitmap(GdiObject bitmap);

// ---------------------------------------------------------------------------------------------
// Device contexts

// A DC in memory. It starts with a stock 1 x 1 bitmap; select a DIB section into it to draw there.
Dc CreateMemoryDc();

// A DC that draws into `target`, such as a window's surface. The target must outlive the DC; it
// may be resized in between, the DC always uses its current size. Bitmaps cannot be selected in.
Dc CreateBitmapDc(Bitmap32& target);

// Deletes a DC; the objects selected into it stay and may be deleted now. False for a bad DC.
bool DeleteDc(Dc dc);

// The bitmap a DC draws into (the selected bitmap, or the target); null for a bad DC.
Bitmap32* GetDcBitmap(Dc dc);

// A new DC holds: the black pen, the white brush, the system font, background opaque and white,
// text black, current position (0, 0).

// ---------------------------------------------------------------------------------------------
// Objects

// A pen of that style and colour. Width is accepted as given but drawn 1 pixel wide.
GdiObject CreatePen(PenStyle style, int width, GdiColour colour);
GdiObject CreateSolidBrush(GdiColour colour);
// A font from height, weight, face name and character set (see GlyphFontSpec for the height rule).
// Never fails for an unknown face: the glyph source maps it. Null only when no font is installed.
GdiObject CreateFont(const GlyphFontSpec& spec);
GdiObject GetStockObject(StockObject which);

// Deletes an object. False for a bad handle and for an object still selected into a DC (it stays);
// true for a stock object, which stays too.
bool DeleteObject(GdiObject object);

// None for a bad handle.
GdiObjectKind GetObjectKind(GdiObject object);

// Selects a pen, brush, font or bitmap; returns the object of that kind it replaces, null on
// failure (bad DC or object; a bitmap into a DC over a target; a bitmap already in another DC).
GdiObject SelectObject(Dc dc, GdiObject object);

// ---------------------------------------------------------------------------------------------
// State

// Each returns the previous value; Invalid / kInvalidColour for a bad DC.
BackgroundMode SetBkMode(Dc dc, BackgroundMode mode);
GdiColour SetBkColor(Dc dc, GdiColour colour);
GdiColour SetTextColor(Dc dc, GdiColour colour);

// ---------------------------------------------------------------------------------------------
// Drawing (everything is clipped to the bitmap's edges)

// Moves the current position; `previous` receives the old one.
bool MoveTo(Dc dc, int x, int y, GdiPoint* previous = nullptr);

// Draws from the current position to (x, y) with the selected pen and moves there. The last pixel
// is left out, so a polyline lights each joint once and a zero-length line lights nothing. Pixel
// choice: along the major axis every pixel from the start up to the end is lit, on the minor axis
// the one nearest the exact line; a line passing exactly half-way between two pixels takes the
// smaller y for lines wider than tall and the larger x for lines taller than wide. The choice
// depends only on the positions, so a line and its reverse light the same inner pixels.
bool LineTo(Dc dc, int x, int y);

// Returns the colour set, kInvalidColour outside the bitmap or for a bad DC.
GdiColour SetPixel(Dc dc, int x, int y, GdiColour colour);
// The pixel's colour without its top byte, kInvalidColour outside the bitmap or for a bad DC.
GdiColour GetPixel(Dc dc, int x, int y);

// Fills [left, right) x [top, bottom) with a brush (not necessarily the selected one). An empty or
// inverted rectangle fills nothing; the null brush draws nothing.
bool FillRect(Dc dc, const GdiRect& rect, GdiObject brush);

// Draws UTF-8 text with its cell's top-left at (x, y) in the text colour, glyph coverage blended
// over the pixels. With an opaque background the cell (text extent) is first filled with the
// background colour. The current position does not move. True for "" (nothing drawn).
bool TextOut(Dc dc, int x, int y, std::string_view utf8);

// The extent TextOut covers for the text with the selected font.
bool GetTextExtent(Dc dc, std::string_view utf8, GdiSize& out);

// Copies w x h pixels from (sx, sy) in `src` to (x, y) in `dst`. The part that falls outside
// either bitmap is left out (the destination keeps its pixels there). `src` may be `dst`; the
// areas may overlap. False only for a bad DC.
bool BitBlt(Dc dst, int x, int y, int w, int h, Dc src, int sx, int sy);

}  // namespace plat
