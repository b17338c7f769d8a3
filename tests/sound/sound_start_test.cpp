// The library's start-up with the SDL output: with a device (the dummy driver of the test
// environment) sounds load and play; a WAV played through the library comes out of SDL (its disk
// driver writes what it was given to a file); with no audio driver at all the start-up still
// succeeds and every play is a quiet failure.
#include "runtime/sound/sound.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/base/clock.h"
#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "platform/win/controls.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/lib_init.h"
#include "runtime/core/log.h"
#include "tests/sound/support/wav_builder.h"
#include "log_lines.h"
#include "program_folder.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the test's length and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class SoundStartUp : public testing::Test {
protected:
    void SetUp() override {
        start_ = plat::CurrentFolder();
        root_ = Test_MakeProgramFolder("quillon_soundinit");
        wavtest::Bytes wav = wavtest::Wav(
            {{"fmt ", wavtest::Fmt(1, 1, 22050, 16)}, {"data", wavtest::Pcm16({1, 2, 3, 4})}});
        std::ofstream(root_ / "prog" / "Data" / "beep.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        Log_ResetForTests();
        Log_CreateWindow();
        Lib_StartGlobals();
        Sound_SetOutput(plat::AudioBackend::Sdl);
        ZV.modulePath = (root_ / "prog" / "quillon").string();
        plat::SetCurrentFolder(root_.string());
    }
    void TearDown() override {
        Lib_StopGlobals();
        Log_ResetForTests();
        plat::SetCurrentFolder(start_);
        fs::remove_all(root_);
    }

    plat::HeadlessHost host;
    std::string start_;
    fs::path root_;
};

TEST_F(SoundStartUp, WithADeviceSoundsLoadAndPlay) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(LibInit());
    ASSERT_NE(Sound_GetManager(), nullptr);
    EXPECT_EQ(Sound_GetManager()->ready, 1);
    EXPECT_EQ(Sound_GetManager()->window, ZV.mainWindow);
    ASSERT_TRUE(Sound_Load(0, "beep.wav"));  // relative to the data folder, now current
    EXPECT_EQ(Sound_GlobalFlag(0), 1);
    EXPECT_TRUE(Sound_Play(0));
    // The end of the library releases the output and the slots.
    Lib_StopGlobals();
    EXPECT_EQ(Sound_GetManager(), nullptr);
    EXPECT_EQ(Sound_GlobalRecord(0), nullptr);
}

bool SdlHasAudioDriver(const char* name) {
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
        if (const char* d = SDL_GetAudioDriver(i); d && std::strcmp(d, name) == 0) return true;
    return false;
}

bool AnyPlaySlotPlaying(const SoundManager& m) {
    for (const plat::AudioBuffer& b : m.playSlots)
        if (m.device->IsPlaying(b)) return true;
    return false;
}

TEST_F(SoundStartUp, AWavePlayedThroughTheLibraryIsWhatTheSdlOutputHears) {
    if (!SdlHasAudioDriver("disk")) GTEST_SKIP() << "this SDL build has no \"disk\" audio driver to listen with";
    // SDL's disk driver writes every chunk it pulls from the mixer to this file, in real time.
    const fs::path heard = root_ / "heard.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", heard.c_str());
    // A quarter of a second of a 441 Hz sine, mono 16-bit at 22050 Hz.
    constexpr int kRate = 22050, kFrames = kRate / 4, kAmplitude = 8000;
    std::vector<int> tone(kFrames);
    for (int i = 0; i < kFrames; ++i)
        tone[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(kAmplitude * std::sin(2 * M_PI * 441.0 * i / kRate)));
    const wavtest::Bytes wav = wavtest::Wav({{"fmt ", wavtest::Fmt(1, 1, kRate, 16)}, {"data", wavtest::Pcm16(tone)}});
    std::ofstream(root_ / "prog" / "Data" / "tone.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));

    ASSERT_TRUE(LibInit());
    SoundManager* m = Sound_GetManager();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->ready, 1) << "the disk driver did not open";
    const int rate = m->device->OutputRate();
    ASSERT_GT(rate, 0);
    ASSERT_TRUE(Sound_Load(1, "tone.wav"));
    ASSERT_TRUE(Sound_Play(1));
    // The output's own thread plays it out; then one more chunk or two reach the file.
    const auto start = std::chrono::steady_clock::now();
    while (AnyPlaySlotPlaying(*m) && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
        plat::SleepMilliseconds(10);
    EXPECT_FALSE(AnyPlaySlotPlaying(*m)) << "a quarter-second sound still playing after two seconds";
    plat::SleepMilliseconds(100);
    Lib_StopGlobals();  // closes the output, which closes the file

    std::ifstream in(heard, std::ios::binary);
    ASSERT_TRUE(in) << heard;
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), out.size() * 2);
    ASSERT_GE(out.size(), static_cast<std::size_t>(rate / 4) * 2);  // 16-bit stereo, at least the tone's length
    // Centred at full volume: both sides carry the tone at its own level, for as long as it lasts.
    int peak = 0;
    std::size_t first = out.size(), last = 0, sidesApart = 0;
    for (std::size_t f = 0; f + 1 < out.size(); f += 2) {
        const int l = out[f], r = out[f + 1];
        if (l != r) ++sidesApart;
        peak = std::max(peak, std::abs(l));
        if (std::abs(l) > kAmplitude / 10) {
            first = std::min(first, f / 2);
            last = f / 2;
        }
    }
    EXPECT_EQ(sidesApart, 0u);
    EXPECT_GE(peak, kAmplitude * 95 / 100);
    EXPECT_LE(peak, kAmplitude + 1);
    ASSERT_LT(first, last) << "the output heard only silence";
    const double seconds = static_cast<double>(last - first + 1) / rate;
    EXPECT_NEAR(seconds, 0.25, 0.01);
}

