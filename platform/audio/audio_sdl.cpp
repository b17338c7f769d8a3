// The SDL2 output: a stereo 16-bit device whose callback thread pulls the mix.
#include "platform/audio/audio_mixer.h"

#include <SDL.h>

#if defined(QUILLON_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif

#include <memory>

namespace plat {

namespace {

// Without a sound card SDL's ALSA driver makes ALSA print its complaints on the terminal, and SDL
// may log its own. The caller reports the one reason that matters (SDL_GetError) in the program's
// log, so both stay quiet while the output starts; SDL's log hook is given back afterwards.
#if defined(QUILLON_HAVE_ALSA)
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

class QuietAudioStart {
public:
    QuietAudioStart() {
#if defined(QUILLON_HAVE_ALSA)
        // ALSA's hook is process-wide and SDL loads the same library, so it holds for SDL's calls;
        // it stays: a card that goes away later would complain the same way.
        snd_lib_error_set_handler(&QuietAlsaError);
#endif
        SDL_LogGetOutputFunction(&previous_, &previousData_);
        SDL_LogSetOutputFunction(&Drop, nullptr);
    }
    ~QuietAudioStart() { SDL_LogSetOutputFunction(previous_, previousData_); }
    QuietAudioStart(const QuietAudioStart&) = delete;
    QuietAudioStart& operator=(const QuietAudioStart&) = delete;

private:
    static void SDLCALL Drop(void*, int, SDL_LogPriority, const char*) {}
    SDL_LogOutputFunction previous_ = nullptr;
    void* previousData_ = nullptr;
};

class SdlOutput final : public AudioOutput {
public:
    ~SdlOutput() override {
        // Closing waits for a callback in progress, so the mixer is untouched afterwards.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    int Rate() const override { return rate_; }
    bool PullsItself() const override { return true; }

    static std::unique_ptr<AudioOutput> Open(AudioMixer& mixer, int rate, int chunkFrames,
                                             std::string* error) {
        QuietAudioStart quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = std::string("audio: SDL could not start its audio: ") + SDL_GetError();
            return nullptr;
        }
        auto out = std::make_unique<SdlOutput>(mixer);
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(chunkFrames);
        want.callback = &SdlOutput::Callback;
        want.userdata = out.get();
        SDL_AudioSpec have{};
        // SDL converts the format and channels for us; a different rate we take and resample to.
        SDL_AudioDeviceID device =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device == 0) {
            *error = std::string("audio: no output device: ") + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        out->device_ = device;
        out->rate_ = have.freq;
        // The device starts paused; the mixer learns the rate before the first callback.
        mixer.SetOutputRate(have.freq);
        SDL_PauseAudioDevice(device, 0);
        return out;
    }

    explicit SdlOutput(AudioMixer& mixer) : mixer_(mixer) {}

private:

    static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<SdlOutput*>(userdata);
        self->mixer_.Mix(reinterpret_cast<std::int16_t*>(stream), len / 4);
    }

    AudioMixer& mixer_;
    SDL_AudioDeviceID device_ = 0;
    int rate_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOpenSdl(AudioMixer& mixer, int rate, int chunkFrames,
                                          std::string* error) {
    return SdlOutput::Open(mixer, rate, chunkFrames, error);
}

}  // namespace plat
