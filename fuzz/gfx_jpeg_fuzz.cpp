// Fuzz target: the JPEG decoder, then the texture levels of what it accepts.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    plat::gfx::DecodedImage img;
    if (!plat::gfx::DecodeJpeg(data, size, img, nullptr)) return 0;
    if (img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height)) __builtin_trap();
    // Level building reads every pixel; small images keep the run fast.
    if (static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) <= (1u << 16)) {
        int w = 0, h = 0;
        auto levels = plat::gfx::BuildTextureLevels(img, true, true, true, 0xFF000000u, &w, &h);
        if (levels.empty() || levels[0].size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) __builtin_trap();
    }
    return 0;
}
