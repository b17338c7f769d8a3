// The GDI panels of the editors' dialogs: the key strips, the group panels, the texture panels and
// the 2D object's image view, painted into one shared 1600 x 1024 bitmap and copied into their
// dialog, when dirty, on the idle loop's repaint pass.
//
// Does: make the bitmap once; draw text, pixels, lines, filled and framed rectangles into it, every
// write clipped to the bitmap (and the direct writes also to the image they copy); repaint each
// dirty panel whose dialog is open, in a fixed order (its flag cleared then; a closed dialog keeps
// its flag), and the movie strip on every pass in the movie kind; paint the 3D panels from the
// rows and the current pointers, and the other panels from plain data records handed to them.
// Does not: own the dialogs (the editors make them, store them in ShellDialog and handle their
// input, scrolling and zoom), own the records it paints, or keep anything between paints. The
// 2D bone model, 2D object, 3D object, effect and movie records come with their editors: until
// then the repaint pass asks pending_shell.h for their data, which is absent, and their panels
// draw the empty frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

inline constexpr int kPanelDibWidth = 1600, kPanelDibHeight = 1024;

extern plat::GdiObject PanelDib;
extern std::uint32_t* PanelPixels;  // row 0 first, kPanelDibWidth a row

// 1 = repaint.
extern std::int32_t GroupPanelDirty, TexturePanelDirty, Obj2ImagePanelDirty, Obj2KeyStripDirty,
    Motion2DKeyStripDirty, Motion3DKeyStripDirty, Object3KeyStripDirty, EffectKeyStripDirty;

// Key-strip layout (KeyStripRect is in shell_state.h). KeyStripRulerLeft is the ruler offset of
// the 2D and 3D strips and the left edge of the key area of the movie and effect strips;
// KeyStripHeaderBottom the header bottom of those two. Their editors write them.
extern std::int32_t KeyStripKeyLeft, KeyStripRowHeight, KeyStripScrollX, KeyStripScrollY, KeyStripFrameDiv,
    KeyStripRulerLeft, KeyStripHeaderBottom;
// The 3D motion sub-mode's row mode: 0 bones, 1 material groups.
extern std::int32_t Motion3DRowMode;
// The first group the group panels show.
extern std::int32_t GroupPanelFirstRow;

// The texture panels' view: texel (c, r) is drawn at UvOffset + (c, r) x UvZoom. The texture
// sub-modes set them (their zoom commands keep UvZoom between 0.25 and 128).
extern float UvZoom;
extern std::int32_t UvOffsetX, UvOffsetY;
// The texture entry of the current 3D model that the 3D texture panel shows.
extern std::int32_t UvTextureNumber;
// The texture sub-modes' rectangle drag, in texels (mouse pixels / UvZoom).
struct UvRectDrag {
    std::int32_t startX = 0, startY = 0, endX = 0, endY = 0;
    std::int32_t add = 0, remove = 0;  // the rectangle selects / deselects
    std::int32_t mouseState = 0;       // kUvDragging while a rectangle is dragged
};
inline constexpr std::int32_t kUvDragging = 11;
extern UvRectDrag UvDrag;

// ---- what the panels read of records the shell does not own

// An image's pixel copy: red in the lowest byte, alpha in the highest, `width` pixels a row. A
// copy shorter than width x height is not drawn.
struct PanelImage {
    std::int32_t width = 0, height = 0;
    std::span<const std::uint32_t> pixels;
};

// A 2D key strip's record (the 2D bone model, the 2D object) or the 3D object's, beside the
// rows of TimelineRows.
struct KeyStripRecord {
    std::vector<std::int32_t> openFlags;  // per element (bone or part): 1 = its children have rows
    std::int32_t currentFrame = 0;
    std::int32_t motionFrameCount = -1;  // the current motion's frame count, -1 without a motion
    std::int32_t currentKey = 0;         // the current bone's, part's or object's key index
};

// One row of a group panel.
struct GroupPanelRow {
    float colour[3] = {};       // R, G, B, 0..255
    bool imageInUse = false;    // the group's image (2D) or texture entry (3D) is in use
    PanelImage image;
};
struct GroupPanelData {
    std::vector<GroupPanelRow> groups;
};

// A texture panel: the current image and the current group's polygons with their UVs.
struct PanelUvCorner {
    std::int32_t vertex = 0;  // index into VertexSelectFlags
    std::int32_t uv = 0;      // index into UvSelectFlags
    float u = 0, v = 0;
};
struct PanelUvPolygon {
    std::int32_t face = 0;  // index into FaceSelectFlags
    std::vector<PanelUvCorner> corners;
};
struct TexturePanelData {
    bool imageInUse = false;
    PanelImage image;
    bool groupUsesImage = false;  // the current group's image is this one
    std::vector<PanelUvPolygon> polygons;
};

// The 2D object's image view: the image chosen in its image dialog and that image's pivot.
struct ImagePanelData {
    PanelImage image;
    std::int32_t pivotX = 0, pivotY = 0;
};

// The effect strip: the parts of the current effect data and the current effect object.
struct EffectStripData {
    std::vector<std::vector<std::int32_t>> partKeyFrames;  // per part, the frames of its keys
    std::int32_t frameCount = 0;
    bool hasObject = false;  // a current effect object exists
    std::int32_t currentFrame = 0;
};

// The movie strip: the tracks of the loaded movie.
struct MovieStripTrack {
    std::string name;
    std::int32_t kind = 0;  // 0..9
    std::vector<std::int32_t> keyFrames;
};
struct MovieStripData {
    std::vector<MovieStripTrack> tracks;
    std::int32_t currentFrame = 0;
    std::int32_t totalFrames = 0;
    std::int32_t playState = 0;  // 0 stopped or none, 1 playing, 2 stopped
};
// The movie track kinds as the strip names them.
std::string_view MovieTrack_KindName(int kind);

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
// Where frame f stands in the movie and effect strips (shown while KeyStripRulerLeft <= x < 1600).
int KeyStrip_TrackFrameX(int frame);

// The repaint pass of the idle loop; it counts its passes for the loop's tests.
void Panel_RepaintDirty();
extern int PanelRepaintPasses;

// The painters. Each draws the empty frame without its record (a null argument): the strips
// without rows, the texture panels without image.
void Panel_PaintMotion2DKeys(const KeyStripRecord* model2);  // MOTION_KEY_DLG of the 2D model kind
void Panel_PaintObj2Keys(const KeyStripRecord* object2);     // 2D_OBJ_KEY_DLG
void Panel_PaintObject3Keys(const KeyStripRecord* object3);  // OBJ_KEY_DLG, row 0 of the rows
void Panel_PaintMotion3DKeys();                              // MOTION_KEY_DLG of the 3D model kind
void Panel_PaintMotion3DGroupKeys();  // nothing without a current 3D model
void Panel_PaintEffectKeys(const EffectStripData* effect);   // the effect key dialog
void Panel_PaintMovieKeys(const MovieStripData* movie);      // MOVIE_KEY_DLG
void Panel_PaintGroups2D(const GroupPanelData* groups);      // 2D_GROUP_DLG
// The 3D group panel (the sub-mode's second dialog slot); nothing without a current 3D model.
void Panel_PaintGroups3D();
void Panel_PaintTexture2D(const TexturePanelData* texture);  // 2D_TEX_DLG
void Panel_PaintTexture3D();                                 // 3D_TEX_DLG, the current 3D model
void Panel_PaintObj2Image(const ImagePanelData* image);      // 2D_OBJ_IMG_DLG

void Panels_Reset();
