// The 3D device: a Direct3D-9-shaped device implemented on OpenGL 3.3 core.
//
// Does: hold the back buffer (colour, 24-bit depth, 8-bit stencil, optional 4-sample
// multisampling) as an offscreen framebuffer; keep the fixed-function state (transforms, render
// states, two texture stages, samplers, lights, a material) and emulate it with one generated GLSL
// program per state key; own textures, surfaces, buffers, declarations, effects and fonts behind
// generation-checked handles; present a rectangle of the back buffer into a window's surface.
// Resources may be created, locked and filled on any thread; they keep their data in memory and
// reach GL on first use on the main thread. Every call that draws, clears, presents or reads back
// must come from the main thread (checked). A draw probe (SetDrawProbe) lets a test read the state
// queries as each draw sees them.
// Does not: create windows (the window system does), or know about the runtime's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/bitmap.h"
#include "platform/gfx/caps.h"
#include "platform/gfx/context.h"
#include "platform/gfx/math.h"
#include "platform/gfx/types.h"

namespace plat::gfx {

struct DeviceDesc {
    int width = 0;            // 0: 1280
    int height = 0;           // 0: 720
    int multisample = 0;      // 0 or 4
    int presentInterval = 0;  // 0 or 1: wait for the vertical blank; -1: immediate
    std::unique_ptr<GlContext> context;  // null: CreateSdlGlContext
};

// Options of a texture made from a file: the loader's usual choices are the defaults.
struct TextureFileOptions {
    bool powerOfTwo = true;                  // round each side up to a power of two (point stretch)
    bool mipChain = true;                    // the full chain, each level point-sampled from the last
    bool colorKey = true;                    // keyColor becomes transparent black
    std::uint32_t keyColor = 0xFF000000u;    // opaque black
};

// How ReadBackBufferInto lays out the pixels in the caller's memory.
struct ReadLayout {
    enum class Pixel : std::uint8_t { Bgra8, Bgr8 };  // bytes B, G, R (, A as stored) per pixel
    Pixel pixel = Pixel::Bgra8;
    bool bottomUp = false;  // the rectangle's last row first
    std::size_t rowBytes = 0;  // from one row to the next; 0: the pixels of a row, no padding
};

// One effect parameter, for fast repeated setting (looked up once by name).
struct EffectParam { int index = -1; explicit operator bool() const { return index >= 0; } };

// Font creation (on-screen text): face name in UTF-8 (GDI names such as "ＭＳ 明朝" are mapped to
// installed fonts), cell height in pixels, weight 400 normal / 700 bold.
struct FontDesc {
    std::string face;
    int height = 0;  // 0: 16
    int weight = 0;  // 0: 400
    bool italic = false;
    int charset = 0;  // 128 marks a Japanese (Shift-JIS) font; used for the fallback face
};

namespace text {
inline constexpr std::uint32_t kNoClip = 1;    // draw outside the rectangle too
inline constexpr std::uint32_t kNoPrefix = 2;  // "&" is an ordinary character (always so here)
inline constexpr std::uint32_t kSingleLine = 4;
}  // namespace text

class Device {
public:
    // Null with `error` filled when no context or framebuffer could be made. Main thread only.
    static std::unique_ptr<Device> Create(DeviceDesc desc, std::string* error);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceCaps& Caps() const;
    int BackBufferWidth() const;
    int BackBufferHeight() const;
    int Multisample() const;
    int PresentInterval() const;  // 1 waits for the vertical blank, 0 does not

    // Changes size (0 keeps it), multisampling (0 or 4) and presentation interval (as in
    // DeviceDesc). The reset callbacks run before (to
    // release what depends on the old size) and after (to create it again). The render target
    // returns to the back buffer and the viewport to all of it. False keeps the old back buffer.
    bool Reset(int width, int height, int multisample, int presentInterval);
    void SetResetCallbacks(std::function<void()> beforeReset, std::function<void()> afterReset);

    // ---- frame ----
    bool BeginScene();
    bool EndScene();
    // Clears colour, depth and/or stencil inside the current viewport only.
    void Clear(std::uint32_t flags, ColorWord color, float z, std::uint32_t stencil);
    // Copies `source` of the back buffer (null: all of it) into `dest` of `surface` (null: all of
    // it), stretching when the sizes differ. The surface is read back from GL here.
    bool Present(const Rect* source, const Rect* dest, plat::Bitmap32& surface);
    // Reads a rectangle of the back buffer (null: all), top row first, alpha 255.
    bool ReadBackBuffer(const Rect* rect, plat::Bitmap32& out);
    // Reads a rectangle of the back buffer straight into `dst` in the given layout (no copy on
    // our side). False with `dst` untouched when the rectangle is not inside the back buffer or the
    // row pitch does not hold a row of whole pixels.
    bool ReadBackBufferInto(const Rect& rect, const ReadLayout& layout, void* dst);
    // Writes a rectangle of the back buffer (null: all) as a 24-bit BMP file (written whole or
    // not at all). False with nothing written when the rectangle or the file fails.
    bool SaveBackBufferBmp(const std::string& path, const Rect* rect);

