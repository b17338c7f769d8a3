// Flat drawing in the 1280 x 720 design space: points, lines (one at a time or batched),
// triangles, quads, rectangle outlines, the queue of on-screen texts, movie messages and the
// end-of-frame overlay pass with the fade.
//
// Does: scale design pixels to the back buffer (the design scale, refreshed by Font_Create) and,
// in the editor on a kind with a canvas, move them by the canvas offset; draw pre-transformed
// vertices from small arrays; queue texts during the frame and draw them once with the
// "ＭＳ 明朝" font through the device's text.
// Does not: draw 3D (camera.h, scene_render.h) or own the movie (its tracks are handed in).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A 2D quad of the overlay: four corners in fan order with texture coordinates and one colour.
struct Quad2D {
    float x[4], y[4];
    float u[4], v[4];
    std::uint32_t color;  // 0xAARRGGBB
};
bool Render_DrawQuad2D(const Quad2D& quad);
void Font_Create(float size);
void Font_Release();


// The 28-byte pre-transformed vertex.
struct Vertex2D {
    float x, y, z, rhw;
    std::uint32_t color;  // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(Vertex2D) == 28, "a 2D vertex is 28 bytes");

// One vertex as callers give it: design pixels, colour 0..255 (low 8 bits used), texture coords.
struct Point2D {
    int x = 0, y = 0;
    int r = 255, g = 255, b = 255, a = 255;
    float u = 0.0f, v = 0.0f;
};

inline constexpr int kLineBatchVertices = 10000;

// ---- placement
// Design pixels to back-buffer pixels: scaled, then moved by the canvas offset when the editor
// shows the current kind on a canvas.
void Render_Place2D(float& x, float& y);
float Render_DesignScaleX();
float Render_DesignScaleY();

// ---- primitives
void Render_DrawPoint2DUV(int x, int y, int r, int g, int b, int a, float u, float v);
void Render_DrawPoint2D(int x, int y, int r, int g, int b, int a);
void Render_DrawLine2D(const Point2D& p1, const Point2D& p2);
void Render_DrawLine2DColor(int x1, int y1, int x2, int y2, int r, int g, int b, int a);
void Render_OpenLineBatch();
void Render_FlushLineBatch();
int Render_LineBatchCount();  // -1 while no batch is open
void Render_DrawTriangle2D(const Point2D& p1, const Point2D& p2, const Point2D& p3);
void Render_DrawBox2D(int x1, int y1, int x2, int y2, int r, int g, int b, int a);
void Render_SetQuadAdditive(int on);
void Render_SetAdditiveBlend(bool on);
void Render_SetFillMode(int mode);

// ---- texts
struct ScreenTextEntry {
    std::string text;  // UTF-8, at most 255 CP932 bytes
    std::int32_t x = 0, y = 0;
    std::int32_t r = 255, g = 255, b = 255, a = 255;
    float size = 1.0f;
};
// Texts beyond this many in one frame are dropped: a run of passes that render nothing must not
// pile them up without end.
inline constexpr std::size_t kTextQueueLimit = 4096;

void Text_SetColor(int r, int g, int b, int a);
void Text_SetSize(float size);
// Queues one text while the frame is free. Text of outside origin goes in as an argument of
// "%s", never as the format.
void Text_Print(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Draws the queue, then the movie messages, and empties the queue.
void Text_DrawQueue();
// Empties the queue without drawing: the main loop calls it at the start of each idle pass, so
// texts of passes that rendered nothing are not drawn later on top of each other.
void Text_ClearQueue();
const std::vector<ScreenTextEntry>& Text_Queue();
float Font_CurrentSize();
int Font_CurrentHeight();  // pixel height of the font that exists now, 0 when none

// ---- movie messages and images (the movie hands its tracks in)
// The message a message track's key shows: null when the track has no keys or the number is not
// one of the 16 messages. `length` is the text's length in bytes (at most 256, unterminated
// texts included).
const char* Movie_MessageText(const char (*messages)[256], int keyCount, int number, std::size_t& length);
// Whether movie messages are drawn this frame.
bool Text_MovieMessagesShown(bool movieLoaded);
// Draws one message centred near the bottom of the design area in opaque white.
void Text_DrawMovieMessage(std::string_view cp932Message);

// The current values of a movie image track after interpolation.
struct MovieImageValues {
    float x = 0, y = 0, angle = 0, scaleX = 1, scaleY = 1;
    float r = 255, g = 255, b = 255, a = 255;
};
// Whether movie image tracks are drawn this frame.
bool Overlay_MovieImagesShown(bool moviePlaying);
// Draws the image of handle slot `trackIndex` placed by `v`. False, nothing drawn, when the slot
// holds no image in use.
bool Overlay_DrawMovieImage(int trackIndex, const MovieImageValues& v);

// ---- the pass
// The end-of-frame 2D pass, inside the scene after all 3D drawing.
void Render_Overlay2D();
// The fade: black over the whole back buffer with alpha 255 - brightness x 255.
void Render_DrawFade(float brightness);
int Render_FadeAlpha(float brightness);

// Forgets fonts, queue and batch (part of Render_ResetState).
void Render2D_Reset();
