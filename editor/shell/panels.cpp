// The bitmap, the drawing primitives, the paint bracket and the repaint pass. The painters are in
// panels_strips.cpp (key strips) and panels_images.cpp (group, texture and image panels).
#include "editor/shell/panels.h"

#include <algorithm>
#include <array>
#include <optional>

#include "editor/shell/current.h"
#include "editor/shell/panels_internal.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/shell_state.h"
#include "platform/win/window_dc.h"
#include "runtime/core/lib_core.h"

plat::GdiObject PanelDib{};
std::uint32_t* PanelPixels = nullptr;

std::int32_t GroupPanelDirty = 0, TexturePanelDirty = 0, Obj2ImagePanelDirty = 0, Obj2KeyStripDirty = 0,
             Motion2DKeyStripDirty = 0, Motion3DKeyStripDirty = 0, Object3KeyStripDirty = 0, EffectKeyStripDirty = 0;
// Panels_Reset repeats these starting values, so a changed default must be changed there as well.
std::int32_t KeyStripKeyLeft = 188, KeyStripRowHeight = 21, KeyStripScrollX = 0, KeyStripScrollY = 0,
             KeyStripFrameDiv = 4, KeyStripRulerLeft = 0, KeyStripHeaderBottom = 84;
std::int32_t Motion3DRowMode = 0;
std::int32_t GroupPanelFirstRow = 0;
float UvZoom = 1.0f;
std::int32_t UvOffsetX = 0, UvOffsetY = 0;
std::int32_t UvTextureNumber = 0;
UvRectDrag UvDrag;
int PanelRepaintPasses = 0;

namespace {

// Set only between BeginPaint and EndPaint. Text and lines test it, which is what makes them do
// nothing outside a painter.
plat::Dc PanelDc{};  // the memory DC of the painter that runs, else none
plat::GdiColour PanelTextColour = plat::GdiRgb(255, 255, 255);

}  // namespace

namespace panel {

// On false no DC is held, so the caller must not go on to draw or call EndPaint. The size test
// matters because direct writes compute their offsets from the constants, not from the bitmap's
// own size.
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

// Copies the bitmap's top-left w x h pixels to (x, y) of the dialog. The size is clamped to the
// bitmap, so a width of 2000 copies 1600 and a negative one copies nothing. The memory DC is
// deleted even when the dialog gives no DC, so the next BeginPaint starts without a leftover.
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

// Fills the half-open area straight in memory, without the DC. With x1 = -20 and x2 = 30, columns
// 0 to 29 are written.
void ClearDirect(int x1, int y1, int x2, int y2, plat::GdiColour colour) {
    if (PanelPixels == nullptr) return;
    x1 = std::clamp(x1, 0, kPanelDibWidth);
    x2 = std::clamp(x2, 0, kPanelDibWidth);
    y1 = std::clamp(y1, 0, kPanelDibHeight);
    y2 = std::clamp(y2, 0, kPanelDibHeight);
    // std::fill needs its start not to lie beyond its end. Reversed rows need no such test, since
    // the loop then runs zero times.
    if (x1 >= x2) return;
    for (int y = y1; y < y2; ++y)
        std::fill(PanelPixels + static_cast<std::size_t>(y) * kPanelDibWidth + x1,
                  PanelPixels + static_cast<std::size_t>(y) * kPanelDibWidth + x2, colour);
}

}  // namespace panel

bool Panel_CreateDib() {
    // Happens before the early return, so a call that finds the bitmap already made still turns
    // the text white.
    PanelTextColour = plat::GdiRgb(255, 255, 255);
    if (PanelDib && plat::GetDibBitmap(PanelDib) != nullptr) return true;
    PanelDib = plat::CreateDibSection(kPanelDibWidth, kPanelDibHeight, &PanelPixels);
    if (!PanelDib) PanelPixels = nullptr;
    return static_cast<bool>(PanelDib);
}

void Panel_SetTextColor(int r, int g, int b) { PanelTextColour = plat::GdiRgb(r, g, b); }

void Panel_Text(int x, int y, std::string_view utf8) {
    if (!PanelDc) return;
    // Mode and colour are set for each text because every painter gets a new DC, while
    // PanelTextColour carries over from one painter to the next.
    plat::SetBkMode(PanelDc, plat::BackgroundMode::Transparent);
    plat::SetTextColor(PanelDc, PanelTextColour);
    plat::TextOut(PanelDc, x, y, utf8);
}

void Panel_SetPixel(int x, int y, int r, int g, int b) { panel::PutPixel(x, y, plat::GdiRgb(r, g, b)); }

// As in GDI, the end point is not painted: a line from x 0 to 10 covers 0 to 9, and one of zero
// length paints nothing.
void Panel_Line(int x1, int y1, int x2, int y2, int r, int g, int b) {
    if (!PanelDc) return;
    const plat::GdiObject pen = plat::CreatePen(plat::PenStyle::Solid, 1, plat::GdiRgb(r, g, b));
    plat::SelectObject(PanelDc, pen);
    plat::MoveTo(PanelDc, x1, y1);
    plat::LineTo(PanelDc, x2, y2);
    // GDI does not delete a pen that is still selected, so the stock pen takes its place first.
    plat::SelectObject(PanelDc, plat::GetStockObject(plat::StockObject::BlackPen));
    plat::DeleteObject(pen);
}

