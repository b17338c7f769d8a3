// Playing a 1280 x 720, 30 frames a second MPEG-1 file into the media window's surface (the
// player: demuxing, decoding, scaling into a 1280 x 720 bitmap with the aspect kept) beside the
// anchor, libavcodec decoding the same file into memory on its own and converting each picture to
// 32-bit pixels with libswscale. "ratio" is player time over anchor time, both timed in turn in
// the same run; the goal is at most 1.3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "platform/media/media.h"
#include "tests/media/support/media_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kFrames = 60;

const std::string& File() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "quillon_media_bench.MPG").string();
        mediatest::Spec spec{"mpeg", mediatest::Video::Mpeg1, mediatest::Sound::None};
        spec.width = 1280;
        spec.height = 720;
        spec.fps = 30;
        spec.frames = kFrames;
        if (!mediatest::WriteMedia(p, spec)) p.clear();
        return p;
    }();
    return path;
}

// The player into a surface of the media window's size.
int PlayerPass() {
    plat::MediaPlayer player(nullptr);
    std::string reason;
    if (!player.Open(File(), &reason)) return -1;
    player.Play(false);
    plat::Bitmap32 surface;
    surface.Resize(1280, 720);
    int shown = 0;
    for (int i = 0; i < kFrames; ++i) shown += player.DrawFrameAt(i / 30.0, surface) ? 1 : 0;
    return shown;
}

// The anchor: the same file decoded straight into memory.
int AnchorPass() {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, File().c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    std::vector<std::uint32_t> pixels(1280 * 720);
    SwsContext* sws = nullptr;
    int shown = 0;
    auto take = [&] {
        while (avcodec_receive_frame(ctx, f) == 0) {
            sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), 1280, 720,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(pixels.data())};
            int stride[4] = {1280 * 4};
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
            ++shown;
        }
    };
    while (av_read_frame(fmt, p) >= 0) {
        if (p->stream_index == index) avcodec_send_packet(ctx, p);
        av_packet_unref(p);
        take();
    }
    avcodec_send_packet(ctx, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return shown;
}

void BM_MediaPlayRatio(benchmark::State& state) {
    if (File().empty()) {
        state.SkipWithError("the test file could not be written");
        return;
    }
    using clock = std::chrono::steady_clock;
    double player = 0, anchor = 0;
    int shownPlayer = 0, shownAnchor = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        shownPlayer = PlayerPass();
        auto t1 = clock::now();
        shownAnchor = AnchorPass();
        auto t2 = clock::now();
        player += std::chrono::duration<double, std::milli>(t1 - t0).count();
        anchor += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    if (shownPlayer != kFrames || shownAnchor != kFrames) state.SkipWithError("not every frame was shown");
    const double n = static_cast<double>(state.iterations());
    state.counters["player_ms"] = player / n;
    state.counters["anchor_ms"] = anchor / n;
    state.counters["ratio"] = anchor > 0 ? player / anchor : 0;
}
BENCHMARK(BM_MediaPlayRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
