#include "editor/shell/panels.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "editor/shell/current.h"
#include "editor/shell/rows.h"
#include "editor/shell/shell_state.h"
#include "platform/win/window_dc.h"
#include "runtime/core/lib_core.h"

plat::GdiObject PanelDib{};
std::uint32_t* PanelPixels = nullptr;

std::int32_t GroupPanelDirty = 0, TexturePanelDirty = 0, Obj2ImagePanelDirty = 0, Obj2KeyStripDirty = 0,
             Motion2DKeyStripDirty = 0, Motion3DKeyStripDirty = 0, Object3KeyStripDirty = 0, EffectKeyStripDirty = 0;
std::int32_t KeyStripKeyLeft = 188, KeyStripRowHeight = 21, KeyStripScrollX = 0, KeyStripScrollY = 0,
             KeyStripFrameDiv = 4, KeyStripRulerLeft = 0, KeyStripHeaderBottom = 84;
std::int32_t Motion3DRowMode = 0;
int PanelRepaintPasses = 0;

namespace {

plat::Dc PanelDc{};  // the memory DC of the painter that runs, else none
plat::GdiColour PanelTextColour = plat::GdiRgb(255, 255, 255);

// A painter's memory DC with the bitmap selected; false (nothing drawn) without the bitmap.
bool BeginPaint() {
    if (!PanelDib) return false;
    PanelDc = plat::CreateMemoryDc();
    if (!PanelDc) return false;
    if (!plat::SelectObject(PanelDc, PanelDib)) {
        plat::DeleteDc(PanelDc);
        PanelDc = {};
        return false;
    }
    return true;
}

// The painted area (clipped to the bitmap) into the dialog at (x, y), then the DCs released.
void EndPaint(plat::Window dialog, int x, int y, int w, int h) {
    w = std::clamp(w, 0, kPanelDibWidth);
    h = std::clamp(h, 0, kPanelDibHeight);
    const plat::Dc target = plat::GetWindowDc(dialog);
    if (target) {
        plat::BitBlt(target, x, y, w, h, PanelDc, 0, 0);
        plat::ReleaseWindowDc(dialog, target);
    }
    plat::DeleteDc(PanelDc);
    PanelDc = {};
}

// A direct fill of [x1, x2) x [y1, y2), clipped to the bitmap: the painters' clears.
void ClearDirect(int x1, int y1, int x2, int y2, plat::GdiColour colour) {
    if (PanelPixels == nullptr) return;
    x1 = std::clamp(x1, 0, kPanelDibWidth);
    x2 = std::clamp(x2, 0, kPanelDibWidth);
    y1 = std::clamp(y1, 0, kPanelDibHeight);
    y2 = std::clamp(y2, 0, kPanelDibHeight);
    for (int y = y1; y < y2; ++y)
        std::fill(PanelPixels + static_cast<std::size_t>(y) * kPanelDibWidth + x1,
                  PanelPixels + static_cast<std::size_t>(y) * kPanelDibWidth + x2, colour);
}

std::string Format(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

bool Panel_CreateDib() {
    PanelTextColour = plat::GdiRgb(255, 255, 255);
    if (PanelDib && plat::GetDibBitmap(PanelDib) != nullptr) return true;
    PanelDib = plat::CreateDibSection(kPanelDibWidth, kPanelDibHeight, &PanelPixels);
    if (!PanelDib) PanelPixels = nullptr;
    return static_cast<bool>(PanelDib);
}

void Panel_SetTextColor(int r, int g, int b) { PanelTextColour = plat::GdiRgb(r, g, b); }

void Panel_Text(int x, int y, std::string_view utf8) {
    if (!PanelDc) return;
    plat::SetBkMode(PanelDc, plat::BackgroundMode::Transparent);
    plat::SetTextColor(PanelDc, PanelTextColour);
    plat::TextOut(PanelDc, x, y, utf8);
}

void Panel_SetPixel(int x, int y, int r, int g, int b) {
    if (PanelPixels == nullptr || x < 0 || x >= kPanelDibWidth || y < 0 || y >= kPanelDibHeight) return;
    PanelPixels[static_cast<std::size_t>(y) * kPanelDibWidth + static_cast<std::size_t>(x)] = plat::GdiRgb(r, g, b);
}

void Panel_Line(int x1, int y1, int x2, int y2, int r, int g, int b) {
    if (!PanelDc) return;
    const plat::GdiObject pen = plat::CreatePen(plat::PenStyle::Solid, 1, plat::GdiRgb(r, g, b));
    plat::SelectObject(PanelDc, pen);
    plat::MoveTo(PanelDc, x1, y1);
    plat::LineTo(PanelDc, x2, y2);
    plat::SelectObject(PanelDc, plat::GetStockObject(plat::StockObject::BlackPen));
    plat::DeleteObject(pen);
}

void Panel_FillRect(int x1, int y1, int x2, int y2, int r, int g, int b) {
    for (int y = y1; y < y2; ++y) Panel_Line(x1, y, x2, y, r, g, b);
}

void Panel_FrameRect(int x1, int y1, int x2, int y2, int r, int g, int b) {
    Panel_Line(x1, y1, x1, y2, r, g, b);
    Panel_Line(x1, y2, x2, y2, r, g, b);
    Panel_Line(x2, y2, x2, y1, r, g, b);
    Panel_Line(x2, y1, x1, y1, r, g, b);
}

int KeyStrip_FrameX(int frame) {
    const int div = KeyStripFrameDiv != 0 ? KeyStripFrameDiv : 1;  // a zero zoom would divide by zero
    return 10 * frame / div + KeyStripScrollX + 189;
}

void Panel_PaintMotion3DKeys() {
    const DialogWindowRecord& dialog = ShellDialog.motionKey3D;
    if (!BeginPaint()) return;
    const int w = std::clamp(dialog.width, 0, kPanelDibWidth), h = std::clamp(dialog.height, 0, kPanelDibHeight);
    KeyStripKeyLeft = 188;
    KeyStripRowHeight = 21;
    const int rh = KeyStripRowHeight;
    const int left = KeyStripRect.left, right = KeyStripRect.right, bottom = KeyStripRect.bottom;
    const int t = KeyStripScrollY + 28;
    const Model3* m = CurrentModel3;
    const int rows = m != nullptr ? std::min<int>(TimelineRowCount, kTimelineMaxRows) : 0;
    auto visible = [w](int x) { return x >= 188 && x < w; };

    ClearDirect(0, 28, w, h, 0);
    // The names first; the key area is cleared after them, cutting names that run into it.
    Panel_SetTextColor(255, 255, 255);
    for (int r = 0; r < rows; ++r) {
        const TimelineRow& row = TimelineRows[static_cast<std::size_t>(r)];
        const int y = t + r * rh;
        const bool children = m->boneCount >= 2 && row.firstChild > 0;
        const bool open = row.element >= 0 && row.element < kModel3MaxBones &&
                          m->bones[static_cast<std::size_t>(row.element)].rowOpen == 1;
        const char* sign = !children ? "　" : (open ? "－" : "＋");
        const int x = left + 16 * row.depth + 1;
        Panel_Text(x, y + 2, Format("%s %d:%s", sign, row.element, row.name.c_str()));
        Panel_Text(x, y + 2, "□");
    }
    ClearDirect(188, 28, w, h, 0);
    for (int r = 0; r < rows; ++r) {
        const TimelineRow& row = TimelineRows[static_cast<std::size_t>(r)];
        const int y = t + r * rh;
        Panel_Line(188, y + rh, right, y + rh, 128, 128, 128);
        if (row.element < 1) continue;
        const int keys = std::clamp(row.keyCount, 0, kTimelineMaxKeys);
        for (int k = 0; k < keys; ++k) {
            const int x = KeyStrip_FrameX(row.keyFrames[static_cast<std::size_t>(k)]);
            if (visible(x)) Panel_FrameRect(x + 1, y + 2, x + 7, y + rh - 2, 0, 160, 255);
        }
    }
    if (m != nullptr && PlaybackOn == 0) {
        const int x = KeyStrip_FrameX(m->currentFrame), y = t + TimelineCurrentRow * rh;
        Panel_FrameRect(x, y + 1, x + 8, y + rh - 1, 255, 255, 0);
    }
    Panel_Line(188, t + 1, 188, bottom, 255, 255, 255);
    if (TimelineDropRow >= 0) {
        const int y = t + (TimelineDropRow + 1) * rh;
        Panel_Line(left, y, right, y, 108, 108, 0);
    }
    {
        const int y = t + (TimelineCurrentRow + 1) * rh;
        Panel_Line(left, y, right, y, 200, 200, 0);
    }
    if (m != nullptr) {
        if (CurrentModel3Motion != nullptr) {
            const int x = KeyStrip_FrameX(CurrentModel3Motion->frameCount);
            Panel_Line(x, t + 1, x, bottom, 0, 255, 0);
        }
        if (PlaybackOn == 1) {
            const int x = KeyStrip_FrameX(m->currentFrame);
            Panel_Line(x, t + 1, x, bottom, 0, 255, 255);
        }
    }
    ClearDirect(0, 0, w, 28, 0);
    Panel_Line(left, 28, right, 28, 255, 255, 255);
    if (w >= 60) {
        const int div = KeyStripFrameDiv != 0 ? KeyStripFrameDiv : 1;
        for (int n = 60; n <= w; n += 60) {
            const int x = 10 * n / div + KeyStripRulerLeft + KeyStripScrollX + 188;
            if (!visible(x)) continue;
            Panel_Text(x - 2, 6, Format("%d", n));
            Panel_Line(x + 1, 24, x + 1, 28, 255, 255, 255);
        }
    }
    Panel_Text(left + 72, 6, Format("Frame %d", m != nullptr ? m->currentFrame : 0));
    Panel_Text(left + 5, 6, Format("Key %d", CurrentModel3Bone != nullptr ? CurrentModel3Bone->currentKey : 0));
    EndPaint(dialog.window, 0, 0, w, h);
}

void Panel_RepaintDirty() {
    ++PanelRepaintPasses;
    EditorCommon_RefreshCurrentPointers();
    if (!PanelDib) return;
    // The other panels' painters come with the records they draw (2D bone model, 2D object, 3D
    // object, groups and textures, effect, movie); their flags wait for them.
    if (Motion3DKeyStripDirty == 1 && plat::IsWindow(ShellDialog.motionKey3D.window)) {
        Motion3DKeyStripDirty = 0;
        if (Motion3DRowMode == 0) Panel_PaintMotion3DKeys();
    }
}

void Panels_Reset() {
    GroupPanelDirty = TexturePanelDirty = Obj2ImagePanelDirty = Obj2KeyStripDirty = 0;
    Motion2DKeyStripDirty = Motion3DKeyStripDirty = Object3KeyStripDirty = EffectKeyStripDirty = 0;
    KeyStripKeyLeft = 188;
    KeyStripRowHeight = 21;
    KeyStripScrollX = KeyStripScrollY = 0;
    KeyStripFrameDiv = 4;
    KeyStripRulerLeft = 0;
    KeyStripHeaderBottom = 84;
    Motion3DRowMode = 0;
    PanelRepaintPasses = 0;
    PanelTextColour = plat::GdiRgb(255, 255, 255);
}
