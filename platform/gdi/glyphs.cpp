// The glyph source: face-name mapping (fontconfig), glyph rendering (FreeType) and the glyph cache.
// Everything runs under one lock: FreeType faces are not safe to share between threads, and the
// cost of the lock is small next to rendering a glyph.

#include "platform/gdi/glyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/text.h"

namespace plat {
namespace {

// ---------------------------------------------------------------------------------------------
// Constants

constexpr int kDefaultPixelSize = 16;      // height 0: the size of the DC's default font
constexpr std::size_t kCacheLimit = 16384; // glyphs kept before the cache starts over

// Known face names (after NormalizeFaceName) and the installed families that stand in for them,
// best first. A name that matches none of its families falls back to IPA Gothic, or IPA Mincho
// for the Mincho faces. The Windows dialog font "MS Shell Dlg" was MS UI Gothic on Japanese systems.
struct FaceRule {
    const char* name;
    bool mincho;
    const char* families[3];
    const char* fallback;  // the IPA cut to fall back to; null: IPA Gothic (Mincho)
};
constexpr FaceRule kFaceRules[] = {
    {"ms 明朝", true, {"IPAMincho", nullptr, nullptr}, nullptr},
    {"ms mincho", true, {"IPAMincho", nullptr, nullptr}, nullptr},
    {"ms p明朝", true, {"IPAPMincho", "IPAMincho", nullptr}, nullptr},
    {"ms pmincho", true, {"IPAPMincho", "IPAMincho", nullptr}, nullptr},
    {"ms ゴシック", false, {"IPAGothic", nullptr, nullptr}, nullptr},
    {"ms gothic", false, {"IPAGothic", nullptr, nullptr}, nullptr},
    {"ms pゴシック", false, {"IPAPGothic", "IPAGothic", nullptr}, nullptr},
    {"ms pgothic", false, {"IPAPGothic", "IPAGothic", nullptr}, nullptr},
    {"ms ui gothic", false, {"IPAPGothic", "IPAGothic", nullptr}, nullptr},
    {"ms shell dlg", false, {"IPAPGothic", "IPAGothic", nullptr}, nullptr},
    {"ms shell dlg 2", false, {"IPAPGothic", "IPAGothic", nullptr}, nullptr},
    {"system", false, {"IPAGothic", nullptr, nullptr}, nullptr},
    // Latin faces: the face itself or a metric-compatible stand-in keeps text widths as designed;
    // without one a proportional face takes the proportional IPA Gothic.
    {"arial", false, {"Arial", "Liberation Sans", "Arimo"}, "IPAPGothic"},
    {"courier new", false, {"Courier New", "Liberation Mono", "Cousine"}, nullptr},
};

constexpr const char* kGothicFallback = "IPAGothic";
constexpr const char* kMinchoFallback = "IPAMincho";

// ---------------------------------------------------------------------------------------------
// Types

struct OpenFont {
    FaceMatch match;
    FT_Face face = nullptr;
    FT_Face fallbackFace = nullptr;  // the Japanese fallback at the same size, opened on first need
    bool fallbackTried = false;
    bool embolden = false;          // the face lacks the bold asked for
    bool fallbackEmbolden = false;  // the same for the fallback face
    bool mincho = false;
    GlyphFontMetrics metrics;
};

struct Source {
    std::mutex lock;
    FT_Library library = nullptr;
    bool libraryTried = false;
    bool fontconfigUsed = false;
    std::vector<std::unique_ptr<OpenFont>> fonts;  // id - 1 indexes this
    std::map<std::string, std::uint32_t> fontIds;  // spec key -> id
    std::map<std::string, FaceMatch> matches;      // mapping key -> match
    std::unordered_map<std::uint64_t, std::shared_ptr<const Glyph>> cache;

