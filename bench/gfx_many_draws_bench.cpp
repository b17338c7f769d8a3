// 10,000 draws of one lit, textured quad (2 triangles) through the device, the texture, the
// material and the world matrix changing between every two draws, against a minimal hand-written
// GL program making the same changes and draws on the same context. What it measures is the cost
// of a draw's state: the fixed-function program lookup, the uniform uploads, the GL state kept.
// BM_ManyDrawsRatio reports device time / GL time as "ratio".
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl_compare.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gl_interop.h"

namespace {

using namespace plat::gfx;

// Draws a grid of small quads one by one, in two ways, with the same geometry, texels, materials
// and matrices. Get prepares all of it once, including a world matrix per draw, so the timed
// frames only switch state and draw. DeviceFrame and GlFrame set what the draws have in common
// before their loop and change three things inside it, picked by the draw's number. Both wait in
// glFinish, and raw GL work is followed by ResumeAfterForeignGl because the context is shared.
constexpr int kW = 1280, kH = 720;
constexpr int kDraws = 10000, kAcross = 125;  // 125 x 80 quads
// 8 and 7 have no common factor, so texture and material both change at every draw and a pair
// returns only after 56 draws. Draw 8 has texture 0 again, but material 1.
constexpr int kTextures = 8, kMaterials = 7;

// 32 bytes with no colour, since the colour comes from the material: position at 0, normal at 12,
// texture coordinate at 24. The format flags in DeviceFrame and the offsets in BuildRawGl rely on
// this order.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

struct Scene {
    std::unique_ptr<Device> dev;
    VertexBufferId vb;
    IndexBufferId ib;
    TextureId tex[kTextures];
    Material material[kMaterials];
    // One matrix per draw, indexed by the draw's number; it must hold kDraws entries.
    std::vector<Matrix> world;
    Matrix view, proj;
    // The hand-written program.
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, glTex[kTextures] = {};
    glcompare::Target target;
    GLint mvp = -1, mv = -1, diffuse = -1, ambient = -1, lightDir = -1;
};

Scene* g = nullptr;

// The normals point along -z, towards the eye at z = -7. v is 1 at the bottom corners and 0 at the
// top, so the first texel row is at the top.
const Vertex kQuad[4] = {{-0.5f, -0.5f, 0, 0, 0, -1, 0, 1},
                         {-0.5f, 0.5f, 0, 0, 0, -1, 0, 0},
                         {0.5f, 0.5f, 0, 0, 0, -1, 1, 0},
                         {0.5f, -0.5f, 0, 0, 0, -1, 1, 1}};
const std::uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};  // clockwise on screen, the side the device draws

std::uint32_t Texel(int t, int x, int y) {
    // Only the red byte depends on the texture: 40 for t = 0, up to 40 + 7 * 25 = 215 for t = 7.
    // More than 8 textures still fit up to t = 8; from t = 9 the sum passes 255 and spills into
    // alpha.
    const std::uint32_t a = 0xFF000000u | (static_cast<std::uint32_t>(40 + t * 25) << 16) | 0x8040u;
    return ((x ^ y) & 8) ? a : 0xFFFFFFFFu;
}

// Per-vertex diffuse from one directional light and the material, times the texture.
void BuildRawGl(Scene& s) {
    // lightDir is the way the light travels, in camera space, hence the minus sign. The sum is
    // clamped before the texture multiplies it. The material's ambient is used as it is because
    // the device's global ambient is full white.
    const char* vs = R"(#version 330 core
in vec3 p; in vec3 n; in vec2 t;
uniform mat4 mvp; uniform mat4 mv; uniform vec4 diffuse; uniform vec4 ambient; uniform vec3 lightDir;
out vec4 col; out vec2 uv;
void main() {
  vec3 N = normalize(mat3(mv) * n);
  col = vec4(clamp(ambient.rgb + diffuse.rgb * max(dot(N, -lightDir), 0.0), 0.0, 1.0), diffuse.a); uv = t;
  gl_Position = mvp * vec4(p, 1.0);
})";
    const char* fs = R"(#version 330 core
