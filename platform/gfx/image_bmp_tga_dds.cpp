// BMP, TGA and DDS decoders: our own, small, bounds-checked.
#include <algorithm>
#include <cstring>

#include "platform/gfx/image.h"
#include "platform/gfx/image_decode.h"

namespace plat::gfx {

namespace {

using namespace detail;

// Turns the bytes of BMP, TGA and DDS files into 32-bit pixels, and a decoded image into texture
// levels. DecodeImage looks at the leading bytes and hands the buffer to one decoder, trying TGA
// when no signature fits. The three decoders here read the header, check that palettes and raw
// data fit in the buffer, then call DecodeStart to size the output before they fill it.
// BuildTextureLevels works on a finished image and relies on both sides being above zero. Nothing
// is kept between calls.
std::uint32_t U16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift: a top byte of 128 or more moved up by 24 would not fit an
// int.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A channel read through a bit mask, scaled to 8 bits.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Finds the lowest set bit and the length of the run of ones above it: 0x07E0 gives shift 5
    // and bits 6. A zero mask has to leave early, or the first loop would never meet a one.
    explicit MaskChannel(std::uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    // Returns `absent` when the file has no such channel, so callers pass 255 for alpha and 0 for
    // colours.
    std::uint32_t Get(std::uint32_t v, std::uint32_t absent) const {
        if (!mask) return absent;
        std::uint32_t x = (v & mask) >> shift;
        std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        // Adding max / 2 rounds to nearest: 16 in a 5-bit channel gives (4080 + 15) / 31 = 132.
        // The product is 64-bit because a mask of up to 32 bits would overflow it.
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * 255 + max / 2) / max);
    }
};

// The parts are not masked here, so each must be 0 to 255; a larger one would spill into its
// neighbour.
std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