// Right and bottom edges are left out: y1 = 10 and y2 = 13 paint rows 10, 11 and 12. Each row
// creates and deletes its own pen, so large areas are costly.
void Panel_FillRect(int x1, int y1, int x2, int y2, int r, int g, int b) {
    for (int y = y1; y < y2; ++y) Panel_Line(x1, y, x2, y, r, g, b);
}

// The sides run round in one direction, each starting at the corner the previous one stopped short
// of, so no corner is missed. Unlike the fill, the frame includes x2 and y2: (0, 0, 10, 5) covers
// 11 x 6 pixels, the fill 10 x 5.
void Panel_FrameRect(int x1, int y1, int x2, int y2, int r, int g, int b) {
    Panel_Line(x1, y1, x1, y2, r, g, b);
    Panel_Line(x1, y2, x2, y2, r, g, b);
    Panel_Line(x2, y2, x2, y1, r, g, b);
    Panel_Line(x2, y1, x1, y1, r, g, b);
}

namespace {

// A flag due for repainting: set and its dialog open. The flag is cleared then; a closed dialog
// keeps it for when the dialog opens again.
bool Due(std::int32_t& flag, plat::Window dialog) {
    if (flag != 1 || !plat::IsWindow(dialog)) return false;
    flag = 0;
    return true;
}

// The pointer refers into the optional itself. In the calls below a temporary lasts until the full
// expression ends, long enough for the painter but not for keeping the pointer.
template <typename T>
const T* Ptr(const std::optional<T>& data) {
    return data ? &*data : nullptr;
}

}  // namespace

void Panel_RepaintDirty() {
    // Counted before the bitmap test, so passes that cannot paint count too.
    ++PanelRepaintPasses;
    EditorCommon_RefreshCurrentPointers();
    if (!PanelDib) return;
    const int sub = ZV.subMode;
    // A sub-mode outside the table gives an empty window, which Due treats as closed.
    const plat::Window group3D = sub >= 0 && sub < kSubModeCount ? Shell.subModeDialogSlots[sub][1].window : plat::Window{};
    // The order matters where two rows share a flag: the 2D group and texture panels take it
    // first, so with both dialogs of a pair open only the 2D one is painted.
    if (Due(GroupPanelDirty, ShellDialog.group2D.window)) Panel_PaintGroups2D(Ptr(Model2_GroupPanelData()));
    if (Due(Obj2ImagePanelDirty, ShellDialog.obj2Image.window)) Panel_PaintObj2Image(Ptr(Obj2_ImagePanelData()));
    if (Due(Obj2KeyStripDirty, ShellDialog.obj2Key.window)) Panel_PaintObj2Keys(Ptr(Obj2_KeyStripData()));
    if (Due(TexturePanelDirty, ShellDialog.texture2D.window)) Panel_PaintTexture2D(Ptr(Model2_TexturePanelData()));
    if (Due(Motion2DKeyStripDirty, ShellDialog.motionKey2D.window)) Panel_PaintMotion2DKeys(Ptr(Model2_KeyStripData()));
    if (Due(GroupPanelDirty, group3D)) Panel_PaintGroups3D();
    if (Due(Object3KeyStripDirty, ShellDialog.objKey.window)) Panel_PaintObject3Keys(Ptr(Object3_KeyStripData()));
    if (Due(TexturePanelDirty, ShellDialog.texture3D.window)) Panel_PaintTexture3D();
    if (Due(Motion3DKeyStripDirty, ShellDialog.motionKey3D.window)) {
        // Due has already cleared the flag here, so any other row mode paints nothing until the
        // flag is set again.
        if (Motion3DRowMode == 0) Panel_PaintMotion3DKeys();
        else if (Motion3DRowMode == 1) Panel_PaintMotion3DGroupKeys();
    }
    if (Due(EffectKeyStripDirty, ShellDialog.effectKey.window)) Panel_PaintEffectKeys(Ptr(Effect_KeyStripData()));
    // The movie strip follows playback, so it is painted on every pass of its kind.
    if (ZV.editorKind == kind::Movie && plat::IsWindow(ShellDialog.movieKey.window))
        Panel_PaintMovieKeys(Ptr(Movie_KeyStripData()));
}

// The position in the array is the track kind number, so the order must not change: kind 0 is the
// 2D image and kind 9 the message. Other numbers give an empty name.
std::string_view MovieTrack_KindName(int kind) {
    static constexpr std::array<std::string_view, 10> names = {
        "２Ｄイメージ",    "２Ｄモデル(ZVA)", "２Ｄモデル(ZVB)", "３Ｄモデル(ZVO)", "３Ｄモデル(ZVP)",
        "カメラ(３Ｄ用)", "シーン",          "ＢＧＭ",          "効果音",          "メッセージ"};
    return kind >= 0 && kind < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(kind)] : std::string_view{};
}

// Restores layout, flags and drag state but leaves PanelDib and PanelPixels alone, so the bitmap
// survives a reset.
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
    UvZoom = 1.0f;
    UvOffsetX = UvOffsetY = 0;
    UvTextureNumber = 0;
    UvDrag = UvRectDrag{};
    PanelRepaintPasses = 0;
    PanelTextColour = plat::GdiRgb(255, 255, 255);
}
