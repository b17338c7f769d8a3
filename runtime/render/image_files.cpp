/*
 * Turns image files held in memory into pixel arrays and fits those to a wanted size. Zvi_Decode
 * fills a RawImage directly, while Psd_Decode, reached through Psd_Load for a file on disk, fills
 * separate channel planes that Psd_ToBgra then interleaves. Image_Resample scales a RawImage into
 * a tightly packed 4-byte level. The decoders check the sizes a file claims against the bytes it
 * has before they allocate, and a refusal returns false with an empty image and, if wanted, a
 * reason.
 */
#include "runtime/render/image_files.h"

#include "platform/base/file.h"

#include <cstring>

namespace {

std::int32_t ReadI32LE(const std::uint8_t* p) {
    // Put together unsigned, so that a set top bit does not shift into a sign. Bytes FF FF FF FF
    // give -1, which SideOk then refuses.
    std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

// The 64-bit parameter takes signed and unsigned 32-bit sizes alike: 0xFFFFFFFF from a Photoshop
// header stays large and does not turn into -1.
bool SideOk(std::int64_t n) {
    return n > 0 && n <= kImageMaxSide;
}

// Returns false so that a decoder can refuse and leave in one statement; a null `why` drops the
// text.
bool Refuse(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Reads from a byte image and fails, rather than reading past the end.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    // Compares with what is left instead of adding n to pos, which could wrap for a huge n. This
    // relies on pos never passing size, which each read keeps by asking here first.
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
        // A count byte below 128 announces n + 1 literal bytes, so 2 copies the next 3. The value
        // 128 matches neither branch: it is consumed and the loop goes on.
        if (n < 128) {
            std::size_t len = n + 1u;
            if (!r.Has(len)) return false;
            std::size_t take = len < count - filled ? len : count - filled;
            std::memcpy(out + filled, r.data + r.pos, take);
            // Moves past the whole run even when part of it did not fit, so the next channel
            // starts at a count byte.
            r.pos += len;
            filled += take;
        } else if (n > 128) {
            std::uint8_t value;
            if (!r.Byte(value)) return false;
            // Counts above 128 repeat one byte 257 - n times: 254 gives 3 copies, 129 the maximum
            // of 128.
            std::size_t len = 257u - n;
            std::size_t take = len < count - filled ? len : count - filled;
            std::memset(out + filled, value, take);
            filled += take;
        }
    }
    return true;
}

}  // namespace

bool Zvi_Decode(const std::uint8_t* data, std::size_t size, RawImage& out, std::string* why) {
    out = RawImage();
    // Also guards the two reads below and keeps size - 16 from wrapping.
    if (size < 16) return Refuse(why, "the file is shorter than its 16-byte header");
    std::int64_t w = ReadI32LE(data + 8);
    std::int64_t h = ReadI32LE(data + 12);
    if (!SideOk(w) || !SideOk(h)) return Refuse(why, "offset 8, size " + std::to_string(w) + " x " + std::to_string(h) + ": each side must be 1.." + std::to_string(kImageMaxSide));
    // Multiplied in 64 bits after both sides have passed their limit; 2 x 3 pixels need 24 bytes.
    // Bytes beyond that amount are ignored.
    std::size_t bytes = static_cast<std::size_t>(w * h * 4);
    if (size - 16 < bytes)
        return Refuse(why, "offset 16, pixels: " + std::to_string(bytes) + " bytes needed, " + std::to_string(size - 16) + " follow");
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.bgra.assign(data + 16, data + 16 + bytes);
    return true;
}

std::uint16_t Psd_ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t Psd_ReadU32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift, as a byte of 128 or more moved up 24
    // places would overflow an int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void PsdImage_Init(PsdImage& image, int width, int height) {
    image.width = width;
    image.height = height;
    image.channelCount = 0;
    // All the planes get full size, including those a file does not supply, so Psd_ToBgra can
    // index any of them.
    for (auto& c : image.channel) c.assign(static_cast<std::size_t>(width) * height, 0);
}

