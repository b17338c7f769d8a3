// Resources made on a second thread (as the loader makes them) draw correctly on the main thread.
#include <atomic>
#include <thread>

#include "tests/gfx/gfx_fixture.h"
#include "tests/gfx/image_writers.h"

namespace gfxtest {
namespace {

TEST_F(DeviceTest, TextureAndBufferFilledOnASecondThreadDrawOnTheMain) {
    std::atomic<std::uint32_t> ready{0};
    TextureId texture, decoded;
    VertexBufferId buffer;
    Pixels img{4, 4, std::vector<std::uint32_t>(16, 0xFF20C040u)};
    const Bytes png = WritePng(img, true);
    std::thread loader([&] {
        // The loader's usual path: a file's bytes decoded and made into a texture off the main thread.
        decoded = dev->CreateTextureFromMemory(png.data(), png.size(), {}, nullptr, nullptr, "loader.png");
        texture = dev->CreateTexture({16, 16, 1, Format::A8R8G8B8, Usage::Default, "loader"});
        LockedRect r;
        if (dev->LockRect(texture, 0, r)) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(r.bits) + y * r.pitch)[x] =
                        x < 8 ? 0xFFFF8000u : 0xFF0080FFu;
            dev->UnlockRect(texture, 0);
        }
        buffer = dev->CreateVertexBuffer(4 * sizeof(ScreenTexVertex));
        auto* v = static_cast<ScreenTexVertex*>(dev->LockVertexBuffer(buffer, 0, 0));
        if (v) {
            v[0] = {0, 0, 0, 1, 0xFFFFFFFF, 0, 0};
            v[1] = {64, 0, 0, 1, 0xFFFFFFFF, 1, 0};
            v[2] = {64, 64, 0, 1, 0xFFFFFFFF, 1, 1};
            v[3] = {0, 64, 0, 1, 0xFFFFFFFF, 0, 1};
            dev->UnlockVertexBuffer(buffer);
        }
        ready.store(1, std::memory_order_release);
    });
    // The main thread keeps drawing frames while the loader works, as the frame loop does.
    while (!ready.load(std::memory_order_acquire)) {
        dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
        Quad(0, 0, 8, 8, 0xFFFFFFFF);
    }
    loader.join();
    ASSERT_TRUE(texture);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(dev->GetTextureState(texture), ResourceState::Allocated);
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    dev->SetTexture(0, texture);
    dev->SetStreamSource(buffer, 0, sizeof(ScreenTexVertex));
    dev->SetVertexFormat(kScreenTexFormat);
    ASSERT_TRUE(dev->DrawPrimitive(Primitive::TriangleFan, 0, 2));
    EXPECT_TRUE(Near(Pixel(10, 30), 255, 128, 0));
    EXPECT_TRUE(Near(Pixel(50, 30), 0, 128, 255));
    EXPECT_EQ(dev->GetTextureState(texture), ResourceState::Valid);
    ASSERT_TRUE(decoded);
    dev->SetTexture(0, decoded);
    ASSERT_TRUE(dev->DrawPrimitive(Primitive::TriangleFan, 0, 2));
    EXPECT_TRUE(Near(Pixel(30, 30), 0x20, 0xC0, 0x40));

    // A texture destroyed on the loader thread frees its GL name later, on the main thread.
    dev->SetTexture(0, texture);
    std::thread destroyer([&] { dev->DestroyTexture(texture); });
    destroyer.join();
    EXPECT_FALSE(Quad(0, 0, 8, 8, 0xFFFFFFFF));  // still bound, now stale: skipped
    dev->SetTexture(0, {});
    EXPECT_TRUE(Quad(0, 0, 8, 8, 0xFFFFFFFF));
}

}  // namespace
}  // namespace gfxtest
