// The stream voice, the media player on files written by FFmpeg's own encoders, its refusals and
// the ASX reader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/audio/audio.h"
#include "platform/base/clock.h"
#include "platform/media/asx.h"
#include "platform/media/media.h"
#include "tests/media/support/media_files.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

// Checks the sound stream, the media player, the soundfont search and the playlist reader, mostly
// on small files that the fixture encodes once for its whole suite. Tests move time themselves:
// the platform clock is virtual and goes on by ClockAdvance, and the null audio device produces
// sound when a test calls Render. Pump then lets the player notice how far things have come, after
// which a test asks TakeEnded or draws a picture. Each frame's colour depends on its number, which
// tells a test which frame it was given.
constexpr int kRate = 44100;

// Root mean square of the values in [from, to). The indexes count single interleaved samples, so
// one second of stereo is 2 * kRate of them, and `to` must not pass the end. The sum is a double
// because squares of 16-bit samples soon overflow an int; an empty range gives 0 instead of
// dividing by zero.
double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Frame i carries i + 1 on both channels, so a value heard names its frame. Of 150 frames pushed
// the ring takes 100; rendering 60 leaves 40 and room for the 50 pushed next. The 90 then queued
// are heard before 30 frames of silence.
TEST(AudioStream, RingIsBoundedUnderrunIsSilenceAndPlayedFramesCount) {
    plat::AudioDevice device({plat::AudioBackend::Null, kRate, 0});
    auto stream = device.CreateStream(100);
    ASSERT_TRUE(stream);
    std::vector<std::int16_t> in(2 * 150);
    for (int i = 0; i < 150; ++i) in[2 * i] = in[2 * i + 1] = static_cast<std::int16_t>(i + 1);
    EXPECT_EQ(stream->Push(in.data(), 150), 100);  // bounded
    EXPECT_EQ(stream->Free(), 0);

    std::vector<std::int16_t> out(2 * 60);
    ASSERT_TRUE(device.Render(out.data(), 60));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2 * 59 + 1], 60);
    EXPECT_EQ(stream->PlayedFrames(), 60u);
    // Wrapping round the ring keeps the order.
    EXPECT_EQ(stream->Push(in.data() + 2 * 100, 50), 50);
    // The fill of 7 shows that an underrun writes zeros itself and does not leave the caller's
    // buffer as it was.
    std::vector<std::int16_t> rest(2 * 120, 7);
    ASSERT_TRUE(device.Render(rest.data(), 120));
    EXPECT_EQ(rest[0], 61);
    EXPECT_EQ(rest[2 * 39], 100);
    EXPECT_EQ(rest[2 * 40], 101);
    EXPECT_EQ(rest[2 * 89], 150);
    EXPECT_EQ(rest[2 * 90], 0);  // the underrun plays silence
    EXPECT_EQ(rest[2 * 119 + 1], 0);
    EXPECT_EQ(stream->PlayedFrames(), 150u);  // silence is not counted

    stream->Clear();
    EXPECT_EQ(stream->PlayedFrames(), 0u);
    device.RemoveStream(stream);
    stream->Push(in.data(), 10);
    ASSERT_TRUE(device.Render(out.data(), 10));
    EXPECT_EQ(out[0], 0);  // no longer pulled
}

