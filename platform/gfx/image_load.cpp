// Textures from image files (stub until the decoders land).
#include "platform/gfx/device_impl.h"

namespace plat::gfx {

TextureId Device::CreateTextureFromFile(const std::string& path, const TextureFileOptions&, ImageInfo*, std::string* error) {
    if (error) *error = path + ": not readable";
    return {};
}
TextureId Device::CreateTextureFromMemory(const void*, std::size_t, const TextureFileOptions&, ImageInfo*, std::string* error,
                                          const std::string& name) {
    if (error) *error = name + ": not readable";
    return {};
}

}  // namespace plat::gfx
