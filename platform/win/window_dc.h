// GDI drawing on a window: a device context over the window's client surface.
// Does: hand out a DC that draws into the surface, and on release tell the host the surface holds
// a new image. DCs still held when the window is destroyed are deleted with it, so a DC never
// outlives the pixels it draws into. Does not: clip to other windows (each has its own surface).
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

namespace plat {

// Null DC for a stale handle.
Dc GetWindowDc(Window w);
// Deletes the DC and presents the surface. False when the DC is not one of this window's.
bool ReleaseWindowDc(Window w, Dc dc);

namespace detail {
// Deletes the DCs a dying window still holds.
void ReleaseWindowDcsOf(Window w);
}  // namespace detail

}  // namespace plat
