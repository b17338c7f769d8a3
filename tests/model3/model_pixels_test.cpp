// The shared pixel copies of a model's textures: which entries get one, at which size, and where
// each texel of the texture's top level goes.
#include <gtest/gtest.h>

#include "loader_fixture.h"
#include "runtime/core/device.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model_pixels.h"

namespace {

class ModelPixels : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        ASSERT_GE(Window_CreateWithDevice(), 0);
        id_ = Model3_Create();
        m_ = Model3_Get(id_);
        m_->textureCount = 8;
    }
    // Texture slot `n`: a w x h level whose texel (x, y) is red x, green y, blue n, alpha 200; the
    // entry says the image was `entryW` x `entryH`.
    void Texture(int n, int w, int h, int entryW, int entryH, bool used = true) {
        std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[static_cast<std::size_t>(y * w + x)] = 200u << 24 | std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | std::uint32_t(n);
        Model3Gpu_Get(id_)->textures[static_cast<std::size_t>(n)] = Lib_Device()->CreateTextureFromPixels(w, h, px.data());
        Model3Texture& e = m_->textures[static_cast<std::size_t>(n)];
        e.used = used ? 1 : 0;
        e.width = entryW;
        e.height = entryH;
    }
    // The copy's pixel of texel (x, y) of texture n: red in the low byte.
    static std::uint32_t Copied(int n, int x, int y) {
        return 200u << 24 | std::uint32_t(n) << 16 | std::uint32_t(y) << 8 | std::uint32_t(x);
    }
    int id_ = -1;
    Model3* m_ = nullptr;
};

TEST_F(ModelPixels, UsedLoadedTexturesAreCopiedAtTheirEntrysSize) {
    Texture(1, 4, 4, 4, 4);   // the image at its own size
    Texture(2, 4, 2, 3, 2);   // a 3 x 2 image stretched to 4 x 2
    Texture(3, 8, 8, 4, 4);   // a 4 x 4 image stretched to 8 x 8
    Texture(4, 2, 2, 2, 2, false);                       // an entry not in use
    m_->textures[5] = {1, "", "gone.bmp", "", 16, 16};  // in use, but its image did not load
    Model3_CopyTexturesToPixels(id_);
    EXPECT_EQ(ModelPixelSourceId, id_);

    ASSERT_EQ(ModelPixelArrays[1].size(), 16u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(ModelPixelArrays[1][static_cast<std::size_t>(y * 4 + x)], Copied(1, x, y));
    // Width 3 of 4 texels: texel x lands at trunc(x * 0.75), the last one written stays.
    ASSERT_EQ(ModelPixelArrays[2].size(), 6u);
    EXPECT_EQ(ModelPixelArrays[2][0], Copied(2, 1, 0));
    EXPECT_EQ(ModelPixelArrays[2][1], Copied(2, 2, 0));
    EXPECT_EQ(ModelPixelArrays[2][2], Copied(2, 3, 0));
    EXPECT_EQ(ModelPixelArrays[2][3 + 2], Copied(2, 3, 1));
    // Halved both ways: pixel (c, r) holds texel (2c + 1, 2r + 1).
    ASSERT_EQ(ModelPixelArrays[3].size(), 16u);
    EXPECT_EQ(ModelPixelArrays[3][1 * 4 + 2], Copied(3, 5, 3));
    EXPECT_EQ(Model2_ImagePixel(3, 1 * 4 + 2), Copied(3, 5, 3));
    for (int n : {0, 4, 5, 6, 255}) EXPECT_TRUE(ModelPixelArrays[static_cast<std::size_t>(n)].empty()) << n;
    EXPECT_EQ(Model2_ImagePixel(5, 0), 0u);
    EXPECT_EQ(Model2_ImagePixel(1, 16), 0u);  // past the copy
    EXPECT_EQ(Model2_ImagePixel(-1, 0), 0u);
    EXPECT_EQ(Model2_ImagePixel(256, 0), 0u);
}

TEST_F(ModelPixels, AnotherModelReplacesEveryCopyAndAMissingOneChangesNothing) {
    Texture(1, 4, 4, 4, 4);
    Model3_CopyTexturesToPixels(id_);
    ASSERT_FALSE(ModelPixelArrays[1].empty());
    // A model without textures: the copies of the first are gone.
    const int plain = Model3_Create();
    Model3_CopyTexturesToPixels(plain);
    EXPECT_EQ(ModelPixelSourceId, plain);
    for (const auto& copy : ModelPixelArrays) EXPECT_TRUE(copy.empty());
    Model3_CopyTexturesToPixels(id_);
    // No record: only the source is forgotten, the copies stay.
    Model3_CopyTexturesToPixels(200);
    EXPECT_EQ(ModelPixelSourceId, -1);
    EXPECT_EQ(ModelPixelArrays[1].size(), 16u);
    // The library's end takes them with the models.
    Lib_StopGlobals();
    EXPECT_TRUE(ModelPixelArrays[1].empty());
    Lib_StartGlobals();
}

}  // namespace
