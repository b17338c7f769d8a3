// The software mixer: buffers in a slot pool with generations, mixed with linear resampling.
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
// Handles store index + 1, so the highest index, 0xFFFE, becomes 0xFFFF and still fits its 16
// bits.
constexpr std::uint32_t kMaxSlots = 0xFFFF;  // the index takes the low 16 bits of a handle

// The generation fills the high half and index + 1 the low half, which keeps every handle nonzero.
// Slot 0 in its first use, generation 1, gives 0x00010001; after a destroy and reuse it gives
// 0x00020001.
std::uint32_t HandleId(std::uint32_t index, std::uint16_t generation) {
    return (std::uint32_t(generation) << 16) | (index + 1);
}

}  // namespace

// Both ends are settled without pow, so silence is exactly 0 and values above full never amplify.
// For example, -600 gives 10^-0.3, about 0.501.
float AudioGainOfVolume(int hundredthsDb) {
    if (hundredthsDb <= kAudioVolumeSilent) {
        return 0.0f;
    }
    if (hundredthsDb >= kAudioVolumeFull) {
        return 1.0f;
    }
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// A pan of 600 gives about 0.501 on the left and 1 on the right. The sign is flipped for the left
// because the gain function expects an attenuation of zero or below.
void AudioPanGains(int pan, float* left, float* right) {
    *left = pan > 0 ? AudioGainOfVolume(-pan) : 1.0f;
    *right = pan < 0 ? AudioGainOfVolume(pan) : 1.0f;
}

// Takes the lock because MixVoice divides by this rate, possibly on the output's thread.
void AudioMixer::SetOutputRate(int rate) {
    std::lock_guard<std::mutex> hold(lock_);
    rate_ = rate;
}

int AudioMixer::OutputRate() const {
    std::lock_guard<std::mutex> hold(lock_);
    return rate_;
}

// The caller must hold lock_ and keep holding it while using the result: Create may grow voices_,
// which moves the voices and leaves old pointers dangling.
AudioMixer::Voice* AudioMixer::Find(AudioBuffer buffer) {
    std::uint32_t index = (buffer.id & 0xFFFF);
    if (index == 0 || index > voices_.size()) {
        return nullptr;
    }
    Voice& voice = voices_[index - 1];
    // A destroyed slot is caught by the used flag; once the slot is reused, the differing
    // generation catches the old handle.
    if (!voice.used || voice.generation != (buffer.id >> 16)) {
        return nullptr;
    }
    return &voice;
}

const AudioMixer::Voice* AudioMixer::Find(AudioBuffer buffer) const {
    // Casting const away is sound here because the other overload only reads; it exists to keep
    // one copy of the lookup.
    return const_cast<AudioMixer*>(this)->Find(buffer);
}

AudioBuffer AudioMixer::Create(const AudioBufferDesc& desc) {
    const AudioFormat& f = desc.format;
    if ((f.channels != 1 && f.channels != 2) || (f.bitsPerSample != 8 && f.bitsPerSample != 16) ||
        f.samplesPerSecond < kMinRate || f.samplesPerSecond > kMaxRate || desc.data == nullptr) {
        return {};
    }
    // Stereo 16-bit gives 4 bytes a frame, so 10 bytes of data make 2 frames and the last 2 bytes
    // are dropped.
    int blockAlign = f.channels * f.bitsPerSample / 8;
    std::size_t frames = desc.size / blockAlign;
    // The frame count must fit 32 bits, as it is stored in that width and compared with the upper
    // half of a 32.32 position.
    if (frames == 0 || frames > 0xFFFFFFFFu) {
        return {};
    }

    // Convert outside the lock: the SDL thread must not wait on a large copy.
    std::vector<std::int16_t> samples(frames * f.channels);
    const auto* bytes = static_cast<const std::uint8_t*>(desc.data);
    if (f.bitsPerSample == 8) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Unsigned 8-bit PCM is centred on 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            samples[i] = static_cast<std::int16_t>((int(bytes[i]) - 128) * 256);
        }
    } else {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Joining the bytes by hand reads little-endian data the same on any host and needs no
            // alignment of the caller's memory.
            samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
    }

    std::lock_guard<std::mutex> hold(lock_);
    std::uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        if (voices_.size() >= kMaxSlots) {
            return {};
        }
        index = static_cast<std::uint32_t>(voices_.size());
        voices_.emplace_back();
    }
    Voice& voice = voices_[index];
    // Read before the reset below, which would otherwise lose it and let handles from the slot's
    // earlier use match again.
    std::uint16_t generation = voice.generation;
    // Returns a reused slot to its defaults: stopped, position 0, full volume and centred pan.
    voice = Voice{};
    voice.generation = static_cast<std::uint16_t>(generation + 1 == 0 ? 1 : generation + 1);
    voice.used = true;
    voice.channels = f.channels;
    voice.rate = f.samplesPerSecond;
    voice.blockAlign = blockAlign;
    voice.samples = std::move(samples);
    voice.frames = static_cast<std::uint32_t>(frames);
    return AudioBuffer{HandleId(index, voice.generation)};
}

