// GDI: the handle tables, device contexts and their drawing.
//
// Sections: constants; types; state; handles; bitmaps and DCs; objects; state setters; lines;
// pixels and rectangles; text; blits.

#include "platform/gdi/gdi.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/base/text.h"

namespace plat {
namespace {

// ---------------------------------------------------------------------------------------------
// Constants

constexpr std::int64_t kMaxDibPixels = std::int64_t{1} << 26;
// Counting from the last enumerator works only while SystemFont stays last in StockObject. A new
// stock object goes before it, and MakeStock must fill its slot. Today the value is 6 + 1 = 7.
constexpr int kStockCount = static_cast<int>(StockObject::SystemFont) + 1;

// ---------------------------------------------------------------------------------------------
// Types

struct ObjectRec {
    // One record type serves pens, brushes, fonts and bitmaps; the kind decides which of the
    // fields below mean anything.
    GdiObjectKind kind = GdiObjectKind::None;
    bool stock = false;
    int selected = 0;  // number of DCs holding it
    PenStyle penStyle = PenStyle::Solid;
    bool nullBrush = false;
    GdiColour colour = 0;
    GlyphFontId font;
    // Held by pointer, so the Bitmap32 keeps its address when the record is moved into the table.
    // DcRec::target and the pixel pointer given to callers rely on that.
    std::unique_ptr<Bitmap32> bitmap;
};

// The four handles are counted in ObjectRec::selected, so they must change through Reselect. A
// plain assignment would leave an object undeletable or let a selected one be deleted.
struct DcRec {
    bool memory = false;
    // Not owned. For a memory DC it must follow the bitmap slot; it cannot dangle there because
    // DeleteObject refuses a bitmap that is still selected.
    Bitmap32* target = nullptr;  // where drawing goes: the selected bitmap or the outside target
    GdiObject pen, brush, font, bitmap;
    GdiPoint position;
    BackgroundMode mode = BackgroundMode::Opaque;
    GdiColour background = GdiRgb(255, 255, 255);
    GdiColour text = GdiRgb(0, 0, 0);
};

// Public functions take the lock once and the helpers expect it held. The mutex is not recursive,
// so a helper that called a public function of this section would deadlock.
struct Tables {
    std::mutex lock;
    std::unordered_map<std::uint32_t, ObjectRec> objects;
    std::unordered_map<std::uint32_t, DcRec> dcs;
    std::uint32_t nextObject = 1;
    std::uint32_t nextDc = 1;
    GdiObject stock[kStockCount];
    // Kept apart from the stock array because no StockObject value names it, so GetStockObject
    // cannot hand it out.
    GdiObject stockBitmap;  // the 1 x 1 bitmap of a new memory DC
    bool stockMade = false;
};

// ---------------------------------------------------------------------------------------------
// State

Tables& TheTables() {
    // Built on the first call; the language makes that initialisation happen once even when
    // threads race for it.
    static Tables tables;
    return tables;
}

// ---------------------------------------------------------------------------------------------
// Handles (the caller holds the lock)

template <typename Map>
std::uint32_t NextId(std::uint32_t& next, const Map& map) {
    // Skips 0 and, after a wrap, numbers still in use.
    for (;;) {
        // Unsigned overflow is well defined: after 0xFFFFFFFF the counter gives 0, which is
        // skipped as the null handle, and then 1, which is taken if free.
        const std::uint32_t id = next++;
        if (id != 0 && map.find(id) == map.end()) return id;
    }
}

// The record is move-only because of its bitmap pointer, so callers hand it over. NextId returns a
// number not in the map, so the emplace below always inserts.
GdiObject AddObject(Tables& t, ObjectRec rec) {
    const std::uint32_t id = NextId(t.nextObject, t.objects);
    t.objects.emplace(id, std::move(rec));
    return GdiObject{id};
}

// Null for a deleted, made-up or zero handle. A returned pointer stays good while other objects
// are added, since unordered_map does not move its elements on a rehash; erasing that object ends
// it.
ObjectRec* FindObject(Tables& t, GdiObject h) {
    auto it = t.objects.find(h.value);
    return it == t.objects.end() ? nullptr : &it->second;
}

DcRec* FindDc(Tables& t, Dc h) {
    auto it = t.dcs.find(h.value);
    return it == t.dcs.end() ? nullptr : &it->second;
}

// Runs on the first DC or the first request for a stock object, and returns at once after that.
// The caller holds the lock, so no thread sees a half-filled array.
void MakeStock(Tables& t) {
    if (t.stockMade) return;
    t.stockMade = true;
    auto pen = [&](PenStyle style, GdiColour c) {
        ObjectRec r;
        r.kind = GdiObjectKind::Pen;
        r.stock = true;
        r.penStyle = style;
        r.colour = c;
        return AddObject(t, std::move(r));
    };
    auto brush = [&](bool null, GdiColour c) {
        ObjectRec r;
        r.kind = GdiObjectKind::Brush;
        r.stock = true;
        r.nullBrush = null;
        r.colour = c;
        return AddObject(t, std::move(r));
    };
    t.stock[static_cast<int>(StockObject::BlackPen)] = pen(PenStyle::Solid, GdiRgb(0, 0, 0));
    t.stock[static_cast<int>(StockObject::WhitePen)] = pen(PenStyle::Solid, GdiRgb(255, 255, 255));
    t.stock[static_cast<int>(StockObject::NullPen)] = pen(PenStyle::Null, 0);
    t.stock[static_cast<int>(StockObject::BlackBrush)] = brush(false, GdiRgb(0, 0, 0));
    t.stock[static_cast<int>(StockObject::WhiteBrush)] = brush(false, GdiRgb(255, 255, 255));
    t.stock[static_cast<int>(StockObject::NullBrush)] = brush(true, 0);
    {
        ObjectRec r;
        r.kind = GdiObjectKind::Font;
        r.stock = true;
        // Takes the glyph source's lock while the GDI lock is held. That order is fixed: the glyph
        // source never calls back into GDI, and it must stay so to avoid a deadlock. Height -16
        // asks for a 16-pixel em. The id is not checked, so without a usable font the object still
        // exists and TextOut fails on it.
        r.font = OpenGlyphFont({"System", -16, 400, FontCharset::ShiftJis});
        t.stock[static_cast<int>(StockObject::SystemFont)] = AddObject(t, std::move(r));
    }
    {
        ObjectRec r;
        r.kind = GdiObjectKind::Bitmap;
        r.stock = true;
        r.bitmap = std::make_unique<Bitmap32>();
        r.bitmap->Resize(1, 1);
        t.stockBitmap = AddObject(t, std::move(r));
    }
}

// Moves a DC's slot from one object to another, keeping the selection counts.
void Reselect(Tables& t, GdiObject& slot, GdiObject next) {
    // The old object is released before the new one is counted, so selecting the same object again
    // leaves its count unchanged. Null handles find no record and are skipped, which lets AddDc
    // start from empty slots and DeleteDc finish with them.
    if (ObjectRec* old = FindObject(t, slot)) --old->selected;
    if (ObjectRec* rec = FindObject(t, next)) ++rec->selected;
    slot = next;
}

// The caller sets either `memory` or `target`; the rest of a new DC's state is filled in here or
// comes from the defaults in DcRec.
Dc AddDc(Tables& t, DcRec rec) {
    MakeStock(t);
    // The slots must be null before Reselect, or it would lower the count of an object this DC
    // never held.
    rec.pen = rec.brush = rec.font = GdiObject{};
    Reselect(t, rec.pen, t.stock[static_cast<int>(StockObject::BlackPen)]);
    Reselect(t, rec.brush, t.stock[static_cast<int>(StockObject::WhiteBrush)]);
    Reselect(t, rec.font, t.stock[static_cast<int>(StockObject::SystemFont)]);
    if (rec.memory) {
        Reselect(t, rec.bitmap, t.stockBitmap);
        // A memory DC has a real bitmap from the start, so drawing before any SelectObject lands
        // in the 1 x 1 bitmap and is clipped there.
        rec.target = FindObject(t, t.stockBitmap)->bitmap.get();
    }
    const std::uint32_t id = NextId(t.nextDc, t.dcs);
    t.dcs.emplace(id, rec);
    return Dc{id};
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers (the caller holds the lock)

inline std::uint32_t Opaque(GdiColour c) { return c & 0x00FFFFFFu; }

// floor(a / b) for b > 0. 128 bits: a step count times a delta of two far-apart ints needs 65.
using Wide = __int128;
// C++ division rounds toward zero, so a negative quotient with a remainder is lowered by one: -7 /
// 2 gives -3 with remainder -1, and the result is -4.
inline Wide FloorDiv(Wide a, Wide b) {
    Wide q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

// Computes each pixel directly from its step number instead of carrying an error term. Clipping
// can therefore skip steps without changing which pixels the visible part lights.
void DrawLine(Bitmap32& bm, GdiPoint from, GdiPoint to, GdiColour colour) {
    const std::int64_t x0 = from.x, y0 = from.y;
    // Widened first, because the difference of two ints can need 33 bits.
    const std::int64_t dx = std::int64_t{to.x} - x0, dy = std::int64_t{to.y} - y0;
    // A zero-length line leaves here, so n is at least 1 below and the divisions by 2n are
    // defined.
    if ((dx == 0 && dy == 0) || bm.width <= 0 || bm.height <= 0) return;
    const std::uint32_t c = Opaque(colour);
    // Equal lengths count as x-major. On a 45 degree line every offset is whole, so the tie rule
    // does not come into play.
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    // Steps t = 0 .. n-1 along the major axis (the end, step n, is left out).
    const std::int64_t n = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
    const std::int64_t step = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t major0 = xMajor ? x0 : y0;
    const std::int64_t minor0 = xMajor ? y0 : x0;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const std::int64_t limit = xMajor ? bm.width : bm.height;
    // Only the steps whose major coordinate lies on the bitmap are walked.
    std::int64_t first = 0, last = n - 1;
    // Bounds the loop by the bitmap's size however long the line is. From x = -5 to 5 on a bitmap
    // 3 wide, steps 0..9 shrink to 5..7, which are x = 0..2. A line wholly off the bitmap on this
    // axis ends with first > last and draws nothing.
    if (step > 0) {
        if (major0 < 0) first = -major0;
        if (major0 + last >= limit) last = limit - 1 - major0;
    } else {
        if (major0 >= limit) first = major0 - (limit - 1);
        if (major0 - last < 0) last = major0;
    }
    for (std::int64_t t = first; t <= last; ++t) {
        const std::int64_t major = major0 + step * t;
        // The exact minor offset is t * minorDelta / n; the nearest pixel is taken. A tie
        // (exactly .5) goes to the smaller y on x-major lines and the larger x on y-major ones.
        const Wide num = Wide{2} * t * minorDelta;
        // The exact offset is num / 2n. Line (0,0)-(4,2) at t = 1 has num = 4 and n = 4: ceil(0 /
        // 8) = 0, so the tie at 0.5 goes to the smaller y. Line (0,0)-(2,4) at t = 1 gives floor(8
        // / 8) = 1, the larger x.
        const Wide offset = xMajor ? -FloorDiv(-(num - n), Wide{2} * n)  // ceil((num - n) / 2n)
                                   : FloorDiv(num + n, Wide{2} * n);
        const std::int64_t minor = minor0 + static_cast<std::int64_t>(offset);
        const std::int64_t px = xMajor ? major : minor;
        const std::int64_t py = xMajor ? minor : major;
        // Only the major axis was clipped beforehand, so the minor coordinate still needs its test
        // for each pixel.
        if (px >= 0 && py >= 0 && px < bm.width && py < bm.height)
            bm.Row(static_cast<int>(py))[px] = c;
    }
}

// Edges are 64-bit so that TextOut can pass x + width without overflow. After clipping they lie
// within the bitmap, and an inverted rectangle falls out at the empty test.
void FillArea(Bitmap32& bm, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
              GdiColour colour) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > bm.width) right = bm.width;
    if (bottom > bm.height) bottom = bm.height;
    if (left >= right || top >= bottom) return;
    const std::uint32_t c = Opaque(colour);
    for (std::int64_t y = top; y < bottom; ++y) {
        std::uint32_t* row = bm.Row(static_cast<int>(y));
        for (std::int64_t x = left; x < right; ++x) row[x] = c;
    }
}

// Mixes each channel by coverage, 0 keeping the destination and 255 giving the source. The top
// byte of the result is zero whatever the destination held.
inline std::uint32_t Blend(std::uint32_t dst, GdiColour src, unsigned coverage) {
    if (coverage >= 255) return Opaque(src);
    const unsigned inv = 255 - coverage;
    auto channel = [&](int shift) {
        const unsigned s = (src >> shift) & 255, d = (dst >> shift) & 255;
        // Adding 127 rounds to nearest instead of down. Source 200 over 100 at coverage 128 is
        // (25600 + 12700 + 127) / 255 = 150.
        return ((s * coverage + d * inv + 127) / 255) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

void DrawGlyph(Bitmap32& bm, const Glyph& g, std::int64_t left, std::int64_t top, GdiColour colour) {
    for (int gy = 0; gy < g.height; ++gy) {
        const std::int64_t y = top + gy;
        if (y < 0 || y >= bm.height) continue;
        std::uint32_t* row = bm.Row(static_cast<int>(y));
        // Coverage rows are packed with exactly g.width bytes each; RenderFrom has already removed
        // FreeType's row padding.
        const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(gy) * g.width;
        for (int gx = 0; gx < g.width; ++gx) {
            const std::int64_t x = left + gx;
            // Zero coverage is skipped, not blended, so untouched pixels keep even their top byte.
            if (x < 0 || x >= bm.width || cov[gx] == 0) continue;
            row[x] = Blend(row[x], colour, cov[gx]);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bitmaps and DCs

GdiObject CreateDibSection(int width, int height, std::uint32_t** pixels) {
    // Cleared first, so a caller that gets a null handle also gets a null pixel pointer.
    if (pixels) *pixels = nullptr;
    // The product is taken in 64 bits: 65536 x 65536 would overflow an int and could slip under
    // the limit. 8192 x 8192 is exactly 2^26 and is still allowed.
    if (width < 1 || height < 1 || std::int64_t{width} * height > kMaxDibPixels) return GdiObject{};
    ObjectRec rec;
    rec.kind = GdiObjectKind::Bitmap;
    rec.bitmap = std::make_unique<Bitmap32>();
    rec.bitmap->Resize(width, height, 0);
    // Read before the record is moved into the table. The move passes on only the unique_ptr, so
    // the address stays valid.
    if (pixels) *pixels = rec.bitmap->pixels.data();
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    return AddObject(t, std::move(rec));
}

// The lock is released on return, so the pointer is good only until the bitmap is deleted; the
// caller must keep the two apart.
Bitmap32* GetDibBitmap(GdiObject bitmap) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    ObjectRec* rec = FindObject(t, bitmap);
    return rec && rec->kind == GdiObjectKind::Bitmap ? rec->bitmap.get() : nullptr;
}

Dc CreateMemoryDc() {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec rec;
    rec.memory = true;
    return AddDc(t, rec);
}

Dc CreateBitmapDc(Bitmap32& target) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec rec;
    rec.target = &target;
    return AddDc(t, rec);
}

bool DeleteDc(Dc dc) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* rec = FindDc(t, dc);
    if (!rec) return false;
    // Gives back the selection counts while the slots still exist; erasing the DC first would
    // leave its objects counted as selected and DeleteObject would refuse them for good.
    for (GdiObject* slot : {&rec->pen, &rec->brush, &rec->font, &rec->bitmap}) Reselect(t, *slot, GdiObject{});
    t.dcs.erase(dc.value);
    return true;
}

Bitmap32* GetDcBitmap(Dc dc) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* rec = FindDc(t, dc);
    return rec ? rec->target : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Objects

GdiObject CreatePen(PenStyle style, int /*width: always drawn 1 wide*/, GdiColour colour) {
    ObjectRec rec;
    rec.kind = GdiObjectKind::Pen;
    rec.penStyle = style;
    rec.colour = Opaque(colour);
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    return AddObject(t, std::move(rec));
}

GdiObject CreateSolidBrush(GdiColour colour) {
    ObjectRec rec;
    rec.kind = GdiObjectKind::Brush;
    rec.colour = Opaque(colour);
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    return AddObject(t, std::move(rec));
}

GdiObject CreateFont(const GlyphFontSpec& spec) {
    ObjectRec rec;
    rec.kind = GdiObjectKind::Font;
    rec.font = OpenGlyphFont(spec);  // outside our lock: the glyph source has its own
    // Tested before a record is added, so a failed open leaves nothing in the table.
    if (!rec.font) return GdiObject{};
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    return AddObject(t, std::move(rec));
}

GdiObject GetStockObject(StockObject which) {
    const int index = static_cast<int>(which);
    if (index < 0 || index >= kStockCount) return GdiObject{};
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    // A stock object may be asked for before any DC exists, so the table is filled here as well as
    // in AddDc.
    MakeStock(t);
    return t.stock[index];
}

bool DeleteObject(GdiObject object) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    ObjectRec* rec = FindObject(t, object);
    if (!rec) return false;
    // Tested before the selection count, so deleting a stock object reports success even while DCs
    // hold it.
    if (rec->stock) return true;  // stock objects are shared and stay
    if (rec->selected > 0) return false;
    t.objects.erase(object.value);
    return true;
}

GdiObjectKind GetObjectKind(GdiObject object) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    ObjectRec* rec = FindObject(t, object);
    return rec ? rec->kind : GdiObjectKind::None;
}

// The returned handle is meant to be selected back later. The old object must leave the DC that
// way, or through DeleteDc, before DeleteObject accepts it.
GdiObject SelectObject(Dc dc, GdiObject object) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    ObjectRec* rec = FindObject(t, object);
    if (!d || !rec) return GdiObject{};
    GdiObject* slot = nullptr;
    switch (rec->kind) {
    case GdiObjectKind::Pen: slot = &d->pen; break;
    case GdiObjectKind::Brush: slot = &d->brush; break;
    case GdiObjectKind::Font: slot = &d->font; break;
    case GdiObjectKind::Bitmap:
        // A bitmap lives in one memory DC at a time (the stock one excepted).
        if (!d->memory) return GdiObject{};
        // A count above zero means some DC holds the bitmap. Selecting it again into the same DC
        // is let through, and Reselect then leaves the count at 1.
        if (!rec->stock && rec->selected > 0 && d->bitmap.value != object.value) return GdiObject{};
        slot = &d->bitmap;
        // Nothing after this line can fail, so target and the bitmap slot change together.
        d->target = rec->bitmap.get();
        break;
    // Also guarantees that slot is not null after the switch.
    case GdiObjectKind::None: return GdiObject{};
    }
    const GdiObject previous = *slot;
    Reselect(t, *slot, object);
    return previous;
}

// ---------------------------------------------------------------------------------------------
// State setters

BackgroundMode SetBkMode(Dc dc, BackgroundMode mode) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    // Invalid is never stored, so a caller that gets it back knows the call failed.
    if (!d || mode == BackgroundMode::Invalid) return BackgroundMode::Invalid;
    const BackgroundMode previous = d->mode;
    d->mode = mode;
    return previous;
}

