/*
 * Writes small media files by running solid-colour pictures and a sine tone through FFmpeg's
 * encoders into a muxer, and builds a MIDI file byte by byte without FFmpeg. WriteMedia opens what
 * the Spec asks for, writes the header, feeds frames in time order through Drain, flushes the
 * encoders and writes the trailer. One Out holds the contexts for a single call, so an early
 * return still releases them. Failures come back as false, and a partly written file may stay on
 * disk.
 */
#include "tests/media/support/media_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace mediatest {

namespace {

// Two entries differ by at least 96 in some channel, more than twice Near's default tolerance of
// 40, so one decoded colour cannot match two of them.
const std::uint32_t kColours[] = {0xFFE02020, 0xFF20E020, 0xFF2020E0, 0xFFE0E020, 0xFF20E0E0,
                                  0xFFE020E0, 0xFFF0F0F0, 0xFF808080, 0xFF804010, 0xFF104080};

// Owns the contexts; vs and as belong to oc and go with it, so they are not freed here.
struct Out {
    AVFormatContext* oc = nullptr;
    AVCodecContext* v = nullptr;
    AVCodecContext* a = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    ~Out() {
        avcodec_free_context(&v);
        avcodec_free_context(&a);
        if (oc) {
            // avformat_free_context does not close the file, so pb is closed while oc still
            // exists.
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }
};

// Sends one frame, then writes out each packet the encoder has ready. EAGAIN means it wants more
// input; a null frame starts the flush, which ends in EOF.
bool Drain(Out& o, AVCodecContext* ctx, AVStream* st, AVFrame* frame) {
    if (avcodec_send_frame(ctx, frame) < 0) return false;
    AVPacket* p = av_packet_alloc();
    for (;;) {
        int r = avcodec_receive_packet(ctx, p);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            av_packet_free(&p);
            return false;
        }
        // The muxer may replace the stream's time base when the header is written. With 1/25 in
        // the encoder and 1/90000 in the stream, pts 1 becomes 3600.
        av_packet_rescale_ts(p, ctx->time_base, st->time_base);
        p->stream_index = st->index;
        if (av_interleaved_write_frame(o.oc, p) < 0) {
            av_packet_free(&p);
            return false;
        }
    }
    av_packet_free(&p);
    return true;
}

}  // namespace

std::uint32_t FrameColour(int i) { return kColours[i % 10]; }

// The bound is inclusive and the top byte is ignored: 0xE0 against 0xC0 differs by 32 and passes
// at 40.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        int x = static_cast<int>((a >> shift) & 255), y = static_cast<int>((b >> shift) & 255);
        if (std::abs(x - y) > tolerance) return false;
    }
    return true;
}

