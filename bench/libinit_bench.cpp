// Start-up to the first presented frame, headless: the library's globals, LibInit (main window,
// device on the offscreen GL driver, placeholder texture) and one frame step. Reported in ms.
// The program folder is a temporary one with an empty Data folder (no placeholder to load).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/lib_init.h"

namespace {

void BM_StartToFirstFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "quillon_bench_libinit";
    std::filesystem::create_directories(root / "Data" / "System");
    const std::string start = plat::CurrentFolder();
    for (auto _ : state) {
        plat::HeadlessHost host;
        Lib_StartGlobals();
        ZV.modulePath = (root / "quillon").string();
        bool ok = LibInit();
        host.Advance(16);
        bool rendered = ok && Frame_Step();
        benchmark::DoNotOptimize(rendered);
        if (!rendered) state.SkipWithError("the start-up or the first frame failed");
        Lib_StopGlobals();
        plat::SetCurrentFolder(start);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
