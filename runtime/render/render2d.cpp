// Flat drawing, the text queue and the overlay pass.
#include "runtime/render/render2d.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/base/text.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/math3d.h"
#include "runtime/render/render_state.h"
#include "runtime/render/texture.h"

namespace gfx = plat::gfx;

namespace {

// Turns design-space points, lines, quads and texts into back-buffer draws through the device.
// Corners of points, lines, triangles and quads pass through Render_Place2D, which applies the
// scale kept in g2d and the editor's canvas offset, and then go to the device as pre-transformed
// vertices. Lines may collect in an open batch until it is flushed. Text_Print only queues;
// Text_DrawQueue draws and empties the queue near the end of Render_Overlay2D, just before the
// fade. Font_Create also refreshes the design scale, so primitives placed afterwards depend on it.
constexpr std::uint32_t kFormat2D = gfx::vf::kPositionRhw | gfx::vf::kDiffuse | gfx::vf::kTex1;
constexpr const char* kTextFace = "ＭＳ 明朝";
constexpr int kShiftJisCharset = 128;

struct State2D {
    float scaleX = 1.0f, scaleY = 1.0f;
    // The size last asked for, kept even when no font could be made; fontHeight is set only
    // together with a live font.
    float fontSize = 1.0f;
    int fontHeight = 0;
    gfx::FontId font{};
    // The device that made the font. The handle means nothing on another device, so the two are
    // compared before the font is used or destroyed.
    gfx::Device* fontDevice = nullptr;
    // -1 means no batch is open and lines draw at once; 0 or more is the number of vertices
    // stored, two per line.
    int lineCount = -1;
    // Vertices are stored already placed, so a scale or canvas change before the flush does not
    // move them.
    Vertex2D lines[kLineBatchVertices];
    int quadAdditive = 0;
    int textColor[4] = {255, 255, 255, 255};
    std::vector<ScreenTextEntry> queue;
};
State2D g2d;

gfx::Device* Device() { return Lib_Device(); }

// The first view of the current sub mode, whichever view is being rendered; its centre moves the
// canvas. Null when the sub mode is out of range, and callers then use a centre of 0.
const ViewWindow* View0() {
    if (ZV.subMode < 0 || ZV.subMode >= kSubModeCount) return nullptr;
    return &ZV.views[ZV.subMode][0];
}

const ViewWindow* RenderedView() {
    if (ZV.subMode < 0 || ZV.subMode >= kSubModeCount) return nullptr;
    if (ZV.renderViewIndex < 0 || ZV.renderViewIndex >= kViewsPerSubMode) return nullptr;
    return &ZV.views[ZV.subMode][ZV.renderViewIndex];
}

// -1 stands for no valid view, so comparisons with projection 0 or 4 simply fail.
int RenderedProjection() {
    const ViewWindow* v = RenderedView();
    return v ? v->projection : -1;
}

// The kind is range-checked before it indexes design2DByKind, so an unknown kind counts as having
// no canvas.
bool OnCanvas() {
    return ZV.editorHost == 1 && ZV.editorKind >= 0 && ZV.editorKind < kEditorKindCount &&
           RenderShell.design2DByKind[ZV.editorKind] == 1;
}

Vertex2D Make(const Point2D& p) {
    Vertex2D v{static_cast<float>(p.x), static_cast<float>(p.y), 0.0f, 1.0f, gfx::MakeColor(p.a, p.r, p.g, p.b),
               p.u, p.v};
    Render_Place2D(v.x, v.y);
    return v;
}

// `count` is in primitives, not vertices: a line list of 1 reads two vertices from `v`. Without a
// device the draw is dropped silently.
void Draw(gfx::Primitive type, std::uint32_t count, const Vertex2D* v) {
    gfx::Device* d = Device();
    if (!d) return;
    d->SetVertexFormat(kFormat2D);
    d->DrawPrimitiveUP(type, count, v, sizeof(Vertex2D));
}

// A text's colour word and its draw at a back-buffer position.
void DrawTextAt(std::string_view utf8, int left, int top, std::uint32_t color) {
    gfx::Device* d = Device();
    if (!d || !g2d.font) return;
    // The rectangle only gives the top left corner; its right and bottom are 0, so the text must
    // not be clipped to it.
    d->DrawText(g2d.font, utf8, gfx::Rect{left, top, 0, 0}, gfx::text::kNoPrefix | gfx::text::kNoClip, color);
}

// The UTF-8 text cut where its CP932 form would pass `maxBytes`, at a character boundary (a
// character without a CP932 form counts its UTF-8 bytes).
std::string CutToCp932Bytes(const std::string& utf8, std::size_t maxBytes) {
    // `bytes` counts CP932 bytes while `pos` walks the UTF-8. With a limit of 255 and 254 bytes
    // used, a two-byte character would make 256, so the text ends before it.
    std::size_t pos = 0, bytes = 0;
    while (pos < utf8.size()) {
        std::size_t start = pos;
        plat::NextCodePoint(utf8, pos);
        std::string_view ch(utf8.data() + start, pos - start);
        std::size_t n = plat::Cp932Length(ch);
        if (n == 0) n = ch.size();
        if (bytes + n > maxBytes) return utf8.substr(0, start);
        bytes += n;
    }
    return utf8;
}

// The handle goes back only to the device that made it and is cleared in either case. The size
// stays, so Text_DrawQueue can make the same font again.
void DestroyFont() {
    if (g2d.font && g2d.fontDevice && g2d.fontDevice == Device()) g2d.fontDevice->DestroyFont(g2d.font);
    g2d.font = {};
    g2d.fontDevice = nullptr;
    g2d.fontHeight = 0;
}

// A font made for another device (the device was re-created) is forgotten, never used.
void ForgetStaleFont() {
    if (g2d.font && g2d.fontDevice != Device()) {
        g2d.font = {};
        g2d.fontDevice = nullptr;
        g2d.fontHeight = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Placement

float Render_DesignScaleX() { return g2d.scaleX; }
float Render_DesignScaleY() { return g2d.scaleY; }

// Changes the position in place, so it must run once per vertex. The offset is added after scaling
// and is not scaled itself: on a 1280 x 720 screen with a centre of 0 and scale 1, (0, 0) lands at
// (320, 120).
void Render_Place2D(float& x, float& y) {
    x *= g2d.scaleX;
    y *= g2d.scaleY;
    if (OnCanvas()) {
        const ViewWindow* v = View0();
        x += (static_cast<float>(ZV.screenWidth) - 640.0f) * 0.5f + (v ? v->centreX : 0.0f);
        y += (static_cast<float>(ZV.screenHeight) - 480.0f) * 0.5f + (v ? v->centreY : 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Primitives

void Render_DrawPoint2DUV(int x, int y, int r, int g, int b, int a, float u, float v) {
    Vertex2D p = Make(Point2D{x, y, r, g, b, a, u, v});
    Draw(gfx::Primitive::PointList, 1, &p);
}

void Render_DrawPoint2D(int x, int y, int r, int g, int b, int a) { Render_DrawPoint2DUV(x, y, r, g, b, a, 0, 0); }

void Render_DrawLine2D(const Point2D& p1, const Point2D& p2) {
    Vertex2D v[2] = {Make(p1), Make(p2)};
    if (g2d.lineCount < 0) {
        Draw(gfx::Primitive::LineList, 1, v);
        return;
    }
    g2d.lines[g2d.lineCount] = v[0];
    g2d.lines[g2d.lineCount + 1] = v[1];
    g2d.lineCount += 2;
    // The limit is even and vertices come in pairs, so the buffer fills exactly at 5000 lines. The
    // flush closes the batch, hence the reopening: the caller's batch goes on across the draw.
    if (g2d.lineCount >= kLineBatchVertices) {
        Render_FlushLineBatch();
        Render_OpenLineBatch();
    }
}

void Render_DrawLine2DColor(int x1, int y1, int x2, int y2, int r, int g, int b, int a) {
    Render_DrawLine2D(Point2D{x1, y1, r, g, b, a, 0, 0}, Point2D{x2, y2, r, g, b, a, 0, 0});
}

// Starts at zero without drawing, so lines still stored from an open batch are dropped.
void Render_OpenLineBatch() { g2d.lineCount = 0; }

// The stored lines are drawn with the texture and render states set at this moment, not those set
// when each line was added. The batch is closed even when it was empty.
void Render_FlushLineBatch() {
    if (g2d.lineCount > 0)
        Draw(gfx::Primitive::LineList, static_cast<std::uint32_t>(g2d.lineCount / 2), g2d.lines);
    g2d.lineCount = -1;
}

int Render_LineBatchCount() { return g2d.lineCount; }

void Render_DrawTriangle2D(const Point2D& p1, const Point2D& p2, const Point2D& p3) {
    Vertex2D v[3] = {Make(p1), Make(p2), Make(p3)};
    Draw(gfx::Primitive::TriangleList, 1, v);
}

void Render_DrawBox2D(int x1, int y1, int x2, int y2, int r, int g, int b, int a) {
    Render_DrawLine2DColor(x1, y1, x2, y1, r, g, b, a);
    Render_DrawLine2DColor(x2, y1, x2, y2, r, g, b, a);
    Render_DrawLine2DColor(x2, y2, x1, y2, r, g, b, a);
    Render_DrawLine2DColor(x1, y2, x1, y1, r, g, b, a);
}

// Only the value 1 makes the next quad additive; any other value leaves it blending normally.
void Render_SetQuadAdditive(int on) { g2d.quadAdditive = on; }

// Changes the destination factor alone; the source factor and the blend switch stay as the caller
// left them.
void Render_SetAdditiveBlend(bool on) {
    if (gfx::Device* d = Device()) d->SetRenderState(gfx::RS::DestBlend, on ? gfx::kBlendOne : gfx::kBlendInvSrcAlpha);
}

bool Render_DrawQuad2D(const Quad2D& quad) {
    gfx::Device* d = Device();
    if (!d) return false;
    Vertex2D v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = Vertex2D{quad.x[i], quad.y[i], 0.0f, 1.0f, quad.color, quad.u[i], quad.v[i]};
        Render_Place2D(v[i].x, v[i].y);
    }
    d->SetVertexFormat(kFormat2D);
    if (g2d.quadAdditive == 1) Render_SetAdditiveBlend(true);
    bool drawn = d->DrawPrimitiveUP(gfx::Primitive::TriangleFan, 2, v, sizeof(Vertex2D));
    // One-shot: the next quad blends normally whatever happened to this one.
    g2d.quadAdditive = 0;
    // Restored after each quad, so an additive blend turned on through Render_SetAdditiveBlend
    // also ends here.
    d->SetRenderState(gfx::RS::DestBlend, gfx::kBlendInvSrcAlpha);
    return drawn;
}

// Modes 4 and 5 give the same states. An unknown mode returns before either state is touched.
void Render_SetFillMode(int mode) {
    gfx::Device* d = Device();
    if (!d) return;
    std::uint32_t fill, shade;
    switch (mode) {
        case 1: fill = gfx::kFillPoint, shade = gfx::kShadeGouraud; break;
        case 2: fill = gfx::kFillWireframe, shade = gfx::kShadeGouraud; break;
        case 3: fill = gfx::kFillSolid, shade = gfx::kShadeFlat; break;
        case 4:
        case 5: fill = gfx::kFillSolid, shade = gfx::kShadeGouraud; break;
        default: return;
    }
    d->SetRenderState(gfx::RS::FillMode, fill);
    d->SetRenderState(gfx::RS::ShadeMode, shade);
}

// ---------------------------------------------------------------------------------------------
// Fonts and texts

void Font_Create(float size) {
    ForgetStaleFont();
    // Stored before anything can fail, so Text_DrawQueue does not retry a failed font for each
    // text of the same size.
    g2d.fontSize = size;
    DestroyFont();
    // Primitives keep this scale until the next call or a reset, while text positions read the
    // window size when they are drawn.
    if (ZV.designScale == 1) {
        g2d.scaleX = static_cast<float>(Window_GetWidth()) / kDesignWidth;
        g2d.scaleY = static_cast<float>(Window_GetHeight()) / kDesignHeight;
    } else {
        g2d.scaleX = g2d.scaleY = 1.0f;
    }
    // In double: a float product can round up to the next whole pixel before the truncation.
    const int height = static_cast<int>(static_cast<double>(g2d.scaleX) * 21.0 * size);
    gfx::Device* d = Device();
    // A height of 0 or less asks for no font at all (the device would take 0 as its default).
    if (!d || height <= 0) return;
    gfx::FontDesc desc;
    desc.face = kTextFace;
    desc.height = height;
    desc.weight = 400;
    desc.charset = kShiftJisCharset;
    g2d.font = d->CreateFont(desc);
    if (g2d.font) {
        g2d.fontDevice = d;
        g2d.fontHeight = height;
    }
}

void Font_Release() { DestroyFont(); }

float Font_CurrentSize() { return g2d.fontSize; }
int Font_CurrentHeight() { return g2d.font ? g2d.fontHeight : 0; }

void Text_SetColor(int r, int g, int b, int a) {
    g2d.textColor[0] = r, g2d.textColor[1] = g, g2d.textColor[2] = b, g2d.textColor[3] = a;
}

void Text_SetSize(float size) { RenderVals.textSize = size; }

void Text_Print(int x, int y, const char* format, ...) {
    if (!Frame_IsFree() || !format) return;
    if (g2d.queue.size() >= kTextQueueLimit) return;
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up `args`, so a long text needs its own copy for the second pass.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n < 0) {
        va_end(copy);
        return;
    }
    // `n` leaves out the terminator: 511 characters fit the 512-byte buffer, 512 do not.
    if (static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
    } else {
        // One byte more for the terminator vsnprintf writes, cut off again afterwards.
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, copy);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(copy);
    ScreenTextEntry e;
    e.text = CutToCp932Bytes(text, 255);
    e.x = x, e.y = y;
    // Colour and size are taken now, so later setter calls affect only texts queued after them.
    e.r = g2d.textColor[0], e.g = g2d.textColor[1], e.b = g2d.textColor[2], e.a = g2d.textColor[3];
    e.size = RenderVals.textSize;
    g2d.queue.push_back(std::move(e));
}

const std::vector<ScreenTextEntry>& Text_Queue() { return g2d.queue; }
void Text_ClearQueue() { g2d.queue.clear(); }

const char* Movie_MessageText(const char (*messages)[256], int keyCount, int number, std::size_t& length) {
    length = 0;
    if (!messages || keyCount <= 0 || number < 0 || number >= 16) return nullptr;
    // The search stops at 256 bytes, so a message filling its whole slot is not read past its end.
    length = strnlen(messages[number], 256);
    return messages[number];
}

// In the editor, kind 23 depends on the rendered view having projection 0, whether or not a movie
// is loaded; outside it, kind 23 always shows messages.
bool Text_MovieMessagesShown(bool movieLoaded) {
    if (ZV.editorHost == 1) {
        if (ZV.editorKind == 23) return RenderedProjection() == 0;
        return movieLoaded;
    }
    return ZV.editorKind == 23 || movieLoaded;
}

void Text_DrawMovieMessage(std::string_view cp932Message) {
    if (g2d.fontSize != 2.0f) Font_Create(2.0f);
    if (!(g2d.fontSize > 0.0f)) return;
    const int n = static_cast<int>(cp932Message.size());
    const int w = Window_GetWidth(), h = Window_GetHeight();
    // Half of 16 pixels per CP932 byte, so a two-byte character counts as two columns. A message
    // of 20 bytes starts at 640 - 160 = 480.
    int x = 640 - 8 * n, y = 640;
    if (ZV.editorHost == 1) {
        x += (w - 1280) / 2;
        y = (h - 720) / 2 + 640;
    }
    if (ZV.designScale == 1) {
        x = static_cast<int>(w * x / 1280.0);
        y = static_cast<int>(h * y / 720.0);
    }
    std::string utf8;
    plat::Cp932ToUtf8(cp932Message, utf8);
    DrawTextAt(utf8, x, y, 0xFFFFFFFFu);
}

void Text_DrawQueue() {
    ForgetStaleFont();
    // The font may have been released or forgotten with its device; it is made again at the last
    // size asked for.
    if (!g2d.font) Font_Create(g2d.fontSize);
    const int w = Window_GetWidth(), h = Window_GetHeight();
    for (ScreenTextEntry& e : g2d.queue) {
        // The font is remade whenever the size changes between neighbouring texts, so alternating
        // sizes cost one creation each.
        if (e.size != g2d.fontSize) Font_Create(e.size);
        if (!(g2d.fontSize > 0.0f)) continue;
        // Texts take the 1280 x 720 design size for the canvas offset and are moved before they
        // are scaled, where primitives take 640 x 480 and are scaled first: they disagree by
        // (320, 120) at scale 1, which content is laid out around.
        if (OnCanvas()) {
            const ViewWindow* v = View0();
            // Summed exactly, as the viewport of the program kind is.
            e.x += static_cast<int>((ZV.screenWidth - 1280) * 0.5 + (v ? v->centreX : 0.0));
            e.y += static_cast<int>((ZV.screenHeight - 720) * 0.5 + (v ? v->centreY : 0.0));
        }
        int left = e.x, top = e.y;
        if (ZV.designScale == 1) {
            // Widened to 64 bits so the product cannot overflow; x = 100 in a 1920-pixel window
            // gives 150.
            left = static_cast<int>(static_cast<long long>(e.x) * w / 1280);
            top = static_cast<int>(static_cast<long long>(e.y) * h / 720);
        }
        DrawTextAt(e.text, left, top, gfx::MakeColor(e.a, e.r, e.g, e.b));
    }
    // waiting for the movie: its message tracks (kind 9) go through Movie_MessageText and
    // Text_DrawMovieMessage here when Text_MovieMessagesShown(movie loaded) holds.
    g2d.queue.clear();
}

// ---------------------------------------------------------------------------------------------
// The overlay pass

bool Overlay_MovieImagesShown(bool moviePlaying) {
    if (ZV.editorHost == 0) return moviePlaying;
    return ZV.editorKind == 23 && (ZV.renderViewIndex == 0 || ZV.renderViewIndex == 4);
}

bool Overlay_DrawMovieImage(int trackIndex, const MovieImageValues& v) {
    if (trackIndex < 0 || trackIndex >= kImageHandleCount) return false;
    const ImageHandle handle = ZV.imageHandle[trackIndex];
    const TextureRecord* record = Texture_Record(handle);
    if (!record) return false;
    ::Matrix m;
    Matrix_ComposeEulerDeg(m, v.x, v.y, 0.0f, 0.0f, 0.0f, -v.angle, v.scaleX, v.scaleY, 0.0f);
    float w, h;
    TextureRecord_GetSize(*record, w, h);
    const float hw = w * 0.5f, hh = h * 0.5f;
    // Corners lie around the origin, so the matrix turns and scales the image about its centre. A
    // 64 x 32 image has corners at -32 and 32 across, -16 and 16 down.
    const float cx[4] = {-hw, hw, hw, -hw}, cy[4] = {-hh, -hh, hh, hh};
    // Inset by 1% on each side to keep sampling off the texture's border.
    const float us[4] = {0.01f, 0.99f, 0.99f, 0.01f}, vs[4] = {0.01f, 0.01f, 0.99f, 0.99f};
    // Interpolated colours can leave 0..255, and a packed colour keeps only the low 8 bits:
    // without the clamp 300 would become 44.
    auto channel = [](float c) {
        int i = static_cast<int>(c);
        return i < 0 ? 0 : (i > 255 ? 255 : i);
    };
    Quad2D q{};
    for (int i = 0; i < 4; ++i) {
        ::Vec3 p;
        Vec3_TransformCoord(p, cx[i], cy[i], 0.0f, m);
        // Centres the 1280 x 720 area in the window, 320 pixels right at a width of 1920.
        // Render_DrawQuad2D still applies the scale and canvas offset afterwards.
        if (ZV.editorHost == 1) {
            p.x += (Window_GetWidth() - 1280) * 0.5f;
            p.y += (Window_GetHeight() - 720) * 0.5f;
        }
        q.x[i] = p.x, q.y[i] = p.y, q.u[i] = us[i], q.v[i] = vs[i];
    }
    q.color = gfx::MakeColor(channel(v.a), channel(v.r), channel(v.g), channel(v.b));
    Texture_Bind(handle);
    return Render_DrawQuad2D(q);
}

// The product is truncated before the subtraction: 1 gives 0, 0.5 gives 255 - 127 = 128 and 0
// gives 255. Levels of about 1.004 and up give a negative value, for which Render_DrawFade draws
// nothing.
int Render_FadeAlpha(float brightness) { return 255 - static_cast<int>(brightness * 255.0f); }

void Render_DrawFade(float brightness) {
    const int alpha = Render_FadeAlpha(brightness);
    gfx::Device* d = Device();
    if (alpha <= 0 || !d) return;
    // The whole back buffer, not the design area: in the movie kind the canvas is centred and
    // on a canvas kind it is moved, and the fade must cover them wherever they are.
    const float w = static_cast<float>(Window_GetWidth()), h = static_cast<float>(Window_GetHeight());
    const std::uint32_t c = gfx::MakeColor(alpha, 0, 0, 0);
    Vertex2D v[4] = {{0, 0, 0, 1, c, 0, 0}, {w, 0, 0, 1, c, 0, 0}, {w, h, 0, 1, c, 0, 0}, {0, h, 0, 1, c, 0, 0}};
    // With no texture bound, the black vertex colour alone makes the fade.
    d->SetTexture(0, gfx::TextureId{});
    d->SetVertexFormat(kFormat2D);
    d->DrawPrimitiveUP(gfx::Primitive::TriangleFan, 2, v, sizeof(Vertex2D));
    d->SetRenderState(gfx::RS::DestBlend, gfx::kBlendInvSrcAlpha);
}

void Render_Overlay2D() {
    gfx::Device* d = Device();
    if (!d) return;
    d->SetSamplerState(0, gfx::SS::MinFilter, gfx::kFilterNone);
    d->SetSamplerState(0, gfx::SS::MagFilter, gfx::kFilterNone);
    // waiting for 2D models and scene content: Model2_DrawAll, then Obj2_DrawAll.
    // waiting for the movie: its image tracks (kind 0, current key visible) are interpolated and
    // drawn through Overlay_DrawMovieImage when Overlay_MovieImagesShown(playing) holds.
    if (ZV.editorHost == 1) {
        const int projection = RenderedProjection();
        if (OnCanvas() && (projection == 0 || projection == 4)) {
            Texture_Bind(-1);
            // The outline runs one pixel outside the canvas: for a width of 640 the vertical edges
            // are at -1 and 640, leaving columns 0 to 639 free.
            Render_DrawBox2D(-1, -1, RenderShell.canvasWidth, RenderShell.canvasHeight, 255, 255, 255, 255);
        }
        if (ZV.editorKind == 23 && projection == 0) {
            const int cx = (Window_GetWidth() - 1280) / 2, cy = (Window_GetHeight() - 720) / 2;
            Texture_Bind(-1);
            Render_DrawBox2D(cx - 1, cy - 1, cx + 1280, cy + 720, 255, 255, 255, 255);
        }
    }
    // waiting for 2D models and scene content: EffectObjects_Draw.
    d->SetTexture(0, gfx::TextureId{});
    // The hook is optional and runs before the texts and the fade, so both cover what it draws.
    if (RenderShell.drawOverlay) RenderShell.drawOverlay();
    Text_DrawQueue();
    Render_DrawFade(SceneParams.brightness);
}

void Render2D_Reset() {
    ForgetStaleFont();
    DestroyFont();
    g2d.scaleX = g2d.scaleY = 1.0f;
    g2d.fontSize = 1.0f;
    // Closes an open batch without drawing it; its stored lines are lost.
    g2d.lineCount = -1;
    g2d.quadAdditive = 0;
    for (int& c : g2d.textColor) c = 255;
    g2d.queue.clear();
}
