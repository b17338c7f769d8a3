// The device: context, back buffer, frame, present and read-back, state setters, render targets.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/base/file.h"
#include "platform/base/thread.h"
#include "platform/gfx/device_impl.h"

namespace plat::gfx {

// Gate for the device calls that issue GL commands. It returns false off the main thread so the
// caller can leave before touching GL. In a build with asserts the program stops here instead;
// with NDEBUG the message on stderr and the caller's failure result are what remains.
bool OnMainThread(const char* what) {
    if (plat::IsMainThread()) return true;
    std::fprintf(stderr, "gfx: %s called off the main thread; GL is main-thread only\n", what);
    assert(!"gfx call off the main thread");
    return false;
}

// ---- default state ----------------------------------------------------------------------------
void SetDefaultState(DeviceState& s) {
    auto& rs = s.rs;
    // Clears the whole array first, so a render state not listed below reads back as 0 rather than
    // as a leftover value.
    rs.fill(0);
    auto set = [&](RS k, std::uint32_t v) { rs[static_cast<int>(k)] = v; };
    set(RS::ZEnable, kTrue);
    set(RS::ZWriteEnable, kTrue);
    set(RS::ZFunc, kCmpLessEqual);
    set(RS::FillMode, kFillSolid);
    set(RS::ShadeMode, kShadeGouraud);
    set(RS::CullMode, kCullCCW);
    set(RS::AlphaBlendEnable, kFalse);
    set(RS::SrcBlend, kBlendOne);
    set(RS::DestBlend, kBlendZero);
    set(RS::AlphaTestEnable, kFalse);
    set(RS::AlphaRef, 0);
    set(RS::AlphaFunc, kCmpAlways);
    set(RS::Lighting, kTrue);
    set(RS::SpecularEnable, kFalse);
    set(RS::NormalizeNormals, kFalse);
    set(RS::LocalViewer, kTrue);
    set(RS::Ambient, 0);
    set(RS::ColorVertex, kTrue);
    set(RS::DiffuseMaterialSource, kMcsColor1);
    set(RS::SpecularMaterialSource, kMcsColor2);
    set(RS::AmbientMaterialSource, kMcsMaterial);
    set(RS::EmissiveMaterialSource, kMcsMaterial);
    set(RS::StencilEnable, kFalse);
    set(RS::StencilFunc, kCmpAlways);
    set(RS::StencilRef, 0);
    set(RS::StencilMask, 0xFFFFFFFFu);
    set(RS::StencilWriteMask, 0xFFFFFFFFu);
    set(RS::StencilFail, kStencilKeep);
    set(RS::StencilZFail, kStencilKeep);
    set(RS::StencilPass, kStencilKeep);
    // Render states are 32-bit words, so a float state is stored as its bit pattern: 1.0f becomes
    // 0x3F800000. memcpy copies the bits; a plain conversion would store the integer 1.
    float one = 1.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &one, 4);
    set(RS::PointSize, bits);
    set(RS::VertexBlend, kBlendDisable);
    set(RS::IndexedVertexBlendEnable, kFalse);
    // Stage 0 multiplies the texture with the current colour and takes the texture's alpha; every
    // later stage starts disabled. Each stage reads the coordinate set of its own number, so stage
    // 1 uses set 1 until told otherwise.
    for (int i = 0; i < kMaxStages; ++i) {
        auto& st = s.stage[i];
        auto t = [&](TSS k, std::uint32_t v) { st.tss[static_cast<int>(k)] = v; };
        t(TSS::ColorOp, i == 0 ? kOpModulate : kOpDisable);
        t(TSS::ColorArg1, kArgTexture);
        t(TSS::ColorArg2, kArgCurrent);
        t(TSS::AlphaOp, i == 0 ? kOpSelectArg1 : kOpDisable);
        t(TSS::AlphaArg1, kArgTexture);
        t(TSS::AlphaArg2, kArgCurrent);
        t(TSS::TexCoordIndex, static_cast<std::uint32_t>(i));
        t(TSS::TextureTransformFlags, kTtffDisable);
        auto sm = [&](SS k, std::uint32_t v) { st.ss[static_cast<int>(k)] = v; };
        sm(SS::AddressU, kAddressWrap);
        sm(SS::AddressV, kAddressWrap);
        sm(SS::MinFilter, kFilterPoint);
        sm(SS::MagFilter, kFilterPoint);
        sm(SS::MipFilter, kFilterNone);
        st.texture = 0;
    }
    // The render target, depth surface and viewport are left alone here, because they depend on
    // the back buffer. Create fills them in after this call.
    s.view = Matrix{};
    s.projection = Matrix{};
    for (auto& m : s.texture) m = Matrix{};
    for (auto& m : s.world) m = Matrix{};
    for (auto& l : s.lights) l = Light{};
    s.lightSet.fill(false);
    s.lightOn.fill(false);
    s.material = Material{};
    s.vertexFormat = 0;
    s.declaration = 0;
    s.streamBuffer = s.streamOffset = s.streamStride = 0;
    s.indexBuffer = 0;
    s.vertexProgram = {};
    s.fragmentProgram = {};
}

// ---- creation ---------------------------------------------------------------------------------
Device::Device() : impl_(std::make_unique<Impl>()) {}

