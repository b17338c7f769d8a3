// Textures from image files: decode, key, stretch to powers of two, build the levels, create.
#include <cstring>

#include "platform/base/file.h"
#include "platform/gfx/device_impl.h"
#include "platform/gfx/image.h"

namespace plat::gfx {

// Reads an image file and makes a filled texture of it. CreateTextureFromFile only loads the bytes
// and passes them on, with the path as the name that starts error messages.
// CreateTextureFromMemory decodes, builds the levels, creates the texture, then fills it level by
// level. On failure both return an empty id and leave `info` at its defaults.
TextureId Device::CreateTextureFromFile(const std::string& path, const TextureFileOptions& options, ImageInfo* info,
                                        std::string* error) {
    std::vector<std::uint8_t> bytes;
    int code = 0;
    if (!plat::ReadWholeFile(path, bytes, &code)) {
        if (error) *error = path + ": " + plat::ErrorText(code);
        if (info) *info = ImageInfo{};
        return {};
    }
    return CreateTextureFromMemory(bytes.data(), bytes.size(), options, info, error, path);
}

TextureId Device::CreateTextureFromMemory(const void* data, std::size_t size, const TextureFileOptions& options,
                                          ImageInfo* info, std::string* error, const std::string& name) {
    if (info) *info = ImageInfo{};
    DecodedImage img;
    std::string why;
    if (!data || !DecodeImage(static_cast<const std::uint8_t*>(data), size, img, &why)) {
        if (error) *error = name + ": " + (data ? why : "no data");
        return {};
    }
    int w = 0, h = 0;
    auto levels = BuildTextureLevels(img, options.powerOfTwo, options.mipChain, options.colorKey, options.keyColor, &w, &h);
    TextureDesc desc;
    // The stretched size goes to the texture, while `info` later reports the file's own size.
    desc.width = w;
    desc.height = h;
    desc.levels = static_cast<int>(levels.size());
    std::string cerr;
    TextureId t = CreateTexture(desc, &cerr);
    if (!t) {
        if (error) *error = name + ": " + cerr;
        return {};
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        LockedRect r;
        if (!LockRect(t, static_cast<int>(i), r)) {
            // A half-filled texture is destroyed here, since the caller gets no id to free it
            // with.
            DestroyTexture(t);
            if (error) *error = name + ": level cannot be filled";
            return {};
        }
        // The level is copied as one block, which relies on locked rows following each other
        // without padding.
        std::memcpy(r.bits, levels[i].data(), levels[i].size() * 4);
        UnlockRect(t, static_cast<int>(i));
    }
    if (info) *info = img.info;
    return t;
}

}  // namespace plat::gfx
