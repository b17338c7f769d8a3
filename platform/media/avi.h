// AVI files of rendered frames: one video stream of 1280 x 720 frames, for any player to open.
//
// Does: take frames as the bits of a 24-bit bottom-up DIB (B, G, R bytes, the last picture row
// first) and write them uncompressed (BI_RGB) or as Motion JPEG (libavcodec's encoder), muxed by
// libavformat's AVI muxer, which writes the OpenDML super index and further RIFF parts past 1 GB
// itself. Everything goes to a temporary file beside the target through an I/O context over our
// own file; the target is replaced only when the trailer and every write succeeded, so a failed
// capture leaves an old file of that name as it was. Encoding runs on the calling thread.
// Does not: write sound, read AVI files, or know about the runtime's capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/bitmap.h"

namespace plat::media {

inline constexpr int kAviFrameWidth = 1280;
inline constexpr int kAviFrameHeight = 720;
inline constexpr std::size_t kAviFrameBytes =
    static_cast<std::size_t>(kAviFrameWidth) * static_cast<std::size_t>(kAviFrameHeight) * 3;  // 2,764,800

enum class AviCompression { Uncompressed, MotionJpeg };

struct AviWriterDesc {
    std::string path;              // the target file (UTF-8)
    int rateNumerator = 30;        // frames per second as numerator / denominator, both > 0
    int rateDenominator = 1;
    AviCompression compression = AviCompression::Uncompressed;
    // The stream ends as a failure when its file would grow past this; the default stays well
    // inside what the OpenDML index can address.
    std::int64_t maxFileBytes = std::int64_t{200} << 30;
};

class AviFileWriter {
public:
    // Null with `error` filled when the rate is not positive, the encoder or muxer cannot start
    // or the temporary file cannot be made; nothing is left on disk then.
    static std::unique_ptr<AviFileWriter> Open(const AviWriterDesc& desc, std::string* error);
    // Without a successful Close the temporary file is removed and the target stays as it was.
    ~AviFileWriter();
    AviFileWriter(const AviFileWriter&) = delete;
    AviFileWriter& operator=(const AviFileWriter&) = delete;

    // Writes kAviFrameBytes of bottom-up BGR bits as the next frame (a key frame). False when the
    // write or the encoder failed or the size limit was reached; the writer then stays failed and
    // only Close (which then fails too) or destruction remain.
    bool WriteFrame(const std::uint8_t* bits);
    // Writes the trailer and makes the temporary file the target. False (nothing replaced, the
    // temporary removed) when anything on the way failed, or when called twice.
    bool Close(std::string* error);

    std::int64_t FramesWritten() const;
    bool Failed() const;

private:
    struct Impl;
    explicit AviFileWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Copies the 1280 x 720 rectangle at (left, top) of a 32-bit top-down bitmap into DIB frame bits
// (bottom-up B, G, R). False, with the bits untouched, when the rectangle is not inside it.
bool CopyToFrameBits(const plat::Bitmap32& from, int left, int top, std::uint8_t* bits);

// Test seam: the k-th write (counted from 1) of the next writer opened fails as a full disk would;
// 0 turns it off. The next Open consumes it.
void SetAviWriteFaultForTests(int k);

}  // namespace plat::media