// Frees the GL names while the context still exists: the context belongs to the Impl, which is
// destroyed after this body has run. Anything new that holds a GL name must be released here too.
Device::~Device() {
    Impl& d = *impl_;
    // Without a context Create stopped before it made any GL name, so there is nothing to free and
    // no GL call may be made.
    if (!d.context) return;
    d.context->MakeCurrent();
    d.text.reset();
    d.effects.ForEach([](EffectRes& e) {
        for (auto& t : e.techniques)
            for (auto& p : t.passes) {
                // Deleting a shader that is still attached to a program just flags it; GL frees it
                // when the program goes. That is why shaders may be deleted before the linked
                // programs further down.
                if (p.vs) glDeleteShader(p.vs);
                if (p.fs) glDeleteShader(p.fs);
            }
        for (auto& p : e.params)
            if (p.sampler) glDeleteSamplers(1, &p.sampler);
    });
    for (auto& [k, p] : d.programs) glDeleteProgram(p.program);
    for (auto& [k, s] : d.fixedVs) glDeleteShader(s);
    for (auto& [k, s] : d.fixedFs) glDeleteShader(s);
    for (auto& [k, s] : d.samplers) glDeleteSamplers(1, &s);
    d.textures.ForEach([](TextureRes& t) { if (t.gl) glDeleteTextures(1, &t.gl); });
    // A surface owns a renderbuffer only when it is of the DepthStencil kind. The back buffer's
    // two surfaces borrow theirs, which DestroyBackBuffer frees, and a texture level is freed with
    // its texture.
    d.surfaces.ForEach([](SurfaceRes& s) { if (s.renderbuffer && s.kind == SurfaceKind::DepthStencil) glDeleteRenderbuffers(1, &s.renderbuffer); });
    d.vertexBuffers.ForEach([](BufferRes& b) { if (b.gl) glDeleteBuffers(1, &b.gl); });
    d.indexBuffers.ForEach([](BufferRes& b) { if (b.gl) glDeleteBuffers(1, &b.gl); });
    // Names still queued in the dead lists are in none of the tables walked above, so they need
    // this last collection.
    d.FreeDeadNames();
    for (auto& [k, f] : d.fbos) glDeleteFramebuffers(1, &f);
    for (auto& [k, p] : d.presentTargets) {
        glDeleteFramebuffers(1, &p.fbo);
        glDeleteTextures(1, &p.texture);
    }
    d.DestroyBackBuffer();
    glDeleteTextures(1, &d.whiteTexture);
    glDeleteBuffers(1, &d.streamVbo);
    glDeleteBuffers(1, &d.streamIbo);
    glDeleteVertexArrays(1, &d.vao);
}

// Builds the device in dependent steps: context, version check, one-time GL settings, back buffer,
// default state, then the two surfaces that stand for the back buffer. On failure it returns null,
// and the half-built device's destructor cleans up what was made.
std::unique_ptr<Device> Device::Create(DeviceDesc desc, std::string* error) {
    if (!OnMainThread("Device::Create")) {
        if (error) *error = "the device is created on the main thread";
        return nullptr;
    }
    std::unique_ptr<Device> dev(new Device());
    Impl& d = *dev->impl_;
    // A context supplied by the caller is taken over by the device. Otherwise a hidden one is
    // made, and that function fills `error` itself, so the null check below adds no text.
    d.context = desc.context ? std::move(desc.context) : CreateSdlGlContext(error);
    if (!d.context) return nullptr;
    if (!d.context->MakeCurrent()) {
        if (error) *error = "the GL context cannot be made current";
        return nullptr;
    }
    if (epoxy_gl_version() < 33) {
        if (error) *error = "OpenGL 3.3 is needed";
        // Dropping the context makes the destructor return early. It would otherwise call GL
        // functions that a context older than 3.3 may lack.
        d.context.reset();
        return nullptr;
    }
    glGetIntegerv(GL_MAX_SAMPLES, &d.maxSamples);
    d.caps = MakeDeviceCaps(d.maxSamples, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // Remembered for ReadBackBufferInto, which picks between one inverted read and a read per row.
    d.packInvert = epoxy_has_gl_extension("GL_MESA_pack_invert");
    // A core profile refuses to draw without a bound vertex array object. This one is bound here
    // and bound again by ResumeAfterForeignGl.
    glGenVertexArrays(1, &d.vao);
    glBindVertexArray(d.vao);
    glGenBuffers(1, &d.streamVbo);
    glGenBuffers(1, &d.streamIbo);
    // The white texture stands in for an unbound stage, so the generated code never branches on it.
    glGenTextures(1, &d.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, d.whiteTexture);
    std::uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // The texture has a single level. With GL's default maximum level and its mipmapping minify
    // filter it would count as incomplete and would not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Rows are packed without padding in both directions. A 5-pixel row of 3-byte pixels takes 15
    // bytes; under GL's default alignment of 4 it would take 16 and break the row arithmetic in
    // ReadBackBufferInto.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Flat shading takes the first vertex's colour, as Direct3D 9's does.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Lets the vertex shader's gl_PointSize decide the size of points; without it GL uses its
    // fixed glPointSize value.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glFrontFace(GL_CCW);
    // What a missing vertex component reads: white diffuse, no specular, (0, 0) coordinates.
    for (GLuint a = 0; a < kAttrCount; ++a) glVertexAttrib4f(a, 0, 0, 0, a == kAttrPosition ? 1.0f : 0.0f);
    glVertexAttrib4f(kAttrDiffuse, 1, 1, 1, 1);

    int w = desc.width > 0 ? desc.width : 1280;
    int h = desc.height > 0 ? desc.height : 720;
    // Multisampling is either 4 samples or none. A request for 2 or 8, or for 4 on a context that
    // allows fewer, gives 0.
    int samples = desc.multisample == 4 && d.caps.multisample4 ? 4 : 0;
    if (!d.CreateBackBuffer(w, h, samples, error)) return nullptr;
    // Only a negative interval means immediate; 0 and all positive values become 1, one present
    // per refresh.
    d.presentInterval = desc.presentInterval < 0 ? 0 : 1;
    d.context->SetSwapInterval(d.presentInterval);

    SetDefaultState(d.state);
    {
        // These two surfaces hold no GL names. FramebufferFor recognises them by kind and uses the
        // current backColor and backDepth, so their ids stay valid when Reset replaces the
        // buffers.
        auto bb = std::make_unique<SurfaceRes>();
        bb->kind = SurfaceKind::BackBuffer;
        bb->format = Format::A8R8G8B8;
        bb->state = ResourceState::Valid;
        auto bd = std::make_unique<SurfaceRes>();
        bd->kind = SurfaceKind::BackBufferDepth;
        bd->format = Format::D24S8;
        bd->state = ResourceState::Valid;
        std::lock_guard<std::mutex> g(d.lock);
        d.backSurface = d.surfaces.Add(std::move(bb));
        d.backDepthSurface = d.surfaces.Add(std::move(bd));
    }
    // Copies the size and sample count that CreateBackBuffer settled on into both surfaces, since
    // SetRenderTarget and FramebufferFor read sizes from the surface and not from the device.
    auto sizeSurfaces = [&d]() {
        std::lock_guard<std::mutex> g(d.lock);
        for (std::uint32_t id : {d.backSurface, d.backDepthSurface}) {
            SurfaceRes* s = d.surfaces.Get(id);
            s->width = d.width;
            s->height = d.height;
            s->samples = d.samples;
        }
    };
    sizeSurfaces();
    d.state.renderTarget = d.backSurface;
    d.state.depthStencil = d.backDepthSurface;
    d.state.viewport = {0, 0, w, h, 0.0f, 1.0f};
    return dev;
}

// Builds the new buffers completely before giving up the old ones, so on failure the previous back
// buffer and its size stay in use. Needs the context current. `s` is 0 for a single-sampled
// buffer, and `error` may be null.
bool Device::Impl::CreateBackBuffer(int w, int h, int s, std::string* error) {
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        if (error) *error = "back buffer size out of range";
        return false;
    }
    GLuint fbo, color, depth;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    // A sample count of 0 gives ordinary single-sampled storage, so one call covers both cases.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    GLuint rfbo = 0, rcolor = 0;
    // GL cannot read pixels straight from a multisampled framebuffer, so such a back buffer gets a
    // single-sampled twin to resolve into. It holds colour alone, because depth is not resolved.
    if (ok && s > 0) {
        glGenFramebuffers(1, &rfbo);
        glGenRenderbuffers(1, &rcolor);
        glBindFramebuffer(GL_FRAMEBUFFER, rfbo);
        glBindRenderbuffer(GL_RENDERBUFFER, rcolor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rcolor);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
        if (rfbo) glDeleteFramebuffers(1, &rfbo);
        if (rcolor) glDeleteRenderbuffers(1, &rcolor);
        if (error) *error = "the back buffer framebuffer is not complete";
        return false;
    }
    // Must come before the assignments below: it deletes whatever the members name and then sets
    // them to 0, which would otherwise hit the new buffers.
    DestroyBackBuffer();
    backFbo = fbo;
    backColor = color;
    backDepth = depth;
    resolveFbo = rfbo;
    resolveColor = rcolor;
    width = w;
    height = h;
    samples = s;
    ClearBackBufferAsNew();
    return true;
}