// A stale or repeated destroy fails in Find and returns early, so a slot cannot enter freeSlots_
// twice and be handed to two buffers.
void AudioMixer::Destroy(AudioBuffer buffer) {
    std::vector<std::int16_t> released;  // freed after the lock is let go
    {
        std::lock_guard<std::mutex> hold(lock_);
        Voice* voice = Find(buffer);
        if (voice == nullptr) {
            return;
        }
        released.swap(voice->samples);
        voice->used = false;
        voice->playing = false;
        freeSlots_.push_back((buffer.id & 0xFFFF) - 1);
    }
}

bool AudioMixer::IsValid(AudioBuffer buffer) const {
    std::lock_guard<std::mutex> hold(lock_);
    return Find(buffer) != nullptr;
}

bool AudioMixer::SetVolume(AudioBuffer buffer, int hundredthsDb) {
    std::lock_guard<std::mutex> hold(lock_);
    Voice* voice = Find(buffer);
    if (voice == nullptr || hundredthsDb < kAudioVolumeSilent || hundredthsDb > kAudioVolumeFull) {
        return false;
    }
    voice->volume = hundredthsDb;
    return true;
}

bool AudioMixer::SetPan(AudioBuffer buffer, int pan) {
    std::lock_guard<std::mutex> hold(lock_);
    Voice* voice = Find(buffer);
    if (voice == nullptr || pan < kAudioPanLeft || pan > kAudioPanRight) {
        return false;
    }
    voice->pan = pan;
    return true;
}

bool AudioMixer::Play(AudioBuffer buffer, bool loop) {
    std::lock_guard<std::mutex> hold(lock_);
    Voice* voice = Find(buffer);
    if (voice == nullptr) {
        return false;
    }
    // The position is left alone, so a stopped buffer resumes where it was and a playing one
    // carries on with the new loop setting.
    voice->playing = true;
    voice->loop = loop;
    return true;
}

bool AudioMixer::Stop(AudioBuffer buffer) {
    std::lock_guard<std::mutex> hold(lock_);
    Voice* voice = Find(buffer);
    if (voice == nullptr) {
        return false;
    }
    voice->playing = false;
    return true;
}

bool AudioMixer::SetPosition(AudioBuffer buffer, std::uint32_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    Voice* voice = Find(buffer);
    if (voice == nullptr) {
        return false;
    }
    // Whole frames only: in 16-bit stereo, byte 10 falls to frame 2. The offset counts bytes of
    // the caller's format, not of the converted samples, so 8-bit data uses its own smaller frame
    // size.
    std::uint32_t frame = bytes / voice->blockAlign;
    if (frame >= voice->frames) {
        return false;
    }
    // The frame number goes into the upper 32 bits and the fraction becomes zero, so playback
    // starts exactly on a source frame.
    voice->position = std::uint64_t(frame) << 32;
    return true;
}

bool AudioMixer::Position(AudioBuffer buffer, std::uint32_t* bytes) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Voice* voice = Find(buffer);
    if (voice == nullptr) {
        return false;
    }
    *bytes = static_cast<std::uint32_t>(voice->position >> 32) * voice->blockAlign;
    return true;
}

bool AudioMixer::IsPlaying(AudioBuffer buffer) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Voice* voice = Find(buffer);
    return voice != nullptr && voice->playing;
}

