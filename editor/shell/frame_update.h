// The editor's step of every idle pass, before a view is rendered: the library's flags at the
// sub-mode's settings, the active view's camera moved by the mouse, the playback, the window
// title, the kind's frame routine, and the main view's camera and light.
//
// Does: flag views for a redraw. Does not: draw anything.
#pragma once

#include <cstdint>
#include <string>

extern std::int32_t RedrawRequest;   // redraw every view at the next pass
extern std::int32_t TitleCounter;    // passes since the title was set
extern float EditorZoom2D;           // the 2D editors' main-view zoom
// Whether each of the first rows of BONE_LIST_DLG's bone list is selected, polled every pass.
inline constexpr int kBoneSelectRows = 128;
extern std::int32_t BoneSelectFlags[kBoneSelectRows];

void Shell_FrameUpdate();
// The main window's title for the current kind; false when the kind leaves it as it is.
bool Shell_WindowTitle(std::string& out);
// The camera moves of one pass by the mouse buttons (pan, orbit) on the active view.
void Shell_MouseCamera();