void Device::Impl::ClearBackBufferAsNew() {
    // A fresh back buffer reads as opaque black, not undefined memory.
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
    // A clear obeys the scissor and the colour, depth and stencil masks, so all of them are opened
    // first. Left as the last draw set them, they could keep part of the old image.
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The masks, the scissor and the binding were changed without telling the cache, so it has to
    // forget what it believes.
    InvalidateGlCache();
}

// Also runs before the first back buffer exists, when all the names are 0 and nothing is deleted.
// Setting them back to 0 at the end makes a repeated call harmless for them.
void Device::Impl::DestroyBackBuffer() {
    // Framebuffers that used the old back buffer depth go with it.
    for (auto it = fbos.begin(); it != fbos.end();) {
        // The key is a colour surface id and a depth surface id. Either half may attach an old
        // renderbuffer, for example a texture drawn with the back buffer's depth, so a match on
        // one half is enough. The usual pair is not in the map, as FramebufferFor returns backFbo
        // for it.
        if (it->first.first == backSurface || it->first.second == backDepthSurface) {
            glDeleteFramebuffers(1, &it->second);
            it = fbos.erase(it);
        } else {
            ++it;
        }
    }
    if (backFbo) glDeleteFramebuffers(1, &backFbo);
    if (backColor) glDeleteRenderbuffers(1, &backColor);
    if (backDepth) glDeleteRenderbuffers(1, &backDepth);
    if (resolveFbo) glDeleteFramebuffers(1, &resolveFbo);
    if (resolveColor) glDeleteRenderbuffers(1, &resolveColor);
    backFbo = backColor = backDepth = resolveFbo = resolveColor = 0;
    InvalidateGlCache();
}

// Call this after GL state has changed behind the cache. The texture and sampler slots get ~0u and
// not 0, because 0 is a real binding (nothing bound) and could pass for a match, so that the
// needed bind would be skipped.
void Device::Impl::InvalidateGlCache() {
    gl = GlCache{};
    gl.unitTexture.fill(~0u);
    gl.unitSampler.fill(~0u);
}

