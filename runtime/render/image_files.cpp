#include "runtime/render/image_files.h"

#include "platform/base/file.h"

#include <cstring>

namespace {

std::int32_t ReadI32LE(const std::uint8_t* p) {
    std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

bool SideOk(std::int64_t n) {
    return n > 0 && n <= kImageMaxSide;
}

// Reads from a byte image and fails, rather than reading past the end.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool Has(std::size_t n) const { return n <= size - pos; }
    bool Skip(std::size_t n) {
        if (!Has(n)) return false;
        pos += n;
        return true;
    }
    bool U16(std::uint16_t& v) {
        if (!Has(2)) return false;
        v = Psd_ReadU16(data + pos);
        pos += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (!Has(4)) return false;
        v = Psd_ReadU32(data + pos);
        pos += 4;
        return true;
    }
    bool Byte(std::uint8_t& v) {
        if (!Has(1)) return false;
        v = data[pos++];
        return true;
    }
};

// PackBits for one channel of `count` samples; a run never writes past the channel.
bool UnpackBits(Reader& r, std::uint8_t* out, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        std::uint8_t n;
        if (!r.Byte(n)) return false;  // a truncated file is a failure, not endless no-ops
        if (n < 128) {
            std::size_t len = n + 1u;
            if (!r.Has(len)) return false;
            std::size_t take = len < count - filled ? len : count - filled;
            std::memcpy(out + filled, r.data + r.pos, take);
            r.pos += len;
            filled += take;
        } else if (n > 128) {
            std::uint8_t value;
            if (!r.Byte(value)) return false;
            std::size_t len = 257u - n;
            std::size_t take = len < count - filled ? len : count - filled;
            std::memset(out + filled, value, take);
            filled += take;
        }
    }
    return true;
}

}  // namespace

bool Zvi_Decode(const std::uint8_t* data, std::size_t size, RawImage& out) {
    out = RawImage();
    if (size < 16) return false;
    std::int64_t w = ReadI32LE(data + 8);
    std::int64_t h = ReadI32LE(data + 12);
    if (!SideOk(w) || !SideOk(h)) return false;
    std::size_t bytes = static_cast<std::size_t>(w * h * 4);
    if (size - 16 < bytes) return false;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.bgra.assign(data + 16, data + 16 + bytes);
    return true;
}

std::uint16_t Psd_ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t Psd_ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void PsdImage_Init(PsdImage& image, int width, int height) {
    image.width = width;
    image.height = height;
    image.channelCount = 0;
    for (auto& c : image.channel) c.assign(static_cast<std::size_t>(width) * height, 0);
}

bool Psd_Decode(const std::uint8_t* data, std::size_t size, PsdImage& out) {
    out = PsdImage();
    Reader r{data, size};
    std::uint16_t version, channels, depth, mode, compression;
    std::uint32_t height, width, length;
    if (!r.Has(4) || std::memcmp(data, "8BPS", 4) != 0) return false;
    r.pos = 4;
    if (!r.U16(version) || version != 1) return false;
    if (!r.Skip(6)) return false;
    if (!r.U16(channels) || channels > 16) return false;
    if (!r.U32(height) || !r.U32(width)) return false;
    if (!r.U16(depth) || depth != 8) return false;
    if (!r.U16(mode) || mode != 3) return false;
    for (int section = 0; section < 3; ++section) {  // colour-mode data, resources, layers
        if (!r.U32(length) || !r.Skip(length)) return false;
    }
    if (!r.U16(compression) || compression > 1) return false;
    if (!SideOk(width) || !SideOk(height)) return false;

    const std::size_t samples = static_cast<std::size_t>(width) * height;
    const int read = channels < 4 ? channels : 4;
    if (compression == 1) {
        // Row byte counts of every channel, skipped; then a PackBits run yields at most 128
        // samples from 2 bytes, which bounds what a file of this size can fill.
        if (!r.Skip(static_cast<std::size_t>(height) * channels * 2)) return false;
        if ((r.size - r.pos) * 64 < samples * read) return false;
    } else if ((r.size - r.pos) < samples * read) {
        return false;
    }

    PsdImage_Init(out, static_cast<int>(width), static_cast<int>(height));
    out.channelCount = channels;
    for (int slot = 0; slot < read; ++slot) {
        std::uint8_t* dst = out.channel[slot].data();
        if (compression == 0) {
            std::memcpy(dst, r.data + r.pos, samples);
            r.pos += samples;
        } else if (!UnpackBits(r, dst, samples)) {
            out = PsdImage();
            return false;
        }
    }
    // Missing slots keep their defaults: 0 for colour, and an alpha whose low byte is 0.
    return true;
}

bool Psd_Load(const std::string& fileName, PsdImage& out) {
    std::vector<std::uint8_t> bytes;
    if (!plat::ReadWholeFile(fileName, bytes)) {
        out = PsdImage();
        return false;
    }
    return Psd_Decode(bytes.data(), bytes.size(), out);
}

void Psd_ToBgra(const PsdImage& image, RawImage& out) {
    out.width = image.width;
    out.height = image.height;
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    out.bgra.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t r = image.channel[0][i], g = image.channel[1][i], b = image.channel[2][i];
        std::uint8_t a;
        if (image.channelCount == 3)
            a = (r == 0 && g == 0 && b == 0) ? 0 : 255;
        else
            a = image.channel[3][i];
        std::uint8_t* p = &out.bgra[i * 4];
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
    }
}

int Image_RequestedSide(int n) {
    for (int p = 1; p < 512; p *= 2) {
        if (n > p && n < p * 2) return p * 2;
    }
    return n;
}

void Image_Resample(const RawImage& src, int w, int h, std::vector<std::uint8_t>& level) {
    level.assign(static_cast<std::size_t>(w) * h * 4, 0);
    if (src.width <= 0 || src.height <= 0) return;
    for (int y = 0; y < h; ++y) {
        int sy = static_cast<int>(static_cast<std::int64_t>(y) * src.height / h);
        for (int x = 0; x < w; ++x) {
            int sx = static_cast<int>(static_cast<std::int64_t>(x) * src.width / w);
            std::memcpy(&level[(static_cast<std::size_t>(y) * w + x) * 4],
                        &src.bgra[(static_cast<std::size_t>(sy) * src.width + sx) * 4], 4);
        }
    }
}