GdiColour SetBkColor(Dc dc, GdiColour colour) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    if (!d) return kInvalidColour;
    const GdiColour previous = d->background;
    // Clearing the top byte keeps kInvalidColour out of the state, so a returned previous colour
    // cannot be mistaken for the error value.
    d->background = Opaque(colour);
    return previous;
}

GdiColour SetTextColor(Dc dc, GdiColour colour) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    if (!d) return kInvalidColour;
    const GdiColour previous = d->text;
    d->text = Opaque(colour);
    return previous;
}

// ---------------------------------------------------------------------------------------------
// Lines

bool MoveTo(Dc dc, int x, int y, GdiPoint* previous) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    if (!d) return false;
    if (previous) *previous = d->position;
    // The position is not clipped; it may lie off the bitmap, and DrawLine then draws the visible
    // part of a line from there.
    d->position = {x, y};
    return true;
}

// The position moves even when the null pen draws nothing, so a polyline continues from the right
// point.
bool LineTo(Dc dc, int x, int y) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    if (!d) return false;
    const ObjectRec* pen = FindObject(t, d->pen);
    if (pen && pen->penStyle == PenStyle::Solid && d->target)
        DrawLine(*d->target, d->position, {x, y}, pen->colour);
    d->position = {x, y};
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pixels and rectangles