uniform sampler2D tex; in vec4 col; in vec2 uv; out vec4 o;
void main() { o = texture(tex, uv) * col; })";
    s.program = glcompare::Link(vs, fs, {"p", "n", "t"});
    s.mvp = glGetUniformLocation(s.program, "mvp");
    s.mv = glGetUniformLocation(s.program, "mv");
    s.diffuse = glGetUniformLocation(s.program, "diffuse");
    s.ambient = glGetUniformLocation(s.program, "ambient");
    s.lightDir = glGetUniformLocation(s.program, "lightDir");
    glGenVertexArrays(1, &s.vao);
    // Has to be bound before the buffers and attributes, which it records; GlFrame binds nothing
    // else for its geometry.
    glBindVertexArray(s.vao);
    s.vbo = glcompare::StaticBuffer(GL_ARRAY_BUFFER, kQuad, sizeof kQuad);
    s.ibo = glcompare::StaticBuffer(GL_ELEMENT_ARRAY_BUFFER, kIndices, sizeof kIndices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
    for (int t = 0; t < kTextures; ++t) {
        std::vector<std::uint32_t> texels(32 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) texels[static_cast<std::size_t>(y * 32 + x)] = Texel(t, x, y);
        glGenTextures(1, &s.glTex[t]);
        glBindTexture(GL_TEXTURE_2D, s.glTex[t]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        // Only level 0 is uploaded. Together with the nearest filters this matches the device's
        // point filtering without mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    s.target = glcompare::MakeTarget(kW, kH);
}

Scene& Get() {
    if (g) return *g;
    g = new Scene();
    Scene& s = *g;
    s.dev = glcompare::CreateDevice(kW, kH);
    Device& d = *s.dev;
    s.vb = glcompare::FilledVertexBuffer(d, kQuad, sizeof kQuad);
    s.ib = glcompare::FilledIndexBuffer(d, kIndices, sizeof kIndices, IndexFormat::Index16);
    for (int t = 0; t < kTextures; ++t) {
        TextureDesc td{32, 32, 1, Format::A8R8G8B8, Usage::Default, "bench"};
        s.tex[t] = d.CreateTexture(td);
        LockedRect r;
        d.LockRect(s.tex[t], 0, r);
        // The pitch is the length of a row in bytes and may exceed 32 * 4, so rows are stepped by
        // pitch / 4 texels.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) static_cast<std::uint32_t*>(r.bits)[y * r.pitch / 4 + x] = Texel(t, x, y);
        d.UnlockRect(s.tex[t], 0);
    }
    for (int m = 0; m < kMaterials; ++m) {
        // All values stay within 0 to 1: for m = 6 the diffuse red is 0.88, the green 0.4 and the
        // ambient green 0.6.
        s.material[m].diffuse = {0.4f + 0.08f * m, 1.0f - 0.1f * m, 0.5f, 1.0f};
        s.material[m].ambient = {0.2f, 0.1f * m, 0.2f, 1.0f};
    }
    const int rows = kDraws / kAcross;
    for (int i = 0; i < kDraws; ++i) {
        // Integer division gives the row and the remainder the column. Draw 130 is column 5 of row
        // 1, so x = (5 - 62) * 0.1 = -5.7 and y = (1 - 40) * 0.1 = -3.9.
        const float x = (i % kAcross - kAcross / 2) * 0.1f, y = (i / kAcross - rows / 2) * 0.1f;
        // Scaled first, then moved, so the scale does not shrink the offset. Quads 0.08 wide on a
        // 0.1 spacing leave gaps and do not overlap.
        s.world.push_back(MatrixMultiply(MatrixScaling(0.08f, 0.08f, 1), MatrixTranslation(x, y, 0.001f * (i % 13))));
    }
    s.view = MatrixLookAtLH({0, 0, -7}, {0, 0, 0}, {0, 1, 0});
    s.proj = MatrixPerspectiveFovLH(3.14159265f / 4, float(kW) / kH, 0.1f, 100.0f);
    BuildRawGl(s);
    ResumeAfterForeignGl(d);
    return s;
}

// In world space and very nearly of unit length, which the GL shader relies on as it does not
// normalise it. A quad's normal (0, 0, -1) gives a diffuse factor of 0.866.
const float kLightDir[3] = {0.3f, -0.4f, 0.866f};

// Everything up to the loop is set once a frame; the loop holds the state changes whose cost is
// being measured.
void DeviceFrame(Scene& s) {
    Device& d = *s.dev;
    d.BeginScene();
    d.Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
    d.SetTransform(TS::View, s.view);
    d.SetTransform(TS::Projection, s.proj);
    Light l;
    l.type = LightType::Directional;
    std::memcpy(l.direction, kLightDir, sizeof kLightDir);
    l.diffuse = {1, 1, 1, 0};
    d.SetLight(0, l);
    d.LightEnable(0, true);
    d.SetRenderState(RS::Lighting, kTrue);
    // Full white leaves the material's ambient unchanged, as the GL shader assumes.
    d.SetRenderState(RS::Ambient, MakeColor(255, 255, 255, 255));
    d.SetRenderState(RS::NormalizeNormals, kTrue);
    d.SetSamplerState(0, SS::MinFilter, kFilterPoint);
    d.SetSamplerState(0, SS::MagFilter, kFilterPoint);
    d.SetSamplerState(0, SS::MipFilter, kFilterNone);
    d.SetVertexFormat(vf::kPosition | vf::kNormal | vf::kTex1);
    d.SetStreamSource(s.vb, 0, sizeof(Vertex));
    d.SetIndices(s.ib);
    for (int i = 0; i < kDraws; ++i) {
        d.SetTexture(0, s.tex[i % kTextures]);
        d.SetMaterial(s.material[i % kMaterials]);
        d.SetTransform(TS::World, s.world[static_cast<std::size_t>(i)]);
        if (!d.DrawIndexedPrimitive(Primitive::TriangleList, 0, 0, 4, 0, 2)) {
            // Going on after a refused draw would time a frame with less work than the GL one.
            std::fprintf(stderr, "the device refused the draw\n");
            std::abort();
        }
    }
    d.EndScene();
    glFinish();
}

void GlFrame(Scene& s) {
    glcompare::BeginFrame(s.target, kW, kH);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // clockwise on screen, and GL's y is up
    glDisable(GL_BLEND);
    glUseProgram(s.program);
    // The light in camera space, as the device lights.
    const Vec4 l = Vec4Transform({kLightDir[0], kLightDir[1], kLightDir[2], 0}, s.view);
    // The direction was transformed with w = 0, so the view's rotation applies and its translation
    // does not.
    glUniform3f(s.lightDir, l.x, l.y, l.z);
    glBindVertexArray(s.vao);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, 0);
    for (int i = 0; i < kDraws; ++i) {
        glBindTexture(GL_TEXTURE_2D, s.glTex[i % kTextures]);
        const Material& m = s.material[i % kMaterials];
        glUniform4f(s.diffuse, m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
        glUniform4f(s.ambient, m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a);
        // Multiplied inside the timed loop because world changes with each draw; the device is
        // likewise given the three matrices separately.
        const Matrix mv = MatrixMultiply(s.world[static_cast<std::size_t>(i)], s.view), mvp = MatrixMultiply(mv, s.proj);
        glUniformMatrix4fv(s.mvp, 1, GL_FALSE, &mvp.m[0][0]);
        glUniformMatrix4fv(s.mv, 1, GL_FALSE, &mv.m[0][0]);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
    // Needed after each GL frame, not just at the end, because a device frame may come next on
    // this context.
    ResumeAfterForeignGl(*s.dev);
}

// Both paths must cover the same part of the screen, or the comparison means nothing.
void CheckCoverage(Scene& s) {
    glcompare::PrintCoverageOnce(*s.dev, s.target, kW, kH, [&s] { DeviceFrame(s); }, [&s] { GlFrame(s); });
}

void BM_DeviceManyDraws(benchmark::State& state) {
    Scene& s = Get();
    // Done before the timed loop, so its extra frames do not count.
    CheckCoverage(s);
    for (auto _ : state) DeviceFrame(s);
    state.counters["draws"] = kDraws;
}
BENCHMARK(BM_DeviceManyDraws)->Unit(benchmark::kMillisecond);

void BM_HandWrittenGlManyDraws(benchmark::State& state) {
    Scene& s = Get();
    for (auto _ : state) GlFrame(s);
    state.counters["draws"] = kDraws;
}
BENCHMARK(BM_HandWrittenGlManyDraws)->Unit(benchmark::kMillisecond);

// Both in turn, so that both see the same machine load; "ratio" is device time over GL time.
void BM_ManyDrawsRatio(benchmark::State& state) {
    Scene& s = Get();
    CheckCoverage(s);
    glcompare::RatioInTurn(state, "many draws", [&s] { DeviceFrame(s); }, [&s] { GlFrame(s); });
}
BENCHMARK(BM_ManyDrawsRatio)->Unit(benchmark::kMillisecond);

}  // namespace
