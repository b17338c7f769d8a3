// Image decoding into textures: each format from a small file written here, and files that are
// cut short or lie about their size.
#include <functional>

#include "platform/gfx/image.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/gfx/image_writers.h"

namespace gfxtest {
namespace {

// 5 x 3 with an opaque black pixel (the colour key) and one half-transparent pixel.
Pixels Sample(bool translucent) {
    Pixels p{5, 3, {}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            p.px.push_back(0xFF000000u | static_cast<std::uint32_t>((x * 50) << 16 | (y * 100) << 8 | (200 - x * 30)));
    p.px[1 * 5 + 1] = 0xFF000000u;
    if (translucent) p.px[2 * 5 + 4] = 0x80FFFFFFu;
    return p;
}

struct FormatCase {
    const char* name;
    std::function<Bytes()> write;
    Format format;
    bool translucent;
};

std::uint32_t DxtColor(int bx, int by) {
    const std::uint32_t c[4] = {0xFFFF0000, 0xFF00FF00, 0xFF000000, 0xFFFFFFFF};
    return c[(bx + 2 * by) % 4];
}

std::vector<FormatCase> Cases() {
    return {
        {"bmp24", [] { return WriteBmp(Sample(false), 24); }, Format::R8G8B8, false},
        {"bmp32", [] { return WriteBmp(Sample(false), 32); }, Format::X8R8G8B8, false},
        {"tga", [] { return WriteTga(Sample(true), false); }, Format::A8R8G8B8, true},
        {"tga-rle", [] { return WriteTga(Sample(true), true); }, Format::A8R8G8B8, true},
        {"png-alpha", [] { return WritePng(Sample(true), true); }, Format::A8R8G8B8, true},
        {"png-rgb", [] { return WritePng(Sample(false), false); }, Format::R8G8B8, false},
    };
}

class ImageTest : public DeviceTest {};

TEST_F(ImageTest, EachFormatDecodesWithKeyPowerOfTwoAndFileSize) {
    for (const FormatCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Bytes file = c.write();
        ImageInfo info;
        std::string error;
        TextureId t = dev->CreateTextureFromMemory(file.data(), file.size(), {}, &info, &error, c.name);
        ASSERT_TRUE(t) << error;
        EXPECT_EQ(info.width, 5u);
        EXPECT_EQ(info.height, 3u);
        EXPECT_EQ(info.format, c.format);
        LevelDesc ld;
        ASSERT_TRUE(dev->GetLevelDesc(t, 0, ld));
        EXPECT_EQ(ld.width, 8);
        EXPECT_EQ(ld.height, 4);
        EXPECT_EQ(ld.format, Format::A8R8G8B8);
        EXPECT_EQ(dev->TextureLevelCount(t), 4);  // 8x4, 4x2, 2x1, 1x1
        LockedRect r;
        ASSERT_TRUE(dev->LockRect(t, 0, r));
        Pixels src = Sample(c.translucent);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                std::uint32_t want = src.At(x * 5 / 8, y * 3 / 4);
                if (want == 0xFF000000u) want = 0;  // opaque black became transparent black
                std::uint32_t got = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(r.bits) + y * r.pitch)[x];
                ASSERT_EQ(got, want) << x << ", " << y;
            }
        dev->UnlockRect(t, 0);
        EXPECT_FALSE(dev->LockRect(t, 4, r));  // no such level
        dev->DestroyTexture(t);
    }
}

TEST_F(ImageTest, DdsDxt1AndJpegDecode) {
    Bytes dds = WriteDxt1(12, 8, DxtColor);
    ImageInfo info;
    std::string error;
    TextureId t = dev->CreateTextureFromMemory(dds.data(), dds.size(), {}, &info, &error, "dxt1.dds");
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(info.format, Format::DXT1);
    EXPECT_EQ(info.width, 12u);
    LevelDesc ld;
    dev->GetLevelDesc(t, 0, ld);
    EXPECT_EQ(ld.width, 16);
    EXPECT_EQ(ld.height, 8);
    LockedRect r;
    ASSERT_TRUE(dev->LockRect(t, 0, r));
    auto texel = [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(r.bits) + y * r.pitch)[x];
    };
    EXPECT_EQ(texel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(texel(6, 1), 0xFF00FF00u);    // source x 4: block 1
    EXPECT_EQ(texel(0, 4), 0x00000000u);    // block (0, 1): black, keyed
    EXPECT_EQ(texel(6, 5), 0xFFFFFFFFu);
    dev->UnlockRect(t, 0);

    Pixels p{24, 16, std::vector<std::uint32_t>(24 * 16, 0xFFC08040u)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) p.px[y * 24 + x] = 0xFF000000u;
    Bytes jpg = WriteJpeg(p, 100);
    TextureId j = dev->CreateTextureFromMemory(jpg.data(), jpg.size(), {}, &info, &error, "photo.jpg");
    ASSERT_TRUE(j) << error;
    EXPECT_EQ(info.width, 24u);
    EXPECT_EQ(info.height, 16u);
    EXPECT_EQ(info.fileFormat, ImageFileFormat::Jpeg);
    EXPECT_NE(info.format, Format::A8R8G8B8);
    dev->GetLevelDesc(j, 0, ld);
    EXPECT_EQ(ld.width, 32);
    EXPECT_EQ(ld.height, 16);
    ASSERT_TRUE(dev->LockRect(j, 0, r));
    EXPECT_EQ(texel(2, 8), 0u);  // the black band keyed out
    EXPECT_TRUE(Near(texel(24, 8), 0xC0, 0x80, 0x40, 4));
    EXPECT_EQ(texel(24, 8) >> 24, 0xFFu);
    dev->UnlockRect(j, 0);
}

// Every file cut at every length from its header on fails whole, and so does a header that claims
// more than the file holds; nothing is created and the error names the file.
TEST_F(ImageTest, TruncatedOrLyingFilesFailCleanly) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const FormatCase& c : Cases()) files.emplace_back(c.name, c.write());
    files.emplace_back("dxt1", WriteDxt1(8, 8, DxtColor));
    Pixels big{32, 32, std::vector<std::uint32_t>(32 * 32, 0xFF336699u)};
    files.emplace_back("jpeg", WriteJpeg(big, 90));
    for (auto& [name, file] : files) {
        SCOPED_TRACE(name);
        for (std::size_t cut = 0; cut < file.size(); cut += (cut < 64 ? 1 : 7)) {
            std::string error;
            DecodedImage img;
            bool ok = DecodeImage(file.data(), cut, img, &error);
            // A cut inside the padding of the last row (BMP) or after the last chunk that matters
            // (PNG's end) may still hold every pixel; anything shorter must fail.
            if (ok) {
                EXPECT_GE(cut, file.size() - 12) << "accepted a file cut at " << cut;
                continue;
            }
            EXPECT_FALSE(error.empty());
            TextureId t = dev->CreateTextureFromMemory(file.data(), cut, {}, nullptr, &error, name + ".file");
            EXPECT_FALSE(t);
            EXPECT_NE(error.find(name + ".file"), std::string::npos) << error;
        }
    }
    // Headers that lie about the size.
    Bytes bmp = WriteBmp(Sample(false), 24);
    bmp[18] = 0x00;
    bmp[19] = 0x10;  // width 4096 with 3 rows of 16 bytes
    EXPECT_FALSE(dev->CreateTextureFromMemory(bmp.data(), bmp.size(), {}, nullptr, nullptr));
    Bytes tga = WriteTga(Sample(true), true);
    tga[12] = 0xFF;
    tga[13] = 0x1F;  // 8191 wide, runs end early
    EXPECT_FALSE(dev->CreateTextureFromMemory(tga.data(), tga.size(), {}, nullptr, nullptr));
    Bytes dds = WriteDxt1(8, 8, DxtColor);
    dds[12] = 0;
    dds[13] = 0x20;  // 8192 high
    EXPECT_FALSE(dev->CreateTextureFromMemory(dds.data(), dds.size(), {}, nullptr, nullptr));
    Bytes png = WritePng(Sample(true), true);
    // Width in the IHDR is big-endian at 16; a 100000-wide image is beyond the limit. The chunk's
    // CRC no longer matches either: refused for one reason or the other, never decoded.
    png[17] = 0x01;
    png[18] = 0x86;
    png[19] = 0xA0;
    EXPECT_FALSE(dev->CreateTextureFromMemory(png.data(), png.size(), {}, nullptr, nullptr));
    std::string error;
    ImageInfo info;
    info.width = 77;
    EXPECT_FALSE(dev->CreateTextureFromFile("/nonexistent/dir/none.png", {}, &info, &error));
    EXPECT_NE(error.find("/nonexistent/dir/none.png"), std::string::npos);
    EXPECT_EQ(info.width, 0u);
}