// Deletes the GL names that were queued in the dead lists. It issues GL calls, so it needs the
// context current on the calling thread.
void Device::Impl::FreeDeadNames() {
    std::vector<GLuint> t, b, r;
    {
        // The lists are swapped out under the lock and deleted after it is released, so the lock
        // is not held during those GL calls and names queued meanwhile wait for the next round.
        std::lock_guard<std::mutex> g(lock);
        t.swap(deadTextures);
        b.swap(deadBuffers);
        r.swap(deadRenderbuffers);
    }
    if (t.empty() && b.empty() && r.empty()) return;
    if (!t.empty()) glDeleteTextures(static_cast<GLsizei>(t.size()), t.data());
    if (!b.empty()) glDeleteBuffers(static_cast<GLsizei>(b.size()), b.data());
    if (!r.empty()) glDeleteRenderbuffers(static_cast<GLsizei>(r.size()), r.data());
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto it = fbos.begin(); it != fbos.end();) {
            // Drops cached framebuffers whose colour or depth surface has been released. A second
            // half of 0 means the framebuffer has no depth, so it is not looked up.
            if (!surfaces.Get(it->first.first) || (it->first.second && !surfaces.Get(it->first.second))) {
                glDeleteFramebuffers(1, &it->second);
                it = fbos.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Deleting a bound object resets its binding to 0, and GL may hand the same number out again.
    // A cache still holding the old number would then skip a bind that is needed.
    InvalidateGlCache();
}

const DeviceCaps& Device::Caps() const { return impl_->caps; }
int Device::BackBufferWidth() const { return impl_->width; }
int Device::BackBufferHeight() const { return impl_->height; }
int Device::Multisample() const { return impl_->samples; }
int Device::PresentInterval() const { return impl_->presentInterval; }
// Counts the generated shaders, not linked programs: 3 vertex and 5 fragment shaders give 8,
// however they are combined.
int Device::FixedProgramCount() const { return static_cast<int>(impl_->fixedVs.size() + impl_->fixedFs.size()); }

void Device::SetResetCallbacks(std::function<void()> before, std::function<void()> after) {
    impl_->beforeReset = std::move(before);
    impl_->afterReset = std::move(after);
}

// Order matters here: the before callback runs while the old buffers still exist, and the after
// callback once the targets and viewport are set again. A size of 0 or less keeps the current one.
// Render states, matrices and lights are not touched by Reset itself. If new buffers cannot be
// made the old ones stay, the remaining steps still run, and the result is false.
bool Device::Reset(int w, int h, int multisample, int presentInterval) {
    if (!OnMainThread("Device::Reset")) return false;
    Impl& d = *impl_;
    if (d.beforeReset) d.beforeReset();
    int s = multisample == 4 && d.caps.multisample4 ? 4 : 0;
    const int nw = w > 0 ? w : d.width, nh = h > 0 ? h : d.height;
    bool ok = true;
    if (d.backFbo && nw == d.width && nh == d.height && s == d.samples) {
        // The same buffers serve again (start-up resets several times at one size), holding what
        // new ones would.
        d.ClearBackBufferAsNew();
    } else {
        ok = d.CreateBackBuffer(nw, nh, s, nullptr);
    }
    // The surface ids stay the same, so only their recorded size and sample count have to follow
    // the new buffers.
    if (ok) {
        std::lock_guard<std::mutex> g(d.lock);
        for (std::uint32_t id : {d.backSurface, d.backDepthSurface}) {
            SurfaceRes* sr = d.surfaces.Get(id);
            sr->width = d.width;
            sr->height = d.height;
            sr->samples = d.samples;
        }
    }
    d.presentInterval = presentInterval < 0 ? 0 : 1;
    d.context->SetSwapInterval(d.presentInterval);
    // Goes back to the back buffer pair and a viewport covering all of it, whatever target was set
    // before.
    d.state.renderTarget = d.backSurface;
    d.state.depthStencil = d.backDepthSurface;
    d.state.viewport = {0, 0, d.width, d.height, 0.0f, 1.0f};
    // The per-destination textures go as well. A name obtained earlier from PresentedTexture is
    // dead after this, and that function returns 0 until the next Present.
    for (auto& [k, p] : d.presentTargets) {
        glDeleteFramebuffers(1, &p.fbo);
        glDeleteTextures(1, &p.texture);
    }
    d.presentTargets.clear();
    d.InvalidateGlCache();
    if (d.afterReset) d.afterReset();
    return ok;
}

// ---- frame ------------------------------------------------------------------------------------
bool Device::BeginScene() {
    if (impl_->inScene) return false;
    impl_->inScene = true;
    return true;
}

bool Device::EndScene() {
    if (!OnMainThread("Device::EndScene") || !impl_->inScene) return false;
    impl_->inScene = false;
    // Sends the queued commands to the GPU so that work can start; it does not wait for them to
    // finish.
    glFlush();
    return true;
}

// Finds or builds the framebuffer for a colour and depth surface pair; a `depth` of 0 means none.
// Returns 0 when the target is unknown or the pair cannot be attached. Building one leaves it
// bound, while a cached one is returned without binding, so callers bind the result themselves.
GLuint Device::Impl::FramebufferFor(std::uint32_t target, std::uint32_t depth, int* w, int* h) {
    SurfaceRes* t;
    SurfaceRes* z;
    {
        std::lock_guard<std::mutex> g(lock);
        t = surfaces.Get(target);
        z = depth ? surfaces.Get(depth) : nullptr;
    }
    if (!t) return 0;
    if (w) *w = t->width;
    if (h) *h = t->height;
    // The back buffer's own pair already has its framebuffer. The back buffer with another depth
    // surface, or with none, goes on to get an entry in the map.
    if (t->kind == SurfaceKind::BackBuffer && (depth == backDepthSurface)) return backFbo;
    // A depth id that no longer exists is keyed as 0, so it shares the framebuffer without depth.
    auto key = std::make_pair(target, z ? depth : 0u);
    auto it = fbos.find(key);
    if (it != fbos.end()) return it->second;
    GLuint fbo;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.fbo = fbo;
    if (t->kind == SurfaceKind::BackBuffer) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor);
    } else if (t->kind == SurfaceKind::TextureLevel) {
        TextureRes* tex = nullptr;
        if (!EnsureTexture(t->texture, &tex)) {
            glDeleteFramebuffers(1, &fbo);
            return 0;
        }
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->gl, 0);
    } else {
        glDeleteFramebuffers(1, &fbo);
        return 0;
    }
    if (z) {
        GLuint rb = z->kind == SurfaceKind::BackBufferDepth ? backDepth : z->renderbuffer;
        // A depth surface gets its storage when it is first attached, because this is where a GL
        // context is at hand. The renderbuffer is then kept on the surface for later pairs.
        if (z->kind == SurfaceKind::DepthStencil && !rb) {
            glGenRenderbuffers(1, &z->renderbuffer);
            rb = z->renderbuffer;
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            GLenum f = z->format == Format::D16 ? GL_DEPTH_COMPONENT16
                       : z->format == Format::D24X8 ? GL_DEPTH_COMPONENT24 : GL_DEPTH24_STENCIL8;
            glRenderbufferStorage(GL_RENDERBUFFER, f, z->width, z->height);
            z->state = ResourceState::Valid;
        }
        // The attachment point must suit the format: D16 and D24X8 have no stencil bits, and
        // attaching them as depth-stencil would leave the framebuffer incomplete.
        bool stencil = z->kind == SurfaceKind::BackBufferDepth || z->format == Format::D24S8;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, rb);
    }
    // Some pairs cannot work together, such as a single-sampled texture with the depth of a
    // 4-sample back buffer. The result is not cached, so the next call tries again, and the cached
    // binding is dropped because the deleted framebuffer was the bound one.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &fbo);
        gl.fbo = ~0u;
        return 0;
    }
    fbos[key] = fbo;
    return fbo;
}

