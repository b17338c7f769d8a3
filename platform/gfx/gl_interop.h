// For code that shares the device's GL context: the desktop host (which shows presented images
// with its own GL drawing) and the draw benchmark. Not for the runtime.
//
// Does: hand out the GL texture a Present filled for a destination surface, and let foreign GL
// code give the context back to the device. Names are plain integers; no GL header is needed.
// Does not: make any GL call safe off the main thread.
#pragma once

#include <cstdint>

#include "platform/gdi/bitmap.h"

namespace plat::gfx {

class Device;

// The GL texture name the last Present into `surface` filled (0 before any). It holds the whole
// surface, top row first in GL row 0.
std::uint32_t PresentedTexture(Device& device, const plat::Bitmap32& surface);

// Call after drawing with GL directly: the device binds its own objects again and forgets what it
// believed GL held.
void ResumeAfterForeignGl(Device& device);

// With read-back off, Present only fills the destination's texture (for a host that shows it
// directly) and the surface is filled when someone asks, by ReadPresented. On by default.
void SetPresentReadBack(Device& device, bool on);
// Copies the whole presented texture of `surface` into it; false before any Present into it.
bool ReadPresented(Device& device, plat::Bitmap32& surface);

}  // namespace plat::gfx
