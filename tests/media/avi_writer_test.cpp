// The AVI writer: what it writes is read back by FFmpeg's own demuxer and decoders; a failed
// write or a refused start leaves no file and an old one as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "avi_fixture.h"

namespace avitest {
namespace {

// Drives the AVI writer through Open, WriteFrame and Close, and checks the folder and the finished
// file from outside. Test pictures are made top row first and flipped before writing, because the
// writer takes its bits bottom row first. The parameterised test covers both compressions at whole
// and fractional rates; the others break one step at a time, by a refused start, an injected
// fault, a file-size limit or a missing Close. The last test covers the copy that cuts such frame
// bits out of a 32-bit bitmap.
struct WriteCase {
    const char* name;
    media::AviCompression compression;
    int num, den;
    int frames;
};

class AviWriterFormats : public testing::TestWithParam<WriteCase> {};

// Frames read back are compared with the same generated patterns. Raw frames must match byte for
// byte, while Motion JPEG is lossy and only has to reach 40 dB.
TEST_P(AviWriterFormats, FramesDecodeAtTheRateWithTheirCountAndASeekFindsTheMiddle) {
    const WriteCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder / "out.avi";
    media::AviWriterDesc desc;
    desc.path = path;
    desc.rateNumerator = c.num;
    desc.rateDenominator = c.den;
    desc.compression = c.compression;
    std::string error;
    auto writer = media::AviFileWriter::Open(desc, &error);
    ASSERT_TRUE(writer) << error;
    for (int i = 0; i < c.frames; ++i) ASSERT_TRUE(writer->WriteFrame(Flip(PatternTopDown(i)).data())) << i;
    EXPECT_EQ(writer->FramesWritten(), c.frames);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the target appears only once the file is whole";
    ASSERT_TRUE(writer->Close(&error)) << error;
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"out.avi"});

    AviContents got = ReadAvi(path);
    ASSERT_EQ(got.error, "");
    const bool raw = c.compression == media::AviCompression::Uncompressed;
    EXPECT_EQ(got.codec, raw ? "rawvideo" : "mjpeg");
    EXPECT_EQ(got.width, kW);
    EXPECT_EQ(got.height, kH);
    AVRational rate{};
    // The file is expected to carry its rate in lowest terms: 50/4 becomes 25/2, so the time base
    // read back is 2/25 of a second.
    av_reduce(&rate.num, &rate.den, c.num, c.den, 1 << 30);
    EXPECT_EQ(got.timeBase.num, rate.den);
    EXPECT_EQ(got.timeBase.den, rate.num);
    EXPECT_EQ(av_cmp_q(got.frameRate, rate), 0) << got.frameRate.num << "/" << got.frameRate.den;
    EXPECT_EQ(got.nbFrames, c.frames);
    EXPECT_EQ(RiffParts(path), std::vector<std::string>{"AVI "});
    ASSERT_EQ(static_cast<int>(got.frames.size()), c.frames);
    for (int i = 0; i < c.frames; ++i) {
        const Bytes want = PatternTopDown(i);
        if (raw) EXPECT_TRUE(got.frames[static_cast<std::size_t>(i)] == want) << "frame " << i;
        else EXPECT_GE(Psnr(got.frames[static_cast<std::size_t>(i)], want), 40.0) << "frame " << i;
    }
    // The stream's own index takes a reader straight to the middle.
    const int middle = c.frames / 2;
    Bytes at;
    ASSERT_TRUE(ReadFrameAt(path, middle, at));
    const Bytes want = PatternTopDown(middle);
    if (raw) EXPECT_TRUE(at == want);
    else EXPECT_GE(Psnr(at, want), 40.0);
    // Without this bound a seek that lands one frame off could still pass the check above. With 9
    // frames the middle is 4, and pattern 5 must differ clearly from what was read.
    EXPECT_LT(Psnr(at, PatternTopDown(middle + 1)), 30.0) << "neighbouring frames must tell apart";
}

