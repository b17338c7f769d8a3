// The audio device: a mixer and the output the description asked for.
#include "platform/audio/audio.h"

#include "platform/audio/audio_mixer.h"

namespace plat {

namespace {
constexpr int kDefaultRate = 44100;
constexpr int kDefaultChunkFrames = 1024;
}  // namespace

// The mixer is declared first so that the output, which may still be pulling from it on its own
// thread, is closed before the mixer goes away.
struct AudioDevice::State {
    // The SDL output keeps a reference to this mixer, which holds because State sits on the heap
    // and does not move while the output lives.
    AudioMixer mixer;
    std::unique_ptr<AudioOutput> output;
    // Filled by AudioOpenSdl when opening fails; otherwise it stays empty.
    std::string error;
};

// A failed open leaves the output null instead of throwing, and Ok() reads that null as the
// device's whole failure state.
AudioDevice::AudioDevice(const AudioDeviceDesc& desc) : state_(std::make_unique<State>()) {
    int rate = desc.rate > 0 ? desc.rate : kDefaultRate;
    int chunk = desc.chunkFrames > 0 ? desc.chunkFrames : kDefaultChunkFrames;
    if (desc.backend == AudioBackend::Null) {
        state_->output = AudioOpenNull(rate);
    } else {
        state_->output = AudioOpenSdl(state_->mixer, rate, chunk, &state_->error);
    }
    if (state_->output != nullptr) {
        // The null output knows nothing of the mixer, so its rate has to be passed on here; until
        // a rate is set, Mix produces silence. The SDL path has already set the same value before
        // its callbacks began.
        state_->mixer.SetOutputRate(state_->output->Rate());
    }
}

AudioDevice::~AudioDevice() {
    state_->output.reset();
}

bool AudioDevice::Ok() const { return state_->output != nullptr; }
const std::string& AudioDevice::Error() const { return state_->error; }
int AudioDevice::OutputRate() const { return Ok() ? state_->output->Rate() : 0; }

// On a failed device this gives id 0, which the mixer's lookup refuses, so the calls that merely
// forward a handle need no Ok() check of their own.
AudioBuffer AudioDevice::CreateBuffer(const AudioBufferDesc& desc) {
    return Ok() ? state_->mixer.Create(desc) : AudioBuffer{};
}

void AudioDevice::DestroyBuffer(AudioBuffer buffer) { state_->mixer.Destroy(buffer); }
bool AudioDevice::IsValid(AudioBuffer buffer) const { return state_->mixer.IsValid(buffer); }

bool AudioDevice::SetVolume(AudioBuffer buffer, int hundredthsDb) {
    return state_->mixer.SetVolume(buffer, hundredthsDb);
}

bool AudioDevice::SetPan(AudioBuffer buffer, int pan) { return state_->mixer.SetPan(buffer, pan); }

bool AudioDevice::Play(AudioBuffer buffer, bool loop) {
    return Ok() && state_->mixer.Play(buffer, loop);
}

bool AudioDevice::Stop(AudioBuffer buffer) { return state_->mixer.Stop(buffer); }

bool AudioDevice::SetPosition(AudioBuffer buffer, std::uint32_t bytes) {
    return state_->mixer.SetPosition(buffer, bytes);
}

bool AudioDevice::Position(AudioBuffer buffer, std::uint32_t* bytes) const {
    return state_->mixer.Position(buffer, bytes);
}

bool AudioDevice::IsPlaying(AudioBuffer buffer) const { return state_->mixer.IsPlaying(buffer); }

// Mixes on the caller's thread. Zero frames succeed even with a null pointer, since nothing is
// written then; an output that pulls for itself is refused, as a second reader would take frames
// out of its sound.
bool AudioDevice::Render(std::int16_t* out, int frames) {
    if (!Ok() || state_->output->PullsItself() || frames < 0 || (frames > 0 && out == nullptr)) {
        return false;
    }
    state_->mixer.Mix(out, frames);
    return true;
}

// The mixer and the caller share ownership, so either may let go first. A capacity of zero or less
// is refused here, before AudioStream's constructor would raise it to 1.
std::shared_ptr<AudioStream> AudioDevice::CreateStream(int capacityFrames) {
    if (!Ok() || capacityFrames <= 0) return nullptr;
    auto stream = std::make_shared<AudioStream>(capacityFrames);
    state_->mixer.AddStream(stream);
    return stream;
}

void AudioDevice::RemoveStream(const std::shared_ptr<AudioStream>& stream) {
    if (stream) state_->mixer.RemoveStream(stream);
}

// The null output: nothing but a rate; Render pulls.
namespace {
class NullOutput final : public AudioOutput {
public:
    explicit NullOutput(int rate) : rate_(rate) {}
    int Rate() const override { return rate_; }
    // This answer is what lets AudioDevice::Render through.
    bool PullsItself() const override { return false; }

private:
    int rate_;
};
}  // namespace

std::unique_ptr<AudioOutput> AudioOpenNull(int rate) { return std::make_unique<NullOutput>(rate); }

}  // namespace plat
