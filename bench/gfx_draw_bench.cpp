// 65,000 lit, textured triangles through the device against the same triangles drawn by a minimal
// hand-written GL program on the same context. BM_DrawRatio reports device time / GL time.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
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

// Draws one wavy mesh in two ways from the same vertices, indices, texels and matrices. Get builds
// the scene on first use, the device before the raw GL objects, and the benchmarks then share it.
// DeviceFrame and GlFrame each draw one whole frame and end in glFinish, so a timing covers the
// drawing and not just the queueing of commands. Because both use one GL context, raw GL work is
// followed by ResumeAfterForeignGl before the device draws again.
constexpr int kW = 1280, kH = 720;
constexpr int kGrid = 181;  // 180 x 180 quads x 2 = 64,800 triangles, plus a strip to reach 65,000

// 36 bytes, read by both paths: position at 0, normal at 12, colour at 24, texture coordinate at
// 28. The order must stay in step with the vertex format flags in DeviceFrame and the attribute
// offsets in BuildRawGl.
struct Vertex {
    float x, y, z, nx, ny, nz;
    std::uint32_t color;
    float u, v;
};

struct Scene {
    std::unique_ptr<Device> dev;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    VertexBufferId vb;
    IndexBufferId ib;
    TextureId tex;
    std::vector<std::uint32_t> texels;
    Matrix world, view, proj;
    // The hand-written program.
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, glTex = 0;
    glcompare::Target target;
    GLint mvp = -1, mv = -1, lightPos = -1;
    std::uint32_t triangles = 0;
};

Scene* g = nullptr;

void BuildMesh(Scene& s) {
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            float x = (i - kGrid / 2) * 0.1f, z = (j - kGrid / 2) * 0.1f;
            float y = 0.3f * std::sin(x * 1.3f) * std::cos(z * 0.7f);
            // The normal of a height field y(x, z) is (-dy/dx, 1, -dy/dz). Here dy/dz is itself
            // negative, hence the plus sign in nz. A change to the wave above needs the same
            // change in these two lines.
            float nx = -0.3f * 1.3f * std::cos(x * 1.3f) * std::cos(z * 0.7f);
            float nz = 0.3f * 0.7f * std::sin(x * 1.3f) * std::sin(z * 0.7f);
            float l = std::sqrt(nx * nx + 1 + nz * nz);
            s.vertices.push_back({x, y, z, nx / l, 1 / l, nz / l, 0xFFFFFFFF, i / 16.0f, j / 16.0f});
        }
    for (int j = 0; j + 1 < kGrid; ++j)
        for (int i = 0; i + 1 < kGrid; ++i) {
            // a and b are neighbours in one row, c and d lie in the next. The triangles share the
            // edge b-c and wind the same way, so culling treats them alike; the first quad gives
            // 0, 181, 1 and 1, 181, 182.
            std::uint32_t a = j * kGrid + i, b = a + 1, c = a + kGrid, d = c + 1;
            s.indices.insert(s.indices.end(), {a, c, b, b, c, d});
        }
    // Top up to 65,000 with a repeat of the first triangles.
    while (s.indices.size() < 65000 * 3) s.indices.push_back(s.indices[s.indices.size() % 6000]);
    // The grid gives 180 x 180 x 6 = 194,400 indices. The top-up adds 600, copied from places
    // 2,400 to 2,999, which are 200 whole triangles, so the count is exactly 65,000.
    s.triangles = static_cast<std::uint32_t>(s.indices.size() / 3);
}

// The minimal program: per-vertex diffuse from one point light, times the texture.
void BuildRawGl(Scene& s) {
    // Lighting is done in camera space. mat3(mv) is enough for the normal because world is the
    // identity and view has no scaling. The 0.125 stands for the device's ambient of 32 out of
    // 255, and there is no falloff with distance, as with the device's constant attenuation.
    const char* vs = R"(#version 330 core
in vec3 p; in vec3 n; in vec4 c; in vec2 t;
uniform mat4 mvp; uniform mat4 mv; uniform vec3 lightPos;
out vec4 col; out vec2 uv;
void main() {
  vec3 P = (mv * vec4(p, 1.0)).xyz; vec3 N = normalize(mat3(mv) * n);
  float d = max(dot(N, normalize(lightPos - P)), 0.0);
  col = vec4(c.rgb * (0.125 + d), c.a); uv = t;
  gl_Position = mvp * vec4(p, 1.0);
})";
    const char* fs = R"(#version 330 core
