// AVI capture: one frame of the design area per rendered frame, taken straight from the back
// buffer; its start, its end, and a failed frame or file ending the capture with the box.
#include <filesystem>
#include <fstream>

#include "avi_capture_fixture.h"

namespace avitest {
namespace {

const char* const kSaveFailed = " を保存できませんでした。";

struct SizeCase {
    const char* name;
    bool suite;
    int width, height;
    bool motionJpeg;
};

class AviCaptureSizes : public CaptureTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(AviCaptureSizes, EachRenderedFrameWritesTheDesignAreaOfThatFrame) {
    const SizeCase& c = GetParam();
    Open(c.suite, c.width, c.height);
    TempFolder folder;
    const std::string path = folder / "capture.avi";
    ZV.playbackTarget = 7;
    ASSERT_TRUE(Avi_BeginCapture(path, 30, 1, c.motionJpeg));
    EXPECT_EQ(ZV.playbackTarget, kPlaybackTargetAviCapture);
    ASSERT_TRUE(ZV.aviWriter);
    EXPECT_EQ(ZV.aviWriter->savedTarget, 7);
    EXPECT_EQ(CaptureCount(), 0);

    const int left = c.suite ? (c.width - kW) / 2 : 0;
    const int top = c.suite ? (c.height - kH) / 2 : 0;
    std::vector<Bytes> expected;
    for (int i = 0; i < 5; ++i) {
        if (i == 2) {
            // A frame the renderer skips (a video plays over the view) writes nothing.
            ZV.videoPlaying = 1;
            EXPECT_FALSE(Step());
            ZV.videoPlaying = 0;
            EXPECT_EQ(CaptureCount(), 2);
        }
        ASSERT_TRUE(Step());
        expected.push_back(BackBufferArea(left, top));
        EXPECT_EQ(CaptureCount(), i + 1);
    }
    if (left > 0 || top > 0) {
        EXPECT_FALSE(BackBufferArea(0, 0) == expected.back()) << "the offset must matter here";
    }

    Avi_EndCapture();
    EXPECT_FALSE(ZV.aviWriter);
    EXPECT_EQ(ZV.playbackTarget, 7);
    AviContents got = ReadAvi(path);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.width, kW);
    EXPECT_EQ(got.height, kH);
    EXPECT_EQ(av_cmp_q(got.frameRate, AVRational{30, 1}), 0);
    ASSERT_EQ(got.frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (c.motionJpeg) EXPECT_GE(Psnr(got.frames[i], expected[i]), 40.0) << "frame " << i;
        else EXPECT_TRUE(got.frames[i] == expected[i]) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Avi, AviCaptureSizes,
                         testing::Values(SizeCase{"Suite1280x720", true, 1280, 720, false},
                                         SizeCase{"Suite1600x900", true, 1600, 900, false},
                                         SizeCase{"Game1280x720", false, 1280, 720, false},
                                         SizeCase{"Game1600x900", false, 1600, 900, false},
                                         SizeCase{"Suite1600x900MotionJpeg", true, 1600, 900, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, WithoutAWriterOrOutsideTarget9NothingIsCaptured) {
    Open(false, 1280, 720);
    // No writer: the end does nothing, not even to a target of 9.
    ZV.playbackTarget = kPlaybackTargetAviCapture;
    Avi_EndCapture();
    EXPECT_EQ(ZV.playbackTarget, kPlaybackTargetAviCapture);
    EXPECT_TRUE(Step());
    EXPECT_FALSE(Avi_WriteFrame());
    EXPECT_TRUE(Avi_CloseWriter());

    // A writer while the target is something else: frames are rendered, none written, and the
    // end leaves that target alone.
    TempFolder folder;
    ZV.playbackTarget = 4;
    ASSERT_TRUE(Avi_BeginCapture(folder / "a.avi", 25, 1, false));
    ZV.playbackTarget = 4;
    EXPECT_TRUE(Step());
    EXPECT_EQ(CaptureCount(), 0);
    Avi_EndCapture();
    EXPECT_EQ(ZV.playbackTarget, 4);
    AviContents got = ReadAvi(folder / "a.avi");
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.frames.size(), 0u);
}

TEST_F(CaptureTest, AStartThatCannotMakeItsFileChangesNothingAndSaysSo) {
    Open(false, 1280, 720);
    TempFolder folder;
    ZV.playbackTarget = 7;
    const std::string missing = folder / "no such folder/a.avi";
    host.ExpectMessageBox(plat::MessageBoxResult::Ok);
    EXPECT_FALSE(Avi_BeginCapture(missing, 30, 1, false));
    ASSERT_EQ(host.Requests().size(), 1u);
    EXPECT_EQ(host.Requests()[0].text, missing + kSaveFailed);
    EXPECT_EQ(host.Requests()[0].caption, "Quillon 2009.02");
    EXPECT_FALSE(ZV.aviWriter);
    EXPECT_EQ(ZV.playbackTarget, 7);
    // A rate of nothing is a file that cannot be made either.
    host.ExpectMessageBox(plat::MessageBoxResult::Ok);
    EXPECT_FALSE(Avi_BeginCapture(folder / "b.avi", 0, 1, true));
    EXPECT_EQ(host.Requests().size(), 2u);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());

    // While one capture runs another does not start, and the first goes on untouched.
    ASSERT_TRUE(Avi_BeginCapture(folder / "first.avi", 30, 1, false));
    EXPECT_FALSE(Avi_BeginCapture(folder / "second.avi", 30, 1, false));
    EXPECT_EQ(ZV.aviWriter->fileName, folder / "first.avi");
    EXPECT_EQ(ZV.aviWriter->savedTarget, 7);
    EXPECT_TRUE(Step());
    Avi_EndCapture();
    EXPECT_EQ(ZV.playbackTarget, 7);
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"first.avi"});
    EXPECT_EQ(host.Requests().size(), 2u);
}

