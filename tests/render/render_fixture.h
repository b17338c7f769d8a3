// The library started on the real device (offscreen driver) at a chosen back-buffer size, with
// the renderer's state at its start values, and pixel probes with a tolerance; quad models made by
// hand on scene objects, and the camera that frames them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/headless.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"
#include "runtime/render/render2d.h"
#include "runtime/render/render_state.h"

namespace rendertest {

namespace gfx = plat::gfx;

// A quad from (x0, y0) to (x1, y1) at depth z, facing the camera at -z.
struct Quad {
    float x0 = -1, y0 = -1, x1 = 1, y1 = 1, z = 0;
    std::array<float, 4> colour = {255, 255, 255, 255};  // of its one group
    Model3Binding binding{};                               // of every corner
};

// Fills a new model with one face of `q` in one group, a UV per corner spanning the texture and a
// white vertex colour, loaded and visible. Lighting, draw mode and type stay the new model's.
inline void FillQuad(Model3& m, const Quad& q) {
    m.positionCount = 4;
    m.positions = {{q.x0, q.y0, q.z}, {q.x0, q.y1, q.z}, {q.x1, q.y1, q.z}, {q.x1, q.y0, q.z}};
    m.normalCount = 1;
    m.normals = {{0, 0, -1}};
    m.uvCount = 4;
    m.uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    m.colourCount = 1;
    m.colours = {{255, 255, 255, 255}};
    m.bindings.assign(4, q.binding);
    m.faceCount = 1;
    m.faces.resize(1);
    m.faces[0].cornerCount = 4;
    for (int c = 0; c < 4; ++c) m.faces[0].corners[c] = {c, 0, 0, c};
    m.faces[0].normal = {0, 0, -1};
    m.groupCount = 1;
    for (int i = 0; i < 4; ++i) m.groups[0].colour[i] = q.colour[static_cast<std::size_t>(i)];
    m.groups[0].centre = {(q.x0 + q.x1) / 2, (q.y0 + q.y1) / 2, q.z};
    m.skinnedPositions = m.positions;
    m.skinnedNormals.assign(4, Vec3{0, 0, -1});
    for (float& t : m.tint) t = 255.0f;
    m.visible = 1;
    m.loaded = 1;
}

struct QuadObject {
    int id = -1;          // the model
    int object = -1;      // below 0 when no object was made
    Model3* m = nullptr;  // null when no model was made (then no object either)
};

// A new model of `q` on a new scene object placed at `at`.
inline QuadObject AddQuadObject(const Quad& q, Vec3 at = {0, 0, 0}) {
    QuadObject out;
    out.id = Model3_Create();
    out.m = Model3_Get(out.id);
    if (!out.m) return out;
    FillQuad(*out.m, q);
    out.object = ObjectCreate();
    if (out.object < 0) return out;
    Object_GetMatrix(out.object)->world = Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at.x, at.y, at.z, 1}}};
    Object_Get(out.object)->modelId = out.id;
    return out;
}

struct Rgb {
    int r, g, b;
};
inline Rgb Split(std::uint32_t c) {
    return {static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255)};
}
inline bool Close(std::uint32_t c, Rgb want, int tol) {
    Rgb got = Split(c);
    return std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol;
}

