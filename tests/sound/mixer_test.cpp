// The mixer, heard through the null output.
#include "platform/audio/audio.h"

#include "tests/sound/support/wav_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the mixer's arithmetic and the life of its buffers without any sound hardware. The tests
// open a Null device, create buffers from small PCM arrays, play them and pull frames themselves
// through Render, so time passes only when a test asks for frames. The output is then compared
// with values worked out by hand or by a separate decibel formula. Playing state and position live
// in the device and carry over from one Render to the next, which makes the order of calls in a
// test part of what it checks.
constexpr int kRate = 44100;

// The interleaved output split by side; index i in both vectors is the same output frame.
struct Mixed {
    std::vector<std::int16_t> left, right;
};

Mixed Render(plat::AudioDevice& device, int frames) {
    // Filled with a non-zero value so that a frame the mixer leaves unwritten shows up as 12345
    // instead of passing for silence.
    std::vector<std::int16_t> out(std::size_t(frames) * 2, 12345);
    EXPECT_TRUE(device.Render(out.data(), frames));
    Mixed m;
    for (int i = 0; i < frames; ++i) {
        m.left.push_back(out[2 * i]);
        m.right.push_back(out[2 * i + 1]);
    }
    return m;
}

plat::AudioBuffer Mono16(plat::AudioDevice& device, const std::vector<int>& samples,
                         int rate = kRate) {
    // These bytes are freed on return, so every test that plays the handle relies on CreateBuffer
    // having taken the samples by then.
    wavtest::Bytes b = wavtest::Pcm16(samples);
    return device.CreateBuffer({{1, rate, 16}, b.data(), b.size()});
}

void ExpectNear(const std::vector<std::int16_t>& got, const std::vector<double>& want,
                double tolerance = 1.0) {
    // A length mismatch ends this helper before the loop can index past the shorter vector. It
    // returns only from here; the calling test carries on, marked as failed.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << "sample " << i;
    }
}

// Hundredths of a decibel to an amplitude factor: dividing by 100 gives decibels and by 20 the
// exponent, hence 2000. -600 gives 10^-0.3, about 0.5012.
double Gain(int hundredthsDb) { return std::pow(10.0, hundredthsDb / 2000.0); }

TEST(AudioGain, DecibelsAndPan) {
    EXPECT_FLOAT_EQ(plat::AudioGainOfVolume(0), 1.0f);
    EXPECT_NEAR(plat::AudioGainOfVolume(-600), 0.5012, 1e-4);
    EXPECT_NEAR(plat::AudioGainOfVolume(-2000), 0.1, 1e-6);
    // The bottom of the range must be exact silence; the plain formula would still give 0.00001
    // here.
    EXPECT_EQ(plat::AudioGainOfVolume(-10000), 0.0f);
    // Pan only ever attenuates the side it moves away from: 2000 puts the left 20 dB down, a
    // factor of 0.1, and leaves the right at 1.
    struct { int pan; double left, right; } cases[] = {
        {0, 1, 1}, {-10000, 1, 0}, {10000, 0, 1}, {2000, 0.1, 1}, {-600, 1, 0.5012},
    };
    for (auto& c : cases) {
        float l, r;
        plat::AudioPanGains(c.pan, &l, &r);
        EXPECT_NEAR(l, c.left, 1e-4) << c.pan;
        EXPECT_NEAR(r, c.right, 1e-4) << c.pan;
    }
}