// The encoded files are shared by the suite's tests, so a test may add files but must leave these
// as they are. The clock mode and the soundfont settings outlive a player, which is why they are
// set before each test and put back after it.
class MediaFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time from writing to, and later
        // deleting, one folder.
        dir_ = fs::temp_directory_path() / ("quillon_media_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "sub");
        ASSERT_TRUE(WriteMedia(Path("clip.MPG"), {"mpeg", Video::Mpeg1, Sound::None}));
        ASSERT_TRUE(WriteMedia(Path("clip.AVI"), {"avi", Video::Mjpeg, Sound::None}));
        ASSERT_TRUE(WriteMedia(Path("clip.WMV"), {"asf", Video::Wmv2, Sound::None}));
        Spec wav{"wav", Video::None, Sound::Pcm};
        wav.soundSeconds = 0.5;
        ASSERT_TRUE(WriteMedia(Path("tone.wav"), wav));
        Spec mp2{"mp2", Video::None, Sound::Mp2};
        mp2.soundSeconds = 0.5;
        ASSERT_TRUE(WriteMedia(Path("tone.mp2"), mp2));
        ASSERT_TRUE(WriteBytes(Path("note.mid"), MidiNote(0.5)));
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    static std::string Path(const std::string& name) { return (dir_ / name).string(); }

    void SetUp() override {
        plat::ClockUseVirtual(true);
        plat::MediaSetSoundFont("TimGM6mb.sf2");
    }
    void TearDown() override {
        plat::MediaSetSoundFont("");
        plat::MediaSetSoundFontFolder("/usr/share/sounds/sf2");
        plat::ClockUseVirtual(false);
    }

    // Pumps and renders until the player ends; the frames heard.
    std::vector<std::int16_t> Hear(plat::AudioDevice& device, plat::MediaPlayer& player, int maxFrames) {
        std::vector<std::int16_t> heard;
        std::vector<std::int16_t> chunk(2 * 512);
        // The count moves by whole chunks, so the length heard is rounded up to a multiple of 512
        // frames, about 12 ms. maxFrames stops a player that does not end, and an ended_ still set
        // from an earlier call stops the loop before its first chunk.
        for (int done = 0; done < maxFrames && !ended_; done += 512) {
            player.Pump();
            device.Render(chunk.data(), 512);
            heard.insert(heard.end(), chunk.begin(), chunk.end());
            if (player.TakeEnded()) ended_ = true;
        }
        return heard;
    }
    bool ended_ = false;
    static fs::path dir_;
};
fs::path MediaFiles::dir_;

// The 160 x 120 picture grows sixfold to 960 x 720 and covers columns 160 to 1119 of the target.
// Column 170 therefore lies just inside it, while 150 and 1130 lie in the bars.
TEST_F(MediaFiles, VideoFramesAreShownFromTheirTimeToTheNext) {
    for (const char* name : {"clip.MPG", "clip.AVI", "clip.WMV"}) {
        SCOPED_TRACE(name);
        plat::MediaPlayer player(nullptr);
        std::string reason;
        ASSERT_TRUE(player.Open(Path(name), &reason)) << reason;
        EXPECT_TRUE(player.HasVideo());
        EXPECT_FALSE(player.HasSound());
        EXPECT_EQ(player.VideoWidth(), 160);
        EXPECT_EQ(player.VideoHeight(), 120);
        EXPECT_DOUBLE_EQ(player.FrameRate(), 25.0);
        player.Play(false);
        plat::Bitmap32 target;
        target.Resize(1280, 720, 0x12345678);
        // 4:3 in 16:9: 960 x 720 in the middle, black on both sides.
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(player.DrawFrameAt(i / 25.0, target));
            EXPECT_TRUE(Near(target.At(640, 360), FrameColour(i))) << "frame " << i << std::hex << " " << target.At(640, 360);
            EXPECT_TRUE(Near(target.At(170, 10), FrameColour(i))) << i;
            EXPECT_EQ(target.At(150, 360), 0xFF000000u);
            EXPECT_EQ(target.At(1130, 700), 0xFF000000u);
            // Just before the next frame's time it is still this one.
            ASSERT_TRUE(player.DrawFrameAt((i + 0.9) / 25.0, target));
            EXPECT_TRUE(Near(target.At(640, 360), FrameColour(i))) << "late in frame " << i;
        }
    }
}

// Ten frames of 40 ms make 400 ms: at 390 ms the player must still be playing, and at 410 ms a
// Pump finds the end. Play after that starts over without a new Open.
TEST_F(MediaFiles, VideoEndsByThePlatformClockWithoutSound) {
    plat::MediaPlayer player(nullptr);
    std::string reason;
    ASSERT_TRUE(player.Open(Path("clip.AVI"), &reason)) << reason;
    player.Play(false);
    player.Pump();
    plat::ClockAdvance(390);
    player.Pump();
    EXPECT_FALSE(player.TakeEnded());
    EXPECT_TRUE(player.IsPlaying());
    plat::ClockAdvance(20);  // past 10 frames of 40 ms
    player.Pump();
    EXPECT_TRUE(player.TakeEnded());
    EXPECT_FALSE(player.TakeEnded());  // once
    EXPECT_FALSE(player.IsPlaying());
    // Playing again starts from the beginning.
    player.Play(false);
    plat::Bitmap32 target;
    target.Resize(160, 120);
    ASSERT_TRUE(player.DrawFrame(target));
    EXPECT_TRUE(Near(target.At(80, 60), FrameColour(0)));
}

