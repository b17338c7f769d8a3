// The body shared by the device's image-decoder fuzz targets: decode, check the pixel count, and
// build the texture levels of what was accepted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/image.h"

template <class Decode>
int FuzzImageDecoder(Decode decode, const std::uint8_t* data, std::size_t size) {
    plat::gfx::DecodedImage img;
    if (!decode(data, size, img, nullptr)) return 0;
    const std::size_t pixels = static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height);
    if (img.pixels.size() != pixels) __builtin_trap();
    // Level building reads every pixel; small images keep the run fast.
    if (pixels <= (1u << 16)) {
        int w = 0, h = 0;
        auto levels = plat::gfx::BuildTextureLevels(img, true, true, true, 0xFF000000u, &w, &h);
        if (levels.empty() || levels[0].size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) __builtin_trap();
    }
    return 0;
}
