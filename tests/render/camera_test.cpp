// Camera, screen projection, placement, 3D primitives and the BMP capture on the real device.
#include <cmath>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "render_fixture.h"
#include "runtime/render/camera.h"

namespace rendertest {
namespace {

namespace fs = std::filesystem;

// Compares the camera, projection, 3D drawing and back buffer capture with values worked out by
// hand. The Camera tests set the eye or world transform and read matrices back from the device, or
// project a point and look at the pixel there. The Capture tests draw, save a BMP into a temporary
// program folder and load it again through the device. Both fixtures open a 1280 x 720 device
// first, which the expected screen positions rely on.
bool SameMatrix(const gfx::Matrix& a, const gfx::Matrix& b, float tol = 1e-5f) {
    // The negated <= makes a NaN count as a difference; a plain > would let it pass as equal.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tol)) return false;
    return true;
}

// The field of view is 90 degrees, so at distance 15 the view reaches 15 units up and down and 15
// x 16/9 to each side. The projected positions below follow from this.
class Camera : public RenderTest {
protected:
    void SetUp() override {
        Open(1280, 720);
        dev->SetTransform(gfx::TS::Projection,
                          gfx::MatrixPerspectiveFovLH(3.14159265f / 2.0f, 1280.0f / 720.0f, 1.0f, 1000.0f));
        Render_UpdateViewMatrix();
    }
};

TEST_F(Camera, TheStartCameraAndItsDegenerateCasesKeepAUsableView) {
    const gfx::Matrix start = gfx::MatrixLookAtLH({0, 0, -15}, {0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(SameMatrix(dev->GetTransform(gfx::TS::View), start));
    Render_SetCameraEye(0, 0, -15);
    EXPECT_TRUE(SameMatrix(dev->GetTransform(gfx::TS::View), start));
    // Eye on the target: the camera is stored, the view stays as it was (no NaN).
    Render_SetCameraEye(0, 0, 0);
    // The eye is stored even though no view can be built from it, so the registry and the device's
    // view differ until the next usable eye.
    EXPECT_EQ(LibRegistry.eye[2], 0.0f);
    EXPECT_TRUE(SameMatrix(dev->GetTransform(gfx::TS::View), start));
    // Looking straight down the up vector.
    Render_SetCameraEye(0, 10, 0);
    EXPECT_TRUE(SameMatrix(dev->GetTransform(gfx::TS::View), start));
    // A proper eye again takes effect at once.
    Render_SetCameraEye(0, 10, -10);
    EXPECT_TRUE(SameMatrix(dev->GetTransform(gfx::TS::View), gfx::MatrixLookAtLH({0, 10, -10}, {0, 0, 0}, {0, 1, 0})));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(dev->GetTransform(gfx::TS::View).m[r][c]));
}

TEST_F(Camera, KnownPointsProjectToTheirScreenPositions) {
    // A world transform that would shift the points if it were used. The last check of this test
    // shows that projecting resets it to identity.
    dev->SetTransform(gfx::TS::World, gfx::MatrixTranslation(5, 5, 5));
    gfx::Viewport vp = dev->GetViewport();
    vp.x = 100;  // the offset is not added
    dev->SetViewport(vp);
    // Half of the visible width is x = 13.33, which gives 640 + 320 = 960. Screen y runs downward,
    // so y = 7.5 gives 360 - 180 = 180 and y = -15 gives 720.
    struct Case {
        float x, y, z;
        float sx, sy;
    } cases[] = {
        {0, 0, 0, 640, 360},                      // the target: the centre
        {15.0f * 16.0f / 9.0f * 0.5f, 0, 0, 960, 360},  // half way to the right edge
        {0, 7.5f, 0, 640, 180},                   // half way to the top
        {0, -15.0f, 0, 640, 720},                 // the bottom edge
    };
    for (const Case& c : cases) {
        float out[3];
        EXPECT_EQ(Render_ProjectToScreen(out, c.x, c.y, c.z), out);
        EXPECT_NEAR(out[0], c.sx, 0.01f) << c.x << "," << c.y;
        EXPECT_NEAR(out[1], c.sy, 0.01f) << c.x << "," << c.y;
        // Depth before the division: 15 x f/(f-n) - n f/(f-n).
        const float f = 1000.0f, n = 1.0f;
        // About 15.015 - 1.001 = 14.014, so callers must not expect a depth between 0 and 1 here.
        EXPECT_NEAR(out[2], 15.0f * f / (f - n) - n * f / (f - n), 1e-3f);
    }
    EXPECT_TRUE(SameMatrix(dev->GetTransform(gfx::TS::World), gfx::Matrix::Identity()));
}

TEST_F(Camera, World3DSetPlacesByPositionRotationAndScale) {
    World3DSet(0, 0, 0, 0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(SameMatrix(dev->GetTransform(gfx::TS::World), gfx::Matrix::Identity()));
    // Angles are in degrees. A quarter turn about y takes the x axis onto the z axis; fabs leaves
    // the direction of the turn open.
    World3DSet(0, 0, 0, 0, 90, 0, 1, 1, 1);
    gfx::Vec3 p = gfx::Vec3TransformCoord({1, 0, 0}, dev->GetTransform(gfx::TS::World));
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.z), 1.0f, 1e-5f);
    World3DSet(1, 2, 3, 0, 0, 0, 2, 2, 2);
    // Scale is applied before the move: 1 x 2 + 1 = 3, then 4 and 5. The other order would give 4,
    // 6 and 8.
    p = gfx::Vec3TransformCoord({1, 1, 1}, dev->GetTransform(gfx::TS::World));
    EXPECT_NEAR(p.x, 3.0f, 1e-5f);
    EXPECT_NEAR(p.y, 4.0f, 1e-5f);
    EXPECT_NEAR(p.z, 5.0f, 1e-5f);
}

TEST_F(Camera, LinesAndQuadsDrawWhereTheyProject) {
    Clear(0xFF000000u);
    dev->SetRenderState(gfx::RS::Lighting, gfx::kFalse);
    Point3D a, b;
    a.x = -5, b.x = 5, a.y = b.y = 3;
    a.r = b.r = 255, a.g = b.g = a.b = b.b = 0;
    Render_DrawLine3D(a, b);
    // Lighting was switched off just above, so the line drawing itself leaves it on. The quad
    // below needs it off again for its plain vertex colours.
    EXPECT_EQ(dev->GetRenderState(gfx::RS::Lighting), gfx::kTrue);
    float s[3];
    Render_ProjectToScreen(s, 0, 3, 0);
    EXPECT_TRUE(Near(static_cast<int>(s[0]), static_cast<int>(s[1]), {255, 0, 0}));

    // A folded quad: both halves drawn, (first, second, third) and (first, third, fourth).
    dev->SetRenderState(gfx::RS::Lighting, gfx::kFalse);
    dev->SetRenderState(gfx::RS::CullMode, gfx::kCullNone);
    Point3D q[4];
    // The corners run round the rectangle, and the shared diagonal goes from (-4, -2) to (4, -6).
    // At x = 3 it is at y = -5.5, so (3, -3) lies above it; at x = -3 it is at -2.5, so (-3, -5)
    // lies below.
    const float xs[4] = {-4, 4, 4, -4}, ys[4] = {-2, -2, -6, -6};
    for (int i = 0; i < 4; ++i) q[i].x = xs[i], q[i].y = ys[i], q[i].r = 0, q[i].g = 255, q[i].b = 0;
    Render_DrawQuad3D(q[0], q[1], q[2], q[3]);
    Render_ProjectToScreen(s, 3, -3, 0);  // inside the first triangle only
    EXPECT_TRUE(At(static_cast<int>(s[0]), static_cast<int>(s[1]), {0, 255, 0}));
    Render_ProjectToScreen(s, -3, -5, 0);  // inside the second only
    EXPECT_TRUE(At(static_cast<int>(s[0]), static_cast<int>(s[1]), {0, 255, 0}));
    // Below the quad's lower edge at y = -6, so the cleared black must still be there.
    Render_ProjectToScreen(s, 0, -8, 0);
    EXPECT_TRUE(At(static_cast<int>(s[0]), static_cast<int>(s[1]), {0, 0, 0}));
}

class Capture : public RenderTest {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("quillon_capture_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Open(1280, 720);
        ZV.programFolder = dir_.string();
    }
    void TearDown() override {
        RenderTest::TearDown();
        fs::remove_all(dir_);
    }
    // The file's pixels through the device's own BMP reader.
    bool ReadBmp(const fs::path& p, int& w, int& h, std::vector<std::uint32_t>& px) {
        gfx::TextureFileOptions o;
        o.powerOfTwo = o.mipChain = o.colorKey = false;
        gfx::ImageInfo info;
        std::string error;
        gfx::TextureId t = dev->CreateTextureFromFile(p.string(), o, &info, &error);
        if (!t) return false;
        gfx::LockedRect lr;
        if (!dev->LockRect(t, 0, lr)) return false;
        w = static_cast<int>(info.width), h = static_cast<int>(info.height);
        px.resize(static_cast<std::size_t>(w) * h);
        // Copied row by row because the locked pitch may be larger than 4 x w bytes, while px is
        // packed without gaps.
        for (int y = 0; y < h; ++y)
            std::memcpy(&px[static_cast<std::size_t>(y) * w], static_cast<char*>(lr.bits) + y * lr.pitch, 4u * w);
        dev->UnlockRect(t, 0);
        dev->DestroyTexture(t);
        return true;
    }
    fs::path dir_;
};

TEST_F(Capture, TheBackBufferSavesAsABmpInTheProgramFolder) {
    Clear(0xFF204080u);
    Quad2D q{};
    const float xs[4] = {100, 200, 200, 100}, ys[4] = {50, 50, 150, 150};
    for (int i = 0; i < 4; ++i) q.x[i] = xs[i], q.y[i] = ys[i];
    q.color = 0xFFFF8000u;
    dev->SetTexture(0, gfx::TextureId{});
    ASSERT_TRUE(Render_DrawQuad2D(q));
    ASSERT_TRUE(Render_SaveBackBuffer("shot.bmp"));
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    ASSERT_TRUE(ReadBmp(dir_ / "shot.bmp", w, h, px));
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    // The index is y x 1280 + x: a background pixel at (10, 10), one inside the quad at (150,
    // 100), and the last pixel of the image.
    EXPECT_TRUE(Close(px[10 * 1280 + 10], {0x20, 0x40, 0x80}, 2));
    EXPECT_TRUE(Close(px[100 * 1280 + 150], {255, 128, 0}, 2));
    EXPECT_TRUE(Close(px[719 * 1280 + 1279], {0x20, 0x40, 0x80}, 2));

    // The numbers are left, top, right and bottom, with the far edges excluded: 60 x 60 pixels.
    // The first is (90, 40), outside the quad, and the last is (149, 99), inside it.
    ASSERT_TRUE(Render_SaveBackBufferRect("part.bmp", 90, 40, 150, 100));
    ASSERT_TRUE(ReadBmp(dir_ / "part.bmp", w, h, px));
    ASSERT_EQ(w, 60);
    ASSERT_EQ(h, 60);
    EXPECT_TRUE(Close(px[0], {0x20, 0x40, 0x80}, 2));
    EXPECT_TRUE(Close(px[59 * 60 + 59], {255, 128, 0}, 2));
}

TEST_F(Capture, APathTooLongIsRefusedNotCut) {
    // Folder, one separator and name add up to 255 bytes. Replacing the last four characters by
    // the extension keeps that length.
    std::string name(255 - dir_.string().size() - 1, 'a');
    name.replace(name.size() - 4, 4, ".bmp");
    EXPECT_TRUE(Render_SaveBackBuffer(name)) << "exactly 255 bytes fits";
    EXPECT_TRUE(fs::exists(dir_ / name));
    const std::string longer = "b" + name;
    EXPECT_FALSE(Render_SaveBackBuffer(longer));
    EXPECT_FALSE(Render_SaveBackBufferRect(longer, 0, 0, 10, 10));
    // Just the first file may exist: a refused save must not leave one behind, not even under a
    // shortened name.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace rendertest