// Gives a framebuffer whose colour can be read. Without multisampling that is the back buffer
// itself and nothing is copied. Otherwise `only`, or the whole image when null, is resolved first;
// outside that rectangle the result may be older. Positions are unchanged, so callers read at the
// same coordinates.
GLuint Device::Impl::ResolvedBackBuffer(const Rect* only) {
    if (!samples) return backFbo;
    const Rect r = only ? *only : Rect{0, 0, width, height};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
    // Blits are cut by the scissor too, so one left enabled would leave part of the image
    // unresolved.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(r.left, r.top, r.right, r.bottom, r.left, r.top, r.right, r.bottom, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.fbo = ~0u;
    return resolveFbo;
}

void Device::Clear(std::uint32_t flags, ColorWord color, float z, std::uint32_t stencil) {
    if (!OnMainThread("Device::Clear")) return;
    Impl& d = *impl_;
    // Runs before the framebuffer lookup because it may delete framebuffers and empties the GL
    // cache, which the lines below then fill again.
    d.FreeDeadNames();
    int tw = 0, th = 0;
    GLuint fbo = d.FramebufferFor(d.state.renderTarget, d.state.depthStencil, &tw, &th);
    if (!fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    d.gl.fbo = fbo;
    // Clears reach only the viewport.
    const Viewport& vp = d.state.viewport;
    // glClear ignores the GL viewport but obeys the scissor, so the scissor carries the limit. y
    // needs no flip, since row 0 is the top row here.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.width, vp.height);
    GLbitfield bits = 0;
    if (flags & clear::kTarget) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour word holds alpha, red, green and blue from the high byte down. 0xFF804020
        // gives red 128/255 = 0.502, green 64/255 = 0.251, blue 32/255 = 0.125 and alpha 1.
        glClearColor(((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f, (color & 255) / 255.0f,
                     ((color >> 24) & 255) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & clear::kDepth) && d.state.depthStencil) {
        glDepthMask(GL_TRUE);
        // Marks the cached value as unknown. The mask was just opened for the clear, and the next
        // draw has to set its own again.
        d.gl.depthWrite = -1;
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & clear::kStencil) && d.state.depthStencil) {
        glStencilMask(0xFF);
        d.gl.stencilWriteMask = ~0u - 1;  // forces the next draw to set its own mask
        d.gl.stencil = -1;
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits) glClear(bits);
    glDisable(GL_SCISSOR_TEST);
}

namespace {

// Clips `r` to w x h; false when nothing is left.
bool ClipRect(Rect& r, int w, int h) {
    // Works on the rectangle in place. {-5, 10, 20, 40} clipped to 16 x 32 becomes {0, 10, 16, 32}
    // and gives true; one starting at x 16 ends up with no width and gives false.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    return r.right > r.left && r.bottom > r.top;
}

// Reads from whichever framebuffer is bound for reading, so callers bind it first. `dstStride`
// counts pixels, not bytes. Pixels of a row beyond `w` are left as they were.
void ReadRows(int x, int y, int w, int h, std::uint32_t* dst, int dstStride) {
    // Our framebuffers hold the top row at GL row 0, so rows come out top first.
    if (dstStride == w) {
        glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, dst);
    } else {
        glPixelStorei(GL_PACK_ROW_LENGTH, dstStride);
        glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, dst);
        // Put back to 0, because the branch above and other reads count on tightly packed rows.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    // The alpha left by drawing is not meant as opacity, so each pixel read is made opaque.
    for (int row = 0; row < h; ++row) {
        std::uint32_t* p = dst + static_cast<std::size_t>(row) * dstStride;
        for (int i = 0; i < w; ++i) p[i] |= 0xFF000000u;
    }
}

// Interval 1 promises one present per refresh. Our presents never swap (the host shows the
// images), and many drivers do not block on a swap anyway, so the wait is ours: a present waits
// for the next refresh after the last one; one that comes late starts a new beat.
void WaitForRefresh(Device::Impl& d) {
    using Clock = std::chrono::steady_clock;
    // With interval 0, or with a context that shows its images on no display, hz is 0 and the
    // present goes on without waiting.
    const int hz = d.presentInterval == 1 ? d.context->RefreshRate() : 0;
    if (hz <= 0) return;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    auto now = Clock::now();
    if (now < d.nextPresent) {
        std::this_thread::sleep_until(d.nextPresent);
        // Counts from the planned time and not from the real wake-up, so that a sleep that ends a
        // little late does not shift all later presents.
        now = d.nextPresent;
    }
    // With a 16 ms period and the next present due at 100: arriving at 90 waits until 100 and
    // plans 116; arriving at 105 is late by less than a period, keeps the beat and also plans 116;
    // arriving at 130 has missed the beat, so a new one starts and plans 146.
    d.nextPresent = now - d.nextPresent < period ? d.nextPresent + period : now + period;
}

}  // namespace