    ~Source() {
        for (auto& f : fonts) {
            if (f->fallbackFace) FT_Done_Face(f->fallbackFace);
            if (f->face) FT_Done_Face(f->face);
        }
        if (library) FT_Done_FreeType(library);
        // Releases fontconfig's configuration, which it otherwise keeps (and leak checkers report).
        if (fontconfigUsed) FcFini();
    }
};

// ---------------------------------------------------------------------------------------------
// State

Source& TheSource() {
    static Source source;
    return source;
}

// ---------------------------------------------------------------------------------------------
// Face names

// Full-width ASCII becomes ASCII, the ideographic space a space; runs of spaces become one; ASCII
// letters are lowered. "ＭＳ Ｐゴシック" and "MS PGothic"-style spellings then compare alike.
std::string NormalizeFaceName(std::string_view name) {
    std::string out;
    std::size_t pos = 0;
    bool space = false;
    while (pos < name.size()) {
        char32_t c = NextCodePoint(name, pos);
        if (c >= 0xFF01 && c <= 0xFF5E) c = c - 0xFF01 + 0x21;
        if (c == 0x3000 || c == '\t') c = ' ';
        if (c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

const FaceRule* FindRule(const std::string& normalized) {
    for (const FaceRule& rule : kFaceRules)
        if (normalized == rule.name) return &rule;
    return nullptr;
}

bool IsMinchoName(const std::string& normalized) {
    return normalized.find("明朝") != std::string::npos || normalized.find("mincho") != std::string::npos;
}

// Asks fontconfig for a family. With `exact`, only a font that carries that family name counts
// (fontconfig otherwise answers every question with its default font). With `japanese`, the font
// must also cover Japanese.
bool MatchFamily(const char* family, bool bold, bool exact, bool japanese, FaceMatch& out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (!family || japanese) {
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcLangSetDestroy(langs);
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return false;

    bool ok = true;
    FcChar8* value = nullptr;
    std::string firstFamily;
    bool named = !exact;
    const std::string wanted = family ? NormalizeFaceName(family) : std::string();
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        const std::string name = reinterpret_cast<const char*>(value);
        if (i == 0) firstFamily = name;
        if (exact && NormalizeFaceName(name) == wanted) {
            named = true;
            firstFamily = name;
        }
    }
    if (!named) ok = false;
    if (ok && japanese) {
        FcLangSet* langs = nullptr;
        ok = FcPatternGetLangSet(found, FC_LANG, 0, &langs) == FcResultMatch &&
             FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
    }
    if (ok) ok = FcPatternGetString(found, FC_FILE, 0, &value) == FcResultMatch;
    if (ok) {
        out.file = reinterpret_cast<const char*>(value);
        out.family = firstFamily;
        int index = 0;
        out.index = FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
        // fontconfig marks a regular face it would embolden; that face is not bold itself.
        int weight = FC_WEIGHT_REGULAR;
        FcBool embolden = FcFalse;
        FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
        FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden);
        out.bold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
    }
    FcPatternDestroy(found);
    return ok;
}

// The Japanese fallback: IPA Gothic (or Mincho, or the rule's own cut), else any Japanese font,
// else any font at all.
FaceMatch MatchFallback(bool mincho, bool bold, const char* preferred = nullptr) {
    FaceMatch match;
    if ((preferred && MatchFamily(preferred, bold, true, false, match)) ||
        MatchFamily(mincho ? kMinchoFallback : kGothicFallback, bold, true, false, match) ||
        MatchFamily(kGothicFallback, bold, true, false, match) ||
        MatchFamily(nullptr, bold, false, true, match) || MatchFamily(nullptr, bold, false, false, match))
        match.fallback = true;
    return match;
}

// The mapping itself; the caller holds the lock.
FaceMatch ResolveLocked(Source& s, std::string_view face, int weight, FontCharset charset) {
    const bool bold = weight >= 600;
    const bool japanese = charset == FontCharset::ShiftJis;
    const std::string name = NormalizeFaceName(face);
    const std::string key = name + (bold ? "|b" : "|r") + (japanese ? "|j" : "|-");
    auto known = s.matches.find(key);
    if (known != s.matches.end()) return known->second;
    s.fontconfigUsed = true;

    FaceMatch match;
    bool found = false;
    bool mincho = IsMinchoName(name);
    const FaceRule* rule = FindRule(name);
    if (rule) {
        mincho = rule->mincho;
        for (const char* family : rule->families)
            if (family && !found) found = MatchFamily(family, bold, true, japanese, match);
    } else if (!name.empty()) {
        // A face installed under its own name ("IPAGothic", "DejaVu Sans") is taken as it is.
        found = MatchFamily(std::string(face).c_str(), bold, true, japanese, match);
    }
    if (!found) match = MatchFallback(mincho, bold, rule ? rule->fallback : nullptr);
    s.matches.emplace(key, match);
    return match;
}

// ---------------------------------------------------------------------------------------------
// Fonts

FT_Library LibraryLocked(Source& s) {
    if (!s.libraryTried) {
        s.libraryTried = true;
        if (FT_Init_FreeType(&s.library) != 0) s.library = nullptr;
    }
    return s.library;
}

// GDI heights and the FreeType pixel size. A negative GDI height is the character height: the em
// square, which is exactly FreeType's pixel size, so pixel size = -height. A positive height is the
// cell height, ascent + descent, which GDI takes from the font's Windows ascent and descent (OS/2
// usWinAscent + usWinDescent; hhea ascender - descender when a font has no OS/2 table), so
// pixel size = round(height * unitsPerEm / (winAscent + winDescent)). Height 0 is pixel size 16.
// The cell of a positive height is exactly that height; the ascent is rounded from the font's and
// the descent takes the rest.
void CellUnits(FT_Face face, int& ascent, int& descent) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    } else {
        ascent = face->ascender;
        descent = -face->descender;
    }
    if (ascent + descent <= 0) {
        ascent = face->units_per_EM > 0 ? face->units_per_EM : 1;
        descent = 0;
    }
}

bool SizeFace(FT_Face face, int height, GlyphFontMetrics& m) {
    int ascentUnits = 0;
    int descentUnits = 0;
    CellUnits(face, ascentUnits, descentUnits);
    const double em = face->units_per_EM > 0 ? face->units_per_EM : ascentUnits + descentUnits;
    const double cellUnits = ascentUnits + descentUnits;
    constexpr int kMaxPixels = 2048;  // beyond any screen; keeps FreeType's fixed point in range
    double wanted = kDefaultPixelSize;
    if (height < 0) wanted = -static_cast<double>(height);
    if (height > 0) wanted = std::round(height * em / cellUnits);
    const bool clamped = wanted < 1 || wanted > kMaxPixels;
    const int pixels = wanted < 1 ? 1 : wanted > kMaxPixels ? kMaxPixels : static_cast<int>(wanted);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
    m.pixelSize = pixels;
    m.ascent = static_cast<int>(std::lround(ascentUnits * pixels / em));
    if (height > 0 && !clamped) {
        m.height = height;
        if (m.ascent > height) m.ascent = height;
        m.descent = height - m.ascent;
    } else {
        m.descent = static_cast<int>(std::lround(descentUnits * pixels / em));
        m.height = m.ascent + m.descent;
    }
    return true;
}

FT_Face OpenFace(FT_Library library, const FaceMatch& match) {
    if (!library || match.file.empty()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, match.file.c_str(), match.index, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    return face;
}

OpenFont* FontLocked(Source& s, GlyphFontId id) {
    if (id.value == 0 || id.value > s.fonts.size()) return nullptr;
    return s.fonts[id.value - 1].get();
}

// ---------------------------------------------------------------------------------------------
// Glyphs

bool RenderFrom(FT_Face face, FT_UInt index, bool embolden, Glyph& g) {
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (embolden) FT_GlyphSlot_Embolden(slot);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& bm = slot->bitmap;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.coverage.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), std::uint8_t{0});
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        std::uint8_t* dst = g.coverage.data() + static_cast<std::size_t>(y) * g.width;
        for (int x = 0; x < g.width; ++x) {
            switch (bm.pixel_mode) {
            case FT_PIXEL_MODE_GRAY:
                dst[x] = bm.num_grays == 256 ? row[x]
                                             : static_cast<std::uint8_t>(row[x] * 255 / (bm.num_grays - 1));
                break;
            case FT_PIXEL_MODE_MONO: dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; break;
            default: dst[x] = 0; break;
            }
        }
    }
    if (g.width == 0 || g.height == 0) {
        g.width = g.height = 0;
        g.coverage.clear();
    }
    return true;
}

