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

}  // namespace plat::gfx