TEST(AudioMixer, OneBufferAtVolumeAndPan) {
    struct Case { int volume, pan; };
    const Case cases[] = {{0, 0}, {-600, 0}, {0, 10000}, {0, -10000}, {-1000, 3000}, {-10000, 0}};
    std::vector<int> samples = {0, 1000, -2000, 32767, -32768, 12345, -1, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        plat::AudioDevice device({plat::AudioBackend::Null});
        plat::AudioBuffer b = Mono16(device, samples);
        ASSERT_TRUE(device.SetVolume(b, c.volume));
        ASSERT_TRUE(device.SetPan(b, c.pan));
        ASSERT_TRUE(device.Play(b, false));
        // Two frames more than the eight samples, so the tail has to be silent and the one-shot
        // has to have ended by the check below.
        Mixed m = Render(device, 10);
        double g = c.volume <= -10000 ? 0 : Gain(c.volume);
        // Volume and pan gains multiply. With volume -1000 and pan 3000 the left gets 0.3162 *
        // 0.0316 = 0.01, so 12345 becomes about 123, while the right keeps 0.3162 and becomes
        // about 3904.
        double gl = c.pan >= 10000 ? 0 : c.pan > 0 ? Gain(-c.pan) : 1;
        double gr = c.pan <= -10000 ? 0 : c.pan < 0 ? Gain(c.pan) : 1;
        std::vector<double> wl(10, 0.0), wr(10, 0.0);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            wl[i] = samples[i] * g * gl;
            wr[i] = samples[i] * g * gr;
        }
        ExpectNear(m.left, wl);
        ExpectNear(m.right, wr);
        EXPECT_FALSE(device.IsPlaying(b));
    }
}

TEST(AudioMixer, TwoBuffersSumAndClip) {
    plat::AudioDevice device({plat::AudioBackend::Null});
    // A mono 16-bit buffer panned hard left at -6 dB.
    std::vector<int> a = {10000, -10000, -20000, 30000};
    plat::AudioBuffer ba = Mono16(device, a);
    ASSERT_TRUE(device.SetVolume(ba, -600));
    ASSERT_TRUE(device.SetPan(ba, -10000));
    // A stereo 8-bit buffer at full volume: left rises, right falls.
    wavtest::Bytes s8 = {128, 128, 192, 64, 255, 0, 255, 255};
    plat::AudioBuffer bb = device.CreateBuffer({{2, kRate, 8}, s8.data(), s8.size()});
    ASSERT_TRUE(device.Play(ba, false));
    ASSERT_TRUE(device.Play(bb, false));
    Mixed m = Render(device, 5);
    double g = Gain(-600);
    // An 8-bit sample counts as (value - 128) * 256: 192 is 16384, 255 is 32512 and 0 is -32768.
    // In the fourth frame 30000 * 0.5012 + 32512 is about 47548, which must saturate at 32767
    // rather than wrap to a negative value.
    std::vector<double> wl = {10000 * g + 0, -10000 * g + 16384, -20000 * g + 32512,
                              32767 /* clipped */, 0};
    // The first buffer is panned hard left, so the right side holds the stereo buffer alone.
    std::vector<double> wr = {0, -16384, -32768, 32512, 0};
    ExpectNear(m.left, wl);
    ExpectNear(m.right, wr);
}

TEST(AudioMixer, StereoKeepsItsSidesUnderPan) {
    plat::AudioDevice device({plat::AudioBackend::Null});
    wavtest::Bytes b = wavtest::Pcm16({1000, -3000, 2000, 4000});
    plat::AudioBuffer h = device.CreateBuffer({{2, kRate, 16}, b.data(), b.size()});
    ASSERT_TRUE(device.SetPan(h, 2000));
    ASSERT_TRUE(device.Play(h, false));
    Mixed m = Render(device, 2);
    // Left samples 1000 and 2000 are scaled by 0.1; the right ones pass unchanged, so pan balances
    // the two sides and does not blend them.
    ExpectNear(m.left, {100, 200});
    ExpectNear(m.right, {-3000, 4000});
}