// Copies the back buffer to the texture kept for `surface` and then, if read-back is on, into its
// pixels. `source` must lie inside the back buffer, but `dest` may hang over the surface's edges.
// A null rectangle means the whole image. Bad arguments are refused before the wait, so they cost
// no refresh.
bool Device::Present(const Rect* source, const Rect* dest, plat::Bitmap32& surface) {
    if (!OnMainThread("Device::Present")) return false;
    Impl& d = *impl_;
    Rect src = source ? *source : Rect{0, 0, d.width, d.height};
    Rect dst = dest ? *dest : Rect{0, 0, surface.width, surface.height};
    if (src.Width() <= 0 || src.Height() <= 0 || dst.Width() <= 0 || dst.Height() <= 0) return false;
    if (src.left < 0 || src.top < 0 || src.right > d.width || src.bottom > d.height) return false;
    if (surface.width <= 0 || surface.height <= 0) return false;
    WaitForRefresh(d);
    // The whole image is resolved first, since a blit from a multisampled buffer cannot change
    // size. Scaling is left to the second blit below.
    GLuint from = d.ResolvedBackBuffer();
    // Each destination has a texture of its size; a host that shows GL textures can use it directly,
    // and the read-back below fills the window's surface.
    PresentTarget& pt = d.presentTargets[&surface];
    if (pt.width != surface.width || pt.height != surface.height) {
        // The names are made once. A later change of size gives the same texture new storage, so
        // the name PresentedTexture returned remains good.
        if (!pt.texture) {
            glGenTextures(1, &pt.texture);
            glGenFramebuffers(1, &pt.fbo);
        }
        glBindTexture(GL_TEXTURE_2D, pt.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, surface.width, surface.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, pt.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pt.texture, 0);
        pt.width = surface.width;
        pt.height = surface.height;
        // The texture was bound without going through the cache, so no unit's cached texture can
        // be relied on.
        d.gl.unitTexture.fill(~0u);
        // Keep what the surface already shows outside the destination rectangle.
        glBindTexture(GL_TEXTURE_2D, pt.texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, surface.width, surface.height, GL_BGRA, GL_UNSIGNED_BYTE,
                        surface.pixels.data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pt.fbo);
    glDisable(GL_SCISSOR_TEST);
    // At equal size the nearest filter copies pixels exactly; linear is used when the image really
    // is stretched or shrunk.
    bool scaled = src.Width() != dst.Width() || src.Height() != dst.Height();
    glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, dst.top, dst.right, dst.bottom,
                      GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    Rect vis = dst;
    // Reads back just the visible part of the destination. For a destination of {-10, 0, 50, 40}
    // on a 40 x 40 surface that is {0, 0, 40, 40}. With read-back off the bitmap keeps its old
    // pixels until ReadPresented is called.
    if (d.presentReadBack && ClipRect(vis, surface.width, surface.height)) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pt.fbo);
        ReadRows(vis.left, vis.top, vis.Width(), vis.Height(), surface.Row(vis.top) + vis.left, surface.width);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.gl.fbo = ~0u;
    return true;
}

// Copies a rectangle, or the whole back buffer when `rect` is null, into `out`, which is resized
// to fit. A rectangle that reaches outside is refused, not clipped, and `out` is then untouched.
bool Device::ReadBackBuffer(const Rect* rect, plat::Bitmap32& out) {
    if (!OnMainThread("Device::ReadBackBuffer")) return false;
    Impl& d = *impl_;
    Rect r = rect ? *rect : Rect{0, 0, d.width, d.height};
    if (r.left < 0 || r.top < 0 || r.right > d.width || r.bottom > d.height || r.Width() <= 0 || r.Height() <= 0)
        return false;
    GLuint from = d.ResolvedBackBuffer(&r);
    out.Resize(r.Width(), r.Height());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    ReadRows(r.left, r.top, r.Width(), r.Height(), out.pixels.data(), out.width);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.gl.fbo = ~0u;
    return true;
}

// Reads straight into the caller's memory, with no bitmap in between. `dst` must have room for
// every row at the layout's row size. Unlike ReadRows it does not force alpha, so a 4-byte pixel
// carries the alpha of the back buffer.
bool Device::ReadBackBufferInto(const Rect& r, const ReadLayout& layout, void* dst) {
    if (!OnMainThread("Device::ReadBackBufferInto")) return false;
    Impl& d = *impl_;
    if (!dst || r.left < 0 || r.top < 0 || r.right > d.width || r.bottom > d.height || r.Width() <= 0 ||
        r.Height() <= 0)
        return false;
    const bool bgr = layout.pixel == ReadLayout::Pixel::Bgr8;
    const std::size_t pixelBytes = bgr ? 3 : 4;
    const std::size_t packed = static_cast<std::size_t>(r.Width()) * pixelBytes;
    const std::size_t rowBytes = layout.rowBytes ? layout.rowBytes : packed;
    // GL takes the row length in pixels, so a row must be a whole number of them. For 10 pixels of
    // 3 bytes the packed row is 30 bytes: 0 means 30, 33 is accepted as 11 pixels, and 32 is
    // refused.
    if (rowBytes < packed || rowBytes % pixelBytes) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.ResolvedBackBuffer(&r));
    const GLenum format = bgr ? GL_BGR : GL_BGRA;
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(rowBytes / pixelBytes));  // alignment is 1 throughout
    auto* bytes = static_cast<std::uint8_t*>(dst);
    // Our framebuffers hold the top row at GL row 0.
    // Mesa can hand the rows out last first itself; elsewhere each row is read into its place.
    if (!layout.bottomUp || d.packInvert) {
        // Switched on for this one read and off again straight after, or later reads would come
        // out upside down.
        if (layout.bottomUp) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(r.left, r.top, r.Width(), r.Height(), format, GL_UNSIGNED_BYTE, bytes);
        if (layout.bottomUp) glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    } else {
        // Image row y goes to memory row height - 1 - y: with 4 rows, the top row lands at offset
        // 3 * rowBytes and the bottom row at 0.
        for (int y = 0; y < r.Height(); ++y)
            glReadPixels(r.left, r.top + y, r.Width(), 1, format, GL_UNSIGNED_BYTE,
                         bytes + static_cast<std::size_t>(r.Height() - 1 - y) * rowBytes);
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.gl.fbo = ~0u;
    return true;
}

