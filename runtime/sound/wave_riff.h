// The RIFF/WAVE reader: finds the format and the PCM bytes of a WAV file image.
// A pure function over bytes in memory; loading the file, the sound slots and the log are the
// caller's.
#pragma once

#include <cstddef>
#include <cstdint>

// The format of a loaded sound, in the order the fields are handed to the audio layer.
struct WaveFormat {
    std::uint16_t formatTag = 0;  // 1 (PCM); an extensible PCM file is reported as 1 too
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;  // always 0: nothing past the PCM fields is kept
};

enum class WaveRefusal {
    None,
    TooShort,         // fewer than the 12 bytes of the RIFF header
    NotRiffWave,      // no "RIFF" ... "WAVE" at the start
    ChunkPastEnd,     // a chunk header or body runs past the end before "data" was found
    FormatTooShort,   // a "fmt" chunk of fewer than 16 bytes
    NotPcm,           // a format tag other than PCM (or extensible with a PCM sub-format)
    NoFormat,         // "data" came before any "fmt"
    NoData,           // the chunks ended without a "data" chunk
};

struct WaveRiff {
    WaveRefusal refusal = WaveRefusal::None;
    WaveFormat format;
    const std::uint8_t* samples = nullptr;  // inside the image; null when refused
    std::uint32_t dataSize = 0;             // bytes at `samples`, cut to what the image holds
    bool dataClamped = false;               // the "data" chunk claimed more than the image holds
};

// Walks the chunks from offset 12 (each padded to an even length) up to the first "data".
// A refusal leaves `samples` null and says why; a "data" chunk that runs past the end is kept
// with the bytes present rather than refused, since a cut-off recording still plays.
WaveRiff Wave_ParseRiff(const std::uint8_t* image, std::size_t size);

// A short English phrase for the log, e.g. "the format is not PCM".
const char* Wave_RefusalText(WaveRefusal refusal);
