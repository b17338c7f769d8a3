/*
 * Checks the RIFF/WAVE reader by building small file images in memory and comparing the parsed
 * result with the values they were built from. Accepted images must give a plain PCM format and a
 * sample range inside the image; malformed ones must give the expected refusal and no samples. A
 * size that runs past the end is refused for other chunks but clamped for the data chunk, which
 * the last two tests pin down.
 */
#include "runtime/sound/wave_riff.h"

#include "tests/sound/support/wav_builder.h"

#include <gtest/gtest.h>

namespace {

using wavtest::Bytes;
using wavtest::Chunk;
using wavtest::Fmt;
using wavtest::FmtExtensible;
using wavtest::Wav;

// The result's samples point into b, not into a copy, so b must outlive any use of them.
WaveRiff Parse(const Bytes& b) { return Wave_ParseRiff(b.data(), b.size()); }

// Bytes step by 7 from 0x40 (0x40, 0x47, 0x4E), so up to the 20 used here all differ, and a range
// read from a wrong offset compares unequal.
Bytes Samples(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = std::uint8_t(0x40 + i * 7);
    }
    return b;
}

struct AcceptCase {
    const char* name;
    Bytes image;
    int channels, rate, bits;
    Bytes data;
};

TEST(WaveRiff, ReadsFormatAndSamples) {
    Bytes d8 = Samples(9), d16 = Samples(20);
    Bytes odd = {'a', 'b', 'c'};
    // 17 bytes: "INFO", "INAM", a size of 5 and "name" with its terminator. The odd total makes
    // the writer add a pad byte.
    Bytes list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'n', 'a', 'm', 'e', 0};
    const AcceptCase cases[] = {
        {"8-bit mono", Wav({{"fmt ", Fmt(1, 1, 11025, 8)}, {"data", d8}}), 1, 11025, 8, d8},
        {"8-bit stereo", Wav({{"fmt ", Fmt(1, 2, 22050, 8)}, {"data", d16}}), 2, 22050, 8, d16},
        {"16-bit mono", Wav({{"fmt ", Fmt(1, 1, 44100, 16)}, {"data", d16}}), 1, 44100, 16, d16},
        {"16-bit stereo", Wav({{"fmt ", Fmt(1, 2, 48000, 16)}, {"data", d16}}), 2, 48000, 16, d16},
        // Without the pad byte skipped, the walk would read "\0dat" and lose the data chunk.
        {"odd chunk before data",
         Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"junk", odd}, {"data", d8}}), 1, 8000, 8, d8},
        {"odd LIST between fmt and data",
         Wav({{"fmt ", Fmt(1, 2, 44100, 16)}, {"LIST", list}, {"data", d16}}), 2, 44100, 16, d16},
        {"chunk before fmt", Wav({{"LIST", list}, {"fmt ", Fmt(1, 1, 8000, 8)}, {"data", d8}}), 1,
         8000, 8, d8},
        {"fmt with extra size", [&] {
             // The body grows to 18 bytes with an extra size of zero, so data is found only by
             // stepping over the chunk's stated size, not a fixed 16.
             Bytes f = Fmt(1, 1, 22050, 16);
             wavtest::Put16(f, 0);
             return Wav({{"fmt ", f}, {"data", d16}});
         }(), 1, 22050, 16, d16},
        {"extensible PCM", Wav({{"fmt ", FmtExtensible(2, 44100, 16, 1)}, {"data", d16}}), 2, 44100,
         16, d16},
        {"odd data at the end without its pad",
         Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", d8, std::nullopt, false}}), 1, 8000, 8, d8},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.name);
        WaveRiff r = Parse(c.image);
        ASSERT_EQ(r.refusal, WaveRefusal::None) << Wave_RefusalText(r.refusal);
        // The extensible image carries tag 0xFFFE and 22 extra bytes, yet must come out as tag 1
        // with extra size 0, like the plain ones.
        EXPECT_EQ(r.format.formatTag, 1);
        EXPECT_EQ(r.format.channels, c.channels);
        EXPECT_EQ(r.format.samplesPerSecond, std::uint32_t(c.rate));
        // For 16-bit stereo at 48000 Hz this is 2 * 16 / 8 = 4 bytes a frame, and 192000 bytes a
        // second below.
        EXPECT_EQ(r.format.blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(r.format.averageBytesPerSecond, std::uint32_t(c.rate * c.channels * c.bits / 8));
        EXPECT_EQ(r.format.bitsPerSample, c.bits);
        EXPECT_EQ(r.format.extraSize, 0);
        EXPECT_FALSE(r.dataClamped);
        // The pad byte is not counted: the nine-byte bodies give 9 whether or not a pad follows. A
        // mismatch stops here, before the range is read.
        ASSERT_EQ(r.dataSize, c.data.size());
        ASSERT_NE(r.samples, nullptr);
        EXPECT_EQ(Bytes(r.samples, r.samples + r.dataSize), c.data);
        EXPECT_GE(r.samples, c.image.data());
        EXPECT_LE(r.samples + r.dataSize, c.image.data() + c.image.size());
    }
}

TEST(WaveRiff, TheLastFmtBeforeDataHolds) {
    // The image is a temporary that dies with this statement, so only the format, held by value,
    // may be read from r afterwards.
    WaveRiff r = Parse(
        Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"fmt ", Fmt(1, 2, 44100, 16)}, {"data", Samples(8)}}));
    ASSERT_EQ(r.refusal, WaveRefusal::None);
    EXPECT_EQ(r.format.channels, 2);
    EXPECT_EQ(r.format.samplesPerSecond, 44100u);
}