GdiColour SetPixel(Dc dc, int x, int y, GdiColour colour) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    if (!d || !d->target || !d->target->Contains(x, y)) return kInvalidColour;
    d->target->Row(y)[x] = Opaque(colour);
    // Differs from kInvalidColour even when that value is passed in, because the top byte is gone.
    return Opaque(colour);
}

GdiColour GetPixel(Dc dc, int x, int y) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    if (!d || !d->target || !d->target->Contains(x, y)) return kInvalidColour;
    // Callers can write any top byte through the bitmap's pixel pointer; masking it keeps the
    // result apart from kInvalidColour.
    return Opaque(d->target->Row(y)[x]);
}

bool FillRect(Dc dc, const GdiRect& rect, GdiObject brush) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    const ObjectRec* b = FindObject(t, brush);
    if (!d || !b || b->kind != GdiObjectKind::Brush) return false;
    // The null brush is a success that draws nothing, unlike a handle that is not a brush, which
    // fails above.
    if (!b->nullBrush && d->target) FillArea(*d->target, rect.left, rect.top, rect.right, rect.bottom, b->colour);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text

bool GetTextExtent(Dc dc, std::string_view utf8, GdiSize& out) {
    // Only the font id is copied out under the GDI lock; measuring may render glyphs and happens
    // after it is released. The id stays usable even if the font object is deleted meanwhile,
    // since the glyph source keeps its opened fonts.
    GlyphFontId font;
    {
        Tables& t = TheTables();
        std::lock_guard<std::mutex> guard(t.lock);
        DcRec* d = FindDc(t, dc);
        if (!d) return false;
        const ObjectRec* f = FindObject(t, d->font);
        if (f) font = f->font;
    }
    const TextExtent e = MeasureText(font, utf8);
    out = {e.width, e.height};
    return true;
}