TEST(AudioMixer, ResamplesLinearlyToTheOutputRate) {
    std::vector<int> ramp;
    for (int i = 0; i < 8; ++i) {
        ramp.push_back(i * 1000);
    }
    {
        SCOPED_TRACE("half rate: every other frame is a midpoint, the last one held");
        plat::AudioDevice device({plat::AudioBackend::Null, kRate});
        plat::AudioBuffer b = Mono16(device, ramp, kRate / 2);
        ASSERT_TRUE(device.Play(b, false));
        Mixed m = Render(device, 18);
        std::vector<double> want;
        for (int i = 0; i < 16; ++i) {
            // Output frame i reads source position i / 2. Frame 15 lands at 7.5, past the last
            // sample with nothing to blend towards, so it holds 7000 instead of reaching 7500.
            want.push_back(std::min(i * 500.0, 7000.0));
        }
        want.push_back(0);
        want.push_back(0);
        ExpectNear(m.left, want);
        ExpectNear(m.right, want);
    }
    {
        SCOPED_TRACE("quarter rate: the position moves one frame every four output frames");
        plat::AudioDevice device({plat::AudioBackend::Null, 44100});
        plat::AudioBuffer b = Mono16(device, ramp, 11025);
        ASSERT_TRUE(device.Play(b, false));
        Render(device, 9);
        std::uint32_t pos = 0;
        ASSERT_TRUE(device.Position(b, &pos));
        // Nine output frames advance 2.25 source frames; the position reports the whole frame 2,
        // in bytes of 16-bit mono.
        EXPECT_EQ(pos, 2u * 2);
        Mixed m = Render(device, 3);
        // The fraction survives between renders: mixing resumes at 2.25, not at 2.
        ExpectNear(m.left, {2250, 2500, 2750});
    }
    struct { int source, output; } rates[] = {{48000, 44100}, {22050, 48000}, {8000, 44100}};
    for (auto r : rates) {
        SCOPED_TRACE(testing::Message() << r.source << " -> " << r.output);
        plat::AudioDevice device({plat::AudioBackend::Null, r.output});
        // A constant tone interpolates to itself, so each audible sample must be exactly 5000 and
        // counting non-zero samples measures the played length.
        std::vector<int> tone(r.source / 10, 5000);  // a tenth of a second
        plat::AudioBuffer b = Mono16(device, tone, r.source);
        ASSERT_TRUE(device.Play(b, false));
        Mixed m = Render(device, r.output / 5);
        int heard = 0;
        for (std::int16_t s : m.left) {
            heard += s != 0;
            if (s != 0) {
                EXPECT_EQ(s, 5000);
            }
        }
        // For 48000 -> 44100, 4800 source frames should fill 4410 output frames. One frame of
        // slack allows for rounding in the resampling step; the other half of the render must be
        // silent.
        EXPECT_NEAR(heard, r.output / 10, 1);
    }
}

TEST(AudioMixer, LoopingBufferWrapsAndKeepsPlaying) {
    plat::AudioDevice device({plat::AudioBackend::Null});
    std::vector<int> s = {100, 200, 300, 400, 500};
    plat::AudioBuffer b = Mono16(device, s);
    ASSERT_TRUE(device.Play(b, true));
    Mixed m = Render(device, 23);
    std::vector<double> want;
    for (int i = 0; i < 23; ++i) {
        want.push_back(s[i % 5]);
    }
    ExpectNear(m.left, want, 0);
    EXPECT_TRUE(device.IsPlaying(b));
    std::uint32_t pos = 0;
    ASSERT_TRUE(device.Position(b, &pos));
    // 23 frames are four full passes of five plus three.
    EXPECT_EQ(pos, 3u * 2);

    // Resampled, the frame after the last blends into the first rather than holding.
    plat::AudioDevice half({plat::AudioBackend::Null, 22050});
    plat::AudioBuffer h = Mono16(half, {0, 1000, 2000, 3000}, 11025);
    ASSERT_TRUE(half.Play(h, true));
    // The step is half a source frame. The eighth value sits between 3000 and the wrapped 0,
    // giving 1500.
    ExpectNear(Render(half, 10).left, {0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0, 500});

    // Playing again as a one-shot lets the loop run out.
    ASSERT_TRUE(device.Play(b, false));
    // Play on a buffer that is already playing changes the looping without rewinding, so it goes
    // on from frame 3.
    ExpectNear(Render(device, 4).left, {400, 500, 0, 0}, 0);
    EXPECT_FALSE(device.IsPlaying(b));
}

