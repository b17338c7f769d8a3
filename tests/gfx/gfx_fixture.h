// A device per test on the offscreen driver, with helpers to draw and probe pixels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/device.h"

namespace gfxtest {

using namespace plat::gfx;

// Pre-transformed vertex: screen x, y, z, rhw and a colour.
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t color;
};
inline constexpr std::uint32_t kScreenFormat = vf::kPositionRhw | vf::kDiffuse;

struct ScreenTexVertex {
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
inline constexpr std::uint32_t kScreenTexFormat = vf::kPositionRhw | vf::kDiffuse | vf::kTex1;

// Lit vertex: position, normal, colour, uv (the immediate vertex of the renderer minus specular).
struct LitVertex {
    float x, y, z, nx, ny, nz;
    std::uint32_t color;
    float u, v;
};
inline constexpr std::uint32_t kLitFormat = vf::kPosition | vf::kNormal | vf::kDiffuse | vf::kTex1;

struct Rgba {
    int r, g, b, a;
};
inline Rgba Split(std::uint32_t c) {
    return {static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255),
            static_cast<int>(c >> 24)};
}

inline ::testing::AssertionResult Near(std::uint32_t got, int r, int g, int b, int tol = 3) {
    Rgba c = Split(got);
    if (std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << c.r << ", " << c.g << ", " << c.b << ") expected (" << r
                                         << ", " << g << ", " << b << ") within " << tol;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Open(64, 64); }
    void Open(int w, int h, int samples = 0) {
        DeviceDesc desc;
        desc.width = w;
        desc.height = h;
        desc.multisample = samples;
        std::string error;
        dev.reset();  // one context at a time: the old device's teardown leaves none current
        dev = Device::Create(std::move(desc), &error);
        ASSERT_TRUE(dev) << error;
        dev->SetRenderState(RS::Lighting, kFalse);
        // Stage 0 as the renderer sets it: texture times diffuse in colour and alpha.
        dev->SetTextureStageState(0, TSS::AlphaOp, kOpModulate);
        dev->SetTextureStageState(0, TSS::AlphaArg2, kArgDiffuse);
    }
    std::uint32_t Pixel(int x, int y) {
        plat::Bitmap32 bmp;
        Rect r{x, y, x + 1, y + 1};
        if (!dev->ReadBackBuffer(&r, bmp)) return 0xDEADBEEFu;
        return bmp.pixels[0];
    }
    plat::Bitmap32 Frame() {
        plat::Bitmap32 bmp;
        dev->ReadBackBuffer(nullptr, bmp);
        return bmp;
    }
    // A screen-space rectangle as a fan, in screen order (clockwise on screen).
    bool Quad(float x0, float y0, float x1, float y1, std::uint32_t color, float z = 0.0f) {
        ScreenVertex v[4] = {{x0, y0, z, 1, color}, {x1, y0, z, 1, color}, {x1, y1, z, 1, color}, {x0, y1, z, 1, color}};
        dev->SetVertexFormat(kScreenFormat);
        return dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, v, sizeof(ScreenVertex));
    }
    TextureId Texture2x2(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        std::uint32_t px[4] = {a, b, c, d};
        return dev->CreateTextureFromPixels(2, 2, px);
    }
    std::unique_ptr<Device> dev;
};

}  // namespace gfxtest