// Holds the GDI lock throughout and takes the glyph source's lock inside it for each call, the
// same order as in MakeStock.
bool TextOut(Dc dc, int x, int y, std::string_view utf8) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dc);
    if (!d) return false;
    if (utf8.empty() || !d->target) return true;
    const ObjectRec* f = FindObject(t, d->font);
    GlyphFontMetrics metrics;
    if (!f || !GetGlyphFontMetrics(f->font, metrics)) return false;
    Bitmap32& bm = *d->target;
    if (d->mode == BackgroundMode::Opaque) {
        const TextExtent e = MeasureText(f->font, utf8);
        // Filled before the glyphs so that it cannot cover them. Two characters of advance 8 in a
        // font of height 16 at (10, 20) fill x 10..25 and y 20..35.
        FillArea(bm, x, y, std::int64_t{x} + e.width, std::int64_t{y} + e.height, d->background);
    }
    std::int64_t pen = x;
    // Glyph tops are measured upward from the baseline: with y = 20, ascent 14 and glyph top 11,
    // the first glyph row is 20 + 14 - 11 = 23.
    const std::int64_t baseline = std::int64_t{y} + metrics.ascent;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // NextCodePoint moves pos on, so skipping a null glyph still makes progress.
        const auto glyph = GetGlyph(f->font, NextCodePoint(utf8, pos));
        if (!glyph) continue;
        DrawGlyph(bm, *glyph, pen + glyph->left, baseline - glyph->top, d->text);
        // Sums the same advances as MeasureText, so the pen ends at the right edge of the filled
        // cell.
        pen += glyph->advance;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Blits

