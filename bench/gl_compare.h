// What the benchmarks that race the device against a minimal hand-written GL program on its
// context share: the program's shader compile, its own framebuffer and the start of its frame,
// the count of covered pixels that shows both drew the same, and the loop that times the two in
// turn.
// Does not: give the device its GL state back after the caller's own GL (ResumeAfterForeignGl).
#pragma once

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <initializer_list>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_interop.h"

namespace glcompare {

inline GLuint Compile(GLenum type, const char* src) {
    GLuint sh = glCreateShader(type);
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    return sh;
}

// A program of the two sources, the attributes at locations 0, 1, ... in the order given.
inline GLuint Link(const char* vs, const char* fs, std::initializer_list<const char*> attributes) {
    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
    GLuint at = 0;
    for (const char* a : attributes) glBindAttribLocation(program, at++, a);
    glLinkProgram(program);
    return program;
}

// A GL buffer holding the given bytes, left bound to target.
inline GLuint StaticBuffer(GLenum target, const void* data, std::size_t bytes) {
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(target, b);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return b;
}

// A device with a w x h back buffer; the benchmark cannot run without one.
inline std::unique_ptr<plat::gfx::Device> CreateDevice(int w, int h) {
    std::string error;
    plat::gfx::DeviceDesc desc;
    desc.width = w;
    desc.height = h;
    std::unique_ptr<plat::gfx::Device> dev = plat::gfx::Device::Create(std::move(desc), &error);
    if (!dev) {
        std::fprintf(stderr, "no device: %s\n", error.c_str());
        std::abort();
    }
    return dev;
}

// Device buffers holding the given bytes.
inline plat::gfx::VertexBufferId FilledVertexBuffer(plat::gfx::Device& d, const void* data, std::size_t bytes) {
    plat::gfx::VertexBufferId vb = d.CreateVertexBuffer(static_cast<std::uint32_t>(bytes));
    std::memcpy(d.LockVertexBuffer(vb, 0, 0), data, bytes);
    d.UnlockVertexBuffer(vb);
    return vb;
}
inline plat::gfx::IndexBufferId FilledIndexBuffer(plat::gfx::Device& d, const void* data, std::size_t bytes,
                                                  plat::gfx::IndexFormat format) {
    plat::gfx::IndexBufferId ib = d.CreateIndexBuffer(static_cast<std::uint32_t>(bytes), format);
    std::memcpy(d.LockIndexBuffer(ib, 0, 0), data, bytes);
    d.UnlockIndexBuffer(ib);
    return ib;
}

// A w x h framebuffer with an RGBA8 colour and a depth-stencil renderbuffer; left bound.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
};
inline Target MakeTarget(int w, int h) {
    Target t;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    return t;
}

// Starts a frame of the hand-written program: the target bound and cleared to black, with a
// less-or-equal depth test; culling and blending are the caller's.
inline void BeginFrame(const Target& t, int w, int h) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, w, h);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Pixels (0xAARRGGBB) that are not black.
inline long Covered(const std::vector<std::uint32_t>& px) {
    long n = 0;
    for (std::uint32_t p : px) n += (p & 0xFFFFFFu) != 0;
    return n;
}
// The covered pixels of the target's colour.
inline long Covered(const Target& t, int w, int h) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    return Covered(px);
}

// The covered pixels of the device's back buffer as it stands, then of the target after glFrame();
// the device has its GL state back after.
template <class GlFrame>
std::pair<long, long> CoveredBoth(plat::gfx::Device& device, const Target& t, int w, int h, GlFrame glFrame) {
    plat::Bitmap32 img;
    device.ReadBackBuffer(nullptr, img);
    const long own = Covered(img.pixels);
    glFrame();
    const long gl = Covered(t, w, h);
    plat::gfx::ResumeAfterForeignGl(device);
    return {own, gl};
}

// The benchmark's loop, calling first() then second() in every iteration, so that both see the
// same machine load; the mean milliseconds of each.
template <class First, class Second>
std::pair<double, double> TimeInTurn(benchmark::State& state, First first, Second second) {
    using Clock = std::chrono::steady_clock;
    double a = 0, b = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        first();
        const auto t1 = Clock::now();
        second();
        const auto t2 = Clock::now();
        a += std::chrono::duration<double, std::milli>(t1 - t0).count();
        b += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    return {a / n, b / n};
}

// Once per program: a device frame, then the covered pixels of both, printed.
template <class DeviceFrame, class GlFrame>
void PrintCoverageOnce(plat::gfx::Device& device, const Target& t, int w, int h, DeviceFrame deviceFrame,
                       GlFrame glFrame) {
    static bool done = false;
    if (done) return;
    done = true;
    deviceFrame();
    const auto [own, gl] = CoveredBoth(device, t, w, h, glFrame);
    std::fprintf(stderr, "covered pixels: device %ld, hand-written GL %ld of %d\n", own, gl, w * h);
}

// TimeInTurn with the device's frame first: the counters device_ms, gl_ms and ratio, and a
// "ratio=" line naming what was measured.
template <class DeviceFrame, class GlFrame>
void RatioInTurn(benchmark::State& state, const char* what, DeviceFrame deviceFrame, GlFrame glFrame) {
    const auto [device, gl] = TimeInTurn(state, deviceFrame, glFrame);
    const double ratio = gl > 0 ? device / gl : 0;
    state.counters["device_ms"] = device;
    state.counters["gl_ms"] = gl;
    state.counters["ratio"] = ratio;
    std::fprintf(stderr, "%s: device %.2f ms, hand-written GL %.2f ms, ratio=%.2f\n", what, device, gl, ratio);
}

}  // namespace glcompare
