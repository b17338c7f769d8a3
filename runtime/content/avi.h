// AVI output: rendered frames of the 1280 x 720 design area written into an AVI file while
// capture runs (PlaybackTarget 9).
//
// Does: start a capture on a file (Avi_BeginCapture), take one frame per rendered frame straight
// from the back buffer (Avi_CaptureFrame, called by the frame step), write the frame bits as the
// next frame, and end the capture with the saved target back and a playable file. A frame that
// cannot be read back or written ends the capture at once with "%s を保存できませんでした。";
// the file is then never half made: an old file of that name stays as it was.
// Does not: choose the file, the rate or the compression, or play the movie (the render dialog
// does), or write sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/avi.h"

inline constexpr int kPlaybackTargetAviCapture = 9;

struct AviWriter {
    std::vector<std::uint8_t> frameBits;  // 1280 x 720 x 3, bottom-up B, G, R (a 24-bit DIB's bits)
    std::unique_ptr<plat::media::AviFileWriter> file;  // null once closed
    std::string fileName;                               // as given to Avi_BeginCapture
    std::int32_t frameCounter = 0;                      // frames written
    std::int32_t savedTarget = 0;                       // the PlaybackTarget that capture replaced
};

// Makes the writer on `fileName` (frames per second rateNumerator / rateDenominator; Motion JPEG
// or uncompressed 24-bit), saves PlaybackTarget in it and sets it to 9. False with nothing
// changed while a capture runs; false with nothing changed and the box
// "%s を保存できませんでした。" when the file cannot be made.
bool Avi_BeginCapture(const std::string& fileName, int rateNumerator, int rateDenominator, bool motionJpeg);
// Writes the frame bits as the next frame; the counter grows only when it was written. False
// without a writer, its file or its frame bits, and when the write failed.
bool Avi_WriteFrame();
// Finishes the file (trailer, then the file replaces any old one) and releases the frame bits;
// false when the file could not be completed (then no file was made). Nothing without a writer.
bool Avi_CloseWriter();
// Closes the writer when still open and frees it; the close's result.
bool Avi_DestroyWriter();
// Ends the capture: PlaybackTarget back to the saved target when it is 9, the file closed, the
// writer freed; the box when the file could not be completed. Nothing without a writer.
void Avi_EndCapture();
// After each rendered frame: while PlaybackTarget is 9 and an open writer exists, reads the
// 1280 x 720 design area of the back buffer (centred in the suite, from (0, 0) in a game) and
// writes it. A failed read-back or write ends the capture, the file unmade, with the box.
void Avi_CaptureFrame();
