// The AVI writer on libavformat's AVI muxer and libavcodec's Motion JPEG encoder.
#include "platform/media/avi.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/base/file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

namespace plat::media {

namespace {

constexpr int kIoBufferBytes = 256 * 1024;
// Rows carry no padding: the width is a multiple of four (asserted in CopyToFrameBits), so three
// bytes a pixel already end on the four-byte boundary that bitmap rows need.
constexpr int kRowBytes = kAviFrameWidth * 3;
// Motion JPEG at a fixed quantiser: near-lossless for rendered frames, still far below raw size.
constexpr int kJpegQuantiser = 2;
// What a frame's chunk header and its index entries add at most beside the frame itself.
constexpr std::int64_t kFrameOverheadBytes = 1 << 20;

// Set by SetAviWriteFaultForTests and used up by the next Open.
int g_writeFault = 0;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const std::uint8_t*;
#else
using WriteBuffer = std::uint8_t*;
#endif

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// Holds everything one writer owns. The I/O context keeps a raw pointer to this object, so it must
// stay at one address; Open makes it on the heap and moves only the unique_ptr.
struct AviFileWriter::Impl {
    std::unique_ptr<AtomicFile> file = std::make_unique<AtomicFile>();  // null once dropped
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;  // Motion JPEG only
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    AVRational frameTime{1, 30};  // one frame, in seconds
    // Checked by WriteFrame before each frame, against the current write position.
    std::int64_t maxFileBytes = 0;
    std::int64_t frames = 0;
    // Counts the calls to Write, header included, for comparison with failAtWrite.
    int writes = 0;
    int failAtWrite = 0;
    // Stays set: after one failed write or seek, the later ones fail without touching the file.
    bool ioFailed = false;
    // Once set, the library objects are gone, so callers must test it before using them.
    bool failed = false;
    bool closed = false;

    // Also cleans up after an early return from Open, when only some of the members exist.
    ~Impl() { Release(); }

    // A writer that cannot finish: everything freed, the temporary file removed at once.
    void Fail() {
        failed = true;
        Release();
        file.reset();
    }