    // ---- transforms, viewport ----
    void SetTransform(TS which, const Matrix& m);
    Matrix GetTransform(TS which) const;
    void SetViewport(const Viewport& vp);
    Viewport GetViewport() const;

    // ---- states ----
    void SetRenderState(RS state, std::uint32_t value);
    std::uint32_t GetRenderState(RS state) const;
    void SetTextureStageState(int stage, TSS state, std::uint32_t value);
    std::uint32_t GetTextureStageState(int stage, TSS state) const;
    void SetSamplerState(int stage, SS state, std::uint32_t value);
    std::uint32_t GetSamplerState(int stage, SS state) const;
    void SetLight(int index, const Light& light);
    bool GetLight(int index, Light& out) const;
    void LightEnable(int index, bool on);
    void SetMaterial(const Material& m);
    Material GetMaterial() const;
    void SetTexture(int stage, TextureId texture);  // none: the stage reads white
    TextureId GetTexture(int stage) const;

    // ---- textures and surfaces (any thread) ----
    TextureId CreateTexture(const TextureDesc& desc, std::string* error = nullptr);
    // A one-level A8R8G8B8 texture from 0xAARRGGBB pixels, top row first.
    TextureId CreateTextureFromPixels(int width, int height, const std::uint32_t* pixels,
                                      std::string* error = nullptr);
    // BMP, TGA, DDS, PNG, JPEG by content. `info` gets the file's own size and format. On failure
    // nothing is created and `error` names the file.
    TextureId CreateTextureFromFile(const std::string& path, const TextureFileOptions& options,
                                    ImageInfo* info, std::string* error);
    TextureId CreateTextureFromMemory(const void* data, std::size_t size, const TextureFileOptions& options,
                                      ImageInfo* info, std::string* error, const std::string& name = "memory");
    void DestroyTexture(TextureId texture);
    ResourceState GetTextureState(TextureId texture) const;
    int TextureLevelCount(TextureId texture) const;
    bool GetLevelDesc(TextureId texture, int level, LevelDesc& out) const;
    // False for a level that does not exist, a render target, or a level already locked.
    bool LockRect(TextureId texture, int level, LockedRect& out);
    bool UnlockRect(TextureId texture, int level);

    SurfaceId CreateDepthStencilSurface(const SurfaceDesc& desc, std::string* error = nullptr);
    void DestroySurface(SurfaceId surface);
    // The surface of a render-target texture's level 0.
    SurfaceId GetTextureSurface(TextureId texture);
    SurfaceId GetBackBufferSurface() const;
    SurfaceId GetBackBufferDepthSurface() const;

    // Setting a render target resets the viewport to all of it. A null or unusable target is
    // refused and the old one stays.
    bool SetRenderTarget(SurfaceId target);
    SurfaceId GetRenderTarget() const;
    bool SetDepthStencilSurface(SurfaceId depth);  // null: no depth or stencil
    SurfaceId GetDepthStencilSurface() const;

    // ---- buffers, formats (any thread) ----
    // `BufferInit::CallerFills`: the caller writes every byte through a lock before any draw, so
    // the buffer is not cleared first.
    VertexBufferId CreateVertexBuffer(std::uint32_t bytes, std::string* error = nullptr,
                                      BufferInit init = BufferInit::Zeroed);
    IndexBufferId CreateIndexBuffer(std::uint32_t bytes, IndexFormat format, std::string* error = nullptr);
    void DestroyVertexBuffer(VertexBufferId buffer);
    void DestroyIndexBuffer(IndexBufferId buffer);
    // size 0: to the end. Null when out of range or already locked.
    void* LockVertexBuffer(VertexBufferId buffer, std::uint32_t offset, std::uint32_t size);
    bool UnlockVertexBuffer(VertexBufferId buffer);
    void* LockIndexBuffer(IndexBufferId buffer, std::uint32_t offset, std::uint32_t size);
    bool UnlockIndexBuffer(IndexBufferId buffer);
    DeclarationId CreateVertexDeclaration(const VertexElement* elements, int count, std::string* error = nullptr);
    void DestroyVertexDeclaration(DeclarationId decl);