struct RefuseCase {
    const char* name;
    Bytes image;
    WaveRefusal why;
};

TEST(WaveRiff, Refusals) {
    Bytes good = Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", Samples(4)}});
    // Cutting the 16-byte body to 14 drops its last field, the bits per sample.
    Bytes fmt14 = Fmt(1, 1, 8000, 8);
    fmt14.resize(14);
    Bytes extShort = Fmt(0xFFFE, 2, 44100, 16);  // extensible tag, but no room for a sub-format
    // The cuts of the 48-byte good image follow its layout: 11 is one short of the RIFF header, 12
    // is exactly that header, 17 leaves five of the eight chunk header bytes, and 30 leaves ten of
    // the sixteen fmt bytes.
    const RefuseCase cases[] = {
        {"empty", {}, WaveRefusal::TooShort},
        {"truncated header", Bytes(good.begin(), good.begin() + 11), WaveRefusal::TooShort},
        {"not RIFF", [&] { Bytes b = good; b[3] = 'X'; return b; }(), WaveRefusal::NotRiffWave},
        {"not WAVE", [&] { Bytes b = good; b[8] = 'A'; return b; }(), WaveRefusal::NotRiffWave},
        {"header only", Bytes(good.begin(), good.begin() + 12), WaveRefusal::NoData},
        {"chunk header cut short", Bytes(good.begin(), good.begin() + 17),
         WaveRefusal::ChunkPastEnd},
        {"fmt body cut short", Bytes(good.begin(), good.begin() + 30), WaveRefusal::ChunkPastEnd},
        {"chunk past the end", Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"LIST", Samples(6), 100u}}),
         WaveRefusal::ChunkPastEnd},
        {"fmt shorter than 16", Wav({{"fmt ", fmt14}, {"data", Samples(4)}}),
         WaveRefusal::FormatTooShort},
        {"ADPCM", Wav({{"fmt ", Fmt(2, 1, 8000, 4)}, {"data", Samples(4)}}), WaveRefusal::NotPcm},
        {"IEEE float", Wav({{"fmt ", Fmt(3, 1, 8000, 32)}, {"data", Samples(4)}}),
         WaveRefusal::NotPcm},
        {"mu-law", Wav({{"fmt ", Fmt(7, 1, 8000, 8)}, {"data", Samples(4)}}), WaveRefusal::NotPcm},
        {"extensible float", Wav({{"fmt ", FmtExtensible(2, 44100, 32, 3)}, {"data", Samples(8)}}),
         WaveRefusal::NotPcm},
        {"extensible without sub-format", Wav({{"fmt ", extShort}, {"data", Samples(8)}}),
         WaveRefusal::NotPcm},
        {"no data", Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"LIST", Samples(4)}}), WaveRefusal::NoData},
        {"data before fmt", Wav({{"data", Samples(4)}, {"fmt ", Fmt(1, 1, 8000, 8)}}),
         WaveRefusal::NoFormat},
        // A 32-bit offset would wrap to just behind the chunk, or onto itself, and loop.
        {"size 2^32-1", Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"LIST", {}, 0xFFFFFFFFu}, {"data", Samples(4)}}),
         WaveRefusal::ChunkPastEnd},
        {"size 2^32-8", Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"LIST", {}, 0xFFFFFFF8u}, {"data", Samples(4)}}),
         WaveRefusal::ChunkPastEnd},
        {"fmt size 2^32-2", Wav({{"fmt ", Fmt(1, 1, 8000, 8), 0xFFFFFFFEu}, {"data", Samples(4)}}),
         WaveRefusal::ChunkPastEnd},
    };
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        WaveRiff r = Parse(c.image);
        EXPECT_EQ(r.refusal, c.why) << Wave_RefusalText(r.refusal);
        // A refusal leaves no partial result, even where a valid fmt was read before the fault.
        EXPECT_EQ(r.samples, nullptr);
        EXPECT_EQ(r.dataSize, 0u);
        EXPECT_STRNE(Wave_RefusalText(r.refusal), "unknown refusal");
    }
}

TEST(WaveRiff, DataLongerThanTheFileIsClampedToTheBytesPresent) {
    for (std::uint32_t claimed : {1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        // Ten bytes are present after the 44 bytes of headers and fmt, whatever the claim; the two
        // largest claims would overflow or turn negative in signed 32-bit sums.
        Bytes b = Wav({{"fmt ", Fmt(1, 2, 44100, 16)}, {"data", Samples(10), claimed}});
        WaveRiff r = Parse(b);
        ASSERT_EQ(r.refusal, WaveRefusal::None);
        EXPECT_TRUE(r.dataClamped);
        // The clamp keeps all ten bytes, although a frame is 4 bytes here, so the size need not be
        // a whole number of frames.
        EXPECT_EQ(r.dataSize, 10u);
        EXPECT_EQ(r.samples + r.dataSize, b.data() + b.size());
    }
}

TEST(WaveRiff, DataChunkWithNoBytesLeftIsEmpty) {
    Bytes b = Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", {}, 50u}});
    // A data header with nothing behind it still counts as data found: the parse succeeds with
    // size 0, unlike an image with no data chunk, which is refused as NoData.
    WaveRiff r = Parse(b);
    ASSERT_EQ(r.refusal, WaveRefusal::None);
    EXPECT_EQ(r.dataSize, 0u);
    EXPECT_TRUE(r.dataClamped);
}

}  // namespace