    // Frees the libraries' objects; the file itself goes with `file` (removed unless committed).
    void Release() {
        // Can run more than once, since each freed pointer ends up null; sws_freeContext takes its
        // argument by value, so that one is cleared by hand. `stream` has no call of its own
        // because the format context owns it.
        sws_freeContext(scaler);
        scaler = nullptr;
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        if (format) {
            // The I/O context is ours, so it is detached here and freed separately below.
            format->pb = nullptr;
            avformat_free_context(format);
            format = nullptr;
        }
        if (io) {
            // Freed through io->buffer, because libavformat may have replaced the buffer that Open
            // allocated; avio_context_free does not free it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Called by libavformat whenever bytes leave the I/O context. With failAtWrite at 3, the first
    // two calls reach the file and every later one returns EIO.
    static int Write(void* opaque, WriteBuffer data, int size) {
        Impl& w = *static_cast<Impl*>(opaque);
        ++w.writes;
        if (w.failAtWrite > 0 && w.writes >= w.failAtWrite) w.ioFailed = true;
        if (!w.ioFailed && !w.file->Write(data, static_cast<std::size_t>(size))) w.ioFailed = true;
        return w.ioFailed ? AVERROR(EIO) : size;
    }

    // The muxer needs this to go back and fill in sizes and counts that it knows only later.
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        Impl& w = *static_cast<Impl*>(opaque);
        // AVSEEK_FORCE is a flag bit mixed into whence; without it a plain SEEK_* value remains.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return -1;  // not needed by the muxer
        if (w.ioFailed) return AVERROR(EIO);
        std::int64_t at = w.file->Seek(offset, whence);
        if (at < 0) w.ioFailed = true;
        return at < 0 ? AVERROR(EIO) : at;
    }

    // Hands one packet of frame `index` to the muxer and pushes it to the file at once, so a
    // failed write belongs to the frame that made it.
    bool Mux(AVPacket* p, std::int64_t index) {
        p->stream_index = stream->index;
        // Converts a frame count into the stream's time base, read here because the muxer may
        // change it while writing the header. At 30 frames a second, index 60 in a 1/30 base stays
        // 60.
        p->pts = p->dts = av_rescale_q(index, frameTime, stream->time_base);
        p->duration = av_rescale_q(1, frameTime, stream->time_base);
        // Raw frames and JPEG pictures both decode on their own, so each one is a key frame.
        p->flags |= AV_PKT_FLAG_KEY;
        int r = av_write_frame(format, p);
        avio_flush(io);
        // avio_flush returns nothing, so a failure during the flush shows only in ioFailed or
        // io->error.
        return r >= 0 && !ioFailed && io->error >= 0;
    }

    bool Encode(const std::uint8_t* bits) {
        // The encoder may still hold a reference to the last picture's buffer; this gives a
        // private one before it is overwritten.
        if (av_frame_make_writable(picture) < 0) return false;
        // The bits are bottom-up: start at the last row and walk up.
        const std::uint8_t* source[1] = {bits + static_cast<std::size_t>(kAviFrameHeight - 1) * kRowBytes};
        const int stride[1] = {-kRowBytes};
        sws_scale(scaler, source, stride, 0, kAviFrameHeight, picture->data, picture->linesize);
        picture->pts = frames;
        // With the fixed-quantiser flag set, the quality is carried on each picture, so it is set
        // every time.
        picture->quality = encoder->global_quality;
        picture->pict_type = AV_PICTURE_TYPE_I;
        return Send(picture);
    }

    // Sends a picture (null: the end) and muxes what the encoder gives back.
    bool Send(AVFrame* frame) {
        if (avcodec_send_frame(encoder, frame) < 0) return false;
        for (;;) {
            int r = avcodec_receive_packet(encoder, packet);
            // EAGAIN means the encoder wants another picture, EOF that it is drained; both are a
            // normal end.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // During WriteFrame, `frames` is still the index of the current picture. When draining
            // it is already past the last one, so the packet's own pts, counted in frames, is
            // used.
            bool ok = Mux(packet, frame ? frames : packet->pts);
            av_packet_unref(packet);
            if (!ok) return false;
        }
    }

    // Must run before the AVI header is written, because it fills in the stream's codec
    // parameters. Whatever it allocated before a failure is freed by Release.
    bool OpenEncoder(std::string& why) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        if (!codec) {
            why = "no Motion JPEG encoder";
            return false;
        }
        encoder = avcodec_alloc_context3(codec);
        picture = av_frame_alloc();
        if (!encoder || !picture) {
            why = "out of memory";
            return false;
        }
        encoder->width = kAviFrameWidth;
        encoder->height = kAviFrameHeight;
        encoder->pix_fmt = AV_PIX_FMT_YUV422P;
        encoder->color_range = AVCOL_RANGE_JPEG;
        encoder->time_base = frameTime;
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        // The library expects lambda units: 118 per quantiser step, so 2 becomes 236.
        encoder->global_quality = FF_QP2LAMBDA * kJpegQuantiser;
        encoder->thread_count = 1;  // on the caller's thread: the only threads are ours
        if (format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(encoder, codec, nullptr);
        if (r < 0) {
            why = "Motion JPEG encoder: " + AvError(r);
            return false;
        }
        // Comes after avcodec_open2, so that what the encoder set up while opening is copied too.
        if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
            why = "Motion JPEG parameters";
            return false;
        }
        // av_frame_get_buffer sizes the planes from these fields, so they are set first.
        picture->format = encoder->pix_fmt;
        picture->width = kAviFrameWidth;
        picture->height = kAviFrameHeight;
        picture->color_range = AVCOL_RANGE_JPEG;
        if (av_frame_get_buffer(picture, 0) < 0) {
            why = "out of memory";
            return false;
        }
        // Source and target have the same size; this converts the pixel format only.
        scaler = sws_getContext(kAviFrameWidth, kAviFrameHeight, AV_PIX_FMT_BGR24, kAviFrameWidth, kAviFrameHeight,
                                AV_PIX_FMT_YUV422P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!scaler) {
            why = "no BGR to YUV conversion";
            return false;
        }
        // Full-range (JPEG) YUV out of full-range RGB.
        int* inv = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        // Reads the current settings first, so that the call below changes nothing but the two
        // ranges.
        sws_getColorspaceDetails(scaler, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
        sws_setColorspaceDetails(scaler, inv, 1, table, 1, brightness, contrast, saturation);
        return true;
    }
};

AviFileWriter::AviFileWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AviFileWriter::~AviFileWriter() = default;

// Returns a writer whose header is already written, or null with the reason in `error`. Each early
// return destroys `w`, which frees what was built so far.
std::unique_ptr<AviFileWriter> AviFileWriter::Open(const AviWriterDesc& desc, std::string* error) {
    std::string why;
    auto fail = [&](std::string reason) -> std::unique_ptr<AviFileWriter> {
        if (error) *error = std::move(reason);
        return nullptr;
    };
    // Taken before any check, so a refused Open uses up the fault as well and it cannot reach a
    // later writer.
    const int failAt = std::exchange(g_writeFault, 0);
    if (desc.rateNumerator <= 0 || desc.rateDenominator <= 0) return fail("the frame rate is not positive");
    // Refused here rather than by the rename after a whole capture.
    std::error_code ignored;
    if (desc.path.empty() || desc.path.back() == '/' || std::filesystem::is_directory(desc.path, ignored))
        return fail("no file name");
    auto w = std::make_unique<Impl>();
    w->failAtWrite = failAt;
    w->maxFileBytes = desc.maxFileBytes;
    AVRational rate{};
    // Rate and frame time are inverses in lowest terms: 60000/2000 becomes 30/1, and one frame
    // lasts 1/30 s.
    av_reduce(&rate.num, &rate.den, desc.rateNumerator, desc.rateDenominator, INT_MAX);
    w->frameTime = {rate.den, rate.num};

    if (avformat_alloc_output_context2(&w->format, nullptr, "avi", nullptr) < 0 || !w->format)
        return fail("no AVI muxer");
    if (!w->file->Open(desc.path)) return fail("cannot make a temporary file beside " + desc.path);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) return fail("out of memory");
    // From here the buffer belongs to the I/O context; if that could not be made, it is still ours
    // to free.
    w->io = avio_alloc_context(buffer, kIoBufferBytes, 1, w.get(), nullptr, &Impl::Write, &Impl::Seek);
    if (!w->io) {
        av_free(buffer);
        return fail("out of memory");
    }
    // Frames go to the file straight from the caller's memory, not through the buffer.
    w->io->direct = 1;
    w->format->pb = w->io;
    w->format->flags |= AVFMT_FLAG_CUSTOM_IO;

