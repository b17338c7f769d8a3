// The vertex workers under two callers at once (the loader thread and the frame update): every
// part runs once, each caller gets its whole range back, and a background run is done by Wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/model3/model3_workers.h"

namespace {

// Fills out[i] = i * k + round over parts of [0, n), checking that no index is written twice.
void FillRounds(std::vector<int>& out, int rounds, int salt) {
    const int n = static_cast<int>(out.size());
    for (int round = 0; round < rounds; ++round) {
        std::fill(out.begin(), out.end(), -1);
        std::atomic<int> doubled{0};
        Model3_ParallelFor(n, 1024, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                if (out[static_cast<std::size_t>(i)] != -1) doubled.fetch_add(1);
                out[static_cast<std::size_t>(i)] = i * salt + round;
            }
        });
        ASSERT_EQ(doubled.load(), 0);
        for (int i = 0; i < n; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], i * salt + round) << i;
    }
}

TEST(Model3Workers, TwoCallersAtOnceEachGetTheirWholeRange) {
    std::vector<int> loaderSide(200000), frameSide(150000);
    std::thread loader([&] { FillRounds(loaderSide, 200, 3); });
    FillRounds(frameSide, 200, 7);
    loader.join();
}

TEST(Model3Workers, ABackgroundRunIsDoneByWaitWhileAnotherCallerRuns) {
    std::vector<int> background(100000, 0), foreground(100000, 0);
    for (int round = 1; round <= 50; ++round) {
        auto fill = [&](int begin, int end) {
            for (int i = begin; i < end; ++i) background[static_cast<std::size_t>(i)] = round;
        };
        Model3Parallel run(static_cast<int>(background.size()), 1024, Model3RangeFn::Of(fill));
        std::thread other([&] {
            Model3_ParallelFor(static_cast<int>(foreground.size()), 1024, [&](int begin, int end) {
                for (int i = begin; i < end; ++i) foreground[static_cast<std::size_t>(i)] = round;
            });
        });
        run.Wait();
        other.join();
        for (std::size_t i = 0; i < background.size(); i += 997) ASSERT_EQ(background[i], round) << i;
        for (std::size_t i = 0; i < foreground.size(); i += 997) ASSERT_EQ(foreground[i], round) << i;
    }
}

}  // namespace