bool WriteMedia(const std::string& path, const Spec& spec) {
    av_log_set_level(AV_LOG_QUIET);
    Out o;
    if (avformat_alloc_output_context2(&o.oc, nullptr, spec.container.c_str(), path.c_str()) < 0) return false;
    if (spec.video != Video::None) {
        AVCodecID id = spec.video == Video::Mpeg1 ? AV_CODEC_ID_MPEG1VIDEO
                       : spec.video == Video::Mjpeg ? AV_CODEC_ID_MJPEG
                                                    : AV_CODEC_ID_WMV2;
        const AVCodec* c = avcodec_find_encoder(id);
        if (!c) return false;
        o.vs = avformat_new_stream(o.oc, nullptr);
        o.v = avcodec_alloc_context3(c);
        o.v->width = spec.width;
        o.v->height = spec.height;
        o.v->time_base = AVRational{1, spec.fps};
        o.v->framerate = AVRational{spec.fps, 1};
        o.v->pix_fmt = spec.video == Video::Mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        o.v->gop_size = 5;
        o.v->max_b_frames = 0;
        o.v->bit_rate = 4000000;
        o.v->flags |= AV_CODEC_FLAG_QSCALE;
        o.v->global_quality = FF_QP2LAMBDA * 2;
        o.v->thread_count = 1;
        // Must be set before avcodec_open2, which is when the encoder decides where its headers
        // go.
        if (o.oc->oformat->flags & AVFMT_GLOBALHEADER) o.v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(o.v, c, nullptr) < 0) return false;
        // Copied after opening, because the encoder fills in its extradata and frame size there.
        avcodec_parameters_from_context(o.vs->codecpar, o.v);
        o.vs->time_base = o.v->time_base;
    }
    if (spec.sound != Sound::None) {
        AVCodecID id = spec.sound == Sound::Pcm ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_MP2;
        const AVCodec* c = avcodec_find_encoder(id);
        if (!c) return false;
        o.as = avformat_new_stream(o.oc, nullptr);
        o.a = avcodec_alloc_context3(c);
        o.a->sample_fmt = AV_SAMPLE_FMT_S16;
        o.a->sample_rate = 44100;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&o.a->ch_layout, &stereo);
        o.a->bit_rate = 192000;
        o.a->time_base = AVRational{1, 44100};
        if (o.oc->oformat->flags & AVFMT_GLOBALHEADER) o.a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(o.a, c, nullptr) < 0) return false;
        avcodec_parameters_from_context(o.as->codecpar, o.a);
        o.as->time_base = o.a->time_base;
    }
    if (avio_open(&o.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(o.oc, nullptr) < 0) return false;

    AVFrame* picture = nullptr;
    SwsContext* sws = nullptr;
    std::vector<std::uint32_t> rgb;
    if (o.v) {
        picture = av_frame_alloc();
        picture->format = o.v->pix_fmt;
        picture->width = spec.width;
        picture->height = spec.height;
        av_frame_get_buffer(picture, 0);
        // 0xAARRGGBB lies in little-endian memory as B, G, R, A, hence BGRA as the source format.
        sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height, o.v->pix_fmt,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
        rgb.resize(std::size_t(spec.width) * spec.height);
    }
    AVFrame* tone = nullptr;
    // The PCM encoder takes blocks of any length and reports 0, so 1024 is used; MP2 dictates its
    // own size, 1152.
    const int toneFrames = o.a ? (o.a->frame_size > 0 ? o.a->frame_size : 1024) : 0;
    const std::int64_t soundTotal = static_cast<std::int64_t>(spec.soundSeconds * 44100);
    if (o.a) {
        tone = av_frame_alloc();
        tone->format = AV_SAMPLE_FMT_S16;
        tone->nb_samples = toneFrames;
        av_channel_layout_copy(&tone->ch_layout, &o.a->ch_layout);
        tone->sample_rate = 44100;
        av_frame_get_buffer(tone, 0);
    }
    int nextPicture = 0;
    std::int64_t nextSample = 0;
    bool ok = true;
    for (;;) {
        bool pictureLeft = o.v && nextPicture < spec.frames;
        bool soundLeft = o.a && nextSample < soundTotal;
        if (!pictureLeft && !soundLeft) break;
        // Interleaved by time, as a muxer expects.
        bool pictureNext = pictureLeft && (!soundLeft || double(nextPicture) / spec.fps <= double(nextSample) / 44100);
        // Ties go to the picture. At 25 fps with MP2, picture 0 goes first, then sound at samples
        // 0 and 1152, then picture 1 (0.04 s), since sample 2304 is at 0.052 s.
        if (pictureNext) {
            std::fill(rgb.begin(), rgb.end(), spec.colour ? spec.colour : FrameColour(nextPicture));
            // The encoder may still hold a reference to the last frame's buffer; this gives the
            // frame a fresh one in that case.
            av_frame_make_writable(picture);
            const std::uint8_t* src[1] = {reinterpret_cast<const std::uint8_t*>(rgb.data())};
            int srcStride[1] = {spec.width * 4};
            sws_scale(sws, src, srcStride, 0, spec.height, picture->data, picture->linesize);
            picture->pts = nextPicture++;
            // After a failure nothing more is encoded, but the counters still advance, so the loop
            // ends.
            ok = ok && Drain(o, o.v, o.vs, picture);
        } else {
            av_frame_make_writable(tone);
            auto* s = reinterpret_cast<std::int16_t*>(tone->data[0]);
            for (int i = 0; i < toneFrames; ++i) {
                double t = double(nextSample + i) / 44100;
                // The last block is filled up with silence: 0.2 s is 8820 samples, which MP2
                // rounds up to 8 blocks, 9216 samples.
                auto v = static_cast<std::int16_t>(nextSample + i < soundTotal ? 9000 * std::sin(2 * M_PI * 440 * t) : 0);
                s[2 * i] = s[2 * i + 1] = v;
            }
            tone->pts = nextSample;
            nextSample += toneFrames;
            ok = ok && Drain(o, o.a, o.as, tone);
        }
    }
    // Packets held back by the encoders must reach the muxer before the trailer closes the file.
    if (o.v) ok = ok && Drain(o, o.v, o.vs, nullptr);
    if (o.a) ok = ok && Drain(o, o.a, o.as, nullptr);
    sws_freeContext(sws);
    av_frame_free(&picture);
    av_frame_free(&tone);
    return ok && av_write_trailer(o.oc) >= 0;
}

std::vector<std::uint8_t> MidiNote(double seconds) {
    // 96 ticks a beat, 500000 us a beat: 192 ticks a second.
    auto ticks = static_cast<std::uint32_t>(seconds * 192);
    std::vector<std::uint8_t> track = {0x00, 0xC0, 0x00,               // piano
                                       0x00, 0x90, 60, 100};            // note on
    std::vector<std::uint8_t> delta;
    // Seven bits a byte, lowest group last, with the high bit on all but the last: 384 ticks gives
    // 0x83 0x00. Zero still yields one byte.
    for (std::uint32_t v = ticks;;) {  // variable-length quantity
        delta.insert(delta.begin(), static_cast<std::uint8_t>((v & 0x7F) | (delta.empty() ? 0 : 0x80)));
        v >>= 7;
        if (v == 0) break;
    }
    track.insert(track.end(), delta.begin(), delta.end());
    track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    // The big-endian length covers the events alone, so it is taken once the track is complete:
    // 0.05 s is 9 ticks, a one-byte delta, and 15 bytes in all.
    std::uint32_t n = static_cast<std::uint32_t>(track.size());
    f.insert(f.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace mediatest