bool Psd_Decode(const std::uint8_t* data, std::size_t size, PsdImage& out, std::string* why) {
    out = PsdImage();
    Reader r{data, size};
    std::uint16_t version, channels, depth, mode, compression;
    std::uint32_t height, width, length;
    // The field being read and where it starts, so a refusal says where the file broke.
    const char* field = "signature";
    std::size_t fieldAt = 0;
    // Has to be called before a field is read, while the position still marks its start.
    auto next = [&](const char* name) {
        field = name;
        fieldAt = r.pos;
    };
    auto at = [&](const std::string& detail) {
        return Refuse(why, "offset " + std::to_string(fieldAt) + ", " + field + ": " + detail);
    };
    const std::string ends = "the file ends";
    if (!r.Has(4) || std::memcmp(data, "8BPS", 4) != 0) return Refuse(why, "not a Photoshop file");
    r.pos = 4;
    next("version");
    if (!r.U16(version)) return at(ends);
    if (version != 1) return at(std::to_string(version) + ", only 1 is read");
    next("reserved");
    if (!r.Skip(6)) return at(ends);
    next("channels");
    if (!r.U16(channels)) return at(ends);
    if (channels > 16) return at(std::to_string(channels) + ", at most 16");
    next("size");
    if (!r.U32(height) || !r.U32(width)) return at(ends);
    next("depth");
    if (!r.U16(depth)) return at(ends);
    if (depth != 8) return at(std::to_string(depth) + " bits, only 8 are read");
    next("colour mode");
    if (!r.U16(mode)) return at(ends);
    if (mode != 3) return at(std::to_string(mode) + ", only RGB (3) is read");
    for (const char* section : {"colour-mode data", "image resources", "layer information"}) {
        // Each of these sections begins with its own 32-bit length, so it can be stepped over
        // without looking inside; a length of 0 is fine.
        next(section);
        if (!r.U32(length) || !r.Skip(length)) return at(ends);
    }
    next("compression");
    if (!r.U16(compression)) return at(ends);
    if (compression > 1) return at(std::to_string(compression) + ", only raw (0) and PackBits (1)");
    // Tested after the later fields have been read, so the field name and offset are set back to
    // the size: 4 + 2 + 6 + 2 = 14.
    if (!SideOk(width) || !SideOk(height)) {
        field = "size";
        fieldAt = 14;  // height and width stand after the channel count
        return at(std::to_string(width) + " x " + std::to_string(height) + ", each side 1.." + std::to_string(kImageMaxSide));
    }

    const std::size_t samples = static_cast<std::size_t>(width) * height;
    // Up to 16 channels are accepted, but the first four at most are decoded.
    const int read = channels < 4 ? channels : 4;
    if (compression == 1) {
        // Row byte counts of every channel, skipped; then a PackBits run yields at most 128
        // samples from 2 bytes, which bounds what a file of this size can fill.
        next("row byte counts");
        // Two bytes per row for every channel in the file, the undecoded ones too: 100 rows of 3
        // channels take 600 bytes.
        if (!r.Skip(static_cast<std::size_t>(height) * channels * 2)) return at(ends);
    }
    next("image data");
    // 128 samples from 2 bytes is 64 per byte, so 10 bytes of packed data can fill 640 samples at
    // most. The test stands before PsdImage_Init so that a short file with large sides is refused
    // without allocating its planes.
    const std::size_t room = compression == 1 ? (r.size - r.pos) * 64 : r.size - r.pos;
    if (room < samples * read) return at("too short for the image's size");

    PsdImage_Init(out, static_cast<int>(width), static_cast<int>(height));
    // Keeps the file's own count, which may be above four; Psd_ToBgra tests it to choose the
    // source of alpha.
    out.channelCount = channels;
    for (int slot = 0; slot < read; ++slot) {
        std::uint8_t* dst = out.channel[slot].data();
        if (compression == 0) {
            // Channels lie one after another, not interleaved. The room test above already covers
            // all the bytes copied here.
            std::memcpy(dst, r.data + r.pos, samples);
            r.pos += samples;
        } else if (!UnpackBits(r, dst, samples)) {
            // Drops the channels already unpacked, so a failure does not hand back half an image.
            out = PsdImage();
            return at("channel " + std::to_string(slot) + " ends inside a run");
        }
    }
    // Missing slots keep their defaults: 0 for colour, and an alpha whose low byte is 0.
    return true;
}

bool Psd_Load(const std::string& fileName, PsdImage& out, std::string* why) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    if (!plat::ReadWholeFile(fileName, bytes, &error)) {
        // Psd_Decode, which clears the result itself, is not reached on this path.
        out = PsdImage();
        return Refuse(why, plat::ErrorText(error));
    }
    return Psd_Decode(bytes.data(), bytes.size(), out, why);
}

void Psd_ToBgra(const PsdImage& image, RawImage& out) {
    out.width = image.width;
    out.height = image.height;
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    out.bgra.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t r = image.channel[0][i], g = image.channel[1][i], b = image.channel[2][i];
        std::uint8_t a;
        // Three channels carry no alpha, so pure black counts as transparent and anything else as
        // opaque: (0, 0, 0) gives 0, (0, 0, 1) gives 255. Other counts take the fourth plane,
        // which is all 0 if the file had fewer than three channels.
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
    // Rounds up to a power of two: 100 becomes 128, while 64 lies strictly between no pair and
    // stays. The last pair is 256 and 512, so 600 comes back unchanged, as do 1, 0 and negative
    // numbers.
    for (int p = 1; p < 512; p *= 2) {
        if (n > p && n < p * 2) return p * 2;
    }
    return n;
}

void Image_Resample(const RawImage& src, int w, int h, std::vector<std::uint8_t>& level) {
    level.assign(static_cast<std::size_t>(w) * h * 4, 0);
    // A source without pixels leaves the level at its full size, filled with zeros.
    if (src.width <= 0 || src.height <= 0) return;
    for (int y = 0; y < h; ++y) {
        // Takes the nearest source row at or before the exact place, with the product in 64 bits
        // against overflow. From 3 rows to 4, y = 3 gives 9 / 4 = 2; as y stays below h, the
        // result stays below src.height without a clamp.
        int sy = static_cast<int>(static_cast<std::int64_t>(y) * src.height / h);
        for (int x = 0; x < w; ++x) {
            int sx = static_cast<int>(static_cast<std::int64_t>(x) * src.width / w);
            std::memcpy(&level[(static_cast<std::size_t>(y) * w + x) * 4],
                        &src.bgra[(static_cast<std::size_t>(sy) * src.width + sx) * 4], 4);
        }
    }
}
