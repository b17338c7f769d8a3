// Image file decoders: BMP, TGA, DDS (DXT1/3/5), PNG (libpng), JPEG (libjpeg).
//
// Does: turn the bytes of a file into 32-bit pixels (0xAARRGGBB, top row first) and report the
// file's own size and format. Every count and size is checked against the bytes there are before
// anything is allocated; a file that breaks them is refused whole with a reason.
// Does not: read files from disk, scale, key or make textures (Device::CreateTextureFromFile
// does), or read the suite's own zvi and Photoshop files (the runtime does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace plat::gfx {

inline constexpr int kMaxImageSide = 8192;

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row 0 at the top
    ImageInfo info;                     // the file's own size, format and level count
};

// Each returns false with a reason in `error` (no file name: the caller adds it).
bool DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);
bool DecodeTga(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);
bool DecodeDds(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);
bool DecodePng(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);
// By content: the signature picks the decoder (TGA, which has none, is tried last).
bool DecodeImage(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);

// The loader's processing of a decoded image into the levels of an A8R8G8B8 texture: the colour
// key, the stretch to powers of two (nearest pixel) and the chain of levels, each point-sampled
// from the one above. Level 0 first.
std::vector<std::vector<std::uint32_t>> BuildTextureLevels(const DecodedImage& image, bool powerOfTwo, bool mipChain,
                                                           bool colorKey, std::uint32_t keyColor, int* width,
                                                           int* height);

}  // namespace plat::gfx