TEST_F(SoundStartUp, WithoutAnAudioDriverTheLibraryStillStartsAndPlaysFail) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    ASSERT_TRUE(LibInit());
    EXPECT_EQ(ZV.initialized, 1);
    ASSERT_NE(Sound_GetManager(), nullptr);
    EXPECT_EQ(Sound_GetManager()->ready, 0);
    EXPECT_EQ(Sound_GetManager()->device, nullptr);

    // Loads succeed and load nothing; plays report failure.
    EXPECT_TRUE(Sound_Load(0, "beep.wav"));
    EXPECT_EQ(Sound_GlobalFlag(0), 0);
    EXPECT_FALSE(Sound_Play(0));
    EXPECT_TRUE(Sound_LoadModelSound(1, 1, "beep.wav"));
    EXPECT_EQ(Sound_ModelRecord(1, 1), nullptr);
    WaveRecord record;
    ASSERT_TRUE(WaveLoad(record, "beep.wav"));
    EXPECT_FALSE(Sound_PlayWave(record, 0, 0, false));
    EXPECT_FALSE(Sound_PlayWave(record, 0, 0, true));
    // Bounds still hold without a device.
    EXPECT_FALSE(Sound_Load(100, "beep.wav"));
    EXPECT_FALSE(Sound_LoadModelSound(256, 1, "beep.wav"));

    // The start-up went on past the sound step and says once that sound is off, and why.
    int said = 0;
    std::string last;
    for (const std::string& s : Test_LogLines()) {
        if (s.rfind("サウンド出力を開けませんでした。サウンドはオフです。 (", 0) == 0) ++said;
        if (s == "ZV.LibInit() 初期化 終了") last = s;
    }
    EXPECT_EQ(said, 1);
    EXPECT_EQ(last, "ZV.LibInit() 初期化 終了");
}

// What the process writes to its standard error while `run` runs.
template <typename F>
std::string StandardErrorOf(F run) {
    std::fflush(stderr);
    char name[] = "/tmp/quillon_stderr_XXXXXX";
    const int file = mkstemp(name);
    const int saved = dup(2);
    dup2(file, 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    close(file);
    unlink(name);
    return text;
}

// The drivers a machine without a sound card meets: ALSA (which prints its complaints through its
// own hook) and SDL choosing by itself. The terminal stays quiet whether a device opens or not.
TEST_F(SoundStartUp, StartingTheSoundLeavesTheTerminalQuiet) {
    for (const char* driver : {"alsa", ""}) {
        ScopedEnv env("SDL_AUDIODRIVER", driver);
        if (!*driver) unsetenv("SDL_AUDIODRIVER");
        const std::string said = StandardErrorOf([] {
            Sound_Init();
            Sound_Release();
        });
        EXPECT_EQ(said, "") << "SDL_AUDIODRIVER=" << driver;
    }
}

}  // namespace