INSTANTIATE_TEST_SUITE_P(Avi, AviWriterFormats,
                         testing::Values(WriteCase{"Raw30", media::AviCompression::Uncompressed, 30, 1, 9},
                                         WriteCase{"RawNtsc", media::AviCompression::Uncompressed, 30000, 1001, 6},
                                         WriteCase{"Mjpeg24", media::AviCompression::MotionJpeg, 24, 1, 12},
                                         WriteCase{"MjpegReduced", media::AviCompression::MotionJpeg, 50, 4, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Looks at the raw bytes, because a decoder hands out finished pictures and hides which way up the
// rows are stored.
TEST(AviWriter, UncompressedFileIsBottomUpBiRgbOf24Bits) {
    TempFolder folder;
    auto writer = OpenWriter(folder / "raw.avi");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->WriteFrame(Flip(PatternTopDown(0)).data()));
    ASSERT_TRUE(writer->Close(nullptr));
    const std::string bytes = FileText(folder / "raw.avi");
    // The stream format chunk: a BITMAPINFOHEADER with a positive height, 24 bits, BI_RGB.
    const std::size_t strf = bytes.find("strf");
    ASSERT_NE(strf, std::string::npos);
    // Builds a little-endian number byte by byte. The cast to unsigned char comes first, since a
    // negative char would spread its sign over the upper bits.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    // A chunk opens with a four-letter tag and a four-byte size, so its content begins 8 bytes on.
    // Width, height, planes with bit count, and compression then sit at offsets 4, 8, 12 and 16.
    const std::size_t bih = strf + 8;
    EXPECT_EQ(u32(bih + 4), 1280u);
    EXPECT_EQ(static_cast<std::int32_t>(u32(bih + 8)), 720);
    EXPECT_EQ(u32(bih + 12) >> 16, 24u);  // biBitCount above biPlanes
    EXPECT_EQ(u32(bih + 16), 0u);         // BI_RGB
    // The frame's chunk holds the bits as given: the bottom row first.
    const std::size_t chunk = bytes.find("00dc", bytes.find("movi"));
    // The search for "00dc" began at "movi", so the same tag inside the headers is not mistaken
    // for a frame.
    ASSERT_NE(chunk, std::string::npos);
    EXPECT_EQ(u32(chunk + 4), media::kAviFrameBytes);
    const Bytes bits = Flip(PatternTopDown(0));
    EXPECT_EQ(std::memcmp(bytes.data() + chunk + 8, bits.data(), 64), 0);
}

TEST(AviWriter, RefusedStartsLeaveNothing) {
    TempFolder folder;
    struct Case {
        const char* what;
        std::string path;
        int num, den;
    } cases[] = {
        {"zero rate", folder / "a.avi", 0, 1},
        {"negative rate", folder / "a.avi", 30, -1},
        {"zero denominator", folder / "a.avi", 30, 0},
        {"no such folder", folder / "missing/a.avi", 30, 1},
        {"no name", "", 30, 1},
        {"a folder's name", folder.Path().string(), 30, 1},
        {"a name ending in a slash", folder / "a.avi/", 30, 1},
    };
    for (const Case& c : cases) {
        media::AviWriterDesc desc;
        desc.path = c.path;
        desc.rateNumerator = c.num;
        desc.rateDenominator = c.den;
        std::string error;
        EXPECT_FALSE(media::AviFileWriter::Open(desc, &error)) << c.what;
        EXPECT_NE(error, "") << c.what;
        EXPECT_TRUE(FolderNames(folder.Path()).empty()) << c.what;
    }
}

// The k-th write of the file fails, for every k of a short capture: a start, a frame or the
// trailer. Each run leaves the old file as it was and no temporary file.
TEST(AviWriter, AFailedWriteAnywhereKeepsTheOldFileAndLeavesNoTemporary) {
    std::vector<Bytes> bits;
    for (int i = 0; i < 3; ++i) bits.push_back(Flip(PatternTopDown(i)));
    for (media::AviCompression compression : {media::AviCompression::MotionJpeg, media::AviCompression::Uncompressed}) {
        TempFolder folder;
        const std::string path = folder / "movie.avi";
        {
            std::ofstream old(path, std::ios::binary);
            old << "the old movie";
        }
        // The counters sort the runs by the step that reported the fault. A run whose frame failed
        // counts only there, although its Close fails too.
        int failedOpen = 0, failedFrame = 0, failedClose = 0;
        bool succeeded = false;
        // Raising k moves the fault one write further in each run, until it lies past the last
        // write and the capture succeeds. The bound of 200 ends the loop if that never happens.
        for (int k = 1; k < 200 && !succeeded; ++k) {
            media::SetAviWriteFaultForTests(k);
            media::AviWriterDesc desc;
            desc.path = path;
            desc.compression = compression;
            auto writer = media::AviFileWriter::Open(desc, nullptr);
            if (!writer) {
                ++failedOpen;
            } else {
                int written = 0;
                bool frameFailed = false;
                for (int i = 0; i < 3 && !frameFailed; ++i) {
                    frameFailed = !writer->WriteFrame(bits[static_cast<std::size_t>(i)].data());
                    if (!frameFailed) ++written;
                }
                EXPECT_EQ(writer->FramesWritten(), written);
                if (frameFailed) {
                    ++failedFrame;
                    EXPECT_TRUE(writer->Failed());
                    EXPECT_FALSE(writer->WriteFrame(bits[0].data())) << "a failed writer stays failed";
                    EXPECT_FALSE(writer->Close(nullptr));
                } else if (!writer->Close(nullptr)) {
                    ++failedClose;
                } else {
                    succeeded = true;
                }
            }
            if (!succeeded) {
                // Where Open succeeded, the writer is still alive here, so the temporary must be
                // gone once the failure is reported and not only after the destructor has run.
                EXPECT_EQ(FileText(path), "the old movie") << "k " << k;
                EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"movie.avi"}) << "k " << k;
            }
        }
        // The fault setting outlives the writers. It is cleared before the ASSERT, which may leave
        // the test early and would pass the fault on to later tests.
        media::SetAviWriteFaultForTests(0);
        ASSERT_TRUE(succeeded) << "a fault past the last write lets the file through";
        EXPECT_GE(failedOpen, 1) << "the header's writes fail the start";
        EXPECT_GE(failedFrame, 3);
        EXPECT_GE(failedClose, 1) << "the trailer's writes fail too";
        AviContents got = ReadAvi(path);
        EXPECT_EQ(got.error, "");
        EXPECT_EQ(got.frames.size(), 3u);
    }
}