class RenderTest : public ::testing::Test {
protected:
    void TearDown() override {
        Render_ResetState();
        RenderShell = RenderShellState{};
        Lib_StopGlobals();
        Log_ResetForTests();
    }
    // Starts the library's globals and the device at w x h; the design scale follows.
    void Open(int w, int h) {
        Log_ResetForTests();
        Lib_StartGlobals();
        Render_ResetState();
        ZV.backBufferWidth = w;
        ZV.backBufferHeight = h;
        ZV.screenWidth = 1920;
        ZV.screenHeight = 1080;
        ASSERT_GE(Window_CreateWithDevice(), 0);
        dev = Lib_Device();
        ASSERT_TRUE(dev);
        ASSERT_EQ(dev->BackBufferWidth(), w);
        Font_Create(1.0f);
        // The 2D states a frame leaves for the overlay.
        dev->SetRenderState(gfx::RS::Lighting, gfx::kFalse);
        dev->SetRenderState(gfx::RS::AlphaBlendEnable, gfx::kTrue);
        dev->SetRenderState(gfx::RS::SrcBlend, gfx::kBlendSrcAlpha);
        dev->SetRenderState(gfx::RS::DestBlend, gfx::kBlendInvSrcAlpha);
        dev->SetTextureStageState(0, gfx::TSS::AlphaOp, gfx::kOpModulate);
        dev->SetTextureStageState(0, gfx::TSS::AlphaArg1, gfx::kArgTexture);
        dev->SetTextureStageState(0, gfx::TSS::AlphaArg2, gfx::kArgDiffuse);
        dev->BeginScene();
    }
    void Clear(std::uint32_t color) {
        dev->Clear(gfx::clear::kTarget | gfx::clear::kDepth, color, 1.0f, 0);
    }
    std::uint32_t Pixel(int x, int y) {
        plat::Bitmap32 bmp;
        gfx::Rect r{x, y, x + 1, y + 1};
        if (!dev->ReadBackBuffer(&r, bmp)) return 0xDEADBEEFu;
        return bmp.pixels[0];
    }
    // True when a pixel within `reach` of (x, y) has the colour (lines may fall either side of
    // an exact pixel centre).
    ::testing::AssertionResult Near(int x, int y, Rgb want, int reach = 1, int tol = 8) {
        plat::Bitmap32 bmp;
        gfx::Rect r{x - reach, y - reach, x + reach + 1, y + reach + 1};
        if (!dev->ReadBackBuffer(&r, bmp)) return ::testing::AssertionFailure() << "no read-back";
        for (std::uint32_t p : bmp.pixels)
            if (Close(p, want, tol)) return ::testing::AssertionSuccess();
        Rgb c = Split(Pixel(x, y));
        return ::testing::AssertionFailure() << "no (" << want.r << ", " << want.g << ", " << want.b << ") near ("
                                             << x << ", " << y << "); centre is (" << c.r << ", " << c.g << ", "
                                             << c.b << ")";
    }
    ::testing::AssertionResult At(int x, int y, Rgb want, int tol = 8) {
        std::uint32_t p = Pixel(x, y);
        if (Close(p, want, tol)) return ::testing::AssertionSuccess();
        Rgb c = Split(p);
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is (" << c.r << ", " << c.g << ", "
                                             << c.b << "), expected (" << want.r << ", " << want.g << ", "
                                             << want.b << ")";
    }
    // The camera of the quads: from z -4 toward the origin with a 90-degree view, so that on a
    // 64 x 64 back buffer model x and y of -1..1 at z 0 cover pixels 24..39.
    void LookAtQuads() {
        dev->SetTransform(gfx::TS::View, gfx::MatrixLookAtLH({0, 0, -4}, {0, 0, 0}, {0, 1, 0}));
        SetQuadProjection();
    }
    // Its projection alone, as after a reset, which puts in the library's own.
    void SetQuadProjection() {
        dev->SetTransform(gfx::TS::Projection, gfx::MatrixPerspectiveFovLH(3.14159265f / 2, 1.0f, 0.1f, 100.0f));
    }
    // An 8 x 2 texture, left half `left` and right half `right` (0xAARRGGBB), as the model's
    // number 1 on its first group: wide enough that filtering keeps each half's colour away from
    // the seam and the wrapped edges.
    void SplitTexture(int model, std::uint32_t left, std::uint32_t right) {
        std::uint32_t px[16];
        for (int i = 0; i < 16; ++i) px[i] = (i % 8) < 4 ? left : right;
        Model3Gpu_Get(model)->textures[1] = dev->CreateTextureFromPixels(8, 2, px);
        Model3_Get(model)->groups[0].texture = 1;
    }
    // Pixels in a rectangle that differ from `background`.
    int Ink(gfx::Rect r, std::uint32_t background) {
        plat::Bitmap32 bmp;
        if (!dev->ReadBackBuffer(&r, bmp)) return -1;
        int n = 0;
        for (std::uint32_t p : bmp.pixels) n += (p | 0xFF000000u) != (background | 0xFF000000u);
        return n;
    }
    plat::HeadlessHost host;
    gfx::Device* dev = nullptr;
};

}  // namespace rendertest