    w->stream = avformat_new_stream(w->format, nullptr);
    w->packet = av_packet_alloc();
    if (!w->stream || !w->packet) return fail("out of memory");
    w->stream->time_base = w->frameTime;
    w->stream->avg_frame_rate = rate;
    w->stream->r_frame_rate = rate;
    AVCodecParameters* par = w->stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->width = kAviFrameWidth;
    par->height = kAviFrameHeight;
    AVDictionary* options = nullptr;
    if (desc.compression == AviCompression::MotionJpeg) {
        if (!w->OpenEncoder(why)) return fail(why);
    } else {
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->codec_tag = 0;  // BI_RGB
        par->format = AV_PIX_FMT_BGR24;
        par->bits_per_coded_sample = 24;
        // A positive height in the bitmap header: rows bottom-up, as the frame bits are.
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    }
    int r = avformat_write_header(w->format, &options);
    // Freed before the result is checked, so a failed header does not leak what is left in the
    // dictionary.
    av_dict_free(&options);
    if (r < 0) return fail("AVI header: " + AvError(r));
    // The header on disk now, so a file that cannot be written fails here and not at frame 1.
    avio_flush(w->io);
    if (w->ioFailed || w->io->error < 0) return fail("cannot write " + desc.path);
    return std::unique_ptr<AviFileWriter>(new AviFileWriter(std::move(w)));
}

// Any failure, the size limit included, ends the recording and drops the temporary file, earlier
// frames with it.
bool AviFileWriter::WriteFrame(const std::uint8_t* bits) {
    Impl& w = *impl_;
    if (w.failed || w.closed || !bits) return false;
    // Reserves a full raw frame for Motion JPEG too, since the compressed size is not known before
    // encoding.
    bool ok = avio_tell(w.io) + static_cast<std::int64_t>(kAviFrameBytes) + kFrameOverheadBytes <= w.maxFileBytes;
    if (ok) {
        if (w.encoder) {
            ok = w.Encode(bits);
        } else {
            av_packet_unref(w.packet);
            w.packet->data = const_cast<std::uint8_t*>(bits);  // not kept: av_write_frame muxes it at once
            w.packet->size = static_cast<int>(kAviFrameBytes);
            ok = w.Mux(w.packet, w.frames);
            // The memory is the caller's; clearing the pointer keeps the packet from referring to
            // it after this call.
            w.packet->data = nullptr;
            w.packet->size = 0;
        }
    }
    if (!ok) {
        w.Fail();
        return false;
    }
    // Counted only after success, so the number is also the index of the next frame.
    ++w.frames;
    return true;
}

// The order matters: drain the encoder, write the trailer, flush, free the library objects, and
// only then commit. A failure before the commit removes the temporary file.
bool AviFileWriter::Close(std::string* error) {
    Impl& w = *impl_;
    auto fail = [&](const char* reason) {
        if (error) *error = reason;
        w.closed = true;
        w.Fail();
        return false;
    };
    // A second call returns false even when the first succeeded, and changes nothing.
    if (w.closed) {
        if (error) *error = "already closed";
        return false;
    }
    if (w.failed) return fail("a frame could not be written");
    if (w.encoder && !w.Send(nullptr)) return fail("the encoder could not finish");
    if (av_write_trailer(w.format) < 0) return fail("the trailer could not be written");
    avio_flush(w.io);
    if (w.ioFailed || w.io->error < 0) return fail("the file could not be written");
    w.Release();
    w.closed = true;
    const bool committed = w.file->Commit();
    w.file.reset();
    if (!committed) {
        // Lets Failed() report a commit that did not work, although every frame was written.
        w.failed = true;
        if (error) *error = "the file could not be completed";
    }
    return committed;
}

// Still valid after Close or a failure, since Impl lives as long as the writer.
std::int64_t AviFileWriter::FramesWritten() const { return impl_->frames; }
bool AviFileWriter::Failed() const { return impl_->failed; }

// Copies a frame-sized rectangle whose top-left corner is (left, top); it must lie wholly inside
// the bitmap, otherwise nothing is written.
bool CopyToFrameBits(const plat::Bitmap32& from, int left, int top, std::uint8_t* bits) {
    if (!bits || left < 0 || top < 0 || left + kAviFrameWidth > from.width || top + kAviFrameHeight > from.height)
        return false;
    static_assert(kAviFrameWidth % 4 == 0, "rows go four pixels at a time");
    static_assert(std::endian::native == std::endian::little, "the words are stored as little-endian bytes");
    for (int y = 0; y < kAviFrameHeight; ++y) {
        const std::uint32_t* src = from.Row(top + y) + left;
        // Turns the image upside down: row 0 of the source goes to the last row of the frame.
        std::uint8_t* dst = bits + static_cast<std::size_t>(kAviFrameHeight - 1 - y) * kRowBytes;
        // Four B, G, R, A words become three words of B, G, R bytes (little-endian).
        for (int x = 0; x < kAviFrameWidth; x += 4, src += 4, dst += 12) {
            // With p0 = 0xFF112233 and p1 = 0xFF445566, the first word is 0x66112233 and the low
            // half of the second is 0x4455, giving the bytes 33 22 11 66 55 44; the top byte of
            // each pixel is dropped.
            const std::uint32_t p0 = src[0], p1 = src[1], p2 = src[2], p3 = src[3];
            const std::uint32_t w[3] = {(p0 & 0xFFFFFFu) | (p1 << 24), ((p1 >> 8) & 0xFFFFu) | (p2 << 16),
                                        ((p2 >> 16) & 0xFFu) | (p3 << 8)};
            // memcpy, because `bits` need not be aligned for 32-bit stores.
            std::memcpy(dst, w, sizeof w);
        }
    }
    return true;
}

// Makes write call k of the next writer fail, and all after it. With k = 1 the header write fails,
// so Open returns null; zero or less clears the fault.
void SetAviWriteFaultForTests(int k) { g_writeFault = k > 0 ? k : 0; }

}  // namespace plat::media