// ---- BMP --------------------------------------------------------------------------------------
bool DecodeBmp(const std::uint8_t* d, std::size_t size, DecodedImage& out, std::string* error) {
    // 26 bytes are the 14-byte file header plus the smallest info header, so the fixed reads below
    // and those of the 12-byte case stay inside the buffer.
    if (size < 26 || d[0] != 'B' || d[1] != 'M') return DecodeFail(error, "not a BMP file");
    std::uint32_t offBits = U32(d + 10);
    std::uint32_t hsize = U32(d + 14);
    // 64-bit, so that negating the lowest 32-bit height further down cannot overflow.
    std::int64_t w, h;
    std::uint32_t bpp, compression = 0, colorsUsed = 0;
    std::size_t paletteAt, paletteEntry;
    // The 12-byte header has 16-bit sides, no compression field and palette entries of three bytes
    // instead of four.
    if (hsize == 12) {
        w = static_cast<std::int16_t>(U16(d + 18));
        h = static_cast<std::int16_t>(U16(d + 20));
        bpp = U16(d + 24);
        paletteAt = 26;
        paletteEntry = 3;
    } else if (hsize == 40 || hsize == 52 || hsize == 56 || hsize == 108 || hsize == 124) {
        if (size < 14 + static_cast<std::size_t>(hsize)) return DecodeFail(error, "BMP header is cut short");
        w = static_cast<std::int32_t>(U32(d + 18));
        h = static_cast<std::int32_t>(U32(d + 22));
        bpp = U16(d + 28);
        compression = U32(d + 30);
        colorsUsed = U32(d + 46);
        paletteAt = 14 + hsize;
        paletteEntry = 4;
    } else {
        return DecodeFail(error, "BMP header size not known");
    }
    // A negative height marks rows stored top first. The sign is remembered and removed before the
    // size check, which accepts positive sides only.
    bool topDown = h < 0;
    if (topDown) h = -h;
    if (!DecodeSizeOk(w, h)) return DecodeFail(error, "BMP size out of range");
    if (compression != 0 && compression != 3 && compression != 6) return DecodeFail(error, "BMP compression not supported");
    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == 3 || compression == 6) {
        if (bpp != 16 && bpp != 32) return DecodeFail(error, "BMP bit fields need 16 or 32 bits");
        // The masks follow a 40-byte header, or are part of the larger ones.
        std::size_t at = 14 + 40;
        // With three masks the alpha mask stays 0, and every pixel then comes out opaque.
        std::size_t count = compression == 6 || hsize >= 56 ? 4 : 3;
        if (at + 4 * count > size) return DecodeFail(error, "BMP masks are cut short");
        for (std::size_t i = 0; i < count; ++i) masks[i] = U32(d + at + 4 * i);
        if (hsize == 40) paletteAt += 4 * count;
    } else if (bpp == 16) {
        // Without bit fields, 16-bit pixels are 5-5-5 with the top bit ignored, since masks[3]
        // stays 0.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    // Zeroed at the full 256 entries, so an index past the colours the file supplies gives pixel 0
    // rather than a read outside the array.
    std::uint32_t palette[256] = {};
    Format format;
    switch (bpp) {
        case 1:
        case 4:
        case 8: {
            std::uint32_t max = 1u << bpp;
            // A count of 0 means the full palette for the depth, such as 16 entries at 4 bits.
            std::uint32_t n = colorsUsed ? colorsUsed : max;
            if (n > max) return DecodeFail(error, "BMP palette larger than its bit depth allows");
            if (paletteAt + n * paletteEntry > size) return DecodeFail(error, "BMP palette is cut short");
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint8_t* p = d + paletteAt + i * paletteEntry;
                palette[i] = Argb(255, p[2], p[1], p[0]);
            }
            format = Format::P8;
            break;
        }
        // Only the green mask is looked at to tell 5-6-5 from 5-5-5. The format is just reported;
        // the pixels are decoded through the masks themselves.
        case 16: format = masks[1] == 0x07E0 ? Format::R5G6B5 : (masks[3] ? Format::A1R5G5B5 : Format::X1R5G5B5); break;
        case 24: format = Format::R8G8B8; break;
        case 32: format = masks[3] ? Format::A8R8G8B8 : Format::X8R8G8B8; break;
        default: return DecodeFail(error, "BMP bit depth not supported");
    }
    // Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes.
    std::uint64_t stride = ((static_cast<std::uint64_t>(w) * bpp + 31) / 32) * 4;
    // offBits is tested first so that size - offBits cannot wrap round. This must pass before
    // DecodeStart allocates, and it covers all the row reads below.
    if (offBits > size || stride * static_cast<std::uint64_t>(h) > size - offBits)
        return DecodeFail(error, "BMP pixel data is cut short");
    DecodeStart(out, static_cast<int>(w), static_cast<int>(h), format, ImageFileFormat::Bmp);
    MaskChannel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
    for (std::int64_t y = 0; y < h; ++y) {
        // Bottom-up files store the last row first: with h = 3, output row 0 comes from stored row
        // 2.
        const std::uint8_t* row = d + offBits + stride * static_cast<std::uint64_t>(topDown ? y : h - 1 - y);
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (std::int64_t x = 0; x < w; ++x) {
            switch (bpp) {
                // The leftmost pixel is in the highest bit, so x = 0 shifts by 7 and x = 7 by 0.
                case 1: dst[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
                // The left pixel of a pair is in the high four bits.
                case 4: dst[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
                case 8: dst[x] = palette[row[x]]; break;
                case 24: dst[x] = Argb(255, row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
                default: {
                    std::uint32_t v = bpp == 16 ? U16(row + x * 2) : U32(row + x * 4);
                    dst[x] = Argb(a.Get(v, 255), r.Get(v, 0), g.Get(v, 0), b.Get(v, 0));
                }
            }
        }
    }
    return true;
}

// ---- TGA --------------------------------------------------------------------------------------
bool DecodeTga(const std::uint8_t* d, std::size_t size, DecodedImage& out, std::string* error) {
    if (size < 18) return DecodeFail(error, "not a TGA file");
    std::uint32_t idLength = d[0], mapType = d[1], type = d[2];
    std::uint32_t mapFirst = U16(d + 3), mapLength = U16(d + 5), mapDepth = d[7];
    std::int64_t w = U16(d + 12), h = U16(d + 14);
    std::uint32_t bpp = d[16], desc = d[17];
    bool rle = type >= 9;
    // Run-length types are the raw types plus 8, so 10 becomes 2 (true colour). Type 8 stays 8 and
    // is refused with the other unknown ones.
    std::uint32_t base = rle ? type - 8 : type;
    if (base < 1 || base > 3 || mapType > 1) return DecodeFail(error, "TGA image type not supported");
    if (!DecodeSizeOk(w, h)) return DecodeFail(error, "TGA size out of range");
    // The pixel data or colour map starts after the 18-byte header and an id field of idLength
    // bytes.
    std::size_t at = 18 + idLength;
    std::uint32_t palette[256] = {};
    Format format;
    if (base == 1) {
        if (mapType != 1 || bpp != 8 || (mapDepth != 24 && mapDepth != 32 && mapDepth != 15 && mapDepth != 16))
            return DecodeFail(error, "TGA colour map not supported");
        // Keeps mapFirst + i within the palette array when the map is stored below.
        if (mapFirst + mapLength > 256) return DecodeFail(error, "TGA colour map too large");
        format = Format::P8;
    } else if (base == 2) {
        if (bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return DecodeFail(error, "TGA bit depth not supported");
        // The low four bits of desc count the alpha bits. A 32-bit file that declares fewer than 8
        // is treated as having no alpha, and its fourth byte is ignored.
        format = bpp == 32 ? ((desc & 15) >= 8 ? Format::A8R8G8B8 : Format::X8R8G8B8)
                 : bpp == 24 ? Format::R8G8B8 : ((desc & 15) ? Format::A1R5G5B5 : Format::X1R5G5B5);
    } else {
        if (bpp != 8) return DecodeFail(error, "TGA grey depth not supported");
        format = Format::L8;
    }
    // A colour map is skipped when the image does not use it.
    if (mapType == 1) {
        // Whole bytes per entry, so a 15-bit map takes 2.
        std::uint32_t entry = (mapDepth + 7) / 8;
        if (at + static_cast<std::size_t>(mapLength) * entry > size) return DecodeFail(error, "TGA colour map is cut short");
        if (base == 1)
            for (std::uint32_t i = 0; i < mapLength; ++i) {
                const std::uint8_t* p = d + at + i * entry;
                std::uint32_t c;
                if (entry >= 3) {
                    c = Argb(entry == 4 ? p[3] : 255, p[2], p[1], p[0]);
                } else {
                    std::uint32_t v = U16(p);
                    // Five bits are scaled by truncation, so 16 becomes 131 here, where
                    // MaskChannel would round to 132.
                    c = Argb(255, ((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                }
                // Entries are stored from mapFirst on; indexes outside the map keep the value 0.
                palette[mapFirst + i] = c;
            }
        at += static_cast<std::size_t>(mapLength) * entry;
    }
    std::uint32_t bytes = (bpp + 7) / 8;
    std::uint64_t count = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    // Checked before size - at is used below, since that subtraction would wrap if the id field
    // ran past the end.
    if (at > size) return DecodeFail(error, "TGA pixel data is cut short");
    // Raw data must be all there before anything is allocated; a run-length file needs at least one
    // byte per 128 pixels.
    if (!rle && count * bytes > size - at) return DecodeFail(error, "TGA pixel data is cut short");
    // One packet yields at most 128 pixels, so 256 x 256 = 65536 pixels need at least 512 bytes.
    // This stops a tiny file from claiming a huge image; the exact check is made packet by packet.
    if (rle && count > static_cast<std::uint64_t>(size - at) * 128) return DecodeFail(error, "TGA pixel data is cut short");
    // Reads one stored pixel and does no bounds check, so callers make sure that `bytes` bytes are
    // there. Case 0 stands for palette images, which would otherwise look like one-byte grey.
    auto pixel = [&](const std::uint8_t* p) -> std::uint32_t {
        switch (base == 1 ? 0 : bytes) {
            case 0: return palette[p[0]];
            case 1: return Argb(255, p[0], p[0], p[0]);
            case 2: {
                std::uint32_t v = U16(p);
                std::uint32_t a = (desc & 15) ? ((v & 0x8000) ? 255 : 0) : 255;
                return Argb(a, ((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
            }
            case 3: return Argb(255, p[2], p[1], p[0]);
            default: return Argb(format == Format::A8R8G8B8 ? p[3] : 255, p[2], p[1], p[0]);
        }
    };
    DecodeStart(out, static_cast<int>(w), static_cast<int>(h), format, ImageFileFormat::Tga);
    // Pixels are gathered in file order first, so runs may cross row ends and the orientation is
    // dealt with once at the end.
    std::vector<std::uint32_t> seq(static_cast<std::size_t>(count));
    if (!rle) {
        for (std::uint64_t i = 0; i < count; ++i) seq[i] = pixel(d + at + i * bytes);
    } else {
        std::uint64_t i = 0;
        while (i < count) {
            if (at >= size) return DecodeFail(error, "TGA run data is cut short");
            std::uint32_t head = d[at++];
            // The low seven bits hold the length less one: a head of 0x83 repeats the next pixel 4
            // times, and 0x03 is followed by 4 separate pixels.
            std::uint64_t n = (head & 127) + 1ull;
            // A run past the last pixel refuses the file; it would otherwise write beyond seq.
            if (i + n > count) return DecodeFail(error, "TGA run passes the end of the image");
            if (head & 128) {
                if (at + bytes > size) return DecodeFail(error, "TGA run data is cut short");
                std::uint32_t c = pixel(d + at);
                at += bytes;
                for (std::uint64_t k = 0; k < n; ++k) seq[i++] = c;
            } else {
                if (at + n * bytes > size) return DecodeFail(error, "TGA run data is cut short");
                for (std::uint64_t k = 0; k < n; ++k, at += bytes) seq[i++] = pixel(d + at);
            }
        }
    }
    // Bit 0x20 means the first stored row is the top one, and 0x10 that rows run right to left.
    // With neither set, output row 0 is taken from stored row h - 1.
    bool top = desc & 0x20, right = desc & 0x10;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            std::int64_t sy = top ? y : h - 1 - y, sx = right ? w - 1 - x : x;
            out.pixels[static_cast<std::size_t>(y * w + x)] = seq[static_cast<std::size_t>(sy * w + sx)];
        }
    return true;
}

// ---- DDS --------------------------------------------------------------------------------------
namespace {

// Truncates like the TGA scaling: a green of 32 gives 32 * 255 / 63 = 129.
void Color565(std::uint32_t c, std::uint32_t& r, std::uint32_t& g, std::uint32_t& b) {
    r = ((c >> 11) & 31) * 255 / 31;
    g = ((c >> 5) & 63) * 255 / 63;
    b = (c & 31) * 255 / 31;
}

// One 4 x 4 colour block; `threeColour` allows DXT1's transparent mode.
void ColorBlock(const std::uint8_t* p, bool dxt1, std::uint32_t out[16]) {
    std::uint32_t c0 = U16(p), c1 = U16(p + 2), bits = U32(p + 4);
    std::uint32_t r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
    Color565(c0, r[0], g[0], b[0]);
    Color565(c1, r[1], g[1], b[1]);
    // The order of the two end colours picks the mode in DXT1; DXT3 and DXT5 always use four
    // colours. For ends (255,0,0) and (0,0,255), entries 2 and 3 are (170,0,85) and (85,0,170).
    if (!dxt1 || c0 > c1) {
        r[2] = (2 * r[0] + r[1]) / 3; g[2] = (2 * g[0] + g[1]) / 3; b[2] = (2 * b[0] + b[1]) / 3;
        r[3] = (r[0] + 2 * r[1]) / 3; g[3] = (g[0] + 2 * g[1]) / 3; b[3] = (b[0] + 2 * b[1]) / 3;
    } else {
        // Three-colour mode: entry 2 is the midpoint and entry 3 is black with alpha 0.
        r[2] = (r[0] + r[1]) / 2; g[2] = (g[0] + g[1]) / 2; b[2] = (b[0] + b[1]) / 2;
        r[3] = g[3] = b[3] = 0;
        a[3] = 0;
    }
    for (int i = 0; i < 16; ++i) {
        // Two bits per pixel, lowest first, row by row: pixel 5 (second row, second column) uses
        // bits 10 and 11.
        int k = (bits >> (2 * i)) & 3;
        out[i] = Argb(a[k], r[k], g[k], b[k]);
    }
}

}  // namespace

// Decodes only the top level; the level count in the file goes to `info` as reported. The data
// starts at 128, after the 4-byte signature and the 124-byte header.
bool DecodeDds(const std::uint8_t* d, std::size_t size, DecodedImage& out, std::string* error) {
    if (size < 128 || std::memcmp(d, "DDS ", 4) != 0) return DecodeFail(error, "not a DDS file");
    if (U32(d + 4) != 124 || U32(d + 76) != 32) return DecodeFail(error, "DDS header size wrong");
    std::int64_t h = U32(d + 12), w = U32(d + 16);
    std::uint32_t mips = U32(d + 28);
    std::uint32_t pfFlags = U32(d + 80), fourCC = U32(d + 84), bits = U32(d + 88);
    std::uint32_t masks[4] = {U32(d + 92), U32(d + 96), U32(d + 100), U32(d + 104)};
    if (!DecodeSizeOk(w, h)) return DecodeFail(error, "DDS size out of range");
    std::uint32_t caps2 = U32(d + 112);
    if (caps2 & 0x200) return DecodeFail(error, "DDS cube maps are not textures here");
    std::size_t at = 128;
    // Block counts round up, so a width of 5 needs 2 blocks, the second mostly outside the image.
    std::uint64_t bw = (static_cast<std::uint64_t>(w) + 3) / 4, bh = (static_cast<std::uint64_t>(h) + 3) / 4;
    if (pfFlags & 4) {  // four-character code
        int kind;
        if (fourCC == 0x31545844) kind = 1;       // DXT1
        else if (fourCC == 0x33545844) kind = 3;  // DXT3
        else if (fourCC == 0x35545844) kind = 5;  // DXT5
        else return DecodeFail(error, "DDS compression not supported");
        std::uint64_t blockBytes = kind == 1 ? 8 : 16;
        // Checks the top level alone, before allocating. Any smaller levels after it are not
        // looked at.
        if (bw * bh * blockBytes > size - at) return DecodeFail(error, "DDS pixel data is cut short");
        DecodeStart(out, static_cast<int>(w), static_cast<int>(h), kind == 1 ? Format::DXT1 : kind == 3 ? Format::DXT3 : Format::DXT5,
              ImageFileFormat::Dds, std::max<std::uint32_t>(1, mips));
        for (std::uint64_t by = 0; by < bh; ++by)
            for (std::uint64_t bx = 0; bx < bw; ++bx) {
                const std::uint8_t* blk = d + at + (by * bw + bx) * blockBytes;
                std::uint32_t px[16];
                // In DXT3 and DXT5 the first 8 bytes of a block are alpha and the colours follow.
                // ColorBlock gives those opaque alpha, which is replaced below.
                ColorBlock(kind == 1 ? blk : blk + 8, kind == 1, px);
                if (kind == 3) {
                    for (int i = 0; i < 16; ++i) {
                        // Four alpha bits per pixel, low half of each byte first. Times 17 spreads
                        // 0..15 over 0..255: 8 becomes 136.
                        std::uint32_t a4 = (blk[i / 2] >> ((i & 1) * 4)) & 15;
                        px[i] = (px[i] & 0xFFFFFF) | ((a4 * 17) << 24);
                    }
                } else if (kind == 5) {
                    std::uint32_t a[8] = {blk[0], blk[1]};
                    // The order of the two end values picks the alpha mode. If the first is
                    // larger, six values lie between them: from 255 and 0, a[2] = 6 * 255 / 7 =
                    // 218.
                    if (a[0] > a[1]) {
                        for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
                    } else {
                        // Otherwise only four lie between, and the last two entries are fixed at 0
                        // and 255. From 0 and 255, a[2] = 51.
                        for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
                        a[6] = 0;
                        a[7] = 255;
                    }
                    std::uint64_t abits = 0;
                    // Sixteen 3-bit indexes fill six bytes and straddle byte borders, so they are
                    // joined into one 48-bit number first.
                    for (int i = 0; i < 6; ++i) abits |= static_cast<std::uint64_t>(blk[2 + i]) << (8 * i);
                    for (int i = 0; i < 16; ++i) px[i] = (px[i] & 0xFFFFFF) | (a[(abits >> (3 * i)) & 7] << 24);
                }
                for (int i = 0; i < 16; ++i) {
                    std::uint64_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                    // Drops the pixels of edge blocks that lie outside the image: at width 5, only
                    // x = 4 of the second block column is kept.
                    if (x < static_cast<std::uint64_t>(w) && y < static_cast<std::uint64_t>(h))
                        out.pixels[static_cast<std::size_t>(y * static_cast<std::uint64_t>(w) + x)] = px[i];
                }
            }
        return true;
    }
    if (!(pfFlags & 0x40) || (bits != 24 && bits != 32)) return DecodeFail(error, "DDS pixel format not supported");
    std::uint64_t bytes = bits / 8;
    // Rows are taken as packed with no padding; the pitch field in the header is not consulted.
    std::uint64_t stride = static_cast<std::uint64_t>(w) * bytes;
    if (stride * static_cast<std::uint64_t>(h) > size - at) return DecodeFail(error, "DDS pixel data is cut short");
    // Alpha counts only when both the flag and a mask are there. Otherwise the mask is passed as 0
    // and Get supplies 255.
    bool alpha = (pfFlags & 1) && masks[3];
    Format f = bits == 24 ? Format::R8G8B8 : (alpha ? Format::A8R8G8B8 : Format::X8R8G8B8);
    DecodeStart(out, static_cast<int>(w), static_cast<int>(h), f, ImageFileFormat::Dds, std::max<std::uint32_t>(1, mips));
    MaskChannel r(masks[0]), g(masks[1]), b(masks[2]), a(alpha ? masks[3] : 0);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const std::uint8_t* p = d + at + static_cast<std::uint64_t>(y) * stride + static_cast<std::uint64_t>(x) * bytes;
            std::uint32_t v = bytes == 4 ? U32(p) : (p[0] | (p[1] << 8) | (p[2] << 16));
            out.pixels[static_cast<std::size_t>(y * w + x)] = Argb(a.Get(v, 255), r.Get(v, 0), g.Get(v, 0), b.Get(v, 0));
        }
    return true;
}

// ---- by content --------------------------------------------------------------------------------
bool DecodeImage(const std::uint8_t* d, std::size_t size, DecodedImage& out, std::string* error) {
    if (size >= 2 && d[0] == 'B' && d[1] == 'M') return DecodeBmp(d, size, out, error);
    if (size >= 4 && std::memcmp(d, "DDS ", 4) == 0) return DecodeDds(d, size, out, error);
    if (size >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(d, size, out, error);
    if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return DecodeJpeg(d, size, out, error);
    // A separate string, because the caller's `error` may be null and the TGA reason is to be
    // wrapped in a wider message.
    std::string tgaError;
    if (DecodeTga(d, size, out, &tgaError)) return true;
    if (error) *error = size < 18 ? "not an image file" : "not an image file (" + tgaError + ")";
    return false;
}

// ---- texture levels ------------------------------------------------------------------------------
std::vector<std::vector<std::uint32_t>> BuildTextureLevels(const DecodedImage& img, bool powerOfTwo, bool mipChain,
                                                           bool colorKey, std::uint32_t key, int* width, int* height) {
    // Rounds up to a power of two: 100 becomes 128, and 128 stays. Sides are at most 8192, itself
    // a power of two, so the result never exceeds that limit.
    auto pow2 = [](int v) {
        int p = 1;
        while (p < v) p <<= 1;
        return p;
    };
    int W = powerOfTwo ? pow2(img.width) : img.width;
    int H = powerOfTwo ? pow2(img.height) : img.height;
    std::vector<std::vector<std::uint32_t>> levels;
    std::vector<std::uint32_t> top(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    for (int y = 0; y < H; ++y) {
        // Rounding down keeps the source row in range: stretching 100 to 128, row 127 reads 127 *
        // 100 / 128 = 99.
        int sy = static_cast<int>(static_cast<std::int64_t>(y) * img.height / H);
        for (int x = 0; x < W; ++x) {
            int sx = static_cast<int>(static_cast<std::int64_t>(x) * img.width / W);
            std::uint32_t c = img.pixels[static_cast<std::size_t>(sy) * img.width + sx];
            // The whole value is compared, alpha included, so a key with alpha 255 does not match
            // a transparent pixel of the same colour. A match becomes transparent black. Lower
            // levels copy from this one and need no keying.
            if (colorKey && c == key) c = 0;
            top[static_cast<std::size_t>(y) * W + x] = c;
        }
    }
    levels.push_back(std::move(top));
    int w = W, h = H;
    // Halves until both sides are 1, so 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1. A side that has
    // reached 1 stays there.
    while (mipChain && (w > 1 || h > 1)) {
        int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        // A reference into `levels`: it must not be used after the push_back below, which may move
        // the elements.
        const std::vector<std::uint32_t>& up = levels.back();
        std::vector<std::uint32_t> next(static_cast<std::size_t>(nw) * nh);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                next[static_cast<std::size_t>(y) * nw + x] =
                    up[static_cast<std::size_t>(std::min(h - 1, y * 2)) * w + std::min(w - 1, x * 2)];
        levels.push_back(std::move(next));
        w = nw;
        h = nh;
    }
    *width = W;
    *height = H;
    return levels;
}

}  // namespace plat::gfx
