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

// A frame that cannot be read back or written, or a file that cannot be finished, ends the
// capture: the saved target back, no writer, the box with the file's name, the old file of that
// name as it was and no temporary file beside it.
TEST_F(CaptureTest, AFailedFrameOrFileEndsTheCaptureAndKeepsTheOldFile) {
    struct Case {
        const char* what;
        int width, height;  // of a game's back buffer
        bool motionJpeg;
        int failWrite;      // the write of the file that fails, 0 none
        int framesBefore;   // frames written before the failure
        bool failsAtEnd;    // the failure shows only when the capture ends
    } cases[] = {
        // Raw frames take several writes each: the third is inside the first frame.
        {"a write in the first frame", 1280, 720, false, 3, 0, false},
        {"a write in a later frame", 1280, 720, false, 30, 2, false},
        // A back buffer smaller than the design area has no 1280 x 720 to read.
        {"a read-back", 1024, 576, false, 0, 0, false},
        // Motion JPEG: the header, then one write a frame; the fifth is the trailer's first.
        {"a write of the trailer", 1280, 720, true, 5, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(false, c.width, c.height);
        TempFolder folder;
        const std::string path = folder / "movie.avi";
        {
            std::ofstream old(path, std::ios::binary);
            old << "the old movie";
        }
        ZV.playbackTarget = 7;
        const std::size_t boxes = host.Requests().size();
        media::SetAviWriteFaultForTests(c.failWrite);
        ASSERT_TRUE(Avi_BeginCapture(path, 30, 1, c.motionJpeg));
        int rendered = 0;
        while (ZV.aviWriter && rendered < c.framesBefore) {
            ASSERT_TRUE(Step());
            ++rendered;
        }
        EXPECT_EQ(CaptureCount(), c.framesBefore);
        host.ExpectMessageBox(plat::MessageBoxResult::Ok);
        if (c.failsAtEnd) Avi_EndCapture();
        else EXPECT_TRUE(Step());
        ASSERT_EQ(host.Requests().size(), boxes + 1);
        EXPECT_EQ(host.Requests().back().text, path + kSaveFailed);
        EXPECT_FALSE(ZV.aviWriter);
        EXPECT_EQ(ZV.playbackTarget, 7);
        EXPECT_EQ(FileText(path), "the old movie");
        EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"movie.avi"});
        // Nothing more happens: the next frames render, and the end has nothing to end.
        EXPECT_TRUE(Step());
        Avi_EndCapture();
        EXPECT_EQ(host.Requests().size(), boxes + 1);
        TearDown();
    }
}

}  // namespace
}  // namespace avitest