TEST_F(ImageTest, PixelArrayTextureAndKeyedDraw) {
    // The runtime's own readers hand over pixels; drawn with blending, the keyed texel shows the
    // background.
    Bytes file = WriteBmp(Sample(false), 24);
    TextureId t = dev->CreateTextureFromMemory(file.data(), file.size(), {}, nullptr, nullptr);
    ASSERT_TRUE(t);
    dev->Clear(clear::kTarget, 0xFF00FF00, 1.0f, 0);
    dev->SetTexture(0, t);
    dev->SetRenderState(RS::AlphaBlendEnable, kTrue);
    dev->SetRenderState(RS::SrcBlend, kBlendSrcAlpha);
    dev->SetRenderState(RS::DestBlend, kBlendInvSrcAlpha);
    ScreenTexVertex q[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {64, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                            {64, 64, 0, 1, 0xFFFFFFFF, 1, 1}, {0, 64, 0, 1, 0xFFFFFFFF, 0, 1}};
    dev->SetVertexFormat(kScreenTexFormat);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]));
    // Texel (2, 2) of the 8 x 4 texture stretches source pixel (1, 1), the key.
    EXPECT_TRUE(Near(Pixel(8 * 2 + 4, 16 * 2 + 8), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(4, 8), 0, 0, 200));
    std::uint32_t px[6] = {1, 2, 3, 4, 5, 6};
    TextureId a = dev->CreateTextureFromPixels(3, 2, px);
    ASSERT_TRUE(a);
    LockedRect r;
    ASSERT_TRUE(dev->LockRect(a, 0, r));
    EXPECT_EQ(r.pitch, 12);
    EXPECT_EQ(static_cast<std::uint32_t*>(r.bits)[4], 5u);
    dev->UnlockRect(a, 0);
    EXPECT_FALSE(dev->CreateTextureFromPixels(0, 2, px));
    EXPECT_FALSE(dev->CreateTextureFromPixels(9000, 2, px));
}

