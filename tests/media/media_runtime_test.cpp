// MediaPlay, Media_Stop and Media_Update in the library under the headless host: the media
// window, the video flag, the stopped notification with its loop, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/base/clock.h"
#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "platform/media/media.h"
#include "runtime/content/media.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/lib_init.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_table.h"
#include "runtime/sound/sound.h"
#include "log_lines.h"
#include "program_folder.h"
#include "tests/media/support/media_files.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

// Plays small generated files through MediaPlay and checks what the rest of the library sees of
// them: the flags in ZV, the pixels of the media window, the log and the sound rendered. Video
// follows the host's clock, which host.Advance moves, and Media_Update draws the frame due; sound
// goes on as a test renders the null device. The end of a file reaches the library as a message to
// the main window, sent while real time passes, so tests pump the host in a loop until its effect
// shows.
constexpr int kRate = 44100;

// SetUp starts the library from a program folder of its own and then makes the media folder
// current, so tests can name files without a path. TearDown stops playback before the globals go,
// and leaves the folder before deleting it.
class MediaRuntime : public testing::Test {
protected:
    void SetUp() override {
        start_ = plat::CurrentFolder();
        root_ = Test_MakeProgramFolder("quillon_media");
        Log_ResetForTests();
        Log_CreateWindow();
        Lib_StartGlobals();
        Sound_SetOutput(plat::AudioBackend::Null);
        plat::MediaSetSoundFont("TimGM6mb.sf2");
        ZV.modulePath = (root_ / "prog" / "quillon").string();
        plat::SetCurrentFolder(root_.string());
        ASSERT_TRUE(LibInit());
        media_ = root_ / "media";
        fs::create_directories(media_ / "sub");
        ASSERT_TRUE(WriteMedia(At("clip.MPG"), {"mpeg", Video::Mpeg1, Sound::None}));
        ASSERT_TRUE(WriteMedia(At("clip.AVI"), {"avi", Video::Mjpeg, Sound::None}));
        ASSERT_TRUE(WriteMedia(At("clip.WMV"), {"asf", Video::Wmv2, Sound::None}));
        // The same video under a lower-case extension: where the two files are treated
        // differently, only the name can be the cause.
        fs::copy_file(At("clip.AVI"), At("lower.avi"));
        Spec wav{"wav", Video::None, Sound::Pcm};
        wav.soundSeconds = 0.5;
        ASSERT_TRUE(WriteMedia(At("tone.wav"), wav));
        ASSERT_TRUE(WriteBytes(At("note.mid"), MidiNote(0.5)));
        ASSERT_TRUE(WriteText(At("list.ASX"), "<asx><entry><ref href=\"clip.AVI\"/></entry></asx>"));
        plat::SetCurrentFolder(media_.string());
    }
    void TearDown() override {
        Media_Stop();
        Lib_StopGlobals();
        Sound_SetOutput(plat::AudioBackend::Sdl);
        plat::MediaSetSoundFont("");
        Log_ResetForTests();
        plat::SetCurrentFolder(start_);
        fs::remove_all(root_);
    }
    std::string At(const std::string& name) const { return (media_ / name).string(); }

