// On-screen text: fonts from face names through the platform's glyph source, glyphs copied into
// atlas textures the first time they are drawn, text drawn as one batch of quads.
//
// The text draws with its own small program and its own blend state (as a sprite batch does) and
// leaves the device's state as it was: the next draw sets GL up again from the device's state.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/base/text.h"
#include "platform/gdi/glyphs.h"
#include "platform/gfx/device_impl.h"

namespace plat::gfx {

namespace {

constexpr int kAtlasSize = 1024;

// One glyph as a font caches it: its cell in a page plus the metrics that place it. A page of -1
// marks a glyph without pixels, which moves the pen but gets no quad.
struct AtlasGlyph {
    int page = -1;
    int x = 0, y = 0;  // position in the page
    int width = 0, height = 0, left = 0, top = 0, advance = 0;
};

struct Page {
    GLuint texture = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
};

struct FontRes {
    GlyphFontId glyphs;
    GlyphFontMetrics metrics;
    // Pointers to the entries stay good while the map grows, which GlyphFor relies on when it
    // returns one.
    std::unordered_map<char32_t, AtlasGlyph> atlas;
};

// Twenty bytes, tightly packed. DrawText names the offsets 0, 8 and 16 by hand, so a change of
// fields must change them too.
struct TextVertex {
    float x, y, u, v;
    std::uint32_t color;
};

// Positions arrive in target pixels: on a target 800 wide, x 400 becomes 0 in clip space. Y is not
// flipped, so pixel row 0 is GL's row 0, and the scissor box in DrawText takes the rectangle's top
// as it is.
const char* kTextVs = R"(#version 330 core
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_diffuse;
uniform vec2 q_Size;
out vec2 uv;
out vec4 color;
void main() {
  uv = a_texcoord0;
  color = a_diffuse;
  gl_Position = vec4(a_position / q_Size * 2.0 - 1.0, 0.0, 1.0);
}
)";
// The page's red channel is coverage and scales alpha alone; the colour stays unmultiplied, which
// is what the source-alpha blend in DrawText expects.
const char* kTextFs = R"(#version 330 core
uniform sampler2D q_Atlas;
in vec2 uv;
in vec4 color;
out vec4 o_color;
void main() { o_color = vec4(color.rgb, color.a * texture(q_Atlas, uv).r); }
)";

}  // namespace

struct TextSystem {
    Pool<FontRes> fonts;
    std::vector<Page> pages;
    GLuint program = 0;
    GLint sizeLoc = -1;
    std::vector<TextVertex> batch;  // kept between calls, so steady text allocates nothing
    std::vector<int> pageOfQuad;
    // Deletes GL objects, so the GL context must still be current when this runs.
    ~TextSystem() {
        for (auto& p : pages) glDeleteTextures(1, &p.texture);
        if (program) glDeleteProgram(program);
    }
};

void DestroyTextSystem(TextSystem* t) { delete t; }

namespace {

TextSystem& Text(Device::Impl& d) {
    if (!d.text) d.text.reset(new TextSystem());
    return *d.text;
}

// Builds the program on the first draw and keeps it. After a failure program stays 0, so the next
// draw tries again.
bool EnsureProgram(TextSystem& t) {
    if (t.program) return true;
    std::string error;
    GLuint vs = CompileShader(GL_VERTEX_SHADER, kTextVs, &error);
    GLuint fs = vs ? CompileShader(GL_FRAGMENT_SHADER, kTextFs, &error) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Attribute locations and the output binding take effect only at link time, so they must be
    // set before glLinkProgram.
    glBindAttribLocation(p, kAttrPosition, "a_position");
    glBindAttribLocation(p, kAttrTex0, "a_texcoord0");
    glBindAttribLocation(p, kAttrDiffuse, "a_diffuse");
    glBindFragDataLocation(p, 0, "o_color");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return false;
    }
    t.program = p;
    t.sizeLoc = glGetUniformLocation(p, "q_Size");
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "q_Atlas"), 0);
    return true;
}

