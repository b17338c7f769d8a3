// The mixer shared between the output's thread and callers on other threads (run under TSan).
#include "platform/audio/audio.h"

#include "platform/base/clock.h"
#include "platform/base/thread.h"
#include "tests/sound/support/wav_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Creates, plays, adjusts, queries and destroys buffers while something else mixes.
void Churn(plat::AudioDevice& device, int rounds) {
    wavtest::Bytes pcm = wavtest::Pcm16(std::vector<int>(300, 2000));
    std::vector<plat::AudioBuffer> live;
    for (int i = 0; i < rounds; ++i) {
        plat::AudioBuffer b =
            device.CreateBuffer({{1 + i % 2, i % 3 == 0 ? 11025 : 44100, 16}, pcm.data(), pcm.size()});
        ASSERT_TRUE(device.IsValid(b));
        device.SetVolume(b, -(i * 37 % 10000));
        device.SetPan(b, i * 113 % 20001 - 10000);
        device.Play(b, i % 4 == 0);
        std::uint32_t pos = 0;
        EXPECT_TRUE(device.Position(b, &pos));
        EXPECT_LT(pos, pcm.size());
        live.push_back(b);
        if (live.size() > 6) {
            device.Stop(live.front());
            device.DestroyBuffer(live.front());
            EXPECT_FALSE(device.IsValid(live.front()));
            live.erase(live.begin());
        }
    }
    for (plat::AudioBuffer b : live) {
        device.DestroyBuffer(b);
    }
}

TEST(AudioThreads, SdlCallbackMixesWhileBuffersChange) {
    plat::AudioDevice device({plat::AudioBackend::Sdl, 44100, 64});
    ASSERT_TRUE(device.Ok()) << device.Error();
    // Long enough for a couple of hundred callbacks of 64 frames.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        Churn(device, 20);
        plat::SleepMilliseconds(1);
    }
}

TEST(AudioThreads, NullRenderOnAnotherThread) {
    plat::AudioDevice device({plat::AudioBackend::Null});
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0};
    plat::Thread mixer;
    ASSERT_TRUE(mixer.Start([&] {
        std::vector<std::int16_t> out(2 * 128);
        while (!stop.load()) {
            device.Render(out.data(), 128);
            renders.fetch_add(1);
            // Paced like an output thread; spinning on the lock would starve the churn.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }, "mix"));
    Churn(device, 200);
    while (renders.load() < 10) {
        plat::SleepMilliseconds(1);
    }
    stop.store(true);
    mixer.Join();
}

}  // namespace
