// The GDI panels of the editors' dialogs: the key strips, painted into one shared 1600 x 1024
// bitmap and copied into their dialog, when dirty, on the idle loop's repaint pass.
//
// Does: make the bitmap once; draw text, pixels, lines, filled and framed rectangles into it, every
// write clipped to the bitmap; repaint each dirty panel whose dialog is open (its flag cleared
// then; a closed dialog keeps its flag); paint the 3D motion key strip from the rows and the
// current pointers.
// Does not: own the dialogs (the editors make them, store them in ShellDialog and handle their
// input, scrolling and zoom), or keep anything between paints.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

inline constexpr int kPanelDibWidth = 1600, kPanelDibHeight = 1024;

extern plat::GdiObject PanelDib;
extern std::uint32_t* PanelPixels;  // row 0 first, kPanelDibWidth a row

// 1 = repaint.
extern std::int32_t GroupPanelDirty, TexturePanelDirty, Obj2ImagePanelDirty, Obj2KeyStripDirty,
    Motion2DKeyStripDirty, Motion3DKeyStripDirty, Object3KeyStripDirty, EffectKeyStripDirty;

// Key-strip layout (KeyStripRect is in shell_state.h).
extern std::int32_t KeyStripKeyLeft, KeyStripRowHeight, KeyStripScrollX, KeyStripScrollY, KeyStripFrameDiv,
    KeyStripRulerLeft, KeyStripHeaderBottom;
// The 3D motion sub-mode's row mode: 0 bones, 1 material groups.
extern std::int32_t Motion3DRowMode;
// The first group the group panels show.
extern std::int32_t GroupPanelFirstRow;

// Makes the bitmap (once) and sets the text colour to white; false when it cannot be made.
bool Panel_CreateDib();

// Drawing into the bitmap; they draw nothing outside a painter or outside the bitmap.
void Panel_SetTextColor(int r, int g, int b);
void Panel_Text(int x, int y, std::string_view utf8);
void Panel_SetPixel(int x, int y, int r, int g, int b);
void Panel_Line(int x1, int y1, int x2, int y2, int r, int g, int b);
void Panel_FillRect(int x1, int y1, int x2, int y2, int r, int g, int b);
void Panel_FrameRect(int x1, int y1, int x2, int y2, int r, int g, int b);

// Where frame f stands in the 2D / 3D strips (shown only when KeyStripKeyLeft <= x < width).
int KeyStrip_FrameX(int frame);

// The repaint pass of the idle loop; it counts its passes for the loop's tests.
void Panel_RepaintDirty();
extern int PanelRepaintPasses;

// The painters (each draws the empty frame without its record).
void Panel_PaintMotion3DKeys();
void Panel_PaintMotion3DGroupKeys();  // nothing without a current 3D model
// The 3D group panel (the sub-mode's second dialog slot): grid, ticks and colour swatches.
void Panel_PaintGroups3D();

void Panels_Reset();
