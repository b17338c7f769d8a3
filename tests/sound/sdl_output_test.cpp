// The SDL2 output under SDL_AUDIODRIVER=dummy (set by the test environment), and without a device.
#include "platform/audio/audio.h"

#include "platform/base/clock.h"
#include "tests/sound/support/wav_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(AudioSdl, DummyDriverOpensAndItsThreadPlaysTheMix) {
    plat::AudioDevice device({plat::AudioBackend::Sdl, 44100, 256});
    ASSERT_TRUE(device.Ok()) << device.Error();
    EXPECT_GT(device.OutputRate(), 0);
    std::vector<int> tone(device.OutputRate() / 20, 1000);  // 50 ms
    wavtest::Bytes b = wavtest::Pcm16(tone);
    plat::AudioBuffer h = device.CreateBuffer({{1, 22050, 16}, b.data(), b.size()});
    ASSERT_TRUE(device.IsValid(h));
    ASSERT_TRUE(device.Play(h, false));
    // Only the output's own thread moves the buffer; it runs out in about a tenth of a second.
    for (int i = 0; i < 300 && device.IsPlaying(h); ++i) {
        plat::SleepMilliseconds(10);
    }
    EXPECT_FALSE(device.IsPlaying(h));
    std::int16_t out[8];
    EXPECT_FALSE(device.Render(out, 4));  // SDL pulls; a second puller would steal its frames
}

TEST(AudioSdl, NoDeviceIsAQuietFailure) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        plat::AudioDevice device({plat::AudioBackend::Sdl});
        EXPECT_FALSE(device.Ok());
        EXPECT_FALSE(device.Error().empty());
        EXPECT_EQ(device.OutputRate(), 0);
        wavtest::Bytes b(100, 128);
        plat::AudioBuffer h = device.CreateBuffer({{1, 22050, 8}, b.data(), b.size()});
        EXPECT_EQ(h.id, 0u);
        EXPECT_FALSE(device.Play(h, true));
        EXPECT_FALSE(device.SetVolume(h, -100));
        EXPECT_FALSE(device.Stop(h));
        EXPECT_FALSE(device.IsPlaying(h));
        device.DestroyBuffer(h);
        std::int16_t out[4];
        EXPECT_FALSE(device.Render(out, 2));
    }
    if (old) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
    // The failure left nothing behind: the next open works.
    if (saved == "dummy") {
        plat::AudioDevice again({plat::AudioBackend::Sdl});
        EXPECT_TRUE(again.Ok()) << again.Error();
    }
}

}  // namespace
