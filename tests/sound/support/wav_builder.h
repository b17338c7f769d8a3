// Builds small WAV file images in memory for the reader's and the mixer's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wavtest {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

struct Chunk {
    Chunk(std::string id_, Bytes body_, std::optional<std::uint32_t> claimedSize_ = std::nullopt,
          bool pad_ = true)
        : id(std::move(id_)), body(std::move(body_)), claimedSize(claimedSize_), pad(pad_) {}

    std::string id;  // four characters
    Bytes body;
    std::optional<std::uint32_t> claimedSize;  // the size written in the header, when it lies
    bool pad = true;                           // write the pad byte after an odd body
};

// "RIFF" <size> "WAVE" followed by the chunks as given.
inline Bytes Wav(const std::vector<Chunk>& chunks) {
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.begin() + 4);
        Put32(out, c.claimedSize ? *c.claimedSize : std::uint32_t(c.body.size()));
        out.insert(out.end(), c.body.begin(), c.body.end());
        if (c.pad && (c.body.size() & 1)) {
            out.push_back(0);
        }
    }
    std::uint32_t riffSize = std::uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = std::uint8_t(riffSize >> (8 * i));
    }
    return out;
}

inline Bytes Fmt(std::uint16_t tag, int channels, int rate, int bits) {
    Bytes b;
    int align = channels * bits / 8;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * align);
    Put16(b, align);
    Put16(b, bits);
    return b;
}

// The extensible form; `subTag` is the first two bytes of the sub-format GUID.
inline Bytes FmtExtensible(int channels, int rate, int bits, std::uint16_t subTag) {
    Bytes b = Fmt(0xFFFE, channels, rate, bits);
    Put16(b, 22);                 // extra bytes
    Put16(b, bits);               // valid bits
    Put32(b, channels == 2 ? 3 : 4);  // channel mask
    Put16(b, subTag);
    const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 14);
    return b;
}

inline Bytes Pcm16(const std::vector<int>& samples) {
    Bytes b;
    for (int s : samples) {
        Put16(b, std::uint16_t(std::int16_t(s)));
    }
    return b;
}

}  // namespace wavtest
