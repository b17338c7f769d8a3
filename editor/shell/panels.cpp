#include "editor/shell/panels.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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
std::int32_t GroupPanelFirstRow = 0;
int PanelRepaintPasses = 0;

namespace {

plat::Dc PanelDc{};  // the memory DC of the painter that runs, else none
plat::GdiColour PanelTextColour = plat::GdiRgb(255, 255, 255);

// A painter's memory DC with the bitmap selected; false (nothing drawn) without the bitmap.
bool BeginPaint() {
    plat::Bitmap32* dib = plat::GetDibBitmap(PanelDib);
    if (dib == nullptr || dib->width != kPanelDibWidth || dib->height != kPanelDibHeight) return false;
    PanelPixels = dib->pixels.data();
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

namespace {

// One row of a 3D strip: its text, colour, indent and key frames.
struct StripRow {
    std::string text;
    plat::GdiColour colour = plat::GdiRgb(255, 255, 255);
    int indent = 0;
    bool boxes = false;
    std::vector<int> keys;
};

// The 3D motion strip on the bones' rows or the material groups' rows. With bone rows the key
// area is cleared after the names (cutting names that run into it); with group rows only the
// name column is cleared before them.
void PaintStrip3D(const std::vector<StripRow>& rows, bool groupRows) {
    const DialogWindowRecord& dialog = ShellDialog.motionKey3D;
    if (!BeginPaint()) return;
    const int w = std::clamp(dialog.width, 0, kPanelDibWidth), h = std::clamp(dialog.height, 0, kPanelDibHeight);
    KeyStripKeyLeft = 188;
    KeyStripRowHeight = 21;
    const int rh = KeyStripRowHeight;
    const int left = KeyStripRect.left, right = KeyStripRect.right, bottom = KeyStripRect.bottom;
    const int t = KeyStripScrollY + 28;
    const Model3* m = CurrentModel3;
    auto visible = [w](int x) { return x >= 188 && x < w; };

    ClearDirect(0, 28, groupRows ? std::min(w, 188) : w, h, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int y = t + static_cast<int>(r) * rh;
        Panel_SetTextColor((rows[r].colour >> 16) & 255, (rows[r].colour >> 8) & 255, rows[r].colour & 255);
        Panel_Text(left + 16 * rows[r].indent + 1, y + 2, rows[r].text);
        if (!groupRows) Panel_Text(left + 16 * rows[r].indent + 1, y + 2, "□");
    }
    Panel_SetTextColor(255, 255, 255);
    ClearDirect(188, 28, w, h, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int y = t + static_cast<int>(r) * rh;
        Panel_Line(188, y + rh, right, y + rh, 128, 128, 128);
        if (!rows[r].boxes) continue;
        for (int frame : rows[r].keys) {
            const int x = KeyStrip_FrameX(frame);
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

}  // namespace

void Panel_PaintMotion3DKeys() {
    std::vector<StripRow> rows;
    if (const Model3* m = CurrentModel3) {
        const int count = std::min<int>(TimelineRowCount, kTimelineMaxRows);
        for (int r = 0; r < count; ++r) {
            const TimelineRow& row = TimelineRows[static_cast<std::size_t>(r)];
            const bool children = m->boneCount >= 2 && row.firstChild > 0;
            const bool open = row.element >= 0 && row.element < kModel3MaxBones &&
                              m->bones[static_cast<std::size_t>(row.element)].rowOpen == 1;
            StripRow s;
            s.text = Format("%s %d:%s", !children ? "　" : (open ? "－" : "＋"), row.element, row.name.c_str());
            s.indent = row.depth;
            s.boxes = row.element >= 1;
            const int keys = std::clamp(row.keyCount, 0, kTimelineMaxKeys);
            s.keys.assign(row.keyFrames.begin(), row.keyFrames.begin() + keys);
            rows.push_back(std::move(s));
        }
    }
    PaintStrip3D(rows, false);
}

void Panel_PaintMotion3DGroupKeys() {
    const Model3* m = CurrentModel3;
    if (m == nullptr) return;
    std::vector<StripRow> rows;
    const int groups = std::clamp(m->groupCount, 0, std::min<int>(static_cast<int>(m->groups.size()), kTimelineMaxRows));
    const Model3Motion* motion = CurrentModel3Motion;
    for (int g = 0; g < groups; ++g) {
        StripRow s;
        s.text = Format("%2d:%s", g, m->groups[static_cast<std::size_t>(g)].name.c_str());
        if (g == CurrentBoneIndex) s.colour = plat::GdiRgb(255, 255, 0);
        s.boxes = true;
        if (motion != nullptr && g < static_cast<int>(motion->groupTracks.size())) {
            const Model3GroupTrack& track = motion->groupTracks[static_cast<std::size_t>(g)];
            const int keys = std::clamp(track.keyCount, 0, kModel3GroupKeys);
            for (int k = 0; k < keys; ++k) s.keys.push_back(track.keys[k].frame);
        }
        rows.push_back(std::move(s));
    }
    PaintStrip3D(rows, true);
}

void Panel_PaintGroups3D() {
    const Model3* m = CurrentModel3;
    const int sub = ZV.subMode;
    if (m == nullptr || sub < 0 || sub >= kSubModeCount) return;
    if (!BeginPaint()) return;
    ClearDirect(0, 0, 54, 270, plat::GdiRgb(128, 128, 128));
    for (int y = 17; y <= 269; y += 18) Panel_Line(0, y, 54, y, 255, 255, 255);
    Panel_Line(17, 0, 17, 270, 255, 255, 255);
    Panel_Line(35, 0, 35, 270, 255, 255, 255);
    const int groups = std::min<int>(m->groupCount, static_cast<int>(m->groups.size()));
    for (int i = std::max(GroupPanelFirstRow, 0); i < GroupPanelFirstRow + 15 && i < groups; ++i) {
        const Model3Group& g = m->groups[static_cast<std::size_t>(i)];
        const int y = 18 * (i - GroupPanelFirstRow);
        Panel_Line(4, y + 9, 8, y + 15, 255, 255, 255);
        Panel_Line(12, y + 3, 7, y + 14, 255, 255, 255);
        auto channel = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 255.0f)); };
        Panel_FillRect(18, y, 35, y + 17, channel(g.colour[0]), channel(g.colour[1]), channel(g.colour[2]));
    }
    EndPaint(Shell.subModeDialogSlots[sub][1].window, 0, 0, 54, 270);
}

void Panel_RepaintDirty() {
    ++PanelRepaintPasses;
    EditorCommon_RefreshCurrentPointers();
    if (!PanelDib) return;
    // The other panels' painters come with the records they draw (2D bone model, 2D object, 3D
    // object, groups and textures, effect, movie); their flags wait for them.
    const int sub = ZV.subMode;
    const plat::Window group3D = sub >= 0 && sub < kSubModeCount ? Shell.subModeDialogSlots[sub][1].window : plat::Window{};
    if (GroupPanelDirty == 1 && plat::IsWindow(group3D)) {
        GroupPanelDirty = 0;
        Panel_PaintGroups3D();
    }
    if (Motion3DKeyStripDirty == 1 && plat::IsWindow(ShellDialog.motionKey3D.window)) {
        Motion3DKeyStripDirty = 0;
        if (Motion3DRowMode == 0) Panel_PaintMotion3DKeys();
        else if (Motion3DRowMode == 1) Panel_PaintMotion3DGroupKeys();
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
    GroupPanelFirstRow = 0;
    PanelRepaintPasses = 0;
    PanelTextColour = plat::GdiRgb(255, 255, 255);
}