// Adds one voice into acc and advances it. Mix calls this with lock_ held and rate_ above zero,
// which the division for the step relies on. The gains are worked out once per call, so a volume
// or pan change is heard from the next mix.
void AudioMixer::MixVoice(Voice& voice, float* acc, int frames) {
    float gain = AudioGainOfVolume(voice.volume);
    float panLeft, panRight;
    AudioPanGains(voice.pan, &panLeft, &panRight);
    float gainLeft = gain * panLeft;
    float gainRight = gain * panRight;
    // Source frames per output frame; equal rates step by exactly one, so nothing is smeared.
    std::uint64_t step = (std::uint64_t(voice.rate) << 32) / std::uint64_t(rate_);
    std::uint64_t end = std::uint64_t(voice.frames) << 32;
    const std::int16_t* s = voice.samples.data();
    int channels = voice.channels;

    for (int i = 0; i < frames; ++i) {
        std::uint32_t a = static_cast<std::uint32_t>(voice.position >> 32);
        std::uint32_t b = a + 1;
        // The frame after the last one does not exist. A one-shot blends its last frame with
        // itself, which holds the value instead of reading past the samples.
        if (b >= voice.frames) {
            b = voice.loop ? 0 : a;  // a looping buffer blends into its start
        }
        // The low 32 bits divided by 2^32 give the fraction between frames a and b. A 22050 Hz
        // buffer on a 44100 Hz output steps by half a frame, so every other output frame lies
        // midway between two source frames.
        float t = static_cast<float>(voice.position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        float left = s[a * channels] + (s[b * channels] - s[a * channels]) * t;
        float right = left;
        if (channels == 2) {
            right = s[a * 2 + 1] + (s[b * 2 + 1] - s[a * 2 + 1]) * t;
        }
        acc[2 * i] += left * gainLeft;
        acc[2 * i + 1] += right * gainRight;

        voice.position += step;
        if (voice.position >= end) {
            if (voice.loop) {
                // The remainder keeps the overshoot, so a loop stays in time. With 100 frames and
                // a step of 2, position 99 moves to 101 and wraps to 1. It also copes with a step
                // longer than the whole buffer.
                voice.position %= end;
            } else {
                voice.playing = false;
                voice.position = 0;
                // The rest of acc keeps what other voices added, so this voice is simply silent
                // from here on.
                return;
            }
        }
    }
}

AudioStream::AudioStream(int capacityFrames)
    : capacity_(capacityFrames > 0 ? capacityFrames : 1), ring_(std::size_t(capacity_) * 2) {}

// Never waits for room: the count is clamped to the free space, and a negative count copies
// nothing. The caller has to offer the remainder again later.
int AudioStream::Push(const std::int16_t* frames, int count) {
    std::lock_guard<std::mutex> hold(lock_);
    int n = std::clamp(count, 0, capacity_ - count_);
    int write = (read_ + count_) % capacity_;
    for (int done = 0; done < n;) {
        // A copy that crosses the ring's end takes two passes. With capacity 8, writing 3 frames
        // at index 7 copies 1 frame there and 2 at index 0. Each frame is two 16-bit samples,
        // hence the 4 bytes.
        int run = std::min(n - done, capacity_ - write);
        std::memcpy(&ring_[std::size_t(write) * 2], frames + std::size_t(done) * 2, std::size_t(run) * 4);
        done += run;
        write = (write + run) % capacity_;
    }
    count_ += n;
    return n;
}

int AudioStream::Buffered() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

void AudioStream::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    // The samples stay in the ring, but with count_ at 0 they are unreachable until Push
    // overwrites them.
    read_ = 0;
    count_ = 0;
    played_ = 0;
}

std::uint64_t AudioStream::PlayedFrames() const {
    std::lock_guard<std::mutex> hold(lock_);
    return played_;
}

void AudioStream::SetVolume(int hundredthsDb) {
    std::lock_guard<std::mutex> hold(lock_);
    gain_ = AudioGainOfVolume(hundredthsDb);
}

// Runs with the mixer's lock already held and then takes the stream's own. No stream method takes
// the mixer's lock, so the two cannot deadlock.
void AudioStream::MixInto(float* acc, int frames) {
    std::lock_guard<std::mutex> hold(lock_);
    int n = std::min(frames, count_);  // the rest is silence
    for (int i = 0; i < n; ++i) {
        acc[2 * i] += ring_[std::size_t(read_) * 2] * gain_;
        acc[2 * i + 1] += ring_[std::size_t(read_) * 2 + 1] * gain_;
        read_ = read_ + 1 == capacity_ ? 0 : read_ + 1;
    }
    count_ -= n;
    // Counts frames handed to the mix, which can be ahead of what the listener has heard by the
    // output's buffering.
    played_ += std::uint64_t(n);
}

void AudioMixer::AddStream(std::shared_ptr<AudioStream> stream) {
    std::lock_guard<std::mutex> hold(lock_);
    streams_.push_back(std::move(stream));
}

// Mix holds the same lock throughout, so once this returns the stream is no longer pulled. A
// stream that is not in the list is ignored.
void AudioMixer::RemoveStream(const std::shared_ptr<AudioStream>& stream) {
    std::shared_ptr<AudioStream> released;  // the last reference may go after the lock
    std::lock_guard<std::mutex> hold(lock_);
    auto it = std::find(streams_.begin(), streams_.end(), stream);
    if (it != streams_.end()) {
        released = std::move(*it);
        streams_.erase(it);
    }
}

void AudioMixer::Mix(std::int16_t* out, int frames) {
    if (frames <= 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Reusing the member buffer avoids an allocation per mix once it has grown to the largest
    // chunk. It is zeroed each time because voices and streams add to it.
    scratch_.assign(std::size_t(frames) * 2, 0.0f);
    if (rate_ > 0) {
        for (Voice& voice : voices_) {
            if (voice.used && voice.playing) {
                MixVoice(voice, scratch_.data(), frames);
            }
        }
        for (const auto& stream : streams_) stream->MixInto(scratch_.data(), frames);
    }
    for (std::size_t i = 0; i < scratch_.size(); ++i) {
        // Voices are summed as floats without scaling, so the total can exceed 16 bits. Two
        // samples of 30000 make 60000, which is held at 32767 instead of wrapping to a negative
        // value.
        float v = std::clamp(scratch_[i], -32768.0f, 32767.0f);
        out[i] = static_cast<std::int16_t>(std::lrint(v));
    }
}

}  // namespace plat
