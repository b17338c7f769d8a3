// The GL context the device draws with, behind a small interface.
//
// Does: let whoever owns the window supply the context (the desktop host its own SDL window's);
// by default the device makes one on a hidden SDL window (the offscreen driver when headless).
// Does not: expose SDL or GL types; the device is the only user of the context.
#pragma once

#include <memory>
#include <string>

namespace plat::gfx {

class GlContext {
public:
    virtual ~GlContext() = default;
    // Makes the context current on the calling thread (always the main thread).
    virtual bool MakeCurrent() = 0;
    // The presentation interval: 0 immediate, 1 wait for the vertical blank. A context without a
    // visible window only keeps the value.
    virtual void SetSwapInterval(int interval) = 0;
    // The refresh rate (Hz) of the display the presented images are shown on; 0 when they are
    // shown on none (a hidden or offscreen window), so nothing waits for a refresh.
    virtual int RefreshRate() const { return 0; }
};

// A GL 3.3 core context on a hidden SDL window. Null and `error` filled when it cannot be made.
std::unique_ptr<GlContext> CreateSdlGlContext(std::string* error);

}  // namespace plat::gfx