// Finds room for a glyph on the shelves of the pages, opening a page when they are full.
bool Place(TextSystem& t, int w, int h, int& page, int& x, int& y) {
    // A glyph that is too tall would fail on every fresh page, and the loop would open pages
    // without end.
    if (w > kAtlasSize || h > kAtlasSize) return false;
    for (std::size_t i = 0; i <= t.pages.size(); ++i) {
        if (i == t.pages.size()) {
            Page p;
            glGenTextures(1, &p.texture);
            glBindTexture(GL_TEXTURE_2D, p.texture);
            std::vector<std::uint8_t> zero(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            t.pages.push_back(p);
        }
        Page& p = t.pages[i];
        // With shelfX at 1000 and a glyph 30 wide the cell would end at 1030, so a shelf 20 high
        // is closed and the next starts 21 rows down. The extra texel keeps neighbours apart.
        if (p.shelfX + w > kAtlasSize) {
            p.shelfY += p.shelfHeight + 1;
            p.shelfX = 0;
            p.shelfHeight = 0;
        }
        // Shorter glyphs may still fit this page later, so its shelf is left for them while this
        // one tries the next page.
        if (p.shelfY + h > kAtlasSize) continue;
        page = static_cast<int>(i);
        x = p.shelfX;
        y = p.shelfY;
        p.shelfX += w + 1;
        p.shelfHeight = std::max(p.shelfHeight, h);
        return true;
    }
    return false;
}

// Returns the cached glyph, or fetches, places and uploads it. Null means the source gave no glyph
// or it is too large for a page; Layout then skips the character without moving the pen. Failures
// are not cached and are tried again at the next use.
const AtlasGlyph* GlyphFor(Device::Impl& d, TextSystem& t, FontRes& f, char32_t cp) {
    auto it = f.atlas.find(cp);
    if (it != f.atlas.end()) return &it->second;
    std::shared_ptr<const Glyph> g = GetGlyph(f.glyphs, cp);
    if (!g) return nullptr;
    AtlasGlyph a;
    a.width = g->width;
    a.height = g->height;
    a.left = g->left;
    a.top = g->top;
    a.advance = g->advance;
    if (g->width > 0 && g->height > 0 && !g->coverage.empty()) {
        // Unit 15 is never a stage's, so the device's cached bindings stay true.
        glActiveTexture(GL_TEXTURE0 + 15);
        bool placed = Place(t, g->width, g->height, a.page, a.x, a.y);
        if (placed) {
            glBindTexture(GL_TEXTURE_2D, t.pages[a.page].texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, a.x, a.y, g->width, g->height, GL_RED, GL_UNSIGNED_BYTE,
                            g->coverage.data());
        }
        glActiveTexture(GL_TEXTURE0);
        // The unit was switched past the device's cache, so the cache has to be told where it
        // ended up.
        d.gl.activeUnit = 0;
        if (!placed) return nullptr;
    }
    return &f.atlas.emplace(cp, a).first->second;
}

// Walks the text line by line, calling `glyph(atlasGlyph, penX, baselineY)`; returns the extent.
template <class F>
Rect Layout(Device::Impl& d, TextSystem& t, FontRes& f, std::string_view utf8, bool singleLine, F&& glyph) {
    // Lines start at 1, so empty text is still one line high. With a height of 20 and an ascent of
    // 16, two lines have baselines at 16 and 36 and an extent 40 high.
    int x = 0, width = 0, lines = 1;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = plat::NextCodePoint(utf8, i);
        if (cp == '\r') continue;
        if (cp == '\n' && !singleLine) {
            width = std::max(width, x);
            x = 0;
            ++lines;
            continue;
        }
        const AtlasGlyph* g = GlyphFor(d, t, f, cp);
        if (!g) continue;
        glyph(*g, x, (lines - 1) * f.metrics.height + f.metrics.ascent);
        x += g->advance;
    }
    width = std::max(width, x);
    return Rect{0, 0, width, lines * f.metrics.height};
}

}  // namespace

FontId Device::CreateFont(const FontDesc& desc, std::string* error) {
    if (!OnMainThread("Device::CreateFont")) return {};
    GlyphFontSpec spec;
    spec.face = desc.face;
    spec.height = desc.height;
    spec.weight = desc.weight > 0 ? desc.weight : 400;
    spec.charset = desc.charset == 128 ? FontCharset::ShiftJis : FontCharset::Default;
    GlyphFontId g = OpenGlyphFont(spec);
    if (!g) {
        if (error) *error = "font " + desc.face + ": no usable font is installed";
        return {};
    }
    auto f = std::make_unique<FontRes>();
    f->glyphs = g;
    GetGlyphFontMetrics(g, f->metrics);
    return FontId{Text(*impl_).fonts.Add(std::move(f))};
}

void Device::DestroyFont(FontId font) {
    // Without a text system no font can exist, so none is created just to remove one. The pages
    // are shared among fonts and stay.
    if (impl_->text) impl_->text->fonts.Remove(font.id);
}

// Runs the same Layout as DrawText with a callback that does nothing, so both agree on multi-line
// sizes. It also uploads glyphs not yet in the atlas, so it makes GL calls too.
Rect Device::MeasureText(FontId font, std::string_view utf8) {
    if (!OnMainThread("Device::MeasureText")) return {};
    TextSystem& t = Text(*impl_);
    FontRes* f = t.fonts.Get(font.id);
    if (!f) return {};
    return Layout(*impl_, t, *f, utf8, false, [](const AtlasGlyph&, int, int) {});
}

