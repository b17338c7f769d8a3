// The library started on the real device (offscreen driver) at a chosen back-buffer size, in
// the suite (a view presenting the whole back buffer into the main window) or in a game, with a
// 2D overlay that paints every frame as a grid of cells whose colours follow the frame and the
// cell, so a frame taken from the wrong place or at the wrong time shows.
#pragma once

#include <gtest/gtest.h>

#include "avi_fixture.h"
#include "runtime/content/avi.h"
#include "runtime/core/frame.h"
#include "tests/render/render_fixture.h"

namespace avitest {

namespace gfx = plat::gfx;

inline int g_paintedFrame = 0;

inline void PaintCells() {
    gfx::Device* d = Lib_Device();
    const int w = d->BackBufferWidth(), h = d->BackBufferHeight();
    const int f = g_paintedFrame;
    for (int cy = 0; cy * 45 < h; ++cy)
        for (int cx = 0; cx * 80 < w; ++cx) {
            d->SetViewport(gfx::Viewport{cx * 80, cy * 45, 80, 45, 0.0f, 1.0f});
            d->Clear(gfx::clear::kTarget, gfx::MakeColor(255, cx * 13 + f * 7, cy * 17 + f * 3, cx * cy + f * 29), 1.0f, 0);
        }
    d->SetViewport(gfx::Viewport{0, 0, w, h, 0.0f, 1.0f});
}

class CaptureTest : public rendertest::RenderTest {
protected:
    void TearDown() override {
        media::SetAviWriteFaultForTests(0);
        RenderTest::TearDown();
    }
    void Open(bool suite, int w, int h) {
        RenderTest::Open(w, h);
        if (HasFatalFailure()) return;
        dev->EndScene();  // the frame step begins its own scene
        ZV.editorHost = suite ? 1 : 0;
        if (suite) {
            ZV.subMode = 3;
            ZV.renderViewIndex = 0;
            ViewWindow& v = ZV.views[3][0];
            v.inUse = 1;
            v.window = ZV.mainWindow;
            v.width = w;
            v.height = h;
        }
        RenderShell.drawOverlay = &PaintCells;
        g_paintedFrame = 0;
        Render_SetBrightness(1.0f);  // no fade over the cells
        Frame_StartTimer();
    }
    // The 1280 x 720 rectangle of the back buffer at (left, top), top-down.
    Bytes BackBufferArea(int left, int top) {
        plat::Bitmap32 back;
        const gfx::Rect r{left, top, left + kW, top + kH};
        if (!Lib_Device()->ReadBackBuffer(&r, back)) return {};
        Bytes bits(media::kAviFrameBytes);
        media::CopyToFrameBits(back, 0, 0, bits.data());
        return Flip(bits);
    }
    // One more frame through the frame step; true when it was rendered.
    bool Step() {
        ++g_paintedFrame;
        host.Advance(16);
        return Frame_Step();
    }
    int CaptureCount() const { return ZV.aviWriter ? ZV.aviWriter->frameCounter : -1; }
};

}  // namespace avitest
