// What the image decoders share: the failure text, the size rule and the start of a decoded image.
// Internal to the decoders.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/image.h"

namespace plat::gfx::detail {

inline bool DecodeFail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
}

inline bool DecodeSizeOk(std::int64_t w, std::int64_t h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide;
}

// A w x h image of zero pixels with the file's own information.
inline void DecodeStart(DecodedImage& out, int w, int h, Format f, ImageFileFormat ff, std::uint32_t levels = 1) {
    out.width = w;
    out.height = h;
    out.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    out.info = ImageInfo{};
    out.info.width = static_cast<std::uint32_t>(w);
    out.info.height = static_cast<std::uint32_t>(h);
    out.info.depth = 1;
    out.info.mipLevels = levels;
    out.info.format = f;
    out.info.resourceType = 3;
    out.info.fileFormat = ff;
}

}  // namespace plat::gfx::detail
