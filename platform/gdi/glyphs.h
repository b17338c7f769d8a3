// The glyph source: one place that turns a font description into rendered glyphs. GDI text, the
// 3D device's on-screen text and the desktop host's UI font all draw from it.
// Does: maps the face names the system uses ("ＭＳ 明朝", "ＭＳ Ｐゴシック", "Arial"...) to installed
// fonts through fontconfig (Japanese names and faces without a good match fall back to IPA Gothic,
// IPA Mincho for 明朝 faces); renders 8-bit coverage glyphs with FreeType at a pixel size; keeps a
// cache; measures texts. Every function may be called from any thread.
// Does not: draw anything, lay out lines, kern, or know about bitmaps, DCs or textures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The character set a font asks for. A Shift-JIS font whose face cannot show Japanese is replaced
// by the Japanese fallback, as the system's font mapper preferred the character set over the name.
enum class FontCharset { Default, Ansi, ShiftJis };

// What a caller asks for; the fields of a GDI font.
struct GlyphFontSpec {
    std::string face;                           // face name as the system spells it; "" = default
    int height = 0;                             // GDI height: < 0 character height, > 0 cell height,
                                                // 0 the default (character height 16); sizes are
                                                // kept within 1..2048 pixels
    int weight = 400;                           // 100..900; 600 and above draws bold
    FontCharset charset = FontCharset::Default; // see FontCharset
};

// A font opened from a spec. 0 is no font. Ids stay valid for the life of the process, and the
// same spec always gives the same id, so callers may keep them without releasing anything.
struct GlyphFontId {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
};

// Sizes of an opened font, in whole pixels.
struct GlyphFontMetrics {
    int pixelSize = 0;   // the FreeType pixel size (em height) its glyphs are rendered at
    int ascent = 0;      // cell top to baseline
    int descent = 0;     // baseline to cell bottom
    int height = 0;      // ascent + descent: the cell height, the height of a text line
    bool bold = false;   // drawn bold (a bold face, or emboldened when the family has none)
    std::string family;  // the installed family that renders it, e.g. "IPAGothic"
};

// One rendered glyph. Pen coordinates: x to the right, the baseline at y 0, y growing downward.
struct Glyph {
    int width = 0;     // coverage columns
    int height = 0;    // coverage rows
    int left = 0;      // x of the first column relative to the pen
    int top = 0;       // rows from the top row down to the baseline (the top row is at pen y - top)
    int advance = 0;   // pen advance to the next glyph
    std::vector<std::uint8_t> coverage;  // width * height values, 0 (none) .. 255 (full),
                                         // rows top first; empty for a blank glyph (space)
};

// Extent of a one-line text: the sum of the advances and the cell height.
struct TextExtent {
    int width = 0;
    int height = 0;
};

// Which installed font a face name maps to (the mapping alone, nothing is opened).
struct FaceMatch {
    std::string family;     // installed family, e.g. "IPAMincho"; "" when no font is installed
    std::string file;       // its font file
    int index = 0;          // face index inside the file
    bool bold = false;      // the file is a bold face (else bold is emboldened when asked)
    bool fallback = false;  // the name had no good match and the Japanese fallback was taken
};

// Maps a face name; weight and charset as in GlyphFontSpec.
FaceMatch ResolveFace(std::string_view face, int weight = 400,
                      FontCharset charset = FontCharset::Default);

// Opens (or finds the already opened) font for a spec. 0 only when no usable font is installed.
GlyphFontId OpenGlyphFont(const GlyphFontSpec& spec);

// False for an id that was never returned by OpenGlyphFont.
bool GetGlyphFontMetrics(GlyphFontId font, GlyphFontMetrics& out);

// The glyph of a code point, from the cache or rendered now. A code point the face lacks is taken
// from the Japanese fallback face, else the face's missing-glyph box. Null for a bad id. The glyph
// stays valid for as long as the caller holds it, even when the cache drops it.
std::shared_ptr<const Glyph> GetGlyph(GlyphFontId font, char32_t codePoint);

// Width and height of a UTF-8 text drawn on one line; {0, cell height} for "", {0, 0} for a bad id.
TextExtent MeasureText(GlyphFontId font, std::string_view utf8);

}  // namespace plat
