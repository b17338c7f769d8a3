// The FFmpeg source: a container read through our own I/O, the best video and sound streams
// decoded on the calling thread, pictures scaled by libswscale, sound converted by libswresample.
#include "platform/media/media_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/media/media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat::media {

namespace {

constexpr int kIoBufferSize = 32768;
// A stream that runs this far ahead of the other in the file drops its oldest packets, so a badly
// interleaved or damaged file cannot fill memory.
constexpr std::size_t kMaxQueuedPackets = 2048;
// Works beside the packet count: many tiny packets hit the count first, a few huge ones hit this.
constexpr std::size_t kMaxQueuedBytes = 64u << 20;
// Opaque black in the 32-bit pixels of the target, with alpha in the top byte.
constexpr std::uint32_t kBlack = 0xFF000000u;
// Sound outside these is refused: a damaged header's rate of millions of hertz would make the
// resampler build filters for minutes.
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 384000;
constexpr int kMaxSoundChannels = 64;

// Applied to the header when a stream is chosen and again to each decoded frame, whose format may
// differ from the header's. The bounds are inclusive.
bool SoundFormatOk(int rate, int channels) {
    return rate >= kMinSoundRate && rate <= kMaxSoundRate && channels >= 1 && channels <= kMaxSoundChannels;
}

// A media file reads its own bytes only: nothing it names (playlists, segments, other files) is
// opened.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// The buffer starts zeroed, so the text is terminated whatever av_strerror does with a code it
// does not know.
std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns the packets it holds. `bytes` is the running sum of their sizes, so Push and Pop must count
// a size in the same way; otherwise the unsigned sum would drift and wrap below zero.
struct PacketQueue {
    std::deque<AVPacket*> packets;
    std::size_t bytes = 0;

    // Takes over the packet and then drops from the front until both limits hold: the 2049th
    // packet pushes out the first. A packet above the byte limit on its own is dropped too, which
    // leaves the queue empty and ends the loop.
    void Push(AVPacket* p) {
        packets.push_back(p);
        bytes += static_cast<std::size_t>(std::max(p->size, 0));
        while (packets.size() > kMaxQueuedPackets || bytes > kMaxQueuedBytes) {
            AVPacket* old = Pop();
            av_packet_free(&old);
        }
    }
    // Hands ownership to the caller, who has to free the packet. Null means the queue is empty.
    AVPacket* Pop() {
        if (packets.empty()) return nullptr;
        AVPacket* p = packets.front();
        packets.pop_front();
        bytes -= static_cast<std::size_t>(std::max(p->size, 0));
        return p;
    }
    void Clear() {
        while (AVPacket* p = Pop()) av_packet_free(&p);
    }
    ~PacketQueue() { Clear(); }
};

// Pulls data on demand: ReadSound and AdvanceVideo ask their decoder for a frame, the decoder asks
// NextPacket for input, and NextPacket reads the file through ReadIo and SeekIo. Both kinds share
// one demuxer, so packets met while looking for the other kind wait in that kind's queue. Open
// must succeed before anything is decoded. There is no lock here; the player calls in under its
// own. The I/O context keeps a pointer to the object, so it must stay at its address.
class ContainerSource final : public Source {
public:
    ContainerSource(const Input& input, int rate) : input_(input), rate_(rate) {}
    ~ContainerSource() override;

    bool Open(std::string* reason);

