// A 32-bit top-down bitmap: the pixel store of GDI bitmaps, window surfaces and device read-backs.
// Pixels are 0xAARRGGBB words (bytes B, G, R, A in memory), row 0 at the top.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

struct Bitmap32 {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height, row-major, top row first

    void Resize(int w, int h, std::uint32_t fill = 0) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
    const std::uint32_t* Row(int y) const {
        return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    }
    std::uint32_t At(int x, int y) const { return Contains(x, y) ? Row(y)[x] : 0; }
    void Set(int x, int y, std::uint32_t c) {
        if (Contains(x, y)) Row(y)[x] = c;
    }
};

inline constexpr std::uint32_t PackArgb(int a, int r, int g, int b) {
    return (static_cast<std::uint32_t>(a & 255) << 24) | (static_cast<std::uint32_t>(r & 255) << 16) |
           (static_cast<std::uint32_t>(g & 255) << 8) | static_cast<std::uint32_t>(b & 255);
}

}  // namespace plat
