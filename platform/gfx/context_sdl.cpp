// The default GL context: a hidden SDL window with a 3.3 core context.
#include <SDL.h>

#include "platform/gfx/context.h"

namespace plat::gfx {
namespace {

class SdlGlContext final : public GlContext {
public:
    ~SdlGlContext() override {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool Open(std::string* error) {
        // SDL counts subsystem users, so a host that started video first keeps it running.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error, "SDL video");
        ownsVideo_ = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // The back buffer is our own framebuffer; the window's needs nothing.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        window_ = SDL_CreateWindow("quillon-gl", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) return Fail(error, "SDL window");
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return Fail(error, "GL 3.3 core context");
        return true;
    }
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
    void SetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }

private:
    bool Fail(std::string* error, const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return false;
    }
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool ownsVideo_ = false;
};

}  // namespace

std::unique_ptr<GlContext> CreateSdlGlContext(std::string* error) {
    auto c = std::make_unique<SdlGlContext>();
    if (!c->Open(error)) return nullptr;
    return c;
}

}  // namespace plat::gfx
