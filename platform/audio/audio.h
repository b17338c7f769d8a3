// Sound output: buffers of PCM mixed in software and sent to an output.
//
// Does: hold secondary buffers of 8-bit (unsigned) or 16-bit (signed, little-endian) PCM, mono or
// stereo, at any rate from 1000 to 192000 Hz; mix every playing buffer into one stereo 16-bit
// stream at the output's rate (linear resampling), each with its own volume and pan; play once or
// looping, stop, seek, report position and whether it is still playing. Two outputs: SDL2 (its
// own thread pulls the mix) and a null output that mixes only when asked, into memory, so tests
// can check what would be heard.
// Also a stream voice (AudioStream): a producer on any thread pushes 16-bit stereo frames at the
// output rate into a bounded ring; the mix pulls them, an underrun plays silence, and the count of
// frames played is the clock that media playback runs by.
// Does not: decode files (the runtime parses WAV), 3D positioning, effects, change a buffer's data
// or rate after creation, resample a stream, or pick among several devices.
//
// A device that failed to open is still a device: every call on it is a quiet no-op that reports
// failure (CreateBuffer gives the invalid handle, Play gives false), so no caller needs a
// separate "no sound" path to stay safe.
//
// Units, as the runtime uses them:
// - Volume is an attenuation in hundredths of a decibel, 0 (full) down to -10000 (silent).
//   Linear gain = 10^(volume / 2000); -10000 is taken as exact silence rather than 10^-5.
// - Pan is in the same units, -10000 (left only) .. 0 (centre) .. 10000 (right only). It never
//   boosts a side: pan p > 0 attenuates the left channel by p (gain 10^(-p / 2000)) and leaves
//   the right alone; p < 0 attenuates the right by -p. At +-10000 the far side is silent.
//   A mono buffer feeds the same sample to both sides before the pan gains apply.
//
// Thread safety: every member may be called from any thread. The mixer's state sits under one
// lock that the SDL thread takes for the length of each mix, so a call waits at most for one
// chunk's mix, never for the device itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

constexpr int kAudioVolumeSilent = -10000;
constexpr int kAudioVolumeFull = 0;
constexpr int kAudioPanLeft = -10000;
constexpr int kAudioPanCentre = 0;
constexpr int kAudioPanRight = 10000;

// Slot index and generation; 0 is never a valid buffer. A handle whose buffer was destroyed is
// recognised as stale (its generation no longer matches) and every call on it fails.
struct AudioBuffer {
    std::uint32_t id = 0;
};

enum class AudioBackend {
    Sdl,   // SDL2's audio device (set SDL_AUDIODRIVER=dummy to run without hardware)
    Null,  // no device; Render mixes on demand
};

// A stream voice: a bounded ring of interleaved 16-bit stereo frames at the output's rate. Push
// and Clear from any one producer thread; the mix takes frames out on its own. Frames played are
// counted only when real frames were taken, so the count stops during an underrun.
class AudioStream {
public:
    explicit AudioStream(int capacityFrames);
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    int CapacityFrames() const { return capacity_; }
    // Copies as many of the frames as fit and returns how many did.
    int Push(const std::int16_t* frames, int count);
    // Frames waiting to be played.
    int Buffered() const;
    int Free() const { return capacity_ - Buffered(); }
    // Drops what waits and sets the played count back to 0.
    void Clear();
    std::uint64_t PlayedFrames() const;
    // Volume in hundredths of a decibel, as buffers take it.
    void SetVolume(int hundredthsDb);

    // The mix's side: adds up to `frames` frames scaled by the volume into `acc` (stereo floats).
    void MixInto(float* acc, int frames);

private:
    mutable std::mutex lock_;
    int capacity_;
    std::vector<std::int16_t> ring_;
    int read_ = 0;
    int count_ = 0;
    std::uint64_t played_ = 0;
    float gain_ = 1.0f;
};

struct AudioDeviceDesc {
    AudioBackend backend = AudioBackend::Sdl;
    int rate = 0;          // output rate in Hz; 0 means 44100. SDL may give another; see OutputRate
    int chunkFrames = 0;   // frames SDL asks for per callback; 0 means 1024
};

struct AudioFormat {
    int channels = 0;          // 1 or 2
    int samplesPerSecond = 0;  // 1000 .. 192000
    int bitsPerSample = 0;     // 8 or 16
};

struct AudioBufferDesc {
    AudioFormat format;
    const void* data = nullptr;  // PCM frames, interleaved; copied, the caller keeps its memory
    std::size_t size = 0;        // bytes; a trailing partial frame is dropped
};

class AudioDevice {
public:
    explicit AudioDevice(const AudioDeviceDesc& desc = {});
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // False when the output could not be opened; Error() then says why.
    bool Ok() const;
    const std::string& Error() const;
    // The rate the mix is produced at (0 when not Ok).
    int OutputRate() const;

    // Fails (invalid handle) on a device that is not Ok, an unsupported format or no whole frame.
    AudioBuffer CreateBuffer(const AudioBufferDesc& desc);
    // Stops and frees the buffer; the handle and any copy of it become stale.
    void DestroyBuffer(AudioBuffer buffer);
    bool IsValid(AudioBuffer buffer) const;

    // Out-of-range values are refused and leave the setting unchanged.
    bool SetVolume(AudioBuffer buffer, int hundredthsDb);
    bool SetPan(AudioBuffer buffer, int pan);

    // Starts from the current position. Playing a buffer that already plays only changes its
    // looping. A one-shot that reaches its end stops there and its position returns to 0.
    bool Play(AudioBuffer buffer, bool loop);
    // Stops and keeps the position, so Play resumes.
    bool Stop(AudioBuffer buffer);
    // Position in bytes of the buffer's data, rounded down to a frame; past the end is refused.
    bool SetPosition(AudioBuffer buffer, std::uint32_t bytes);
    // False for an invalid handle; otherwise the position in bytes.
    bool Position(AudioBuffer buffer, std::uint32_t* bytes) const;
    bool IsPlaying(AudioBuffer buffer) const;

    // A stream voice that the mix pulls from until RemoveStream; null on a device that is not
    // Ok. The caller may keep the stream past the device's end: it is simply no longer pulled.
    std::shared_ptr<AudioStream> CreateStream(int capacityFrames);
    void RemoveStream(const std::shared_ptr<AudioStream>& stream);

    // Null output only: mixes `frames` stereo frames (left, right interleaved) into `out` and
    // advances every playing buffer by that much. False (and nothing written) on the SDL output,
    // whose own thread does this, or on a device that is not Ok.
    bool Render(std::int16_t* out, int frames);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Gain of an attenuation in hundredths of a decibel (see the note at the top).
float AudioGainOfVolume(int hundredthsDb);
// Left and right gains of a pan.
void AudioPanGains(int pan, float* left, float* right);

}  // namespace plat
