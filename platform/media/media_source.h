// Internal to platform/media: what the player asks of a decoded source (FFmpeg or FluidSynth).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace plat::media {

class Source {
public:
    virtual ~Source() = default;
    virtual bool HasSound() const = 0;
    virtual bool HasVideo() const { return false; }
    virtual int Width() const { return 0; }
    virtual int Height() const { return 0; }
    virtual double FrameRate() const { return 0.0; }
    // Back to the beginning; false when the source cannot (the player then opens it again).
    virtual bool Rewind() { return false; }
    // Up to `frames` interleaved stereo 16-bit frames at the rate the source was opened with;
    // fewer only at the end, 0 once it has ended (or a decoding error ended it).
    virtual int ReadSound(std::int16_t* out, int frames) = 0;
    // Makes the frame due at `seconds` the current one. False once the video has ended by then.
    virtual bool AdvanceVideo(double) { return false; }
    virtual bool DrawVideo(Bitmap32&) { return false; }
    // Grows by one each time another frame becomes the current one; -1 before the first.
    virtual std::int64_t FrameSerial() const { return -1; }
};

// Where a source reads from: a file by its (resolved) path, or bytes of our own.
struct Input {
    std::string path;                  // used when `bytes` is empty
    std::vector<std::uint8_t> bytes;
};

std::unique_ptr<Source> OpenContainer(const Input& input, int rate, std::string* reason);
std::unique_ptr<Source> OpenMidi(const std::vector<std::uint8_t>& bytes, int rate, std::string* reason);

// The checks a MIDI file's header must pass before FluidSynth sees it.
bool MidiHeaderOk(const std::uint8_t* data, std::size_t size);

}  // namespace plat::media