    std::uint32_t Probe(int x, int y) const {
        const plat::Bitmap32* s = plat::GetWindowSurface(ZV.mediaWindow);
        // Without a surface the result is 0, which cannot pass for the opaque black 0xFF000000
        // expected in the bars.
        return s ? s->At(x, y) : 0;
    }
    // Pumps the main window's messages until `done` holds, for at most a few real seconds.
    bool PumpUntil(const std::function<bool()>& done) {
        // 1500 rounds of 2 ms wait at least 3 real seconds. The host's clock is not advanced here,
        // so the picture due does not change during the wait.
        for (int i = 0; i < 1500; ++i) {
            host.Pump();
            if (done()) return true;
            plat::SleepMilliseconds(2);
        }
        return false;
    }
    // Renders the null output in chunks, pumping messages, until `frames` were heard or `stop`.
    std::vector<std::int16_t> Hear(int frames, const std::function<bool()>& stop = {}) {
        std::vector<std::int16_t> heard, chunk(2 * 512);
        plat::AudioDevice& device = *Sound_GetManager()->device;
        // The media thread fills the ring ahead of the first chunk.
        plat::SleepMilliseconds(30);
        // The messages are pumped before `stop` is asked, so a notification handled in this round
        // ends the loop at once. The short sleep gives the media thread time to refill the ring.
        for (int done = 0; done < frames; done += 512) {
            device.Render(chunk.data(), 512);
            heard.insert(heard.end(), chunk.begin(), chunk.end());
            host.Pump();
            if (stop && stop()) break;
            plat::SleepMilliseconds(2);
        }
        return heard;
    }
    static double Rms(const std::vector<std::int16_t>& s, double from, double to) {
        // Seconds become whole frames first and are doubled afterwards, so both indexes fall on a
        // left sample. Clamped to the size, a stretch that was never rendered gives 0 and nothing
        // is read past the end.
        std::size_t a = std::min(s.size(), std::size_t(from * kRate) * 2), b = std::min(s.size(), std::size_t(to * kRate) * 2);
        double sum = 0;
        for (std::size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
    }

    plat::HeadlessHost host;
    std::string start_;
    fs::path root_, media_;
};

// Flag and window come apart for lower.avi: its window shows, yet the flag stays 0 because the
// extension's case counts. list.ASX sets the flag by its own name, and mediaFile keeps that name,
// not the entry's. Sound files get a window too, but a hidden one.
TEST_F(MediaRuntime, VideoFlagFollowsTheExtensionAndTheWindowTheVideoStream) {
    struct Case {
        const char* file;
        int videoFlag;
        bool window;
    } cases[] = {
        {"clip.MPG", 1, true}, {"clip.AVI", 1, true},  {"clip.WMV", 1, true},  {"list.ASX", 1, true},
        {"lower.avi", 0, true}, {"tone.wav", 0, false}, {"note.mid", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(MediaPlay(c.file, 0));
        EXPECT_EQ(ZV.mediaPlaying, 1);
        EXPECT_EQ(ZV.videoPlaying, c.videoFlag);
        EXPECT_EQ(ZV.mediaFile, c.file);
        ASSERT_TRUE(plat::IsWindow(ZV.mediaWindow));
        EXPECT_TRUE(plat::GetParent(ZV.mediaWindow) == ZV.mainWindow);
        EXPECT_EQ(plat::IsWindowVisible(ZV.mediaWindow), c.window);
        plat::Point origin = plat::ScreenToClient(ZV.mainWindow, plat::ClientOriginOnScreen(ZV.mediaWindow));
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, 0);
        plat::Rect r = plat::GetClientRect(ZV.mediaWindow);
        EXPECT_EQ(r.Width(), ZV.backBufferWidth);
        EXPECT_EQ(r.Height(), ZV.backBufferHeight);
        Media_Stop();
        EXPECT_EQ(ZV.mediaPlaying, 0);
        EXPECT_EQ(ZV.videoPlaying, 0);
        EXPECT_FALSE(plat::IsWindow(ZV.mediaWindow));
    }
}

// Passes of 100 ms and of 10 ms must show the same frame at the same time. Dividing by 40 gives
// frame 2 at 100 ms and frame 9 at 390 ms, so long passes skip frames and do not slow the video
// down.
TEST_F(MediaRuntime, TheWindowShowsTheFrameDueWhateverThePassRate) {
    for (std::uint32_t step : {100u, 10u}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(MediaPlay("clip.MPG", 0));
        for (std::uint32_t t = 0; t < 400; t += step) {
            Media_Update();
            Media_Update();  // a second call in the pass does nothing
            const int frame = static_cast<int>(t / 40);
            // 4:3 in the 1280 x 720 back buffer: black bars of 160 pixels on each side.
            EXPECT_TRUE(Near(Probe(640, 360), FrameColour(frame))) << "at " << t << " ms";
            EXPECT_TRUE(Near(Probe(200, 100), FrameColour(frame))) << "at " << t << " ms";
            EXPECT_EQ(Probe(100, 360), 0xFF000000u);
            host.Advance(step);
        }
        // Needed between the rounds, because MediaPlay does not restart a file that is still
        // playing.
        Media_Stop();
    }
}

// The model is set up by hand with 100 frames and marked as loaded, so only the video flag keeps
// Frame_AdvanceAnimations from moving it. The same call under lower.avi, whose flag is 0, takes it
// from frame 0 to 1 and so proves that it could move.
TEST_F(MediaRuntime, WhileTheVideoFlagIsSetNothingRendersOrSteps) {
    const int id = Model3_Create();
    ASSERT_GE(id, 0);
    Model3& m = *Model3_Get(id);
    m.motions[0].frameCount = 100;
    m.loaded = 1;
    V_SyncSet(false);

    ASSERT_TRUE(MediaPlay("clip.AVI", 0));
    host.Advance(20);
    const int presents = host.PresentCount(Dev.window);
    EXPECT_FALSE(Frame_RenderAndPresent());
    EXPECT_EQ(host.PresentCount(Dev.window), presents);
    Frame_AdvanceAnimations();
    EXPECT_EQ(m.currentFrame, 0);
    // A game's frame step still moves the picture on.
    host.Advance(80);
    // The clock now stands at 20 + 80 = 100 ms, which falls in frame 2.
    Frame_Step();
    EXPECT_TRUE(Near(Probe(640, 360), FrameColour(2)));

    // A lower-case ".avi" shows in the window while rendering goes on.
    ASSERT_TRUE(MediaPlay("lower.avi", 0));
    EXPECT_TRUE(plat::IsWindowVisible(ZV.mediaWindow));
    host.Advance(20);
    EXPECT_TRUE(Frame_RenderAndPresent());
    Frame_AdvanceAnimations();
    EXPECT_EQ(m.currentFrame, 1);
}

// Chunks are still rendered after the sound has ended, until the notification is handled, so more
// than 0.5 s may be collected. The bound of 1.2 s leaves room for that.
TEST_F(MediaRuntime, MusicIsHeardForItsLengthAndItsEndStopsIt) {
    for (const char* file : {"tone.wav", "note.mid"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(MediaPlay(file, 0));
        std::vector<std::int16_t> heard = Hear(kRate * 3, [] { return ZV.mediaPlaying == 0; });
        EXPECT_EQ(ZV.mediaPlaying, 0);  // the stopped notification came and stopped it
        EXPECT_FALSE(plat::IsWindow(ZV.mediaWindow));
        EXPECT_GT(Rms(heard, 0.05, 0.4), 100.0);  // silence is 0
        double length = double(heard.size() / 2) / kRate;
        EXPECT_GT(length, 0.45);
        EXPECT_LT(length, 1.2);
    }
}

// Each start from the beginning raises Media_PlaySerial, so a higher number shows a real new start
// and not just a flag left set. The tone lasts 0.5 s; the stretch from 0.8 s to 1.0 s falls in the
// second pass even if that begins up to 0.3 s late.
TEST_F(MediaRuntime, LoopingMediaReallyStartsAgain) {
    ASSERT_TRUE(MediaPlay("tone.wav", 1));
    const std::uint64_t first = Media_PlaySerial();
    std::vector<std::int16_t> heard = Hear(kRate * 3 / 2);
    EXPECT_GT(Media_PlaySerial(), first);  // played again from its start
    EXPECT_EQ(ZV.mediaPlaying, 1);
    EXPECT_EQ(ZV.mediaLoop, 1);
    EXPECT_GT(Rms(heard, 0.8, 1.0), 300.0) << "the second pass is heard";

    // A looping video starts again at its first frame.
    ASSERT_TRUE(MediaPlay("clip.AVI", 1));
    const std::uint64_t video = Media_PlaySerial();
    host.Advance(300);
    Media_Update();
    EXPECT_TRUE(Near(Probe(640, 360), FrameColour(7)));
    // The clip lasts 10 x 40 = 400 ms and the clock now reaches 420, so its end is due. The clock
    // then stands still while messages are pumped, which leaves the new pass at frame 0.
    host.Advance(120);
    ASSERT_TRUE(PumpUntil([&] { return Media_PlaySerial() > video; }));
    Media_Update();
    EXPECT_TRUE(Near(Probe(640, 360), FrameColour(0)));
}

// The same name given again during play changes nothing: the serial stays, and at 130 ms the
// picture is frame 3, just as without the second call.
TEST_F(MediaRuntime, ThePlayingFileIsNotRestartedButAfterStopItIs) {
    ASSERT_TRUE(MediaPlay("clip.AVI", 0));
    const std::uint64_t serial = Media_PlaySerial();
    host.Advance(130);
    EXPECT_TRUE(MediaPlay("clip.AVI", 0));
    EXPECT_EQ(Media_PlaySerial(), serial);
    Media_Update();
    EXPECT_TRUE(Near(Probe(640, 360), FrameColour(3)));
    // A stopped notification of an earlier play changes nothing.
    plat::PostMessage(ZV.mainWindow, kMediaNotify, kMediaModeStopped, static_cast<plat::LParam>(serial - 1));
    // A notification carries the serial of the play it belongs to. One still queued from an
    // earlier play must not stop the file that came after it.
    host.Pump();
    EXPECT_EQ(ZV.mediaPlaying, 1);

    Media_Stop();
    ASSERT_TRUE(MediaPlay("clip.AVI", 0));
    EXPECT_GT(Media_PlaySerial(), serial);
    // No Media_Update comes before this probe, so MediaPlay must have drawn the first frame
    // itself.
    EXPECT_TRUE(Near(Probe(640, 360), FrameColour(0)));
    // Its end stops it.
    host.Advance(420);
    ASSERT_TRUE(PumpUntil([] { return ZV.mediaPlaying == 0; }));
    EXPECT_EQ(ZV.videoPlaying, 0);
    EXPECT_FALSE(plat::IsWindow(ZV.mediaWindow));
}

TEST_F(MediaRuntime, RefreshSizeMovesTheMediaWindowWithTheBackBuffer) {
    ASSERT_TRUE(MediaPlay("clip.AVI", 0));
    plat::Rect outer = plat::GetWindowRect(ZV.mainWindow);
    plat::MoveWindow(ZV.mainWindow, outer.left, outer.top, 1606, 900, true);
    host.Pump();
    // The size given to MoveWindow includes the window's frame, so the back buffer's size is read
    // back and not assumed. This line makes sure that it changed at all.
    ASSERT_NE(ZV.backBufferWidth, 1280);
    plat::Rect r = plat::GetClientRect(ZV.mediaWindow);
    EXPECT_EQ(r.Width(), ZV.backBufferWidth);
    EXPECT_EQ(r.Height(), ZV.backBufferHeight);
    plat::Point origin = plat::ScreenToClient(ZV.mainWindow, plat::ClientOriginOnScreen(ZV.mediaWindow));
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    // Drawn again at the new size, the aspect kept.
    Media_Update();
    EXPECT_TRUE(Near(Probe(ZV.backBufferWidth / 2, ZV.backBufferHeight / 2), FrameColour(0)));
    // The width left over by the 4:3 picture, halved: at 1280 x 720 that would be (1280 - 960) / 2
    // = 160. The probe sits 3 pixels inside the bar to keep clear of rounding, and a bar of 4
    // pixels or less is not checked.
    const int bar = (ZV.backBufferWidth - ZV.backBufferHeight * 4 / 3) / 2;
    if (bar > 4) {
        EXPECT_EQ(Probe(bar - 3, ZV.backBufferHeight / 2), 0xFF000000u);
    }
}

// Each MediaPlay adds exactly one log line that starts with the file's name, whether it plays or
// not, and mediaFile takes the name even when the file is refused.
TEST_F(MediaRuntime, RefusalsReturnFalseWithOneLogLineAndNothingPlaying) {
    std::vector<std::uint8_t> noise(3000);
    std::uint32_t x = 99;
    for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(WriteBytes(At("empty.MPG"), {}));
    ASSERT_TRUE(WriteBytes(At("noise.MPG"), noise));
    std::vector<std::uint8_t> midi = MidiNote(0.5);
    midi[0] = 'X';
    ASSERT_TRUE(WriteBytes(At("bad.mid"), midi));
    ASSERT_TRUE(WriteText(At("url.ASX"), "<asx><entry><ref href=\"http://host/clip.AVI\"/></entry></asx>"));
    // This playlist and up.ASX both come down to clip.AVI in their own folder, sub, where there is
    // none. They fail although the folder above has that file, while abs.ASX lies beside it and
    // plays.
    ASSERT_TRUE(WriteText(At("sub/abs.ASX"), "<asx><entry><ref href=\"C:\\movies\\clip.AVI\"/></entry></asx>"));
    ASSERT_TRUE(WriteText(At("sub/up.ASX"), "<asx><entry><ref href=\"..\\clip.AVI\"/></entry></asx>"));
    ASSERT_TRUE(WriteText(At("abs.ASX"), "<asx><entry><ref href=\"/elsewhere/clip.AVI\"/></entry></asx>"));
    struct Case {
        const char* file;
        bool plays;
        bool noSoundFont;
    } cases[] = {
        {"missing.MPG", false, false}, {"empty.MPG", false, false}, {"noise.MPG", false, false},
        {"bad.mid", false, false},     {"note.mid", false, true},   {"url.ASX", false, false},
        {"sub/abs.ASX", false, false}, {"sub/up.ASX", false, false},
        {"abs.ASX", true, false},  // its last component is beside the playlist
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        plat::MediaSetSoundFont(c.noSoundFont ? "NoSuchFont.sf2" : "TimGM6mb.sf2");
        const std::size_t before = Test_LogLines().size();
        EXPECT_EQ(MediaPlay(c.file, 0), c.plays);
        std::vector<std::string> lines = Test_LogLines();
        ASSERT_EQ(lines.size(), before + 1);
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(lines.back().rfind(std::string("MediaPlay ") + c.file, 0), 0u) << lines.back();
        EXPECT_EQ(ZV.mediaFile, c.file);
        if (!c.plays) {
            EXPECT_GT(lines.back().size(), std::string("MediaPlay ").size() + std::strlen(c.file)) << "a reason";
            EXPECT_EQ(ZV.mediaPlaying, 0);
            EXPECT_EQ(ZV.videoPlaying, 0);
            EXPECT_FALSE(plat::IsWindow(ZV.mediaWindow));
        }
        Media_Stop();
    }
}

}  // namespace
