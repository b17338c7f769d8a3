// Frames with a picture of their own index, and a reader that is not ours (libavformat's
// demuxer and libavcodec's decoders) that gives the frames of an AVI file back as top-down
// B, G, R bytes. Shared by the media tests and the AVI benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/media/avi.h"

namespace avitest {

namespace media = plat::media;
constexpr int kW = media::kAviFrameWidth;
constexpr int kH = media::kAviFrameHeight;
constexpr std::size_t kRow = static_cast<std::size_t>(kW) * 3;

using Bytes = std::vector<std::uint8_t>;

// Frame `index` top-down: smooth gradients (what a rendered view mostly is) with a block that
// moves and changes colour per frame, so frames differ from each other everywhere that matters.
inline Bytes PatternTopDown(int index) {
    Bytes out(media::kAviFrameBytes);
    const int bx = 40 + 53 * (index % 20), by = 60 + 29 * (index % 18);
    for (int y = 0; y < kH; ++y) {
        std::uint8_t* p = out.data() + static_cast<std::size_t>(y) * kRow;
        for (int x = 0; x < kW; ++x, p += 3) {
            int r = x * 255 / (kW - 1), g = y * 255 / (kH - 1), b = (index * 37 + (x + y) / 16) & 255;
            if (x >= bx && x < bx + 160 && y >= by && y < by + 96) r = 255 - r, g = (index * 71) & 255;
            p[0] = static_cast<std::uint8_t>(b);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(r);
        }
    }
    return out;
}

// Top-down rows to the bottom-up rows of DIB frame bits (and back: the flip is its own inverse).
inline Bytes Flip(const Bytes& rows) {
    Bytes out(rows.size());
    for (int y = 0; y < kH; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(kH - 1 - y) * kRow, rows.data() + static_cast<std::size_t>(y) * kRow, kRow);
    return out;
}

inline double Psnr(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    if (sum == 0.0) return 200.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

// What a reader that is not ours sees in a file.
struct AviContents {
    std::string error;           // empty when the file opened and decoded whole
    std::string codec;           // "rawvideo", "mjpeg"
    int width = 0, height = 0;
    AVRational timeBase{0, 1};   // one frame (dwScale / dwRate)
    AVRational frameRate{0, 1};  // as the demuxer works it out
    std::int64_t nbFrames = 0;   // from the headers
    std::vector<Bytes> frames;   // decoded, top-down B, G, R
};

class Reader {
public:
    explicit Reader(const std::string& path) {
        if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
            error = "cannot open";
            return;
        }
        if (avformat_find_stream_info(format_, nullptr) < 0) {
            error = "no stream info";
            return;
        }
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) {
            error = "no video stream";
            return;
        }
        const AVCodecParameters* par = format_->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!decoder_ || avcodec_parameters_to_context(decoder_, par) < 0) {
            error = "no decoder";
            return;
        }
        decoder_->thread_count = 1;
        if (avcodec_open2(decoder_, codec, nullptr) < 0) error = "decoder does not open";
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
    }
    ~Reader() {
        sws_freeContext(scaler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&decoder_);
        avformat_close_input(&format_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    AVStream* Stream() const { return format_->streams[stream_]; }

    // The next decoded frame with its index (pts in frames); false at the end or on an error.
    bool Next(Bytes& out, std::int64_t& index) {
        for (;;) {
            int r = avcodec_receive_frame(decoder_, frame_);
            if (r == 0) {
                index = frame_->best_effort_timestamp;
                return Convert(out);
            }
            if (r != AVERROR(EAGAIN)) return false;
            r = av_read_frame(format_, packet_);
            if (r < 0) {
                avcodec_send_packet(decoder_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) avcodec_send_packet(decoder_, packet_);
            av_packet_unref(packet_);
        }
    }

    bool Seek(std::int64_t index) {
        if (av_seek_frame(format_, stream_, index, AVSEEK_FLAG_BACKWARD) < 0) return false;
        avcodec_flush_buffers(decoder_);
        return true;
    }

    std::string error;

private:
    bool Convert(Bytes& out) {
        if (frame_->width != kW || frame_->height != kH) return false;
        AVPixelFormat from = static_cast<AVPixelFormat>(frame_->format);
        int fullRange = frame_->color_range == AVCOL_RANGE_JPEG;
        if (from == AV_PIX_FMT_YUVJ420P) from = AV_PIX_FMT_YUV420P, fullRange = 1;
        if (from == AV_PIX_FMT_YUVJ422P) from = AV_PIX_FMT_YUV422P, fullRange = 1;
        if (from == AV_PIX_FMT_YUVJ444P) from = AV_PIX_FMT_YUV444P, fullRange = 1;
        out.assign(media::kAviFrameBytes, 0);
        std::uint8_t* dst[1] = {out.data()};
        const int dstStride[1] = {static_cast<int>(kRow)};
        if (from == AV_PIX_FMT_BGR24) {
            for (int y = 0; y < kH; ++y)
                std::memcpy(out.data() + static_cast<std::size_t>(y) * kRow, frame_->data[0] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[0], kRow);
            return true;
        }
        scaler_ = sws_getCachedContext(scaler_, kW, kH, from, kW, kH, AV_PIX_FMT_BGR24, SWS_BILINEAR | SWS_ACCURATE_RND,
                                       nullptr, nullptr, nullptr);
        if (!scaler_) return false;
        int* inv = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        sws_getColorspaceDetails(scaler_, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
        sws_setColorspaceDetails(scaler_, inv, fullRange, table, 1, brightness, contrast, saturation);
        sws_scale(scaler_, frame_->data, frame_->linesize, 0, kH, dst, dstStride);
        return true;
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
};

// Opens and decodes the whole file.
inline AviContents ReadAvi(const std::string& path) {
    AviContents c;
    Reader reader(path);
    if (!reader.error.empty()) {
        c.error = reader.error;
        return c;
    }
    const AVStream* st = reader.Stream();
    c.codec = avcodec_get_name(st->codecpar->codec_id);
    c.width = st->codecpar->width;
    c.height = st->codecpar->height;
    c.timeBase = st->time_base;
    c.frameRate = st->r_frame_rate;
    c.nbFrames = st->nb_frames;
    Bytes frame;
    std::int64_t index = 0;
    while (reader.Next(frame, index)) {
        if (index != static_cast<std::int64_t>(c.frames.size())) {
            c.error = "frame " + std::to_string(c.frames.size()) + " came with index " + std::to_string(index);
            return c;
        }
        c.frames.push_back(frame);
    }
    return c;
}

// Seeks to frame `index` and decodes the frame shown there.
inline bool ReadFrameAt(const std::string& path, std::int64_t index, Bytes& out) {
    Reader reader(path);
    if (!reader.error.empty() || !reader.Seek(index)) return false;
    std::int64_t at = -1;
    while (reader.Next(out, at))
        if (at >= index) return at == index;
    return false;
}

inline std::unique_ptr<media::AviFileWriter> OpenWriter(const std::string& path,
                                                        media::AviCompression c = media::AviCompression::Uncompressed) {
    media::AviWriterDesc desc;
    desc.path = path;
    desc.compression = c;
    return media::AviFileWriter::Open(desc, nullptr);
}

// The names in a folder, for checking that no temporary file was left.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string FileText(const std::filesystem::path& p) {
    FILE* f = std::fopen(p.string().c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// The kinds of the file's top-level RIFF parts: "AVI " first, then an "AVIX" per further part.
inline std::vector<std::string> RiffParts(const std::string& path) {
    std::vector<std::string> kinds;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return kinds;
    unsigned char h[12];
    off_t at = 0;
    while (fseeko(f, at, SEEK_SET) == 0 && std::fread(h, 1, sizeof h, f) == sizeof h && std::memcmp(h, "RIFF", 4) == 0) {
        const std::uint32_t size = h[4] | h[5] << 8 | h[6] << 16 | static_cast<std::uint32_t>(h[7]) << 24;
        kinds.emplace_back(reinterpret_cast<const char*>(h + 8), 4);
        at += 8 + static_cast<off_t>(size) + (size & 1);
    }
    std::fclose(f);
    return kinds;
}

}  // namespace avitest
