// The RIFF/WAVE chunk walk. Every read is checked against the image size in 64-bit arithmetic,
// so a chunk size near 2^32 ends the walk instead of wrapping the offset.
#include "runtime/sound/wave_riff.h"

#include <cstring>

namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
constexpr std::uint32_t kFmtSize = 16;
// The extensible form adds cbSize, valid bits, the channel mask and a 16-byte sub-format.
constexpr std::uint32_t kExtensibleFmtSize = 40;
constexpr std::size_t kSubFormatOffset = 24;
// The sub-format of extensible PCM: the PCM tag in the first two bytes, then the fixed tail of
// the GUID every extensible WAV sub-format shares.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t Read16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

std::uint32_t Read32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

WaveRiff Refuse(WaveRefusal why) {
    WaveRiff out;
    out.refusal = why;
    return out;
}

}  // namespace

WaveRiff Wave_ParseRiff(const std::uint8_t* image, std::size_t size) {
    if (image == nullptr || size < 12) {
        return Refuse(WaveRefusal::TooShort);
    }
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) {
        return Refuse(WaveRefusal::NotRiffWave);
    }

    WaveRiff out;
    bool haveFormat = false;
    std::uint64_t offset = 12;
    const std::uint64_t end = size;
    while (offset < end) {
        if (end - offset < 8) {
            return Refuse(WaveRefusal::ChunkPastEnd);
        }
        const std::uint8_t* header = image + offset;
        std::uint32_t chunkSize = Read32(header + 4);
        std::uint64_t body = offset + 8;

        if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) {
                return Refuse(WaveRefusal::NoFormat);
            }
            std::uint64_t present = end - body;
            out.samples = image + body;
            out.dataSize = chunkSize;
            if (chunkSize > present) {
                out.dataSize = static_cast<std::uint32_t>(present);
                out.dataClamped = true;
            }
            return out;
        }

        if (chunkSize > end - body) {
            return Refuse(WaveRefusal::ChunkPastEnd);
        }
        // Three characters, so a "fmt" chunk written without its trailing space is still found.
        if (std::memcmp(header, "fmt", 3) == 0) {
            if (chunkSize < kFmtSize) {
                return Refuse(WaveRefusal::FormatTooShort);
            }
            const std::uint8_t* f = image + body;
            std::uint16_t tag = Read16(f);
            if (tag == kTagExtensible) {
                if (chunkSize < kExtensibleFmtSize ||
                    std::memcmp(f + kSubFormatOffset, kPcmSubFormat, sizeof kPcmSubFormat) != 0) {
                    return Refuse(WaveRefusal::NotPcm);
                }
            } else if (tag != kTagPcm) {
                return Refuse(WaveRefusal::NotPcm);
            }
            out.format.formatTag = kTagPcm;
            out.format.channels = Read16(f + 2);
            out.format.samplesPerSecond = Read32(f + 4);
            out.format.averageBytesPerSecond = Read32(f + 8);
            out.format.blockAlign = Read16(f + 12);
            out.format.bitsPerSample = Read16(f + 14);
            out.format.extraSize = 0;
            haveFormat = true;
        }
        // Odd-sized chunks carry a pad byte; a file that ends on it without the pad is fine.
        offset = body + chunkSize + (chunkSize & 1u);
    }
    return Refuse(WaveRefusal::NoData);
}

const char* Wave_RefusalText(WaveRefusal refusal) {
    switch (refusal) {
    case WaveRefusal::None: return "no error";
    case WaveRefusal::TooShort: return "the file is too short for a RIFF header";
    case WaveRefusal::NotRiffWave: return "the file is not RIFF/WAVE";
    case WaveRefusal::ChunkPastEnd: return "a chunk runs past the end of the file";
    case WaveRefusal::FormatTooShort: return "the fmt chunk is shorter than 16 bytes";
    case WaveRefusal::NotPcm: return "the format is not PCM";
    case WaveRefusal::NoFormat: return "the data chunk comes before any fmt chunk";
    case WaveRefusal::NoData: return "there is no data chunk";
    }
    return "unknown refusal";
}