TEST(AudioMixer, StopKeepsThePositionAndPlayResumes) {
    plat::AudioDevice device({plat::AudioBackend::Null});
    plat::AudioBuffer b = Mono16(device, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(device.Play(b, false));
    ExpectNear(Render(device, 2).left, {1, 2}, 0);
    ASSERT_TRUE(device.Stop(b));
    EXPECT_FALSE(device.IsPlaying(b));
    ExpectNear(Render(device, 3).left, {0, 0, 0}, 0);
    std::uint32_t pos = 0;
    ASSERT_TRUE(device.Position(b, &pos));
    EXPECT_EQ(pos, 4u);
    ASSERT_TRUE(device.Play(b, false));
    ExpectNear(Render(device, 6).left, {3, 4, 5, 6, 0, 0}, 0);
    // A one-shot that ran out starts over.
    ASSERT_TRUE(device.Position(b, &pos));
    // Running out rewinds to the start, unlike Stop, which leaves the position where it was.
    EXPECT_EQ(pos, 0u);
    ASSERT_TRUE(device.SetPosition(b, 9));  // rounds down to frame 4
    ASSERT_TRUE(device.Play(b, false));
    ExpectNear(Render(device, 3).left, {5, 6, 0}, 0);
    // Six 16-bit frames take 12 bytes, so offset 12 is already the end and is refused.
    EXPECT_FALSE(device.SetPosition(b, 12));
}

TEST(AudioMixer, HandlesAndRefusals) {
    plat::AudioDevice device({plat::AudioBackend::Null});
    wavtest::Bytes pcm(64, 128);
    // The size comes before the data pointer here, the reverse of the order CreateBuffer takes.
    // The stereo case with 3 bytes falls short of one 4-byte frame.
    struct { plat::AudioFormat f; std::size_t size; const void* data; } bad[] = {
        {{3, kRate, 16}, 64, pcm.data()},  {{0, kRate, 16}, 64, pcm.data()},
        {{1, kRate, 24}, 64, pcm.data()},  {{1, kRate, 32}, 64, pcm.data()},
        {{1, 999, 8}, 64, pcm.data()},     {{1, 192001, 8}, 64, pcm.data()},
        {{2, kRate, 16}, 3, pcm.data()},   {{1, kRate, 8}, 0, pcm.data()},
        {{1, kRate, 8}, 64, nullptr},
    };
    for (auto& c : bad) {
        EXPECT_EQ(device.CreateBuffer({c.f, c.data, c.size}).id, 0u);
    }

    plat::AudioBuffer a = device.CreateBuffer({{1, kRate, 8}, pcm.data(), pcm.size()});
    ASSERT_NE(a.id, 0u);
    // Volume runs from -10000 to 0, with no amplification, and pan from -10000 to 10000; each of
    // these values is one step outside.
    EXPECT_FALSE(device.SetVolume(a, 1));
    EXPECT_FALSE(device.SetVolume(a, -10001));
    EXPECT_FALSE(device.SetPan(a, 10001));
    EXPECT_FALSE(device.SetPan(a, -10001));
    ASSERT_TRUE(device.Play(a, true));
    device.DestroyBuffer(a);
    EXPECT_FALSE(device.IsValid(a));
    EXPECT_FALSE(device.Play(a, false));
    EXPECT_FALSE(device.Stop(a));
    EXPECT_FALSE(device.IsPlaying(a));
    std::uint32_t pos = 0;
    EXPECT_FALSE(device.Position(a, &pos));
    device.DestroyBuffer(a);  // a second destroy of a stale handle is harmless
    // The slot is reused under a new generation; the old handle stays stale.
    plat::AudioBuffer b = device.CreateBuffer({{1, kRate, 8}, pcm.data(), pcm.size()});
    EXPECT_NE(b.id, a.id);
    // The low 16 bits name the slot and stay the same on reuse, so it is the rest of the id that
    // tells the new handle from the stale one.
    EXPECT_EQ(b.id & 0xFFFF, a.id & 0xFFFF);
    EXPECT_FALSE(device.IsValid(a));
    EXPECT_TRUE(device.IsValid(b));
    // The slot's previous buffer was looping when it was destroyed; that state must not pass to
    // the new one.
    EXPECT_FALSE(device.IsPlaying(b));
    EXPECT_FALSE(device.IsValid(plat::AudioBuffer{}));
    // The destroyed looping buffer is no longer heard; 8-bit 128 is silence.
    ASSERT_TRUE(device.Play(b, false));
    ExpectNear(Render(device, 2).left, {0, 0}, 0);
}

}  // namespace