std::shared_ptr<const Glyph> RenderLocked(Source& s, OpenFont& font, char32_t codePoint) {
    auto glyph = std::make_shared<Glyph>();
    FT_UInt index = FT_Get_Char_Index(font.face, codePoint);
    FT_Face face = font.face;
    bool embolden = font.embolden;
    if (index == 0 && !font.match.fallback) {
        if (!font.fallbackTried) {
            font.fallbackTried = true;
            const FaceMatch other = MatchFallback(font.mincho, font.metrics.bold);
            font.fallbackFace = OpenFace(s.library, other);
            font.fallbackEmbolden = font.metrics.bold && !other.bold;
            if (font.fallbackFace &&
                FT_Set_Pixel_Sizes(font.fallbackFace, 0, static_cast<FT_UInt>(font.metrics.pixelSize)) != 0) {
                FT_Done_Face(font.fallbackFace);
                font.fallbackFace = nullptr;
            }
        }
        if (font.fallbackFace) {
            const FT_UInt other = FT_Get_Char_Index(font.fallbackFace, codePoint);
            if (other != 0) {
                face = font.fallbackFace;
                index = other;
                embolden = font.fallbackEmbolden;
            }
        }
    }
    if (!RenderFrom(face, index, embolden, *glyph) && !RenderFrom(font.face, 0, font.embolden, *glyph))
        *glyph = Glyph{};
    return glyph;
}

