// AVI output: 300 frames through Avi_WriteFrame, uncompressed and Motion JPEG, beside libavformat
// and libavcodec writing the same frames into an AVI file directly (their own file I/O, the same
// encoder settings); and one capture (back-buffer read-back into the frame bits and uncompressed
// write) beside the device's ordinary read-back of the same rectangle alone. Each "ratio" is ours
// over its anchor, timed in turn in one run.
// Goals: at most 1.1 for the writes, at most 1.5 for the capture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/host/headless.h"
#include "runtime/content/avi.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "tests/media/avi_reader.h"

namespace {

namespace media = plat::media;
using Clock = std::chrono::steady_clock;
constexpr int kFrames = 300;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::filesystem::path Folder() {
    const auto p = std::filesystem::temp_directory_path() / "quillon_avi_bench";
    std::filesystem::create_directories(p);
    return p;
}

// A few distinct frames, cycled: what is written, not how it is made, is timed.
const std::vector<avitest::Bytes>& Frames() {
    static const std::vector<avitest::Bytes> frames = [] {
        std::vector<avitest::Bytes> f;
        for (int i = 0; i < 8; ++i) f.push_back(avitest::Flip(avitest::PatternTopDown(i)));
        return f;
    }();
    return frames;
}

// 300 frames through the capture's writer (Avi_BeginCapture makes it, Avi_WriteFrame writes the
// frame bits); the start and the end are not timed.
double OursMs(bool motionJpeg, const std::string& path) {
    if (!Avi_BeginCapture(path, 30, 1, motionJpeg)) return -1;
    double ms = 0;
    for (int i = 0; i < kFrames; ++i) {
        // The frame bits are filled by the capture, outside what is timed here.
        const avitest::Bytes& bits = Frames()[static_cast<std::size_t>(i) % Frames().size()];
        std::copy(bits.begin(), bits.end(), ZV.aviWriter->frameBits.begin());
        const auto t0 = Clock::now();
        if (!Avi_WriteFrame()) return -1;
        ms += Ms(t0, Clock::now());
    }
    Avi_EndCapture();
    return ms;
}

// The same frames written by the libraries alone: avio's own file, the AVI muxer, the encoder.
double DirectMs(bool motionJpeg, const std::string& path) {
    AVFormatContext* fmt = nullptr;
    avformat_alloc_output_context2(&fmt, nullptr, "avi", path.c_str());
    if (!fmt || avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return -1;
    AVStream* st = avformat_new_stream(fmt, nullptr);
    st->time_base = {1, 30};
    AVCodecContext* enc = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* pic = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVDictionary* opts = nullptr;
    if (motionJpeg) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        enc = avcodec_alloc_context3(codec);
        enc->width = media::kAviFrameWidth;
        enc->height = media::kAviFrameHeight;
        enc->pix_fmt = AV_PIX_FMT_YUV422P;
        enc->color_range = AVCOL_RANGE_JPEG;
        enc->time_base = {1, 30};
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * 2;
        enc->thread_count = 1;
        avcodec_open2(enc, codec, nullptr);
        avcodec_parameters_from_context(st->codecpar, enc);
        pic = av_frame_alloc();
        pic->format = enc->pix_fmt;
        pic->width = enc->width;
        pic->height = enc->height;
        av_frame_get_buffer(pic, 0);
        sws = sws_getContext(enc->width, enc->height, AV_PIX_FMT_BGR24, enc->width, enc->height, AV_PIX_FMT_YUV422P,
                             SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        int* inv = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
        sws_setColorspaceDetails(sws, inv, 1, table, 1, brightness, contrast, saturation);
    } else {
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
        st->codecpar->format = AV_PIX_FMT_BGR24;
        st->codecpar->bits_per_coded_sample = 24;
        st->codecpar->width = media::kAviFrameWidth;
        st->codecpar->height = media::kAviFrameHeight;
        av_dict_set(&opts, "flipped_raw_rgb", "1", 0);
    }
    const int header = avformat_write_header(fmt, &opts);
    av_dict_free(&opts);
    if (header < 0) return -1;
    const int row = media::kAviFrameWidth * 3;
    const auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        const avitest::Bytes& bits = Frames()[static_cast<std::size_t>(i) % Frames().size()];
        if (motionJpeg) {
            av_frame_make_writable(pic);
            const std::uint8_t* src[1] = {bits.data() + static_cast<std::size_t>(media::kAviFrameHeight - 1) * row};
            const int stride[1] = {-row};
            sws_scale(sws, src, stride, 0, media::kAviFrameHeight, pic->data, pic->linesize);
            pic->pts = i;
            avcodec_send_frame(enc, pic);
            while (avcodec_receive_packet(enc, pkt) == 0) {
                pkt->stream_index = 0;
                av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
                pkt->flags |= AV_PKT_FLAG_KEY;
                av_write_frame(fmt, pkt);
                av_packet_unref(pkt);
            }
        } else {
            pkt->data = const_cast<std::uint8_t*>(bits.data());
            pkt->size = static_cast<int>(bits.size());
            pkt->stream_index = 0;
            pkt->pts = pkt->dts = av_rescale_q(i, AVRational{1, 30}, st->time_base);
            pkt->flags = AV_PKT_FLAG_KEY;
            av_write_frame(fmt, pkt);
        }
    }
    const auto t1 = Clock::now();
    av_write_trailer(fmt);
    avio_closep(&fmt->pb);
    pkt->data = nullptr;
    pkt->size = 0;
    av_packet_free(&pkt);
    av_frame_free(&pic);
    sws_freeContext(sws);
    avcodec_free_context(&enc);
    avformat_free_context(fmt);
    return Ms(t0, t1);
}

void WriteRatio(benchmark::State& state, bool motionJpeg) {
    Lib_StartGlobals();
    const std::string ours = (Folder() / "ours.avi").string(), direct = (Folder() / "direct.avi").string();
    double a = 0, b = 0;
    for (auto _ : state) {
        a += OursMs(motionJpeg, ours);
        b += DirectMs(motionJpeg, direct);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = a / n;
    state.counters["direct_ms"] = b / n;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    if (a < 0 || b < 0) state.SkipWithError("a write failed");
    std::filesystem::remove(ours);
    std::filesystem::remove(direct);
    Lib_StopGlobals();
}

void BM_WriteRatioUncompressed(benchmark::State& state) { WriteRatio(state, false); }
void BM_WriteRatioMotionJpeg(benchmark::State& state) { WriteRatio(state, true); }
BENCHMARK(BM_WriteRatioUncompressed)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_WriteRatioMotionJpeg)->Unit(benchmark::kMillisecond)->Iterations(4);

// One capture of a game's 1280 x 720 back buffer beside reading the same rectangle back alone.
void BM_CaptureRatio(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    plat::HeadlessHost host;
    Lib_StartGlobals();
    ZV.screenWidth = 1920;
    ZV.screenHeight = 1080;
    if (Window_CreateWithDevice() < 0 || !Lib_Device()) {
        state.SkipWithError("no device");
        Lib_StopGlobals();
        return;
    }
    const std::string path = (Folder() / "capture.avi").string();
    Avi_BeginCapture(path, 30, 1, false);
    const plat::gfx::Rect area{0, 0, media::kAviFrameWidth, media::kAviFrameHeight};
    plat::Bitmap32 alone;
    avitest::Bytes bits(media::kAviFrameBytes);
    const plat::gfx::ReadLayout dib{plat::gfx::ReadLayout::Pixel::Bgr8, true, 0};
    double a = 0, b = 0, read = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Avi_CaptureFrame();
        const auto t1 = Clock::now();
        Lib_Device()->ReadBackBuffer(&area, alone);
        const auto t2 = Clock::now();
        Lib_Device()->ReadBackBufferInto(area, dib, bits.data());
        const auto t3 = Clock::now();
        a += Ms(t0, t1);
        b += Ms(t1, t2);
        read += Ms(t2, t3);
    }
    if (!ZV.aviWriter) state.SkipWithError("the capture ended");
    const double n = static_cast<double>(state.iterations());
    state.counters["capture_ms"] = a / n;
    state.counters["readback_ms"] = b / n;
    // The capture's own read (into the frame bits' layout) alone; the rest of it is the write.
    state.counters["read_dib_ms"] = read / n;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    Avi_EndCapture();
    std::filesystem::remove(path);
    Lib_StopGlobals();
}
BENCHMARK(BM_CaptureRatio)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
