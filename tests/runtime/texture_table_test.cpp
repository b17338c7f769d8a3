// ImageLoad and the texture table on the real device: uploads of the suite's own images, the
// device's loader for the rest, slot reuse, the draws' quads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_table.h"
#include "runtime/render/texture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutI32(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// A zvi whose pixel (x, y) is blue x, green y, red 7, alpha 255.
Bytes Zvi(int w, int h) {
    Bytes b;
    PutI32(b, 0);
    PutI32(b, 0);
    PutI32(b, w);
    PutI32(b, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.insert(b.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
    return b;
}

void Write(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class TextureTable : public testing::Test {
protected:
    void SetUp() override {
        start_ = plat::CurrentFolder();
        dir_ = fs::temp_directory_path() / ("quillon_textures_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        plat::SetCurrentFolder(dir_.string());
        Log_ResetForTests();
        Lib_StartGlobals();
        Log_CreateWindow();
        ASSERT_GE(Window_CreateWithDevice(), 0);
    }
    void TearDown() override {
        Lib_StopGlobals();
        Log_ResetForTests();
        plat::SetCurrentFolder(start_);
        fs::remove_all(dir_);
    }
    plat::HeadlessHost host;
    std::string start_;
    fs::path dir_;
};

TEST_F(TextureTable, ZviUploadsAtThePowerOfTwoSizeWithNearestBelowSampling) {
    Write(dir_ / "a.ZVI", Zvi(100, 60));
    plat::gfx::TextureId t{};
    plat::gfx::ImageInfo info;
    Image_LoadFromCurrentDir(t, "A.zvi", info);  // found whatever the case
    ASSERT_TRUE(t);
    EXPECT_EQ(info.width, 100u);
    EXPECT_EQ(info.height, 60u);
    plat::gfx::Device* d = Lib_Device();
    plat::gfx::LevelDesc level;
    ASSERT_TRUE(d->GetLevelDesc(t, 0, level));
    EXPECT_EQ(level.width, 128);
    EXPECT_EQ(level.height, 64);
    EXPECT_EQ(d->TextureLevelCount(t), 1);
    plat::gfx::LockedRect lr;
    ASSERT_TRUE(d->LockRect(t, 0, lr));
    auto texel = [&](int x, int y) {
        return static_cast<const std::uint8_t*>(lr.bits) + static_cast<std::size_t>(y) * lr.pitch + 4 * x;
    };
    // Texel (127, 63) takes source (127 x 100 / 128, 63 x 60 / 64) = (99, 59).
    EXPECT_EQ(texel(127, 63)[0], 99);
    EXPECT_EQ(texel(127, 63)[1], 59);
    EXPECT_EQ(texel(64, 32)[0], 50);
    EXPECT_EQ(texel(64, 32)[1], 30);
    EXPECT_EQ(texel(64, 32)[2], 7);
    d->UnlockRect(t, 0);

    Write(dir_ / "b.zvi", Zvi(600, 300));
    ImageLoad(t, "", "b.zvi", info);  // replaces the texture held
    ASSERT_TRUE(d->GetLevelDesc(t, 0, level));
    EXPECT_EQ(level.width, 600);
    EXPECT_EQ(level.height, 512);
}

TEST_F(TextureTable, RefusedFilesLeaveNothingInUse) {
    Bytes bad = Zvi(4, 4);
    bad.resize(bad.size() - 1);  // one byte short
    Write(dir_ / "short.zvi", bad);
    Bytes psd = {'8', 'B', 'P', 'S', 0, 9};  // not a Photoshop file we read, nor anything else
    Write(dir_ / "bad.psd", psd);

    ImageHandle h = 5;
    EXPECT_EQ(Texture_Load(h, "short.zvi"), -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(Texture_Load(h, "bad.psd"), -1);
    EXPECT_EQ(Texture_Load(h, "missing.png"), -1);
    EXPECT_EQ(Texture_Load(h, "missing.zvi"), -1);
    // Every failure gave its record back: the table holds one record, free.
    ASSERT_EQ(LibRegistry.textures.size(), 1u);
    EXPECT_EQ(LibRegistry.textures[0].inUse, 0);
    float w = 1, hgt = 1;
    Texture_GetSize(0, w, hgt);
    EXPECT_EQ(w, 0.0f);

    Write(dir_ / "ok.zvi", Zvi(8, 8));
    EXPECT_EQ(Texture_Load(h, "ok.zvi"), 0);  // the free slot is taken again
    EXPECT_EQ(h, 0);
    ImageHandle other = -1;
    EXPECT_EQ(Texture_Load(other, "ok.zvi"), 1);
    Texture_GetSize(1, w, hgt);
    EXPECT_EQ(w, 8.0f);
    EXPECT_EQ(hgt, 8.0f);
    // A name with a conversion in it is kept and opened as written.
    Write(dir_ / "100%s.zvi", Zvi(2, 2));
    EXPECT_EQ(Texture_Load(other, "100%s.zvi"), 1);
    EXPECT_EQ(LibRegistry.textures[1].name, "100%s.zvi");
}

// A handle loaded again gives its record back first, so a script or a movie that reloads an image
// every frame keeps one record; a record that another handle or a model's textures still hold stays.
TEST_F(TextureTable, AHandleLoadedAgainGivesBackItsRecordUnlessItIsShared) {
    Write(dir_ / "a.zvi", Zvi(8, 4));
    Write(dir_ / "b.zvi", Zvi(2, 6));
    plat::gfx::Device* d = Lib_Device();
    plat::gfx::LevelDesc level;
    ImageHandle& h = ZV.imageHandle[5];
    ASSERT_EQ(Texture_Load(h, "a.zvi"), 0);
    const plat::gfx::TextureId first = LibRegistry.textures[0].texture;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Texture_Load(h, i % 2 ? "a.zvi" : "b.zvi"), 0);
    EXPECT_EQ(LibRegistry.textures.size(), 1u);
    EXPECT_FALSE(d->GetLevelDesc(first, 0, level));  // the texture went with its record
    EXPECT_EQ(LibRegistry.textures[0].name, "a.zvi");

    // Held by another handle as well: the reload takes a new record and the old one stays whole.
    ZV.imageHandle[6] = h;
    const plat::gfx::TextureId shared = LibRegistry.textures[0].texture;
    ASSERT_EQ(Texture_Load(h, "b.zvi"), 1);
    EXPECT_EQ(ZV.imageHandle[6], 0);
    float w = 0, hgt = 0;
    Texture_GetSize(ZV.imageHandle[6], w, hgt);
    EXPECT_EQ(w, 8.0f);
    EXPECT_EQ(LibRegistry.textures[0].texture.id, shared.id);
    EXPECT_TRUE(d->GetLevelDesc(shared, 0, level));

    // Held by a model's textures: the same.
    const int model = Model3_Create();
    ASSERT_GE(model, 0);
    Model3Gpu_Get(model)->textures[3] = LibRegistry.textures[1].texture;
    ASSERT_EQ(Texture_Load(h, "a.zvi"), 2);
    EXPECT_EQ(LibRegistry.textures[1].inUse, 1);
    EXPECT_TRUE(d->GetLevelDesc(Model3Gpu_Get(model)->textures[3], 0, level));
    Model3Gpu_Get(model)->textures[3] = {};  // the record's: not the model's to release

    // A reload that fails still gives the old record back; the handle holds nothing.
    EXPECT_EQ(Texture_Load(h, "missing.zvi"), -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(LibRegistry.textures[2].inUse, 0);
    EXPECT_EQ(LibRegistry.textures.size(), 3u);
}

TEST_F(TextureTable, DeviceLoaderTakesTheOtherFormatsWithTheBlackKey) {
    // A 2 x 1 24-bit BMP: one opaque black pixel and one red one.
    Bytes b = {'B', 'M'};
    PutI32(b, 54 + 8);
    PutI32(b, 0);
    PutI32(b, 54);
    PutI32(b, 40);
    PutI32(b, 2);
    PutI32(b, 1);
    b.insert(b.end(), {1, 0, 24, 0});
    PutI32(b, 0);
    PutI32(b, 8);
    PutI32(b, 2835);
    PutI32(b, 2835);
    PutI32(b, 0);
    PutI32(b, 0);
    b.insert(b.end(), {0, 0, 0, 0, 0, 255, 0, 0});
    Write(dir_ / "k.bmp", b);
    plat::gfx::TextureId t{};
    plat::gfx::ImageInfo info;
    Image_LoadFromCurrentDir(t, "k.bmp", info);
    ASSERT_TRUE(t);
    EXPECT_EQ(info.width, 2u);
    plat::gfx::LockedRect lr;
    ASSERT_TRUE(Lib_Device()->LockRect(t, 0, lr));
    const std::uint32_t* px = static_cast<const std::uint32_t*>(lr.bits);
    EXPECT_EQ(px[0] >> 24, 0u);     // black became transparent
    EXPECT_EQ(px[1], 0xFFFF0000u);  // red stays opaque
    Lib_Device()->UnlockRect(t, 0);
}

TEST_F(TextureTable, DrawQuadsAndRefusals) {
    Write(dir_ / "q.zvi", Zvi(40, 20));
    ImageHandle h = -1;
    ASSERT_EQ(Texture_Load(h, "q.zvi"), 0);
    Quad2D q;
    ASSERT_TRUE(Texture_QuadDraw(h, 10, 5, q));
    EXPECT_EQ(q.x[2], 50.0f);
    EXPECT_EQ(q.y[2], 25.0f);
    EXPECT_EQ(q.u[1], 1.0f);
    EXPECT_EQ(q.color, 0xFFFFFFFFu);
    ASSERT_TRUE(Texture_QuadDrawColored(h, 0, 0, 0x110, 2, 3, 4, q));
    EXPECT_FLOAT_EQ(q.u[0], 0.01f);
    EXPECT_FLOAT_EQ(q.v[2], 0.99f);
    EXPECT_EQ(q.color, 0x04100203u);  // low 8 bits of each, no clamping
    const double corners[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    const double source[8] = {0, 0, 20, 0, 20, 10, 0, 10};
    ASSERT_TRUE(Texture_QuadPart(h, corners, source, 255, 255, 255, 255, q));
    EXPECT_FLOAT_EQ(q.u[1], 0.5f);
    EXPECT_FLOAT_EQ(q.v[2], 0.5f);

    EXPECT_FALSE(Texture_Draw(-1, 0, 0));
    EXPECT_FALSE(Texture_Draw(7, 0, 0));
    EXPECT_TRUE(Texture_Draw(h, 0, 0));
    // A record without a size gives no coordinates rather than infinities.
    LibRegistry.textures[0].info.width = 0;
    EXPECT_FALSE(Texture_QuadPart(h, corners, source, 255, 255, 255, 255, q));
}

}  // namespace