bool BitBlt(Dc dst, int x, int y, int w, int h, Dc src, int sx, int sy) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> guard(t.lock);
    DcRec* d = FindDc(t, dst);
    DcRec* s = FindDc(t, src);
    if (!d || !s) return false;
    if (!d->target || !s->target || w <= 0 || h <= 0) return true;
    Bitmap32& to = *d->target;
    const Bitmap32& from = *s->target;
    // 64-bit copies, so sums such as dx + cw cannot overflow near the ends of int.
    std::int64_t dx = x, dy = y, fx = sx, fy = sy, cw = w, ch = h;
    // Clip the left/top edges of both bitmaps, then the right/bottom ones.
    auto clipLow = [&](std::int64_t& a, std::int64_t& b, std::int64_t& size) {
        // Moves the other bitmap's start by the same cut, so pixels stay paired: x = -3, sx = 0, w
        // = 10 becomes dx = 0, fx = 3, cw = 7.
        const std::int64_t cut = a < 0 ? -a : 0;
        a += cut;
        b += cut;
        size -= cut;
    };
    // Each axis needs both orders. With x = -3, sx = -5, w = 10 the first call leaves fx = -2 and
    // cw = 7, and the second gives fx = 0, dx = 2, cw = 5. Cuts only add, so dx stays at or above
    // zero.
    clipLow(dx, fx, cw);
    clipLow(fx, dx, cw);
    clipLow(dy, fy, ch);
    clipLow(fy, dy, ch);
    if (dx + cw > to.width) cw = to.width - dx;
    if (fx + cw > from.width) cw = from.width - fx;
    if (dy + ch > to.height) ch = to.height - dy;
    if (fy + ch > from.height) ch = from.height - fy;
    // Must come before the conversion to size_t below: a start beyond the right edge makes cw
    // negative, which would turn into a huge byte count.
    if (cw <= 0 || ch <= 0) return true;
    const std::size_t bytes = static_cast<std::size_t>(cw) * sizeof(std::uint32_t);
    // Within one bitmap, copying downward goes bottom-up so rows are read before they are written.
    const bool upward = &to == &from && dy > fy;
    for (std::int64_t i = 0; i < ch; ++i) {
        const std::int64_t row = upward ? ch - 1 - i : i;
        // memmove, not memcpy, because a horizontal shift within one bitmap makes source and
        // destination overlap in the same row. Moving rows 0..2 down by one copies 2 to 3, 1 to 2,
        // then 0 to 1.
        std::memmove(to.Row(static_cast<int>(dy + row)) + dx, from.Row(static_cast<int>(fy + row)) + fx, bytes);
    }
    return true;
}

}  // namespace plat