// Writes an uncompressed 24-bit BMP by hand from a read-back image; a null `rect` saves the whole
// back buffer. False when the read or the write fails.
bool Device::SaveBackBufferBmp(const std::string& path, const Rect* rect) {
    plat::Bitmap32 img;
    if (!ReadBackBuffer(rect, img)) return false;
    const int w = img.width, h = img.height;
    // BMP rows are padded to a multiple of 4 bytes: for 5 pixels, 15 + 3 = 18 rounds down to 16.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(h);
    // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies the
    // row padding and the header fields not written below, such as compression 0 for plain pixels.
    std::vector<std::uint8_t> file(54 + imageBytes, 0);
    // Writes the low byte first, as BMP needs, whatever the byte order of the machine. put32 is
    // two of these, low half first.
    auto put16 = [&](std::size_t at, std::uint32_t v) { file[at] = v & 255; file[at + 1] = (v >> 8) & 255; };
    auto put32 = [&](std::size_t at, std::uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));  // positive: bottom row first
    put16(26, 1);
    put16(28, 24);
    put32(34, imageBytes);
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < h; ++y) {
        // y counts rows in the file, so file row 0 takes the last row of the image.
        const std::uint32_t* src = img.Row(h - 1 - y);
        std::uint8_t* dst = file.data() + 54 + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            // Stores blue, green, red and drops alpha.
            dst[x * 3 + 0] = src[x] & 255;
            dst[x * 3 + 1] = (src[x] >> 8) & 255;
            dst[x * 3 + 2] = (src[x] >> 16) & 255;
        }
    }
    return plat::SaveWholeFile(path, file.data(), file.size());
}

// ---- state setters ----------------------------------------------------------------------------
void Device::SetTransform(TS which, const Matrix& m) {
    Impl& d = *impl_;
    // The enum's value doubles as an array index: texture matrices start at 16 and world matrices
    // at 256, so 257 sets world[1]. A value outside the known ranges changes nothing.
    int w = static_cast<int>(which);
    if (which == TS::View) {
        d.state.view = m;
        d.Changed(kUgView);
    } else if (which == TS::Projection) {
        d.state.projection = m;
        d.Changed(kUgProjection);
    } else if (which == TS::Texture0 || which == TS::Texture1) {
        d.state.texture[w - 16] = m;
        // Texture matrices are marked with the projection group, as are the viewport and a change
        // of render target; there is no separate flag for them here.
        d.Changed(kUgProjection);
    } else if (w >= 256 && w < 256 + kMaxWorldMatrices) {
        d.state.world[w - 256] = m;
        d.Changed(kUgWorld);
    }
}

Matrix Device::GetTransform(TS which) const {
    const Impl& d = *impl_;
    int w = static_cast<int>(which);
    if (which == TS::View) return d.state.view;
    if (which == TS::Projection) return d.state.projection;
    if (which == TS::Texture0 || which == TS::Texture1) return d.state.texture[w - 16];
    if (w >= 256 && w < 256 + kMaxWorldMatrices) return d.state.world[w - 256];
    // An unknown value gives a default Matrix, not an error.
    return Matrix{};
}

void Device::SetViewport(const Viewport& vp) {
    impl_->state.viewport = vp;
    impl_->Changed(kUgProjection);
}
Viewport Device::GetViewport() const { return impl_->state.viewport; }

void Device::SetRenderState(RS state, std::uint32_t value) {
    int i = static_cast<int>(state);
    if (i < 0 || i >= static_cast<int>(RS::Count)) return;
    // Setting a state to the value it already has marks nothing as changed, so repeated calls
    // cause no extra update.
    if (impl_->state.rs[i] == value) return;
    impl_->state.rs[i] = value;
    impl_->Changed(kUgStates);
}
std::uint32_t Device::GetRenderState(RS state) const {
    int i = static_cast<int>(state);
    return i >= 0 && i < static_cast<int>(RS::Count) ? impl_->state.rs[i] : 0;
}

void Device::SetTextureStageState(int stage, TSS state, std::uint32_t value) {
    if (stage < 0 || stage >= kMaxStages || state >= TSS::Count) return;
    // Just stored: stage and sampler states mark no group as changed, unlike render states. Code
    // that depends on them has to read them from the state.
    impl_->state.stage[stage].tss[static_cast<int>(state)] = value;
}
std::uint32_t Device::GetTextureStageState(int stage, TSS state) const {
    if (stage < 0 || stage >= kMaxStages || state >= TSS::Count) return 0;
    return impl_->state.stage[stage].tss[static_cast<int>(state)];
}
void Device::SetSamplerState(int stage, SS state, std::uint32_t value) {
    if (stage < 0 || stage >= kMaxStages || state >= SS::Count) return;
    impl_->state.stage[stage].ss[static_cast<int>(state)] = value;
}
std::uint32_t Device::GetSamplerState(int stage, SS state) const {
    if (stage < 0 || stage >= kMaxStages || state >= SS::Count) return 0;
    return impl_->state.stage[stage].ss[static_cast<int>(state)];
}