TEST_F(ImageTest, StaleAndFailedTexturesAreRefused) {
    TextureId t = Texture2x2(1, 2, 3, 4);
    dev->DestroyTexture(t);
    LockedRect r;
    EXPECT_FALSE(dev->LockRect(t, 0, r));
    EXPECT_EQ(dev->GetTextureState(t), ResourceState::Invalid);
    dev->SetTexture(0, t);
    EXPECT_FALSE(Quad(0, 0, 10, 10, 0xFFFFFFFF));  // a stale texture is not drawn from
    TextureId u = Texture2x2(1, 2, 3, 4);
    EXPECT_NE(u.id, t.id);  // the slot is reused with a new generation
    EXPECT_EQ(dev->GetTextureState(u), ResourceState::Allocated);
    dev->SetTexture(0, u);
    EXPECT_TRUE(Quad(0, 0, 10, 10, 0xFFFFFFFF));
    EXPECT_EQ(dev->GetTextureState(u), ResourceState::Valid);
    // A locked texture is not drawn from either.
    ASSERT_TRUE(dev->LockRect(u, 0, r));
    EXPECT_FALSE(dev->LockRect(u, 0, r));
    EXPECT_FALSE(Quad(0, 0, 10, 10, 0xFFFFFFFF));
    dev->UnlockRect(u, 0);
    EXPECT_TRUE(Quad(0, 0, 10, 10, 0xFFFFFFFF));
}

}  // namespace
}  // namespace gfxtest
