// The glyph source from several threads at once: the device's text, the UI font and GDI share it.
#include "platform/gdi/glyphs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(GlyphThreads, ConcurrentOpenRenderAndMeasure) {
    const std::u32string text = U"起動しました。ABCxyz0123";
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it. The rest is shared
        // by reference and must outlive the threads, which the joins below ensure.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Heights run from -10 to -15, shifted by thread, so threads meet on the same
                // fonts: thread 0 in round 2 and thread 2 in round 0 both want the Gothic at -12.
                const int height = -(10 + (round + t) % 6);
                const auto font = plat::OpenGlyphFont({t % 2 ? "ＭＳ 明朝" : "ＭＳ Ｐゴシック", height});
                if (!font) {
                    ++failures;
                    continue;
                }
                for (char32_t c : text) {
                    auto g = plat::GetGlyph(font, c);
                    if (!g || g->advance <= 0) ++failures;
                }
                if (plat::MeasureText(font, "起動しました。").width <= 0) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