void Device::SetLight(int index, const Light& light) {
    if (index < 0 || index >= kMaxLights) return;
    impl_->state.lights[index] = light;
    // Records that the slot has been given a light, which GetLight and LightEnable check. It does
    // not switch the light on; that is kept apart in lightOn.
    impl_->state.lightSet[index] = true;
    impl_->Changed(kUgLights);
}
bool Device::GetLight(int index, Light& out) const {
    // False for a slot that was never filled, and `out` then keeps its contents.
    if (index < 0 || index >= kMaxLights || !impl_->state.lightSet[index]) return false;
    out = impl_->state.lights[index];
    return true;
}
void Device::LightEnable(int index, bool on) {
    if (index < 0 || index >= kMaxLights) return;
    // Enabling a light never set gives the default white directional light, as before.
    if (on && !impl_->state.lightSet[index]) {
        impl_->state.lights[index] = Light{};
        impl_->state.lightSet[index] = true;
    }
    // Switching a light off keeps its settings, so it can be switched on again without another
    // SetLight.
    impl_->state.lightOn[index] = on;
    impl_->Changed(kUgLights);
}
void Device::SetMaterial(const Material& m) {
    impl_->state.material = m;
    impl_->Changed(kUgMaterial);
}
Material Device::GetMaterial() const { return impl_->state.material; }

void Device::SetTexture(int stage, TextureId t) {
    if (stage < 0 || stage >= kMaxStages) return;
    // The id is stored without being looked up, so a bad one is not noticed here.
    impl_->state.stage[stage].texture = t.id;
}
TextureId Device::GetTexture(int stage) const {
    if (stage < 0 || stage >= kMaxStages) return {};
    return TextureId{impl_->state.stage[stage].texture};
}

// ---- render targets ---------------------------------------------------------------------------
bool Device::SetRenderTarget(SurfaceId target) {
    // Records the target without any GL call; the framebuffer is found when it is needed. A
    // refused surface leaves the old target and viewport in place.
    Impl& d = *impl_;
    int w = 0, h = 0;
    {
        std::lock_guard<std::mutex> g(d.lock);
        SurfaceRes* s = d.surfaces.Get(target.id);
        if (!s || (s->kind != SurfaceKind::BackBuffer && s->kind != SurfaceKind::TextureLevel)) return false;
        if (s->kind == SurfaceKind::TextureLevel) {
            TextureRes* t = d.textures.Get(s->texture);
            // A texture that failed is refused now. One in any other state is accepted, as
            // FramebufferFor calls EnsureTexture when it builds the framebuffer.
            if (!t || t->state == ResourceState::Failed) return false;
        }
        w = s->width;
        h = s->height;
    }
    d.state.renderTarget = target.id;
    // Changing the target resets the viewport to all of it, so a caller wanting a smaller viewport
    // must set it afterwards.
    d.state.viewport = {0, 0, w, h, 0.0f, 1.0f};
    d.Changed(kUgProjection);
    return true;
}
SurfaceId Device::GetRenderTarget() const { return SurfaceId{impl_->state.renderTarget}; }

bool Device::SetDepthStencilSurface(SurfaceId depth) {
    Impl& d = *impl_;
    // An id of 0 detaches depth, and Clear then skips its depth and stencil parts. Whether the
    // surface fits the colour target is not checked here; a pair that does not fit shows up in
    // FramebufferFor.
    if (depth) {
        std::lock_guard<std::mutex> g(d.lock);
        SurfaceRes* s = d.surfaces.Get(depth.id);
        if (!s || (s->kind != SurfaceKind::DepthStencil && s->kind != SurfaceKind::BackBufferDepth)) return false;
    }
    d.state.depthStencil = depth.id;
    return true;
}
SurfaceId Device::GetDepthStencilSurface() const { return SurfaceId{impl_->state.depthStencil}; }
SurfaceId Device::GetBackBufferSurface() const { return SurfaceId{impl_->backSurface}; }
SurfaceId Device::GetBackBufferDepthSurface() const { return SurfaceId{impl_->backDepthSurface}; }

}  // namespace plat::gfx

// ---- interop ----------------------------------------------------------------------------------
#include "platform/gfx/gl_interop.h"

namespace plat::gfx {

// Looks the destination up by the bitmap's address, so it must be the same object that was passed
// to Present. 0 until it has been presented to, and again after a Reset. The texture still belongs
// to the device.
std::uint32_t PresentedTexture(Device& device, const plat::Bitmap32& surface) {
    auto& targets = device.impl_->presentTargets;
    auto it = targets.find(&surface);
    return it == targets.end() ? 0u : it->second.texture;
}

// Call this when other code has used GL, before the device draws again. It restores the settings
// Create makes once, so one added there has to be added here as well.
void ResumeAfterForeignGl(Device& device) {
    Device::Impl& d = *device.impl_;
    d.context->MakeCurrent();
    glBindVertexArray(d.vao);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    // The settings the device makes once at creation and never again.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Row lengths are expected to be 0 between calls: ReadRows sets none when its rows are tightly
    // packed, so a foreign value would scatter the pixels.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glFrontFace(GL_CCW);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (GLuint a = 0; a < kAttrCount; ++a) glVertexAttrib4f(a, 0, 0, 0, a == kAttrPosition ? 1.0f : 0.0f);
    glVertexAttrib4f(kAttrDiffuse, 1, 1, 1, 1);
    // The bindings and states the foreign code left are unknown, so each cached one must be set
    // afresh by the next use.
    d.InvalidateGlCache();
}

}  // namespace plat::gfx

namespace plat::gfx {

// With read-back off Present still updates the texture but skips the copy to memory, which suits a
// host that shows the texture itself.
void SetPresentReadBack(Device& device, bool on) { device.impl_->presentReadBack = on; }

bool ReadPresented(Device& device, plat::Bitmap32& surface) {
    if (!OnMainThread("ReadPresented")) return false;
    Device::Impl& d = *device.impl_;
    auto it = d.presentTargets.find(&surface);
    // The bitmap may have been resized since it was last presented to. The read below covers the
    // bitmap's whole size, so the two must agree, or the texture would not supply all its pixels.
    if (it == d.presentTargets.end() || it->second.width != surface.width || it->second.height != surface.height)
        return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.fbo);
    ReadRows(0, 0, surface.width, surface.height, surface.pixels.data(), surface.width);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.gl.fbo = ~0u;
    return true;
}

}  // namespace plat::gfx