// A sound of 0.5 s may be heard for 0.45 s to 0.8 s, as whole chunks round the length up and a
// note may ring on after its release.
TEST_F(MediaFiles, SoundIsHeardForItsLengthThenEnds) {
    struct Case {
        const char* name;
        double seconds;
    } cases[] = {{"tone.wav", 0.5}, {"tone.mp2", 0.5}, {"note.mid", 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::AudioDevice device({plat::AudioBackend::Null, kRate, 0});
        plat::MediaPlayer player(&device);
        std::string reason;
        ASSERT_TRUE(player.Open(Path(c.name), &reason)) << reason;
        EXPECT_TRUE(player.HasSound());
        EXPECT_FALSE(player.HasVideo());
        player.Play(false);
        // The three files share one fixture object, so the flag left by the file before must be
        // cleared or Hear would return nothing.
        ended_ = false;
        std::vector<std::int16_t> heard = Hear(device, player, kRate * 3);
        ASSERT_TRUE(ended_);
        double length = double(heard.size() / 2) / kRate;
        EXPECT_GT(length, c.seconds * 0.9);
        EXPECT_LT(length, c.seconds + 0.3);
        // Loudness is measured from 0.05 s to 0.2 s, samples 4410 to 17640, away from the start
        // and the end of the sound.
        EXPECT_GT(Rms(heard, 2 * kRate / 20, 2 * kRate / 5), 300.0) << "nothing heard";
        // The clock is the frames played.
        EXPECT_FALSE(player.IsPlaying());
    }
}

// Two seconds are rendered of a tone that lasts 0.5 s. The stretch measured, 1.5 s to 1.9 s or
// samples 132300 to 167580, can hold sound only if the player went back to the start.
TEST_F(MediaFiles, LoopingStartsAgainInsteadOfEnding) {
    plat::AudioDevice device({plat::AudioBackend::Null, kRate, 0});
    plat::MediaPlayer player(&device);
    std::string reason;
    ASSERT_TRUE(player.Open(Path("tone.wav"), &reason)) << reason;
    player.Play(true);
    ended_ = false;
    std::vector<std::int16_t> heard = Hear(device, player, kRate * 2);
    EXPECT_FALSE(ended_);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_GT(Rms(heard, 2 * kRate * 3 / 2, 2 * kRate * 19 / 10), 300.0) << "the second pass is heard";
}

// With no device nothing consumes the samples, so the player has to measure the 0.5 s by the
// platform clock: still going at 300 ms, over at 600 ms.
TEST_F(MediaFiles, WithoutAnOutputSoundStillEndsByTheClock) {
    plat::MediaPlayer player(nullptr);
    std::string reason;
    ASSERT_TRUE(player.Open(Path("tone.wav"), &reason)) << reason;
    player.Play(false);
    player.Pump();
    plat::ClockAdvance(300);
    player.Pump();
    EXPECT_FALSE(player.TakeEnded());
    plat::ClockAdvance(300);
    player.Pump();
    EXPECT_TRUE(player.TakeEnded());
}

// The target of 64 x 48 has the picture's own 4:3 shape, so there are no bars, and 3/25 s falls on
// frame 3. The same player is then given a MIDI file with no close between, so OpenMemory must
// replace what was open.
TEST_F(MediaFiles, FromMemoryAsFromTheFile) {
    std::vector<std::uint8_t> bytes;
    {
        std::FILE* f = std::fopen(Path("clip.AVI").c_str(), "rb");
        ASSERT_TRUE(f);
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    plat::MediaPlayer player(nullptr);
    std::string reason;
    ASSERT_TRUE(player.OpenMemory(bytes.data(), bytes.size(), &reason)) << reason;
    player.Play(false);
    plat::Bitmap32 target;
    target.Resize(64, 48);
    ASSERT_TRUE(player.DrawFrameAt(3 / 25.0, target));
    EXPECT_TRUE(Near(target.At(32, 24), FrameColour(3)));
    std::vector<std::uint8_t> midi = MidiNote(0.2);
    EXPECT_TRUE(player.OpenMemory(midi.data(), midi.size(), &reason)) << reason;
    EXPECT_TRUE(player.HasSound());
}

TEST_F(MediaFiles, RefusalsGiveAReasonAndLeaveNothingOpen) {
    std::vector<std::uint8_t> random(4000);
    // A fixed start value gives the same noise in each run. The top byte is used because the low
    // bits of such a generator repeat after a short cycle.
    std::uint32_t x = 12345;
    for (auto& b : random) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(WriteBytes(Path("empty.wav"), {}));
    ASSERT_TRUE(WriteBytes(Path("noise.MPG"), random));
    std::vector<std::uint8_t> avi;
    {
        std::FILE* f = std::fopen(Path("clip.AVI").c_str(), "rb");
        int c;
        while ((c = std::fgetc(f)) != EOF && avi.size() < 300) avi.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    ASSERT_TRUE(WriteBytes(Path("cut.AVI"), avi));
    std::vector<std::uint8_t> badMidi = MidiNote(0.5);
    // Byte 9 is the low half of the big-endian format number, which follows the four-letter tag
    // and the four-byte length. Standard MIDI files have 0, 1 or 2 there.
    badMidi[9] = 7;  // format 7
    ASSERT_TRUE(WriteBytes(Path("bad.mid"), badMidi));
    Spec wide{"avi", Video::Mjpeg, Sound::None};
    wide.width = 8200;
    wide.height = 16;
    wide.frames = 1;
    ASSERT_TRUE(WriteMedia(Path("wide.AVI"), wide));
    // A WAV whose header claims 805,350,468 Hz (a resampler would build its filter for minutes).
    std::vector<std::uint8_t> fast;
    auto le = [&fast](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) fast.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (char c : std::string("RIFF")) fast.push_back(static_cast<std::uint8_t>(c));
    // The RIFF size leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for the format
    // chunk and 8 for the data header make 36, plus 4096 bytes of samples.
    le(36 + 4096, 4);
    for (char c : std::string("WAVEfmt ")) fast.push_back(static_cast<std::uint8_t>(c));
    // In order: chunk size 16, format 1 for PCM, 2 channels, the rate, bytes per second, 4 bytes
    // per frame, 16 bits. The fields agree with each other, so only the rate itself gives cause to
    // refuse; four times the rate is 3,221,401,872, which still fits 32 unsigned bits.
    le(16, 4), le(1, 2), le(2, 2), le(805350468u, 4), le(805350468u * 4u, 4), le(4, 2), le(16, 2);
    for (char c : std::string("data")) fast.push_back(static_cast<std::uint8_t>(c));
    le(4096, 4);
    fast.resize(fast.size() + 4096);
    ASSERT_TRUE(WriteBytes(Path("fast.wav"), fast));
    ASSERT_TRUE(WriteText(Path("url.asx"), "<asx version=\"3.0\"><entry><ref href=\"http://example.com/a.avi\"/></entry></asx>"));

    struct Case {
        const char* name;
        const char* reason;
        bool noSoundFont;
    } cases[] = {
        {"missing.avi", "not found", false},
        {"empty.wav", "not a media file", false},
        {"noise.MPG", "not a media file", false},
        {"cut.AVI", "", false},
        {"bad.mid", "bad MIDI header", false},
        {"wide.AVI", "video picture size 8200 x 16 refused", false},
        {"fast.wav", "sound of 805350468 Hz and 2 channels refused", false},
        {"note.mid", "no soundfont found", true},
        {"url.asx", "playlist without a local entry found", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.noSoundFont) plat::MediaSetSoundFont("NoSuchFont.sf2");
        plat::MediaPlayer player(nullptr);
        std::string reason;
        EXPECT_FALSE(player.Open(Path(c.name), &reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_FALSE(player.IsOpen());
        player.Play(false);
        EXPECT_FALSE(player.IsPlaying());
        plat::MediaSetSoundFont("TimGM6mb.sf2");
    }
    plat::MediaPlayer off(nullptr, plat::MediaBackend::Null);
    std::string reason;
    EXPECT_FALSE(off.Open(Path("clip.AVI"), &reason));
    EXPECT_FALSE(reason.empty());
}

// The fonts are created from the least to the most preferred, so each new one must take over from
// the one before. One byte of content is enough for the search to accept a font. At the end the
// font named by MediaSetSoundFont wins although the two preferred ones are present.
TEST_F(MediaFiles, SoundFontSearchOrder) {
    fs::path fonts = dir_ / "sf2";
    fs::create_directories(fonts);
    plat::MediaSetSoundFont("");
    plat::MediaSetSoundFontFolder(fonts.string());
    EXPECT_EQ(plat::MediaFindSoundFont(), "");
    for (const char* name : {"TimGM6mb.sf2", "default-GM.sf2", "FluidR3_GM.sf2"}) {
        WriteBytes((fonts / name).string(), {1});
        EXPECT_EQ(plat::MediaFindSoundFont(), (fonts / name).string());  // each one found first
    }
    plat::MediaSetSoundFont("TimGM6mb.sf2");
    EXPECT_EQ(plat::MediaFindSoundFont(), (fonts / "TimGM6mb.sf2").string());
}

TEST_F(MediaFiles, PlaylistPlaysItsFirstLocalEntryFound) {
    fs::copy_file(dir_ / "clip.AVI", dir_ / "sub" / "Movie.avi", fs::copy_options::overwrite_existing);
    struct Case {
        const char* text;
        bool opens;
    } cases[] = {
        // A URL is skipped, a missing name is skipped, the name is found in any case.
        {"<ASX><Entry><Ref HREF=\"mms://host/x.wmv\"/></Entry><ENTRY><REF href='nothere.avi'/></ENTRY>"
         "<entry><ref href=\"SUB\\MOVIE.AVI\"/></entry></ASX>", true},
        // Absolute or climbing: the last component, in the playlist's folder.
        {"<asx><entry><ref href=\"C:\\videos\\clip.avi\"/></entry></asx>", true},
        {"<asx><entry><ref href=\"../../elsewhere/clip.AVI\"/></entry></asx>", true},
        {"<asx><entry><ref href=\"/abs/path/Movie.avi\"/></entry></asx>", false},  // not beside the playlist
        {"<asx><entry><ref href=\"../sub/Movie.avi\"/></entry></asx>", false},
        {"<asx></asx>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(WriteText(Path("list.asx"), c.text));
        plat::MediaPlayer player(nullptr);
        std::string reason;
        EXPECT_EQ(player.Open(Path("list.asx"), &reason), c.opens) << reason;
        if (c.opens) {
            EXPECT_TRUE(player.HasVideo());
        }
    }
}

// Tags and attributes match in any case, href may have spaces round its equals sign or no quotes,
// and entities are decoded. "reference" is another tag and a ref without href gives nothing, so
// two names remain.
TEST(Asx, RefsAndUrls) {
    std::string text = "<asx><title>a &amp; b</title><entry><ref href = \"a&amp;b.avi\" /></entry>"
                       "<entry><reference href=\"no.avi\"/><ref/><REF HREF=c.mpg></ref></entry></asx>";
    std::vector<std::string> refs = plat::AsxReadRefs(text.data(), text.size());
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0], "a&b.avi");
    EXPECT_EQ(refs[1], "c.mpg");
    // Within its own bounds: a tag cut by the end gives nothing and reads nothing past it.
    std::string cut = "<asx><ref href=\"x.avi";
    EXPECT_TRUE(plat::AsxReadRefs(cut.data(), cut.size()).empty());
    EXPECT_TRUE(plat::AsxReadRefs(nullptr, 0).empty());

    struct {
        const char* ref;
        bool url;
    } urls[] = {{"http://a/b.avi", true}, {"mms://a", true}, {"rtsp+x://a", true}, {"C:\\a.avi", false},
                {"a.avi", false}, {"dir/a:b.avi", false}, {"1x://a", false}};
    // A URL needs a scheme that starts with a letter, followed by "://". A drive letter with a
    // backslash, a colon inside a file name and the digit in front of "1x" all fail that.
    for (auto& u : urls) EXPECT_EQ(plat::AsxIsUrl(u.ref), u.url) << u.ref;
}

}  // namespace