uniform sampler2D tex; in vec4 col; in vec2 uv; out vec4 o;
void main() { o = texture(tex, uv) * col; })";
    s.program = glcompare::Link(vs, fs, {"p", "n", "c", "t"});
    s.mvp = glGetUniformLocation(s.program, "mvp");
    s.mv = glGetUniformLocation(s.program, "mv");
    s.lightPos = glGetUniformLocation(s.program, "lightPos");
    glGenVertexArrays(1, &s.vao);
    // Bound before the buffers and attributes are set up, since the vertex array object records
    // the index buffer and the attribute layout. GlFrame binds only this object before it draws.
    glBindVertexArray(s.vao);
    s.vbo = glcompare::StaticBuffer(GL_ARRAY_BUFFER, s.vertices.data(), s.vertices.size() * sizeof(Vertex));
    s.ibo = glcompare::StaticBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indices.data(), s.indices.size() * 4);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    // The colour is a 0xAARRGGBB integer, which lies in little-endian memory as B, G, R, A.
    // GL_BGRA puts the channels back in order, and GL requires the normalised flag with it.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(24));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(28));
    glGenTextures(1, &s.glTex);
    glBindTexture(GL_TEXTURE_2D, s.glTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, s.texels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    s.target = glcompare::MakeTarget(kW, kH);
}

Scene& Get() {
    if (g) return *g;
    g = new Scene();
    Scene& s = *g;
    // The device comes first: the raw GL objects made further down live on the same context.
    s.dev = glcompare::CreateDevice(kW, kH);
    BuildMesh(s);
    // A checkerboard of 32-texel squares: bit 5 of x ^ y is set where just one coordinate is in an
    // odd square. Texel (32, 0) is the light colour, (32, 32) the dark one.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) s.texels.push_back(((x ^ y) & 32) ? 0xFFE0C080u : 0xFF406080u);
    Device& d = *s.dev;
    s.vb = glcompare::FilledVertexBuffer(d, s.vertices.data(), s.vertices.size() * sizeof(Vertex));
    s.ib = glcompare::FilledIndexBuffer(d, s.indices.data(), s.indices.size() * 4, IndexFormat::Index32);
    TextureDesc td{256, 256, 0, Format::A8R8G8B8, Usage::Default, "bench"};
    s.tex = d.CreateTexture(td);
    for (int level = 0, w = 256; level < d.TextureLevelCount(s.tex); ++level, w = std::max(1, w / 2)) {
        LockedRect r;
        d.LockRect(s.tex, level, r);
        // Each level picks single texels from the full-size image. At w = 128, texel (3, 1) comes
        // from (6, 2).
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                static_cast<std::uint32_t*>(r.bits)[y * w + x] = s.texels[(y * 256 / w) * 256 + x * 256 / w];
        d.UnlockRect(s.tex, level);
    }
    s.world = Matrix::Identity();
    s.view = MatrixLookAtLH({0, 6, -12}, {0, 0, 0}, {0, 1, 0});
    s.proj = MatrixPerspectiveFovLH(3.14159265f / 4, float(kW) / kH, 0.1f, 64000.0f);
    BuildRawGl(s);
    // BuildRawGl has changed bindings on the shared context, so the device must be told before its
    // first draw.
    ResumeAfterForeignGl(d);
    return s;
}

// Both paths must cover the same part of the screen, or the comparison means nothing.
void CheckCoverage(Scene& s);