std::shared_ptr<const Glyph> GlyphLocked(Source& s, GlyphFontId id, char32_t codePoint) {
    OpenFont* font = FontLocked(s, id);
    if (!font) return nullptr;
    const std::uint64_t key = (static_cast<std::uint64_t>(id.value) << 32) | codePoint;
    auto hit = s.cache.find(key);
    if (hit != s.cache.end()) return hit->second;
    if (s.cache.size() >= kCacheLimit) s.cache.clear();  // holders keep their own references
    auto glyph = RenderLocked(s, *font, codePoint);
    s.cache.emplace(key, glyph);
    return glyph;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public functions

FaceMatch ResolveFace(std::string_view face, int weight, FontCharset charset) {
    Source& s = TheSource();
    std::lock_guard<std::mutex> guard(s.lock);
    return ResolveLocked(s, face, weight, charset);
}

GlyphFontId OpenGlyphFont(const GlyphFontSpec& spec) {
    Source& s = TheSource();
    std::lock_guard<std::mutex> guard(s.lock);
    const bool bold = spec.weight >= 600;
    const std::string key = NormalizeFaceName(spec.face) + "|" + std::to_string(spec.height) + "|" +
                            (bold ? "b" : "r") + "|" + std::to_string(static_cast<int>(spec.charset));
    auto known = s.fontIds.find(key);
    if (known != s.fontIds.end()) return GlyphFontId{known->second};

    auto font = std::make_unique<OpenFont>();
    font->match = ResolveLocked(s, spec.face, spec.weight, spec.charset);
    const std::string name = NormalizeFaceName(spec.face);
    const FaceRule* rule = FindRule(name);
    font->mincho = rule ? rule->mincho : IsMinchoName(name);
    font->face = OpenFace(LibraryLocked(s), font->match);
    if (!font->face && !font->match.fallback) {
        font->match = MatchFallback(font->mincho, bold);
        font->face = OpenFace(LibraryLocked(s), font->match);
    }
    if (!font->face) return GlyphFontId{};
    if (!SizeFace(font->face, spec.height, font->metrics)) {
        FT_Done_Face(font->face);
        return GlyphFontId{};
    }
    font->embolden = bold && !font->match.bold;
    font->metrics.bold = bold;
    font->metrics.family = font->match.family;
    s.fonts.push_back(std::move(font));
    const auto id = static_cast<std::uint32_t>(s.fonts.size());
    s.fontIds.emplace(key, id);
    return GlyphFontId{id};
}

bool GetGlyphFontMetrics(GlyphFontId font, GlyphFontMetrics& out) {
    Source& s = TheSource();
    std::lock_guard<std::mutex> guard(s.lock);
    const OpenFont* f = FontLocked(s, font);
    if (!f) return false;
    out = f->metrics;
    return true;
}

std::shared_ptr<const Glyph> GetGlyph(GlyphFontId font, char32_t codePoint) {
    Source& s = TheSource();
    std::lock_guard<std::mutex> guard(s.lock);
    return GlyphLocked(s, font, codePoint);
}

TextExtent MeasureText(GlyphFontId font, std::string_view utf8) {
    Source& s = TheSource();
    std::lock_guard<std::mutex> guard(s.lock);
    const OpenFont* f = FontLocked(s, font);
    if (!f) return {};
    TextExtent extent{0, f->metrics.height};
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        auto glyph = GlyphLocked(s, font, NextCodePoint(utf8, pos));
        if (glyph) extent.width += glyph->advance;
    }
    return extent;
}

}  // namespace plat
