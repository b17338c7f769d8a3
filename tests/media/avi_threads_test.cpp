// A capture whose frames are encoded and written on the main thread while SDL's audio thread
// mixes a looping sound (run under ThreadSanitizer).
#include <chrono>
#include <cstdlib>
#include <vector>

#include "avi_capture_fixture.h"
#include "platform/audio/audio.h"
#include "tests/sound/support/wav_builder.h"

namespace avitest {
namespace {

// llvmpipe's own worker threads race among themselves inside Mesa (outside our code); drawing
// on the calling thread keeps the threads here to ours and SDL's.
class CaptureWithMixer : public CaptureTest {
protected:
    void SetUp() override {
        hadThreads_ = std::getenv("LP_NUM_THREADS") != nullptr;
        if (!hadThreads_) setenv("LP_NUM_THREADS", "0", 1);
    }
    void TearDown() override {
        CaptureTest::TearDown();
        if (!hadThreads_) unsetenv("LP_NUM_THREADS");
    }
    bool hadThreads_ = false;
};

TEST_F(CaptureWithMixer, FramesAreWrittenWhileTheAudioThreadMixes) {
    plat::AudioDevice audio({plat::AudioBackend::Sdl, 44100, 256});
    ASSERT_TRUE(audio.Ok()) << audio.Error();
    std::vector<int> wave(4410);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = (i / 50) % 2 ? 6000 : -6000;
    const wavtest::Bytes pcm = wavtest::Pcm16(wave);
    plat::AudioBuffer sound = audio.CreateBuffer({{1, 44100, 16}, pcm.data(), pcm.size()});
    ASSERT_TRUE(audio.Play(sound, true));

    Open(false, 1280, 720);
    for (bool motionJpeg : {false, true}) {
        TempFolder folder;
        const std::string path = folder / "threads.avi";
        ASSERT_TRUE(Avi_BeginCapture(path, 30, 1, motionJpeg));
        std::uint32_t before = 0, after = 0;
        audio.Position(sound, &before);
        const auto start = std::chrono::steady_clock::now();
        int frames = 0;
        // Frames until the mixer has moved on, and at least a few.
        while (frames < 6 || (after == before && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))) {
            ASSERT_TRUE(Step());
            ++frames;
            audio.Position(sound, &after);
        }
        EXPECT_NE(after, before) << "the audio thread mixed during the capture";
        EXPECT_EQ(CaptureCount(), frames);
        Avi_EndCapture();
        AviContents got = ReadAvi(path);
        EXPECT_EQ(got.error, "");
        EXPECT_EQ(static_cast<int>(got.frames.size()), frames);
    }
    audio.DestroyBuffer(sound);
}

}  // namespace
}  // namespace avitest