// All state is set again in each frame, so its cost is part of the measured time. Light, ambient
// and filters have counterparts in BuildRawGl and GlFrame; change them together.
void DeviceFrame(Scene& s) {
    Device& d = *s.dev;
    d.BeginScene();
    d.Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
    d.SetTransform(TS::World, s.world);
    d.SetTransform(TS::View, s.view);
    d.SetTransform(TS::Projection, s.proj);
    Material m;
    m.diffuse = m.ambient = {1, 1, 1, 1};
    m.power = 20;
    d.SetMaterial(m);
    Light l;
    l.type = LightType::Point;
    l.position[0] = 3;
    l.position[1] = 8;
    l.position[2] = -4;
    l.diffuse = {1, 1, 1, 0};
    l.range = 65000;
    l.attenuation0 = 1;
    d.SetLight(1, l);
    d.LightEnable(1, true);
    d.SetRenderState(RS::Lighting, kTrue);
    d.SetRenderState(RS::Ambient, MakeColor(0, 32, 32, 32));
    d.SetRenderState(RS::NormalizeNormals, kTrue);
    d.SetSamplerState(0, SS::MinFilter, kFilterLinear);
    d.SetSamplerState(0, SS::MagFilter, kFilterLinear);
    d.SetSamplerState(0, SS::MipFilter, kFilterLinear);
    d.SetTexture(0, s.tex);
    d.SetVertexFormat(vf::kPosition | vf::kNormal | vf::kDiffuse | vf::kTex1);
    d.SetStreamSource(s.vb, 0, sizeof(Vertex));
    d.SetIndices(s.ib);
    if (!d.DrawIndexedPrimitive(Primitive::TriangleList, 0, 0, static_cast<std::uint32_t>(s.vertices.size()), 0,
                                s.triangles)) {
        // A refused draw would leave a very short frame and a flattering ratio, so the run stops
        // here.
        std::fprintf(stderr, "the device refused the draw\n");
        std::abort();
    }
    d.EndScene();
    // Waits for the GPU, as GlFrame does; without it the time would cover little more than handing
    // over the commands.
    glFinish();
}

void GlFrame(Scene& s) {
    glcompare::BeginFrame(s.target, kW, kH);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // the mesh is wound clockwise on screen, as the device expects, and GL's y is up
    glUseProgram(s.program);
    // Row-vector order: world is applied first, then view, then projection. Such matrices stored
    // by rows have the memory layout GL expects for column vectors, so the uploads below pass
    // GL_FALSE for transpose.
    Matrix mv = MatrixMultiply(s.world, s.view), mvp = MatrixMultiply(mv, s.proj);
    glUniformMatrix4fv(s.mvp, 1, GL_FALSE, &mvp.m[0][0]);
    glUniformMatrix4fv(s.mv, 1, GL_FALSE, &mv.m[0][0]);
    // The same world position as the device's light, moved into camera space because the shader
    // lights there.
    Vec3 lp = Vec3TransformCoord({3, 8, -4}, s.view);
    glUniform3f(s.lightPos, lp.x, lp.y, lp.z);
    glBindVertexArray(s.vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.glTex);
    // A sampler object bound to the unit would override the filters set on the texture in
    // BuildRawGl.
    glBindSampler(0, 0);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.indices.size()), GL_UNSIGNED_INT, nullptr);
    glFinish();
    ResumeAfterForeignGl(*s.dev);
}

void CheckCoverage(Scene& s) {
    glcompare::PrintCoverageOnce(*s.dev, s.target, kW, kH, [&s] { DeviceFrame(s); }, [&s] { GlFrame(s); });
}

void BM_DeviceDraw(benchmark::State& state) {
    // Building the scene and checking the coverage happen before the loop, so neither is timed.
    Scene& s = Get();
    CheckCoverage(s);
    for (auto _ : state) DeviceFrame(s);
    state.counters["triangles"] = s.triangles;
}
BENCHMARK(BM_DeviceDraw)->Unit(benchmark::kMillisecond);

void BM_HandWrittenGlDraw(benchmark::State& state) {
    Scene& s = Get();
    for (auto _ : state) GlFrame(s);
    state.counters["triangles"] = s.triangles;
}
BENCHMARK(BM_HandWrittenGlDraw)->Unit(benchmark::kMillisecond);

// Both in turn, so that both see the same machine load; "ratio" is device time over GL time.
void BM_DrawRatio(benchmark::State& state) {
    // Builds the scene if a filter has left out the benchmarks above.
    Scene& s = Get();
    glcompare::RatioInTurn(state, "65,000 triangles", [&s] { DeviceFrame(s); }, [&s] { GlFrame(s); });
}
BENCHMARK(BM_DrawRatio)->Unit(benchmark::kMillisecond);

}  // namespace
