// The MIDI source: FluidSynth's player and synthesiser, rendered on the calling thread. The player
// is timed by the samples rendered, so it runs no timer thread of its own.
#include "platform/media/media_source.h"

#include <fluidsynth.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "platform/media/media.h"

namespace plat::media {

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// FluidSynth loads soundfonts and may render with OpenMP: one thread, the caller's, keeps every
// thread of the program its own. Present when FluidSynth brings the OpenMP run-time.
extern "C" void omp_set_num_threads(int) __attribute__((weak));

// FluidSynth writes its complaints to the terminal; the player reports the reason that matters.
void QuietLog(int, const char*, void*) {}

class MidiSource final : public Source {
public:
    MidiSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    ~MidiSource() override {
        if (player_) {
            fluid_player_stop(player_);
            delete_fluid_player(player_);
        }
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    bool Open(int rate, std::string* reason) {
        rate_ = rate;
        if (omp_set_num_threads) omp_set_num_threads(1);  // per thread: this one's parallel regions
        std::string font = MediaFindSoundFont();
        if (font.empty()) {
            *reason = "no soundfont found";
            return false;
        }
        settings_ = new_fluid_settings();
        if (!settings_) {
            *reason = "out of memory";
            return false;
        }
        fluid_settings_setnum(settings_, "synth.sample-rate", rate);
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
        synth_ = new_fluid_synth(settings_);
        if (!synth_) {
            *reason = "the synthesiser did not start";
            return false;
        }
        if (fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) {
            *reason = "soundfont " + font + " did not load";
            return false;
        }
        if (!StartPlayer()) {
            *reason = "not a MIDI file";
            return false;
        }
        return true;
    }

    bool HasSound() const override { return true; }

    bool Rewind() override {
        if (player_) {
            fluid_player_stop(player_);
            delete_fluid_player(player_);
            player_ = nullptr;
        }
        fluid_synth_system_reset(synth_);
        tailLeft_ = -1;
        return StartPlayer();
    }

    int ReadSound(std::int16_t* out, int frames) override {
        if (!player_ || fluid_player_get_status(player_) == FLUID_PLAYER_DONE) return 0;
        // The player itself waits seconds after the last event; the music ends a short release
        // after it instead.
        // (The total is 0 until the player has read the file, on its first rendered block.)
        const int total = fluid_player_get_total_ticks(player_);
        if (tailLeft_ < 0 && total > 0 && fluid_player_get_current_tick(player_) >= total) tailLeft_ = rate_ / 5;
        if (tailLeft_ >= 0) {
            if (tailLeft_ == 0) return 0;
            frames = std::min(frames, tailLeft_);
            tailLeft_ -= frames;
        }
        if (fluid_synth_write_s16(synth_, frames, out, 0, 2, out, 1, 2) != FLUID_OK) return 0;
        return frames;
    }

private:
    bool StartPlayer() {
        player_ = new_fluid_player(synth_);
        if (!player_) return false;
        if (fluid_player_add_mem(player_, bytes_.data(), bytes_.size()) != FLUID_OK) return false;
        return fluid_player_play(player_) == FLUID_OK;
    }

    std::vector<std::uint8_t> bytes_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    int rate_ = 44100;
    int tailLeft_ = -1;  // frames of release left once the last event has played; -1 before
};

}  // namespace

bool MidiHeaderOk(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 14 || std::string_view(reinterpret_cast<const char*>(data), 4) != "MThd") return false;
    std::uint32_t length = Be32(data + 4);
    if (length < 6 || length > size - 8) return false;
    std::uint16_t format = Be16(data + 8), tracks = Be16(data + 10), division = Be16(data + 12);
    if (format > 2 || tracks == 0 || division == 0) return false;
    // The first track must follow the header within the file.
    std::size_t track = 8 + std::size_t(length);
    if (size - track < 8 || std::string_view(reinterpret_cast<const char*>(data + track), 4) != "MTrk") return false;
    return Be32(data + track + 4) <= size - track - 8;
}

std::unique_ptr<Source> OpenMidi(const std::vector<std::uint8_t>& bytes, int rate, std::string* reason) {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, &QuietLog, nullptr);
    });
    if (!MidiHeaderOk(bytes.data(), bytes.size())) {
        *reason = "bad MIDI header";
        return nullptr;
    }
    auto source = std::make_unique<MidiSource>(bytes);
    if (!source->Open(rate, reason)) return nullptr;
    return source;
}

}  // namespace plat::media
