// Internal to platform/audio: the software mixer and what an output back end supplies.
// Nothing outside platform/audio includes this header.
#pragma once

#include "platform/audio/audio.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// Every playing buffer mixed into stereo 16-bit frames. All members take the lock; the SDL
// thread calls Mix, any thread calls the rest.
class AudioMixer {
public:
    // Set once the output knows its rate, before it starts pulling.
    void SetOutputRate(int rate);
    int OutputRate() const;

    AudioBuffer Create(const AudioBufferDesc& desc);
    void Destroy(AudioBuffer buffer);
    bool IsValid(AudioBuffer buffer) const;
    bool SetVolume(AudioBuffer buffer, int hundredthsDb);
    bool SetPan(AudioBuffer buffer, int pan);
    bool Play(AudioBuffer buffer, bool loop);
    bool Stop(AudioBuffer buffer);
    bool SetPosition(AudioBuffer buffer, std::uint32_t bytes);
    bool Position(AudioBuffer buffer, std::uint32_t* bytes) const;
    bool IsPlaying(AudioBuffer buffer) const;

    void AddStream(std::shared_ptr<AudioStream> stream);
    void RemoveStream(const std::shared_ptr<AudioStream>& stream);

    // Writes `frames` interleaved stereo frames and advances the playing buffers.
    void Mix(std::int16_t* out, int frames);

private:
    struct Voice {
        std::uint16_t generation = 0;
        bool used = false;
        int channels = 0;
        int rate = 0;
        int blockAlign = 0;  // bytes of one frame in the caller's format
        std::vector<std::int16_t> samples;  // interleaved, converted to signed 16-bit
        std::uint32_t frames = 0;
        std::uint64_t position = 0;  // source frames, 32.32 fixed point
        int volume = kAudioVolumeFull;
        int pan = kAudioPanCentre;
        bool playing = false;
        bool loop = false;
    };

    Voice* Find(AudioBuffer buffer);
    const Voice* Find(AudioBuffer buffer) const;
    void MixVoice(Voice& voice, float* acc, int frames);

    mutable std::mutex lock_;
    int rate_ = 0;
    std::vector<Voice> voices_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<float> scratch_;
    std::vector<std::shared_ptr<AudioStream>> streams_;
};

// An output back end: opens on construction, stops pulling from the mixer on destruction.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual int Rate() const = 0;
    // True when the back end's own thread pulls the mix (Render is then refused).
    virtual bool PullsItself() const = 0;
};

// Each returns null with `error` set when the output cannot be opened.
std::unique_ptr<AudioOutput> AudioOpenSdl(AudioMixer& mixer, int rate, int chunkFrames,
                                          std::string* error);
std::unique_ptr<AudioOutput> AudioOpenNull(int rate);

}  // namespace plat
