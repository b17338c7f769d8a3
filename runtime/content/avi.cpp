// AVI output: the capture's writer, its frames and its end.
#include "runtime/content/avi.h"

#include <utility>

#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"

namespace media = plat::media;

void AviWriterDelete::operator()(AviWriter* writer) const { std::default_delete<AviWriter>()(writer); }

namespace {

void ShowSaveFailed(const std::string& name) { Lib_ShowMessage(name + " を保存できませんでした。"); }

// A capture that cannot go on: the file is dropped unfinished (its temporary goes, an old file of
// that name stays), the target comes back and the user is told.
void AbortCapture() {
    AviWriter& w = *ZV.aviWriter;
    const std::string name = w.fileName;
    w.file.reset();
    if (ZV.playbackTarget == kPlaybackTargetAviCapture) ZV.playbackTarget = w.savedTarget;
    ZV.aviWriter.reset();
    ShowSaveFailed(name);
}

}  // namespace

bool Avi_BeginCapture(const std::string& fileName, int rateNumerator, int rateDenominator, bool motionJpeg) {
    if (ZV.aviWriter) return false;
    media::AviWriterDesc desc;
    desc.path = fileName;
    desc.rateNumerator = rateNumerator;
    desc.rateDenominator = rateDenominator;
    desc.compression = motionJpeg ? media::AviCompression::MotionJpeg : media::AviCompression::Uncompressed;
    std::unique_ptr<media::AviFileWriter> file = media::AviFileWriter::Open(desc, nullptr);
    if (!file) {
        ShowSaveFailed(fileName);
        return false;
    }
    auto writer = std::make_unique<AviWriter>();
    writer->frameBits.assign(media::kAviFrameBytes, 0);
    writer->file = std::move(file);
    writer->fileName = fileName;
    writer->savedTarget = ZV.playbackTarget;
    ZV.aviWriter.reset(writer.release());
    ZV.playbackTarget = kPlaybackTargetAviCapture;
    return true;
}

bool Avi_WriteFrame() {
    AviWriter* w = ZV.aviWriter.get();
    if (!w || !w->file || w->frameBits.size() != media::kAviFrameBytes) return false;
    if (!w->file->WriteFrame(w->frameBits.data())) return false;
    ++w->frameCounter;
    return true;
}

bool Avi_CloseWriter() {
    AviWriter* w = ZV.aviWriter.get();
    if (!w) return true;
    bool ok = true;
    if (w->file) ok = w->file->Close(nullptr);
    w->file.reset();
    w->frameBits = {};
    w->frameCounter = 0;
    return ok;
}

bool Avi_DestroyWriter() {
    const bool ok = Avi_CloseWriter();
    ZV.aviWriter.reset();
    return ok;
}

void Avi_EndCapture() {
    if (!ZV.aviWriter) return;
    if (ZV.playbackTarget == kPlaybackTargetAviCapture) ZV.playbackTarget = ZV.aviWriter->savedTarget;
    const std::string name = ZV.aviWriter->fileName;
    if (!Avi_DestroyWriter()) ShowSaveFailed(name);
}

void Avi_CaptureFrame() {
    if (ZV.playbackTarget != kPlaybackTargetAviCapture || !ZV.aviWriter || !ZV.aviWriter->file) return;
    AviWriter& w = *ZV.aviWriter;
    plat::gfx::Device* device = Lib_Device();
    bool ok = device != nullptr;
    if (ok) {
        // In the suite the design area sits in the middle of a larger back buffer.
        const bool suite = ZV.editorHost == 1;
        const int left = suite ? (device->BackBufferWidth() - media::kAviFrameWidth) / 2 : 0;
        const int top = suite ? (device->BackBufferHeight() - media::kAviFrameHeight) / 2 : 0;
        const plat::gfx::Rect area{left, top, left + media::kAviFrameWidth, top + media::kAviFrameHeight};
        // Read straight into the frame bits in the DIB's own layout: no pass over the pixels here.
        const plat::gfx::ReadLayout layout{plat::gfx::ReadLayout::Pixel::Bgr8, true, 0};
        ok = device->ReadBackBufferInto(area, layout, w.frameBits.data());
    }
    if (ok) ok = Avi_WriteFrame();
    if (!ok) AbortCapture();
}
