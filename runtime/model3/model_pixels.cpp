/*
 * Copies a model's loaded textures out of the graphics device into plain pixel arrays that can be
 * read at any time. Model3_CopyTexturesToPixels empties each array and, where the model entry and
 * its device texture both exist, has CopyLevel lock the top level, scale it to the entry's size
 * and swap its colour order. Model2_ImagePixel then reads from those arrays without touching the
 * device, so its answers are as old as the last copy.
 */
#include "runtime/model3/model_pixels.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/device.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_table.h"

std::array<std::vector<std::uint32_t>, kModelPixelArrayCount> ModelPixelArrays;
int ModelPixelSourceId = -1;

namespace {

// Larger copies would come from sizes no reader gives; they get none rather than a huge array.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 26;

// Needs w and h above zero and a bounded product, which the caller checks. An empty result means
// that there is no copy.
std::vector<std::uint32_t> CopyLevel(plat::gfx::Device& device, plat::gfx::TextureId texture, std::int64_t w,
                                     std::int64_t h) {
    plat::gfx::LevelDesc level;
    if (!device.GetLevelDesc(texture, 0, level) || level.width <= 0 || level.height <= 0) return {};
    // The loop below reads 4 bytes per texel, which holds for these two formats.
    if (level.format != plat::gfx::Format::A8R8G8B8 && level.format != plat::gfx::Format::X8R8G8B8) return {};
    plat::gfx::LockedRect locked;
    if (!device.LockRect(texture, 0, locked)) return {};
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w * h), 0);
    // Texels are pushed to their place in the copy. With a level 128 wide and w = 100, texels 0
    // and 1 both land in column 0 and the later one stays; with a level 64 wide and w = 128, the
    // odd columns keep their 0.
    const double fx = static_cast<double>(w) / level.width, fy = static_cast<double>(h) / level.height;
    const auto* bits = static_cast<const std::uint8_t*>(locked.bits);
    for (int y = 0; y < level.height; ++y) {
        // Clamped, so that no rounding of the quotient reaches past the copy.
        const std::int64_t row = std::min<std::int64_t>(static_cast<std::int64_t>(y * fy), h - 1);
        // Rows are stepped by the pitch, which may be larger than width x 4.
        const std::uint8_t* line = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(locked.pitch);
        for (int x = 0; x < level.width; ++x) {
            std::uint32_t texel;  // blue, green, red, alpha in memory: 0xAARRGGBB
            std::memcpy(&texel, line + 4u * static_cast<std::size_t>(x), 4);
            const std::int64_t column = std::min<std::int64_t>(static_cast<std::int64_t>(x * fx), w - 1);
            // Alpha and green stay while red and blue change places: 0x11223344 becomes
            // 0x11443322.
            out[static_cast<std::size_t>(row * w + column)] =
                (texel & 0xFF00FF00u) | ((texel >> 16) & 0xFFu) | ((texel & 0xFFu) << 16);
        }
    }
    device.UnlockRect(texture, 0);
    return out;
}

}  // namespace

void Model3_CopyTexturesToPixels(int modelId) {
    const Model3* model = Model3_Get(modelId);
    ModelPixelSourceId = model ? modelId : -1;
    if (!model) return;
    const Model3Gpu* gpu = Model3Gpu_Get(modelId);
    plat::gfx::Device* device = Lib_Device();
    for (int i = 0; i < kModelPixelArrayCount; ++i) {
        std::vector<std::uint32_t>& copy = ModelPixelArrays[static_cast<std::size_t>(i)];
        // Emptied before any test, so a skipped slot holds no pixels of the previous model.
        copy = {};
        if (i >= static_cast<int>(model->textures.size()) || !gpu || !device) continue;
        const Model3Texture& entry = model->textures[static_cast<std::size_t>(i)];
        if (entry.used != 1 || i >= static_cast<int>(gpu->textures.size())) continue;
        const plat::gfx::TextureId texture = gpu->textures[static_cast<std::size_t>(i)];
        const std::int64_t w = entry.width, h = entry.height;
        // The limit itself still passes: 8192 x 8192 is exactly 1 << 26 pixels.
        if (!texture || w <= 0 || h <= 0 || w * h > kMaxPixels) continue;
        copy = CopyLevel(*device, texture, w, h);
    }
}

std::uint32_t Model2_ImagePixel(int image, std::size_t index) {
    if (image < 0 || image >= kModelPixelArrayCount) return 0;
    const std::vector<std::uint32_t>& copy = ModelPixelArrays[static_cast<std::size_t>(image)];
    return index < copy.size() ? copy[index] : 0;
}