    bool HasSound() const override { return aCtx_ != nullptr; }
    bool HasVideo() const override { return vCtx_ != nullptr; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double FrameRate() const override { return frameRate_; }
    int ReadSound(std::int16_t* out, int frames) override;
    bool AdvanceVideo(double seconds) override;
    bool DrawVideo(Bitmap32& target) override;
    std::int64_t FrameSerial() const override { return serial_; }

private:
    static int ReadIo(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t SeekIo(void* opaque, std::int64_t offset, int whence);

    AVCodecContext* OpenDecoder(AVStream* st);
    AVPacket* NextPacket(int index);
    bool DecodeVideo(AVFrame* out, double* time);
    bool DecodeSoundFrame();
    bool ConvertSound();

    // A copy of its own, since ReadIo serves memory input straight from these bytes for as long as
    // the source lives.
    Input input_;
    int rate_;
    std::FILE* file_ = nullptr;
    // Read position within `input_.bytes`; the file has its own position.
    std::size_t memPos_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* fmt_ = nullptr;
    int vIndex_ = -1, aIndex_ = -1;
    AVCodecContext* vCtx_ = nullptr;
    AVCodecContext* aCtx_ = nullptr;
    PacketQueue vq_, aq_;
    // Set once for both streams: after it NextPacket only empties the queues.
    bool demuxEnd_ = false;
    // Records that the decoder was told of the end by a null packet. That happens once per
    // decoder, and running out of packets a second time then means the stream is finished.
    bool vFlushSent_ = false, aFlushSent_ = false;
    bool vEnded_ = false, aEnded_ = false;
    int width_ = 0, height_ = 0;
    // Times in seconds. origin_ is the container's start time, taken off each timestamp so that
    // playback begins near 0.
    double frameRate_ = 0.0, frameDuration_ = 0.0, origin_ = 0.0, timeBase_ = 0.0;

    // cur_ is the picture being shown and next_ the one decoded ahead, needed to know when cur_
    // stops being due. The flags below say whether each holds a picture.
    AVFrame* cur_ = nullptr;
    AVFrame* next_ = nullptr;
    bool haveCur_ = false, haveNext_ = false;
    double curTime_ = 0.0, nextTime_ = 0.0, lastTime_ = -1.0;
    // Goes up by one with each picture that becomes current, so the first one has number 0.
    std::int64_t serial_ = -1;
    SwsContext* sws_ = nullptr;

    AVFrame* aFrame_ = nullptr;
    SwrContext* swr_ = nullptr;
    // The input format the resampler was built for; a frame that differs from it causes a rebuild.
    AVChannelLayout swrInLayout_{};
    int swrInFormat_ = -1, swrInRate_ = 0;
    // Converted stereo sound not handed out yet: frames pendingPos_ up to pendingFrames_. The
    // vector may be larger than that, because it is sized by an upper estimate.
    std::vector<std::int16_t> pending_;
    std::size_t pendingFrames_ = 0, pendingPos_ = 0;
};

// Runs for a source whose Open failed halfway as well; the free functions used accept null. The
// format context goes before the I/O context it reads through, and the file is closed last because
// that I/O context reads from it.
ContainerSource::~ContainerSource() {
    av_frame_free(&cur_);
    av_frame_free(&next_);
    av_frame_free(&aFrame_);
    sws_freeContext(sws_);
    swr_free(&swr_);
    av_channel_layout_uninit(&swrInLayout_);
    vq_.Clear();
    aq_.Clear();
    avcodec_free_context(&vCtx_);
    avcodec_free_context(&aCtx_);
    avformat_close_input(&fmt_);  // does not free a custom I/O context
    if (io_) {
        // Frees the buffer through the context, not through the pointer first allocated, because
        // libavformat may have replaced it with another one.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (file_) std::fclose(file_);
}

// Returns what is there, even if less than asked for. The end has to be reported as AVERROR_EOF,
// since libavformat does not take a count of 0 as the end.
int ContainerSource::ReadIo(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<ContainerSource*>(opaque);
    if (size <= 0) return 0;
    if (self->file_) {
        std::size_t n = std::fread(buf, 1, static_cast<std::size_t>(size), self->file_);
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
    const auto& b = self->input_.bytes;
    if (self->memPos_ >= b.size()) return AVERROR_EOF;
    std::size_t n = std::min(b.size() - self->memPos_, static_cast<std::size_t>(size));
    std::memcpy(buf, b.data() + self->memPos_, n);
    self->memPos_ += n;
    return static_cast<int>(n);
}

// Serves positions and size queries for both kinds of input. Returns the new position, or -1 for a
// request it cannot meet.
std::int64_t ContainerSource::SeekIo(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<ContainerSource*>(opaque);
    // The force bit may be combined with the mode; it has to go before the comparisons below can
    // match.
    whence &= ~AVSEEK_FORCE;
    if (self->file_) {
        if (whence == AVSEEK_SIZE) {
            long at = std::ftell(self->file_);
            if (std::fseek(self->file_, 0, SEEK_END) != 0) return -1;
            long size = std::ftell(self->file_);
            // A size query must not move the position, so the old one is put back after the trip
            // to the end.
            std::fseek(self->file_, at, SEEK_SET);
            return size;
        }
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
        if (std::fseek(self->file_, static_cast<long>(offset), whence) != 0) return -1;
        return std::ftell(self->file_);
    }
    std::int64_t size = static_cast<std::int64_t>(self->input_.bytes.size());
    std::int64_t base;
    switch (whence) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<std::int64_t>(self->memPos_); break;
        case SEEK_END: base = size; break;
        default: return -1;
    }
    // Bounds the offset before it is added, so the sum cannot overflow. With 1000 bytes, an offset
    // of 1001 or the largest 64-bit value is turned away here.
    if (offset > size || offset < -size) return -1;
    std::int64_t at = base + offset;
    // The position just behind the last byte is allowed; the next read there reports the end.
    if (at < 0 || at > size) return -1;
    self->memPos_ = static_cast<std::size_t>(at);
    return at;
}

// Returns an opened decoder that the caller owns, or null when there is none for the codec or it
// will not start. Null is no error for the file as a whole: Open then goes on to the next stream.
AVCodecContext* ContainerSource::OpenDecoder(AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    // Decode on the calling thread: the only threads are the program's own.
    ctx->thread_count = 1;
    ctx->thread_type = 0;
    // Tells the decoder the unit of the packets' timestamps, which are in the stream's time base.
    ctx->pkt_timebase = st->time_base;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

// Stops at the first failure and leaves what was made so far in the members, where the destructor
// releases it.
bool ContainerSource::Open(std::string* reason) {
    if (input_.bytes.empty()) {
        file_ = std::fopen(input_.path.c_str(), "rb");
        if (!file_) {
            *reason = "cannot be read";
            return false;
        }
    }
    // Comes from FFmpeg's allocator because libavformat may free or replace the buffer itself.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    io_ = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadIo, nullptr, &SeekIo) : nullptr;
    if (!io_) {
        // Without an I/O context nobody else owns the buffer. Once io_ exists, the destructor
        // frees the buffer through it.
        av_free(buffer);
        *reason = "out of memory";
        return false;
    }
    fmt_ = avformat_alloc_context();
    if (!fmt_) {
        *reason = "out of memory";
        return false;
    }
    fmt_->pb = io_;
    fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Has to be in place before the open below, since a demuxer may try to open files named in the
    // data while it reads the header.
    fmt_->io_open = &RefuseNestedOpen;
    // Bytes in memory have no name to pass, so the format is then found from the content.
    int r = avformat_open_input(&fmt_, input_.bytes.empty() ? input_.path.c_str() : "", nullptr, nullptr);
    if (r < 0) {
        *reason = "not a media file (" + ErrorText(r) + ")";
        return false;  // avformat_open_input freed the context
    }
    // Reads ahead to fill in sizes, rates and channel counts that some containers do not carry in
    // their header; the loop below relies on them.
    r = avformat_find_stream_info(fmt_, nullptr);
    if (r < 0) {
        *reason = "not a media file (" + ErrorText(r) + ")";
        return false;
    }

    // Together with refusedSound this picks the reason when no stream can be used: a refused sound
    // format first, then a missing decoder, then no stream at all.
    bool sawStream = false;
    std::string refusedSound;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
        AVStream* st = fmt_->streams[i];
        AVMediaType type = st->codecpar->codec_type;
        // An attached picture is cover art, not a film, and would otherwise make a music file
        // count as video. The index stays negative until a decoder has opened, so a later stream
        // gets its chance if an earlier one has no decoder.
        if (type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && vIndex_ < 0) {
            sawStream = true;
            int w = st->codecpar->width, h = st->codecpar->height;
            // A bad picture size refuses the whole file, unlike a bad sound format further down,
            // which only skips that stream.
            if (w <= 0 || h <= 0 || w > kMediaMaxVideoSide || h > kMediaMaxVideoSide) {
                *reason = "video picture size " + std::to_string(w) + " x " + std::to_string(h) + " refused";
                return false;
            }
            AVRational fr = av_guess_frame_rate(fmt_, st, nullptr);
            if (fr.num <= 0 || fr.den <= 0) {
                *reason = "video without a frame rate";
                return false;
            }
            vCtx_ = OpenDecoder(st);
            if (!vCtx_) continue;
            vIndex_ = static_cast<int>(i);
            width_ = w;
            height_ = h;
            frameRate_ = av_q2d(fr);
            frameDuration_ = 1.0 / frameRate_;
            timeBase_ = av_q2d(st->time_base);
        } else if (type == AVMEDIA_TYPE_AUDIO && aIndex_ < 0) {
            sawStream = true;
            if (!SoundFormatOk(st->codecpar->sample_rate, st->codecpar->ch_layout.nb_channels)) {
                refusedSound = "sound of " + std::to_string(st->codecpar->sample_rate) + " Hz and " +
                               std::to_string(st->codecpar->ch_layout.nb_channels) + " channels refused";
                // The file can still open with its picture alone or with another sound stream.
                continue;
            }
            aCtx_ = OpenDecoder(st);
            if (aCtx_) aIndex_ = static_cast<int>(i);
        }
    }
    if (!vCtx_ && !aCtx_) {
        *reason = !refusedSound.empty() ? refusedSound : sawStream ? "no decoder for its streams" : "no video or sound stream";
        return false;
    }
    // start_time is in microseconds: 1400000 gives an origin of 1.4 s. A file that does not state
    // one starts at 0.
    origin_ = fmt_->start_time != AV_NOPTS_VALUE ? static_cast<double>(fmt_->start_time) / AV_TIME_BASE : 0.0;
    cur_ = av_frame_alloc();
    next_ = av_frame_alloc();
    aFrame_ = av_frame_alloc();
    if (!cur_ || !next_ || !aFrame_) {
        *reason = "out of memory";
        return false;
    }
    return true;
}

// Gives the next packet of one stream, owned by the caller. Reading for sound may pass several
// video packets; those go to the video queue and are found there when the picture is decoded. Null
// means that no more packets come.
AVPacket* ContainerSource::NextPacket(int index) {
    PacketQueue& mine = index == vIndex_ ? vq_ : aq_;
    for (;;) {
        if (AVPacket* p = mine.Pop()) return p;
        if (demuxEnd_) return nullptr;
        AVPacket* p = av_packet_alloc();
        if (!p) return nullptr;
        if (av_read_frame(fmt_, p) < 0) {
            av_packet_free(&p);
            demuxEnd_ = true;  // the end, or damage: what was read still plays out
            return nullptr;
        }
        // Queues take over the packet. One that belongs to neither chosen stream is freed at once,
        // so unused streams cost no memory.
        if (p->stream_index == vIndex_) vq_.Push(p);
        else if (p->stream_index == aIndex_) aq_.Push(p);
        else av_packet_free(&p);
    }
}

// Asks the decoder for a picture first and feeds it a packet only when it wants more, because one
// packet may yield no picture or several. Once vEnded_ is set, later calls return false without
// touching the decoder.
bool ContainerSource::DecodeVideo(AVFrame* out, double* time) {
    if (vEnded_) return false;
    for (;;) {
        int r = avcodec_receive_frame(vCtx_, out);
        if (r == 0) {
            // The size is checked again on each picture, since a stream can change it after the
            // header was accepted.
            if (out->width <= 0 || out->height <= 0 || out->width > kMediaMaxVideoSide ||
                out->height > kMediaMaxVideoSide) {
                av_frame_unref(out);
                vEnded_ = true;
                return false;
            }
            // With a time base of 1/90000 and an origin of 1.4 s, timestamp 129600 gives 1.44 -
            // 1.4 = 0.04 s. A picture without a timestamp follows the last by one frame duration:
            // after 2.0 s at 25 frames per second it gets 2.04 s.
            double t = out->best_effort_timestamp != AV_NOPTS_VALUE
                           ? static_cast<double>(out->best_effort_timestamp) * timeBase_ - origin_
                           : lastTime_ + frameDuration_;
            if (t < lastTime_) t = lastTime_;  // a picture never goes back in time
            lastTime_ = t;
            *time = t;
            return true;
        }
        if (r != AVERROR(EAGAIN)) {  // the end, or a decoding error: either ends the video
            vEnded_ = true;
            return false;
        }
        AVPacket* p = NextPacket(vIndex_);
        if (!p) {
            if (vFlushSent_) {
                vEnded_ = true;
                return false;
            }
            // The null packet makes the decoder give out the pictures it still holds back for
            // reordering; without it the last ones would be lost.
            vFlushSent_ = true;
            avcodec_send_packet(vCtx_, nullptr);
            continue;
        }
        r = avcodec_send_packet(vCtx_, p);
        av_packet_free(&p);
        // The decoder has just asked for input, so a refusal here is a real error and not a full
        // queue.
        if (r < 0) {
            vEnded_ = true;
            return false;
        }
    }
}

// Moves forward until cur_ is the picture due at `seconds`, and never back: an earlier time keeps
// the current picture. At 25 frames per second and 0.1 s, the pictures of 0, 0.04 and 0.08 s are
// taken in turn, serial_ ends at 2, and the one of 0.12 s waits in next_.
bool ContainerSource::AdvanceVideo(double seconds) {
    if (!vCtx_) return false;
    // The first picture becomes current whatever its time, so there is something to draw from the
    // start.
    if (!haveCur_) {
        haveCur_ = DecodeVideo(cur_, &curTime_);
        if (!haveCur_) return false;
        ++serial_;
    }
    // A tolerance of a microsecond, so that frame i is due at exactly i / rate.
    constexpr double kSlack = 1e-6;
    for (;;) {
        if (!haveNext_) haveNext_ = DecodeVideo(next_, &nextTime_);
        if (!haveNext_ || nextTime_ > seconds + kSlack) break;
        // Exchanges the pointers instead of copying pixels. next_ then holds the old picture,
        // which is released before the frame is filled again.
        std::swap(cur_, next_);
        curTime_ = nextTime_;
        ++serial_;
        av_frame_unref(next_);
        haveNext_ = false;
    }
    // The last picture stays due for one frame duration: at 25 frames per second one of 9.96 s
    // keeps this true until about 10 s. After that the result is false, yet cur_ remains and can
    // still be drawn.
    return haveNext_ || seconds + kSlack < curTime_ + frameDuration_;
}

// Fits the picture into the target with its aspect kept. A 1920 x 1080 picture in a 640 x 480
// target gets the scale min(0.333, 0.444), so it becomes 640 x 360 with y0 = 60, leaving black
// bars of 60 rows above and below.
bool ContainerSource::DrawVideo(Bitmap32& target) {
    if (!haveCur_ || target.width <= 0 || target.height <= 0) return false;
    const int fw = cur_->width, fh = cur_->height;
    double displayWidth = fw;
    // Pixels need not be square: 720 x 576 with a ratio of 16:15 is shown as 768 wide. Without a
    // valid ratio they are taken as square.
    if (cur_->sample_aspect_ratio.num > 0 && cur_->sample_aspect_ratio.den > 0)
        displayWidth = fw * av_q2d(cur_->sample_aspect_ratio);
    double scale = std::min(target.width / displayWidth, static_cast<double>(target.height) / fh);
    // The lower bound keeps extreme shapes drawable: 8192 x 1 in a 100 x 100 target would round to
    // a height of 0, and the scaler needs at least 1.
    int rw = std::clamp(static_cast<int>(displayWidth * scale + 0.5), 1, target.width);
    int rh = std::clamp(static_cast<int>(fh * scale + 0.5), 1, target.height);
    int x0 = (target.width - rw) / 2, y0 = (target.height - rh) / 2;

    // Keeps the scaler while sizes and format stay the same and builds a new one when they change,
    // as for another target or a stream that switches size.
    sws_ = sws_getCachedContext(sws_, fw, fh, static_cast<AVPixelFormat>(cur_->format), rw, rh, AV_PIX_FMT_BGRA,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    // Paints just the border; the scaler writes the rectangle inside, so no pixel of the target
    // keeps its old content.
    for (int y = 0; y < target.height; ++y) {
        std::uint32_t* row = target.Row(y);
        if (y < y0 || y >= y0 + rh) {
            std::fill(row, row + target.width, kBlack);
        } else {
            std::fill(row, row + x0, kBlack);
            std::fill(row + x0 + rw, row + target.width, kBlack);
        }
    }
    std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(target.Row(y0) + x0), nullptr, nullptr, nullptr};
    // The step between rows is the full target width, which relies on the bitmap's rows lying
    // directly one after another.
    int dstStride[4] = {target.width * 4, 0, 0, 0};
    return sws_scale(sws_, cur_->data, cur_->linesize, 0, fh, dst, dstStride) == rh;
}

// Fills aFrame_ by the same ask-then-feed loop as the video. It does not record the end itself:
// ReadSound sets aEnded_ on false and does not call again.
bool ContainerSource::DecodeSoundFrame() {
    for (;;) {
        int r = avcodec_receive_frame(aCtx_, aFrame_);
        if (r == 0) return true;
        if (r != AVERROR(EAGAIN)) return false;
        AVPacket* p = NextPacket(aIndex_);
        if (!p) {
            if (aFlushSent_) return false;
            aFlushSent_ = true;
            avcodec_send_packet(aCtx_, nullptr);
            continue;
        }
        r = avcodec_send_packet(aCtx_, p);
        av_packet_free(&p);
        if (r < 0) return false;
    }
}

// Turns aFrame_ into 16-bit stereo at the player's rate and replaces the pending sound, so it may
// be called only once that has been used up.
bool ContainerSource::ConvertSound() {
    AVFrame* f = aFrame_;
    if (f->nb_samples <= 0 || !SoundFormatOk(f->sample_rate, f->ch_layout.nb_channels)) return false;
    // Formats may change within a stream, so each frame is compared with the one the resampler was
    // built for.
    if (!swr_ || f->format != swrInFormat_ || f->sample_rate != swrInRate_ ||
        av_channel_layout_compare(&f->ch_layout, &swrInLayout_) != 0) {
        swr_free(&swr_);
        av_channel_layout_uninit(&swrInLayout_);
        AVChannelLayout in{};
        // Some files give a channel count without saying which speakers are meant; the resampler
        // gets the usual layout for that count.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, f->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &f->ch_layout) < 0) return false;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        int r = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, rate_, &in,
                                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(swr_) < 0) {
            // Frees a resampler that did not start, so swr_ is either null or ready for use.
            swr_free(&swr_);
            return false;
        }
        // Keeps the frame's own layout and not the default put in its place above; otherwise a
        // stream with an unspecified layout would differ at each frame and rebuild the resampler
        // every time.
        av_channel_layout_copy(&swrInLayout_, &f->ch_layout);
        swrInFormat_ = f->format;
        swrInRate_ = f->sample_rate;
    }
    // An upper bound that includes sound the resampler holds back from earlier frames. The true
    // count is what swr_convert returns.
    int room = swr_get_out_samples(swr_, f->nb_samples);
    if (room <= 0) return false;
    pending_.resize(static_cast<std::size_t>(room) * 2);
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(pending_.data())};
    int made = swr_convert(swr_, out, room, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    av_frame_unref(f);
    if (made < 0) return false;
    // May be 0 when the resampler keeps its input for later. That is not the end: ReadSound finds
    // nothing pending and decodes another frame.
    pendingFrames_ = static_cast<std::size_t>(made);
    pendingPos_ = 0;
    return true;
}

// Fills `out` completely unless the sound ends, and Pump takes a short count as that end. With
// 1152 frames per decoded block, a request for 2048 takes 1152, then 896 of the next, and leaves
// 256 pending for the following call.
int ContainerSource::ReadSound(std::int16_t* out, int frames) {
    if (!aCtx_) return 0;
    int made = 0;
    while (made < frames) {
        if (pendingPos_ < pendingFrames_) {
            std::size_t n = std::min(pendingFrames_ - pendingPos_, static_cast<std::size_t>(frames - made));
            // A frame is two 16-bit values: positions count by 2 and bytes by 4.
            std::memcpy(out + std::size_t(made) * 2, pending_.data() + pendingPos_ * 2, n * 4);
            pendingPos_ += n;
            made += static_cast<int>(n);
            continue;
        }
        if (aEnded_) break;
        // A decoding error ends the sound just as its proper end does; what was gathered so far is
        // still returned.
        if (!DecodeSoundFrame() || !ConvertSound()) aEnded_ = true;
    }
    return made;
}

}  // namespace

// Returns a source ready to decode, or null with `reason` set. In the failing case the half-opened
// source is destroyed here, which releases whatever Open had made.
std::unique_ptr<Source> OpenContainer(const Input& input, int rate, std::string* reason) {
    auto source = std::make_unique<ContainerSource>(input, rate);
    if (!source->Open(reason)) return nullptr;
    return source;
}

}  // namespace plat::media
