// A resize of the main window resets the device to the new client size: the projection is made
// again for the new aspect, the camera's view stays, and a model lands where they project it.
#include <cmath>

#include "platform/win/win.h"
#include "render_fixture.h"
#include "runtime/core/device.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"
#include "runtime/render/camera.h"
#include "runtime/render/scene_render.h"

namespace rendertest {
namespace {

class DeviceReset : public RenderTest {
protected:
    void SetUp() override {
        Open(320, 240);
        dev->EndScene();
        Object_FreeAll();
        Render_SetBrightness(1.0f);
        Render_SetBackColor(0, 0, 0);
        Render_SetCameraTarget(0, 0, 0);
        Render_SetCameraEye(0, 0, -10);
        // A small white square on an object at (2, 1, 0), drawn unlit from its vertex buffer.
        const float s = 0.15f;
        const QuadObject q = AddQuadObject({-s, -s, s, s, 0}, {kAt[0], kAt[1], kAt[2]});
        Model3* m = q.m;
        ASSERT_TRUE(m);
        ASSERT_EQ(q.object, 0);
        id = q.id;
        m->vbType = 2;
        m->rebuild = 1;
        ASSERT_TRUE(Model3_RebuildBuffers(m, Model3Gpu_Get(id), dev));
    }
    // The projection the device start and every reset set: a quarter turn of view over the
    // back buffer's aspect.
    void ExpectProjectionForTheBackBuffer() {
        const float aspect = static_cast<float>(dev->BackBufferWidth()) / static_cast<float>(dev->BackBufferHeight());
        const gfx::Matrix want = gfx::MatrixPerspectiveFovLH(3.14159265f / 4.0f, aspect, 0.1f, 64000.0f);
        const gfx::Matrix got = dev->GetTransform(gfx::TS::Projection);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-4f) << "projection [" << r << "][" << c << "]";
    }
    // Draws a frame and compares the centre of the square's pixels with where the camera and
    // the projection put its centre.
    void ExpectSquareWhereItProjects(const char* what) {
        dev->SetRenderState(gfx::RS::CullMode, gfx::kCullNone);
        Render_Frame();
        const int w = dev->BackBufferWidth(), h = dev->BackBufferHeight();
        plat::Bitmap32 bmp;
        ASSERT_TRUE(dev->ReadBackBuffer(nullptr, bmp)) << what;
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((bmp.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x] & 0xFFFFFFu) != 0) {
                    sx += x + 0.5, sy += y + 0.5;
                    ++n;
                }
        ASSERT_GT(n, 4) << what << ": the square is not drawn";
        // Where the camera at (0, 0, -10) and a quarter-turn view over this back buffer put it.
        const gfx::Matrix vp = gfx::MatrixMultiply(
            gfx::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}),
            gfx::MatrixPerspectiveFovLH(3.14159265f / 4.0f, static_cast<float>(w) / static_cast<float>(h), 0.1f,
                                        64000.0f));
        const gfx::Vec4 p = gfx::Vec3Transform(gfx::Vec3{kAt[0], kAt[1], kAt[2]}, vp);
        const double x = (p.x / p.w + 1.0) * w * 0.5, y = (1.0 - p.y / p.w) * h * 0.5;
        EXPECT_NEAR(sx / n, x, 1.0) << what;
        EXPECT_NEAR(sy / n, y, 1.0) << what;
        // Off centre, so a stale aspect would move it.
        EXPECT_GT(x, w * 0.5 + 10) << what;
        float at[3];
        Render_ProjectToScreen(at, kAt[0], kAt[1], kAt[2]);
        EXPECT_NEAR(at[0], x, 0.1) << what;
        EXPECT_NEAR(at[1], y, 0.1) << what;
    }
    static constexpr float kAt[3] = {2.0f, 1.0f, 0.0f};
    int id = -1;
};

TEST_F(DeviceReset, AResizeSetsTheProjectionForTheNewSizeAndKeepsTheView) {
    ExpectProjectionForTheBackBuffer();
    ExpectSquareWhereItProjects("at 320 x 240");
    const gfx::Matrix view = dev->GetTransform(gfx::TS::View);

    // The user drags the frame wider: the size message keeps the window's proportion and resets
    // the device to the client area.
    const plat::Rect outer = plat::GetWindowRect(Dev.window);
    ASSERT_TRUE(plat::MoveWindowByUser(Dev.window, outer.left, outer.top, 806, 300));
    const plat::Rect client = plat::GetClientRect(Dev.window);
    ASSERT_EQ(dev->BackBufferWidth(), client.Width());
    ASSERT_EQ(dev->BackBufferHeight(), client.Height());
    ASSERT_NE(dev->BackBufferWidth(), 320);
    EXPECT_EQ(ZV.backBufferWidth, dev->BackBufferWidth());
    EXPECT_EQ(ZV.backBufferHeight, dev->BackBufferHeight());
    const gfx::Viewport vp = dev->GetViewport();
    EXPECT_EQ(vp.width, dev->BackBufferWidth());
    EXPECT_EQ(vp.height, dev->BackBufferHeight());
    ExpectProjectionForTheBackBuffer();
    const gfx::Matrix after = dev->GetTransform(gfx::TS::View);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(after.m[r][c], view.m[r][c]) << "view [" << r << "][" << c << "]";
    ExpectSquareWhereItProjects("after the resize");

    // A reset at the same size (an anti-alias or V-sync change) sets the same projection again,
    // even when something changed it in between.
    dev->SetTransform(gfx::TS::Projection, gfx::Matrix{});
    ASSERT_EQ(Device_Reset(), 0);
    ExpectProjectionForTheBackBuffer();
    ExpectSquareWhereItProjects("after a reset at the same size");
}

}  // namespace
}  // namespace rendertest