// One uncompressed frame is 1280 x 720 x 3 = 2,764,800 bytes. The limit of 4 << 20 is 4,194,304,
// so the first frame fits and the second, which brings the total to 5,529,600, does not.
TEST(AviWriter, AFileSystemRefusingAWriteFailsThatFrame) {
    TempFolder folder;
    const std::string path = folder / "movie.avi";
    {
        std::ofstream old(path, std::ios::binary);
        old << "the old movie";
    }
    const Bytes bits = Flip(PatternTopDown(0));
    // A file-size limit makes the write itself fail (EFBIG), also when running as root: room for
    // the header and one frame.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Once ignored, the write
    // fails with an error instead, which the writer can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard limit stays, so the old value can be put back
    // without privileges.
    struct rlimit small = old;
    small.rlim_cur = 4 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto writer = OpenWriter(path);
    const bool opened = writer != nullptr;
    // Results are kept in variables and asserted later: an ASSERT returns from the test at once,
    // which would leave the limit and the ignored signal in force for the rest of the process.
    const bool first = opened && writer->WriteFrame(bits.data());
    const bool second = opened && writer->WriteFrame(bits.data());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(writer->FramesWritten(), 1);
    EXPECT_FALSE(writer->Close(nullptr));
    EXPECT_EQ(FileText(path), "the old movie");
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"movie.avi"});
}

