// The library started on the real device (offscreen driver) at a chosen back-buffer size, with
// the renderer's state at its start values, and pixel probes with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/headless.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/render/render2d.h"
#include "runtime/render/render_state.h"

namespace rendertest {

namespace gfx = plat::gfx;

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