    // ---- drawing (main thread) ----
    void SetVertexFormat(std::uint32_t format);  // clears any declaration
    std::uint32_t GetVertexFormat() const;
    void SetVertexDeclaration(DeclarationId decl);
    void SetStreamSource(VertexBufferId buffer, std::uint32_t offset, std::uint32_t stride);
    void SetIndices(IndexBufferId buffer);
    IndexBufferId GetIndices() const;
    bool DrawPrimitive(Primitive type, std::uint32_t startVertex, std::uint32_t primitiveCount);
    bool DrawIndexedPrimitive(Primitive type, int baseVertex, std::uint32_t minIndex, std::uint32_t numVertices,
                              std::uint32_t startIndex, std::uint32_t primitiveCount);
    bool DrawPrimitiveUP(Primitive type, std::uint32_t primitiveCount, const void* vertices, std::uint32_t stride);
    bool DrawIndexedPrimitiveUP(Primitive type, std::uint32_t minIndex, std::uint32_t numVertices,
                                std::uint32_t primitiveCount, const void* indices, IndexFormat indexFormat,
                                const void* vertices, std::uint32_t stride);

    // ---- effects ----
    // Reads our effect file; null with the parser's or the GLSL compiler's text in `error`.
    EffectId CreateEffectFromFile(const std::string& path, std::string* error);
    EffectId CreateEffectFromText(std::string_view text, const std::string& name, std::string* error);
    void DestroyEffect(EffectId effect);
    bool SetTechnique(EffectId effect, std::string_view technique);
    std::string GetTechniqueName(EffectId effect) const;
    EffectParam FindParameter(EffectId effect, std::string_view name) const;
    bool SetFloat(EffectId effect, EffectParam p, float v);
    bool SetBool(EffectId effect, EffectParam p, bool v);
    bool SetVector(EffectId effect, EffectParam p, const Vec4& v);
    bool SetMatrix(EffectId effect, EffectParam p, const Matrix& m);
    bool SetMatrixArray(EffectId effect, EffectParam p, const Matrix* m, int count);
    bool SetEffectTexture(EffectId effect, EffectParam p, TextureId t);
    // Conveniences by name (a missing name is false, nothing set).
    bool SetFloat(EffectId e, std::string_view name, float v) { return SetFloat(e, FindParameter(e, name), v); }
    bool SetBool(EffectId e, std::string_view name, bool v) { return SetBool(e, FindParameter(e, name), v); }
    bool SetVector(EffectId e, std::string_view name, const Vec4& v) { return SetVector(e, FindParameter(e, name), v); }
    bool SetMatrix(EffectId e, std::string_view name, const Matrix& m) { return SetMatrix(e, FindParameter(e, name), m); }
    bool SetMatrixArray(EffectId e, std::string_view name, const Matrix* m, int n) {
        return SetMatrixArray(e, FindParameter(e, name), m, n);
    }
    bool SetEffectTexture(EffectId e, std::string_view name, TextureId t) {
        return SetEffectTexture(e, FindParameter(e, name), t);
    }
    // Begin saves the device state (restored by End) and returns the pass count of the current
    // technique (-1 on failure). Effects nest: an effect may begin inside another's pass.
    int BeginEffect(EffectId effect);
    bool BeginPass(EffectId effect, int pass);
    bool EndPass(EffectId effect);
    bool EndEffect(EffectId effect);
    // Unbinds the vertex or fragment program of the current pass; the fixed-function emulation takes
    // the unbound stage over.
    void UnbindVertexProgram();
    void UnbindFragmentProgram();

    // ---- on-screen text ----
    FontId CreateFont(const FontDesc& desc, std::string* error = nullptr);
    void DestroyFont(FontId font);
    // Draws UTF-8 text from the rectangle's top-left corner; returns the height drawn (0 on failure).
    int DrawText(FontId font, std::string_view utf8, const Rect& rect, std::uint32_t flags, ColorWord color);
    // The rectangle the text covers when drawn at (0, 0).
    Rect MeasureText(FontId font, std::string_view utf8);

    // ---- diagnostics ----
    // Number of fixed-function programs generated so far (each state key compiles once).
    int FixedProgramCount() const;
    // For tests: `probe` runs at the start of every draw call (the four Draw*Primitive* calls and
    // DrawText), before the call checks or sends anything, so it also sees calls the device then
    // refuses. It may read any Get* query; it must not draw or change state. An empty function
    // removes it; unset, a draw pays one test of an empty function.
    void SetDrawProbe(std::function<void()> probe);

    struct Impl;

private:
    friend std::uint32_t PresentedTexture(Device&, const plat::Bitmap32&);
    friend void ResumeAfterForeignGl(Device&);
    friend void SetPresentReadBack(Device&, bool);
    friend bool ReadPresented(Device&, plat::Bitmap32&);
    Device();
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::gfx
