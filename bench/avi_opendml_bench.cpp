// By hand, not in ctest (1.1 GB of disk and its run time): 400 uncompressed frames through the
// AVI writer with the muxer's real 1 GB part size, so the file gets a second RIFF part and the
// OpenDML index; then the whole file decoded back by FFmpeg, every frame compared with what was
// written, and a seek to the last frame. Run: build/<dir>/bench/avi_opendml_bench
// Counters: riff_parts (2 expected: "AVI " and "AVIX"), frames_decoded (400), mismatched (0),
// last_frame_intact (1), file_mb.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/media/avi_reader.h"

namespace {

namespace media = plat::media;
constexpr int kFrames = 400;

void BM_OpenDmlFile(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "quillon_avi_opendml";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "large.avi").string();
    for (auto _ : state) {
        std::string error;
        auto writer = avitest::OpenWriter(path);
        bool ok = writer != nullptr;
        for (int i = 0; ok && i < kFrames; ++i) ok = writer->WriteFrame(avitest::Flip(avitest::PatternTopDown(i)).data());
        ok = ok && writer->Close(&error);
        if (!ok) {
            state.SkipWithError(("writing failed: " + error).c_str());
            break;
        }
        const std::vector<std::string> parts = avitest::RiffParts(path);
        avitest::Reader reader(path);
        int decoded = 0, mismatched = 0;
        avitest::Bytes frame;
        std::int64_t index = 0;
        while (reader.error.empty() && reader.Next(frame, index)) {
            if (index != decoded || frame != avitest::PatternTopDown(decoded)) ++mismatched;
            ++decoded;
        }
        avitest::Bytes last;
        const bool lastIntact = avitest::ReadFrameAt(path, kFrames - 1, last) && last == avitest::PatternTopDown(kFrames - 1);
        state.counters["riff_parts"] = static_cast<double>(parts.size());
        state.counters["frames_decoded"] = decoded;
        state.counters["mismatched"] = mismatched;
        state.counters["last_frame_intact"] = lastIntact ? 1 : 0;
        state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
        std::string kinds;
        for (const std::string& k : parts) kinds += "\"" + k + "\" ";
        std::fprintf(stderr, "parts %s; %d of %d frames decoded, %d mismatched, last frame %s\n", kinds.c_str(), decoded,
                     kFrames, mismatched, lastIntact ? "intact" : "WRONG");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenDmlFile)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
