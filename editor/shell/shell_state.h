// The editor shell's own state: the shell record, the options and globals the main loop reads,
// and the records of the modeless dialogs the loop routes messages to.
//
// Does: hold plain data with its start values; the shell's routines and the editors fill it.
// Does not: create dialogs or views (the shell's kinds and view routines do), or keep the
// library's state (the editor kind, sub-mode, views and playback target live in ZV, where the
// runtime reads them).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/win.h"
#include "runtime/core/lib_core.h"
#include "runtime/render/render_state.h"

inline constexpr int kKindCount = 25;
inline constexpr int kDialogSlotsPerSubMode = 8;

// Editor kinds and the sub-modes the loop tells apart.
namespace kind {
inline constexpr int Preview = 0, Model2D = 3, Model3D = 11, Particle = 19, Effect = 20, Map2 = 21,
                     Collision = 22, Movie = 23, Program = 24;
}
namespace submode {
inline constexpr int Object2D = 4, Modeling2D = 6, Motion2D = 10, Object3D = 12, Modeling3D = 14, Texture3D = 15,
                     Bone3D = 16, Weight3D = 17, Motion3D = 18;
}
// The playback target while a movie is written frame by frame to an AVI file.
inline constexpr int kPlaybackAviOutput = 9;

// One modeless dialog: its window, the flag that makes it re-read its controls on its next tick,
// and its stored position and size.
struct DialogWindowRecord {
    plat::Window window{};
    std::int32_t refresh = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// The one shell record.
struct ShellRecord {
    std::uint8_t vSyncBySubMode[kSubModeCount] = {};
    std::uint8_t cpuPossessionBySubMode[kSubModeCount] = {};
    std::int32_t shadowMode = 0;
    std::int32_t normalsShown = 0;
    std::int32_t autoSelect = 0;
    std::int32_t grid = 0;
    std::uint8_t reverseWheel = 0;
    std::int32_t toonShader = 0;
    std::int32_t maxPolygonCount = 65000;
    std::int32_t toonShaderAtStart = 0;
    // Set by the first key message of an idle pass, cleared by the main loop: the editor sees at
    // most one key message per pass.
    std::uint8_t keyLatch = 0;
    DialogWindowRecord subModeDialogSlots[kSubModeCount][kDialogSlotsPerSubMode] = {};
    std::uint8_t zHeld = 0, shiftHeld = 0;
    std::uint8_t selecting = 0, deselecting = 0;
};

// The modeless dialogs whose messages the main loop routes before dispatch.
struct ShellDialogs {
    DialogWindowRecord editPalette;  // EDIT_DLG, the kind palette
    DialogWindowRecord options;      // OPTION_DLG
    DialogWindowRecord editOptions;  // dialog 137, the edit options
    // Keyboard navigation, tried in this order (the group dialog of the sub-mode's slot 1 comes
    // second, from the shell record).
    DialogWindowRecord group2D;      // 2D_GROUP_DLG
    DialogWindowRecord polyNum;      // POLY_NUM_DLG
    DialogWindowRecord texture3D;    // 3D_TEX_DLG
    DialogWindowRecord boneList;     // BONE_LIST_DLG
    DialogWindowRecord weight3D;     // 3D_WEIGHT_DLG
    DialogWindowRecord motion3D;     // 3D_MOTION_DLG (also a wheel dialog)
    DialogWindowRecord motionList;   // 2D_MOTION_LIST_DLG and 3D_MOTION_LIST_DLG share it
    DialogWindowRecord movieCamera;  // MOVIE_CAM_DLG
    DialogWindowRecord movieImage;   // MOVIE_IMG_DLG
    DialogWindowRecord movieModel;   // MOVIE_ZVP_DLG
    // The key and motion dialogs over which the wheel steps through frames.
    DialogWindowRecord obj2Key;      // 2D_OBJ_KEY_DLG
    DialogWindowRecord motionKey2D;  // MOTION_KEY_DLG of the 2D model kind
    DialogWindowRecord objKey;       // OBJ_KEY_DLG
    DialogWindowRecord motionKey3D;  // MOTION_KEY_DLG of the 3D model kind
    DialogWindowRecord movieKey;     // MOVIE_KEY_DLG
    DialogWindowRecord effectKey;    // the effect key-frame dialog (resource 60)
    // Panels the 2D model editor opens.
    DialogWindowRecord obj2Image;    // 2D_OBJ_IMG_DLG
    DialogWindowRecord texture2D;    // 2D_TEX_DLG
};

struct KeyStripRectangle {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

extern ShellRecord Shell;
extern ShellDialogs ShellDialog;

extern std::int32_t EditedViewOnly;   // render only the view being edited while a button is down
extern std::int32_t PlaybackOn;       // the editors' playback runs
// 2D drawing is laid out on the kind's canvas. The switch and the canvas size belong to the
// renderer's shell record, which draws with them; these names are the shell's view of it.
static_assert(kKindCount == kEditorKindCount);
inline std::int32_t (&Design2DByKind)[kKindCount] = RenderShell.design2DByKind;
extern std::int32_t CurrentDocument;  // layer, movie track or 2D slot of the current kind
extern float SharedViewZoom;          // the view-window dialog's zoom
extern float OrbitYaw, OrbitPitch;    // the main view's orbit, degrees
extern std::int32_t ScreenHalfWidth, ScreenHalfHeight;
extern KeyStripRectangle KeyStripRect;

// The main window's outer rectangle, kept on every main-window message and saved in the settings.
struct WindowRectangle {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
};
extern WindowRectangle MainWindowRect;
extern std::int32_t LightOption;  // the options dialog's light, 1 at start
// The program kind's source folder and file name (UTF-8; kept in the settings file).
extern std::string ProgramSourceFolder, ProgramSourceFile;

// The editor canvas of the 2D kinds (640 x 480, or 1280 x 720 in the movie and 2D map kinds).
inline std::int16_t& EditorCanvasWidth = RenderShell.canvasWidth;
inline std::int16_t& EditorCanvasHeight = RenderShell.canvasHeight;
// The view record the editors work on: the active view, or the view being drawn during a pass.
extern ViewWindow* ActiveView;
// The positions saved at a button press (five pairs), the last mouse position in view pixels,
// the movement since the previous move, and the position of that move.
struct MousePoint {
    std::int32_t x = 0, y = 0;
};
extern MousePoint DragAnchors[5];
// Pair 1 takes the position during a pan or an orbit; pair 3, which the press savers of three
// pairs and more also fill, is the previous position of the pan (so a pan starts without a jump).
inline constexpr int kAnchorDrag = 0, kAnchorPanPrevious = 2;
extern MousePoint MouseViewPos, MouseLastPos, MouseMovePos;
extern float MouseDeltaX, MouseDeltaY;

// Back to the start values (a test starts the shell afresh).
void Shell_ResetState();