// Draws from the rectangle's top left corner, without wrapping or alignment, and returns the
// height of the text, or 0 when it could not draw.
int Device::DrawText(FontId font, std::string_view utf8, const Rect& rect, std::uint32_t flags, ColorWord color) {
    if (impl_->drawProbe) impl_->drawProbe();
    if (!OnMainThread("Device::DrawText")) return 0;
    Impl& d = *impl_;
    TextSystem& t = Text(d);
    FontRes* f = t.fonts.Get(font.id);
    if (!f || !EnsureProgram(t)) return 0;
    t.batch.clear();
    std::vector<int>& pageOfQuad = t.pageOfQuad;
    pageOfQuad.clear();
    const float inv = 1.0f / kAtlasSize;
    Rect extent = Layout(d, t, *f, utf8, (flags & text::kSingleLine) != 0, [&](const AtlasGlyph& g, int pen, int base) {
        if (g.page < 0) return;
        // top counts up from the baseline: baseline 16 and top 12 put the quad's first row 4 below
        // rect.top.
        float x0 = static_cast<float>(rect.left + pen + g.left), y0 = static_cast<float>(rect.top + base - g.top);
        float x1 = x0 + g.width, y1 = y0 + g.height;
        float u0 = g.x * inv, v0 = g.y * inv, u1 = (g.x + g.width) * inv, v1 = (g.y + g.height) * inv;
        TextVertex q[6] = {{x0, y0, u0, v0, color}, {x1, y0, u1, v0, color}, {x1, y1, u1, v1, color},
                           {x0, y0, u0, v0, color}, {x1, y1, u1, v1, color}, {x0, y1, u0, v1, color}};
        t.batch.insert(t.batch.end(), q, q + 6);
        pageOfQuad.push_back(g.page);
    });
    if (t.batch.empty()) return extent.Height();
    int tw = 0, th = 0;
    GLuint fbo = d.FramebufferFor(d.state.renderTarget, 0, &tw, &th);
    if (!fbo) return 0;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, tw, th);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A rectangle without area gives only a position, so it does not clip.
    bool clip = !(flags & text::kNoClip) && rect.right > rect.left && rect.bottom > rect.top;
    if (clip) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect.left, rect.top, rect.Width(), rect.Height());
    }
    glUseProgram(t.program);
    glUniform2f(t.sizeLoc, static_cast<float>(tw), static_cast<float>(th));
    std::uint32_t bytes = static_cast<std::uint32_t>(t.batch.size() * sizeof(TextVertex));
    std::uint32_t at = d.StreamVertices(t.batch.data(), bytes);
    // Arrays left enabled by an earlier draw would still be read through their old pointers.
    for (int a = 0; a < kAttrCount; ++a) glDisableVertexAttribArray(static_cast<GLuint>(a));
    auto attrib = [&](Attrib a, GLint size, GLenum type, GLboolean norm, std::size_t off) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, size, type, norm, sizeof(TextVertex), reinterpret_cast<const void*>(at + off));
    };
    attrib(kAttrPosition, 2, GL_FLOAT, GL_FALSE, 0);
    attrib(kAttrTex0, 2, GL_FLOAT, GL_FALSE, 8);
    // 0xAARRGGBB lies in memory as B, G, R, A on a little-endian machine; GL_BGRA puts the
    // channels back in order, and normalising maps 255 to 1.
    attrib(kAttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16);
    glActiveTexture(GL_TEXTURE0);
    // A sampler object bound to unit 0 would override the page's nearest filtering.
    glBindSampler(0, 0);
    // One draw per run of quads on the same page.
    std::size_t q = 0;
    while (q < pageOfQuad.size()) {
        std::size_t end = q;
        while (end < pageOfQuad.size() && pageOfQuad[end] == pageOfQuad[q]) ++end;
        glBindTexture(GL_TEXTURE_2D, t.pages[pageOfQuad[q]].texture);
        // Pages 0, 0, 1, 0 give three draws: vertices 0 to 11, 12 to 17 and 18 to 23. Merging
        // across runs would change the order in which overlapping glyphs blend.
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(q * 6), static_cast<GLsizei>((end - q) * 6));
        q = end;
    }
    if (clip) glDisable(GL_SCISSOR_TEST);
    // Everything GL holds is now unknown to the device's cache; the missing attributes read their
    // constants again.
    glVertexAttrib4f(kAttrDiffuse, 1, 1, 1, 1);
    d.InvalidateGlCache();
    return extent.Height();
}

}  // namespace plat::gfx
