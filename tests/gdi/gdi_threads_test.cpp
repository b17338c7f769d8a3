// GDI objects made, selected, drawn with and deleted from several threads at once.
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(GdiThreads, DcsOnSeveralThreads) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::uint32_t* pixels = nullptr;
            const auto dib = plat::CreateDibSection(64, 32, &pixels);
            const plat::Dc dc = plat::CreateMemoryDc();
            const auto old = plat::SelectObject(dc, dib);
            if (!dib || !dc || !old) ++failures;
            const plat::GdiColour colour = plat::GdiRgb(10 * t + 1, 0, 0);
            for (int i = 0; i < 200; ++i) {
                // As a panel draws a line: a new pen, select, draw, stock pen back, delete.
                const auto pen = plat::CreatePen(plat::PenStyle::Solid, 1, colour);
                plat::SelectObject(dc, pen);
                plat::MoveTo(dc, 0, i % 32);
                plat::LineTo(dc, 64, i % 32);
                plat::SelectObject(dc, plat::GetStockObject(plat::StockObject::BlackPen));
                if (!plat::DeleteObject(pen)) ++failures;
                if (i % 50 == 0 && !plat::TextOut(dc, 0, 0, "起動")) ++failures;
            }
            if (pixels[31 * 64 + 63] != colour) ++failures;
            plat::SelectObject(dc, old);
            plat::DeleteDc(dc);
            plat::DeleteObject(dib);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
