// What the painters of panels_strips.cpp and panels_images.cpp share: the paint bracket, the
// direct clears, printf-style text and the pixel-copy reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "editor/shell/panels.h"

namespace panel {

// A painter's memory DC with the bitmap selected; false (nothing to draw) without the bitmap.
bool BeginPaint();
// The painted area (clipped to the bitmap) into the dialog at (x, y), then the DCs released.
void EndPaint(plat::Window dialog, int x, int y, int w, int h);

// A direct fill of [x1, x2) x [y1, y2), clipped to the bitmap: the painters' clears.
void ClearDirect(int x1, int y1, int x2, int y2, plat::GdiColour colour);
// One direct pixel, clipped to the bitmap.
inline void PutPixel(int x, int y, plat::GdiColour colour) {
    if (PanelPixels == nullptr || x < 0 || x >= kPanelDibWidth || y < 0 || y >= kPanelDibHeight) return;
    PanelPixels[static_cast<std::size_t>(y) * kPanelDibWidth + static_cast<std::size_t>(x)] = colour;
}

inline void SetTextColour(plat::GdiColour c) { Panel_SetTextColor((c >> 16) & 255, (c >> 8) & 255, c & 255); }

template <typename... Values>
std::string Format(const char* format, Values... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The image's copy holds at least width x height pixels.
inline bool Usable(const PanelImage& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() / static_cast<std::size_t>(image.width) >= static_cast<std::size_t>(image.height);
}
// A copy's pixel (red in the low byte) as the bitmap holds it (red high, no alpha).
inline plat::GdiColour FromCopy(std::uint32_t p) {
    return plat::GdiRgb(static_cast<int>(p & 255), static_cast<int>((p >> 8) & 255), static_cast<int>((p >> 16) & 255));
}

}  // namespace panel