// The limit is 10 << 20 = 10,485,760 bytes. Three frames take 8,294,400 and a fourth would make
// 11,059,200, so the fourth WriteFrame returns false and the writer stays failed.
TEST(AviWriter, AFileThatWouldPassItsLimitFailsAsAWriteDoes) {
    TempFolder folder;
    media::AviWriterDesc desc;
    desc.path = folder / "big.avi";
    desc.maxFileBytes = 10 << 20;  // room for three uncompressed frames
    auto writer = media::AviFileWriter::Open(desc, nullptr);
    ASSERT_TRUE(writer);
    int written = 0;
    while (written < 10 && writer->WriteFrame(Flip(PatternTopDown(written)).data())) ++written;
    EXPECT_EQ(written, 3);
    EXPECT_TRUE(writer->Failed());
    EXPECT_FALSE(writer->Close(nullptr));
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
}

TEST(AviWriter, DestroyedUnclosedRemovesItsTemporary) {
    TempFolder folder;
    {
        auto writer = OpenWriter(folder / "gone.avi");
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->WriteFrame(Flip(PatternTopDown(0)).data()));
        EXPECT_EQ(FolderNames(folder.Path()).size(), 1u);  // the temporary
    }
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    // Closing twice is refused and keeps the file made by the first close.
    auto writer = OpenWriter(folder / "gone.avi");
    ASSERT_TRUE(writer && writer->Close(nullptr));
    EXPECT_FALSE(writer->Close(nullptr));
    EXPECT_FALSE(writer->WriteFrame(Flip(PatternTopDown(0)).data()));
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"gone.avi"});
}

// The source is larger than a frame, so the copy has to pick a 1280 x 720 rectangle, turn its rows
// over and drop the alpha. A pixel with red 10, green 20 and blue 30 becomes the bytes 30, 20, 10.
TEST(AviFrameBits, CopyTakesTheRectangleBottomUpAsBlueGreenRed) {
    plat::Bitmap32 from;
    from.Resize(1600, 900, plat::PackArgb(255, 1, 2, 3));
    // Corners of the rectangle at (160, 90).
    from.Set(160, 90, plat::PackArgb(255, 10, 20, 30));
    from.Set(160 + 1279, 90 + 719, plat::PackArgb(255, 40, 50, 60));
    // One column left of the rectangle: a copy shifted by one would bring its 99 into the corner
    // checked below.
    from.Set(159, 90, plat::PackArgb(255, 99, 99, 99));  // outside
    Bytes bits(media::kAviFrameBytes, 0xEE);
    ASSERT_TRUE(media::CopyToFrameBits(from, 160, 90, bits.data()));
    const std::size_t lastRow = static_cast<std::size_t>(kH - 1) * kRow;
    EXPECT_EQ(bits[lastRow + 0], 30);  // top-left is in the last row, blue first
    EXPECT_EQ(bits[lastRow + 1], 20);
    EXPECT_EQ(bits[lastRow + 2], 10);
    const std::size_t bottomRight = (kW - 1) * 3;
    EXPECT_EQ(bits[bottomRight + 0], 60);
    EXPECT_EQ(bits[bottomRight + 2], 40);
    EXPECT_EQ(bits[3], 3);  // the rest of the bottom row
    struct Case {
        int left, top;
    } outside[] = {{-1, 0}, {0, -1}, {321, 0}, {0, 181}};
    // Each start is one step too far: 321 + 1280 = 1601 passes the width of 1600, and 181 + 720 =
    // 901 passes the height of 900. The 0xEE fill shows that a refused copy leaves the first byte
    // alone.
    for (const Case& c : outside) {
        Bytes untouched(media::kAviFrameBytes, 0xEE);
        EXPECT_FALSE(media::CopyToFrameBits(from, c.left, c.top, untouched.data())) << c.left << "," << c.top;
        EXPECT_EQ(untouched[0], 0xEE);
    }
}

}  // namespace
}  // namespace avitest