// What a capture of three frames whose file fails at its k-th write came to.
struct FaultRun {
    bool begun = false;      // Avi_BeginCapture made the file
    int framesWritten = 0;   // frames counted before the capture ended
    bool endedInFrame = false;  // a frame's write ended it
    bool endedAtEnd = false;    // the trailer's writes failed at Avi_EndCapture
    bool box = false;           // the save message was shown
};

// A frame that cannot be written, or a file that cannot be started or finished, ends the
// capture: the saved target back, no writer, the box with the file's name, the old file of that
// name as it was and no temporary file beside it. Every write of a short capture fails once.
TEST_F(CaptureTest, AFailedWriteAnywhereEndsTheCaptureAndKeepsTheOldFile) {
    Open(false, 1280, 720);
    TempFolder folder;
    const std::string path = folder / "movie.avi";
    {
        std::ofstream old(path, std::ios::binary);
        old << "the old movie";
    }
    auto run = [&](int k) {
        FaultRun r;
        ZV.playbackTarget = 7;
        const std::size_t boxes = host.Requests().size();
        host.ExpectMessageBox(plat::MessageBoxResult::Ok);
        media::SetAviWriteFaultForTests(k);
        r.begun = Avi_BeginCapture(path, 30, 1, false);
        for (int i = 0; r.begun && ZV.aviWriter && i < 3; ++i) {
            EXPECT_TRUE(Step());
            if (ZV.aviWriter) r.framesWritten = CaptureCount();
            else r.endedInFrame = true;
        }
        if (ZV.aviWriter) {
            EXPECT_EQ(CaptureCount(), 3) << "k " << k;
            Avi_EndCapture();
            r.endedAtEnd = host.Requests().size() > boxes;
        }
        r.box = host.Requests().size() > boxes;
        if (r.box) {
            EXPECT_EQ(host.Requests().size(), boxes + 1) << "k " << k;
            EXPECT_EQ(host.Requests().back().text, path + kSaveFailed) << "k " << k;
        }
        EXPECT_FALSE(ZV.aviWriter) << "k " << k;
        EXPECT_EQ(ZV.playbackTarget, 7) << "k " << k;
        EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"movie.avi"}) << "k " << k;
        return r;
    };
    int atStart = 0, inFirstFrame = 0, inLaterFrame = 0, atEnd = 0;
    bool succeeded = false;
    for (int k = 1; k < 200 && !succeeded && !HasFailure(); ++k) {
        const FaultRun r = run(k);
        if (!r.box) {
            succeeded = true;
            break;
        }
        EXPECT_EQ(FileText(path), "the old movie") << "k " << k;
        if (!r.begun) ++atStart;
        else if (r.endedInFrame && r.framesWritten == 0) ++inFirstFrame;
        else if (r.endedInFrame) ++inLaterFrame;
        else if (r.endedAtEnd) ++atEnd;
        // Nothing more happens after the end: frames render and the end has nothing to end.
        const std::size_t boxes = host.Requests().size();
        EXPECT_TRUE(Step());
        Avi_EndCapture();
        EXPECT_EQ(host.Requests().size(), boxes);
    }
    media::SetAviWriteFaultForTests(0);
    ASSERT_TRUE(succeeded) << "a fault past the last write lets the file through";
    EXPECT_GE(atStart, 1);
    EXPECT_GE(inFirstFrame, 1);
    EXPECT_GE(inLaterFrame, 1);
    EXPECT_GE(atEnd, 1);
    AviContents got = ReadAvi(path);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.frames.size(), 3u);
}

TEST_F(CaptureTest, ABackBufferWithoutTheDesignAreaEndsTheCaptureAtItsFirstFrame) {
    // A game's back buffer smaller than 1280 x 720 has no design area to read.
    Open(false, 1024, 576);
    TempFolder folder;
    const std::string path = folder / "movie.avi";
    ZV.playbackTarget = 7;
    ASSERT_TRUE(Avi_BeginCapture(path, 30, 1, false));
    host.ExpectMessageBox(plat::MessageBoxResult::Ok);
    EXPECT_TRUE(Step());
    ASSERT_EQ(host.Requests().size(), 1u);
    EXPECT_EQ(host.Requests()[0].text, path + kSaveFailed);
    EXPECT_FALSE(ZV.aviWriter);
    EXPECT_EQ(ZV.playbackTarget, 7);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
}

}  // namespace
}  // namespace avitest
