// A frame of one skinned model of 65,000 quads bound to 128 bones at 1280 x 720 on the fixed path,
// as the runtime makes it (motion step, object matrices, pose, skinning, Render_Frame), against the
// same triangles drawn once by a minimal hand-written GL program (one vertex buffer, a constant
// colour) on the same context. The argument is the model's VB_TYPE: 0 skins on the processor and
// assembles the faces every frame, 2 skins on the processor and rewrites its static buffer, 4
// blends two bones per batch in the vertex stage.
// BM_FrameRatio reports frame time / GL time as "ratio" and prints it.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gl_compare.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gl_interop.h"
#include "platform/host/headless.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_sanitize.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"
#include "runtime/render/camera.h"
#include "runtime/render/render2d.h"
#include "runtime/render/render_state.h"
#include "runtime/render/scene_render.h"

namespace {

namespace gfx = plat::gfx;

constexpr int kW = 1280, kH = 720;
constexpr int kColumns = 260, kRows = 250;  // 65,000 quads
constexpr int kBones = 128;

struct Bench {
    std::unique_ptr<plat::HeadlessHost> host;
    gfx::Device* dev = nullptr;
    int model = -1, object = -1;
    int type = -1;
    // The hand-written program and its own framebuffer of the same size.
    GLuint program = 0, vao = 0, vbo = 0;
    glcompare::Target target;
    GLint mvp = -1;
    GLsizei vertices = 0;
};

Bench* g = nullptr;

// A grid in the x-y plane facing the camera at -z, rows bound to neighbouring bones of a chain
// that bends a little as the motion plays.
void BuildModel(Model3& m) {
    const int across = kColumns + 1;
    m.positionCount = across * (kRows + 1);
    m.positions.resize(static_cast<std::size_t>(m.positionCount));
    m.bindings.resize(static_cast<std::size_t>(m.positionCount));
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c < across; ++c) {
            const std::size_t i = static_cast<std::size_t>(r * across + c);
            m.positions[i] = {c * 0.1f, r * 0.1f, 0.3f * std::sin(c * 0.05f)};
            const int bone = std::min(kBones - 2, (r * (kBones - 1)) / (kRows + 1));
            const float w = 1.0f - static_cast<float>(r * (kBones - 1) % (kRows + 1)) / (kRows + 1);
            m.bindings[i] = {static_cast<std::uint8_t>(bone), static_cast<std::uint8_t>(bone + 1), w, 0};
        }
    m.normalCount = 1;
    m.normals = {{0, 0, -1}};
    m.colourCount = 1;
    m.colours = {{255, 255, 255, 255}};
    m.uvCount = 1;
    m.uvs = {{0, 0}};
    m.faceCount = kColumns * kRows;
    m.faces.resize(static_cast<std::size_t>(m.faceCount));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            Model3Face& f = m.faces[static_cast<std::size_t>(r * kColumns + c)];
            const int p = r * across + c;
            // Clockwise on screen, the side the device draws.
            const int corners[4] = {p, p + across, p + across + 1, p + 1};
            f.cornerCount = 4;
            for (int k = 0; k < 4; ++k) f.corners[k] = {corners[k], 0, 0, 0};
            f.normal = {0, 0, -1};
            f.group = 0;
        }
    m.groupCount = 1;
    for (float& ch : m.groups[0].colour) ch = 255.0f;
    m.groups[0].centre = {kColumns * 0.05f, kRows * 0.05f, 0};
    m.boneCount = kBones;
    const float length = kRows * 0.1f / kBones;
    for (int b = 1; b < kBones; ++b) {
        m.bones[static_cast<std::size_t>(b)].position = {0.0f, b == 1 ? 0.0f : length, 0.0f};
        m.bones[static_cast<std::size_t>(b)].parent = b - 1;
        Model3BoneKey k0, k1;
        k1.frame = 30;
        const float half = 0.0025f;  // a small turn about z per bone
        k1.rotation = {0.0f, 0.0f, std::sin(half), std::cos(half)};
        m.bones[static_cast<std::size_t>(b)].tracks.resize(m.motions.size());
        m.bones[static_cast<std::size_t>(b)].tracks[0] = {k0, k1};
    }
    Model3_FinishRead(m);
    // Lit, solid, Gouraud-shaded, visible, untinted and with its normals skinned, as a new model is.
    m.animate = 1;
    m.loaded = 1;
}

// The triangles of the frame's skinned positions, two per quad, as the fixed path draws them.
void BuildRawGl(Bench& b) {
    const Model3& m = *Model3_Get(b.model);
    std::vector<float> v;
    v.reserve(static_cast<std::size_t>(m.faceCount) * 18);
    for (int f = 0; f < m.faceCount; ++f) {
        const Model3Face& face = m.faces[static_cast<std::size_t>(f)];
        for (int t = 0; t + 2 < face.cornerCount; ++t)
            for (int k : {0, t + 1, t + 2}) {
                const Vec3& p = m.skinnedPositions[static_cast<std::size_t>(face.corners[k].position)];
                v.insert(v.end(), {p.x, p.y, p.z});
            }
    }
    b.vertices = static_cast<GLsizei>(v.size() / 3);
    const char* vs = R"(#version 330 core
in vec3 p; uniform mat4 mvp;
void main() { gl_Position = mvp * vec4(p, 1.0); })";
    const char* fs = R"(#version 330 core
out vec4 o; void main() { o = vec4(1.0); })";
    b.program = glCreateProgram();
    glAttachShader(b.program, glcompare::Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(b.program, glcompare::Compile(GL_FRAGMENT_SHADER, fs));
    glBindAttribLocation(b.program, 0, "p");
    glLinkProgram(b.program);
    b.mvp = glGetUniformLocation(b.program, "mvp");
    glGenVertexArrays(1, &b.vao);
    glBindVertexArray(b.vao);
    glGenBuffers(1, &b.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    b.target = glcompare::MakeTarget(kW, kH);
    ResumeAfterForeignGl(*b.dev);
}

// What a runtime frame does for the model before and while it is drawn.
void UpdateModels() {
    Model3_AdvanceAllMotions(1.0f);
    Object_UpdateAllMatrices();
    Model3_UpdateAll();
}

void DrawFrame() {
    Render_Frame();
    glFinish();
}

void Frame() {
    UpdateModels();
    DrawFrame();
}

void GlFrame(Bench& b) {
    glcompare::BeginFrame(b.target, kW, kH);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(b.program);
    gfx::Matrix world;
    const Matrix& w = Object_GetMatrix(b.object)->world;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) world.m[r][c] = w.m[r][c];
    const gfx::Matrix mvp = gfx::MatrixMultiply(gfx::MatrixMultiply(world, b.dev->GetTransform(gfx::TS::View)),
                                                b.dev->GetTransform(gfx::TS::Projection));
    glUniformMatrix4fv(b.mvp, 1, GL_FALSE, &mvp.m[0][0]);
    glBindVertexArray(b.vao);
    glDrawArrays(GL_TRIANGLES, 0, b.vertices);
    glFinish();
    ResumeAfterForeignGl(*b.dev);
}

Bench& Get(int type) {
    if (!g) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        g = new Bench();
        g->host = std::make_unique<plat::HeadlessHost>();
        Lib_StartGlobals();
        Render_ResetState();
        ZV.backBufferWidth = kW;
        ZV.backBufferHeight = kH;
        ZV.screenWidth = 1920;
        ZV.screenHeight = 1080;
        if (Window_CreateWithDevice() < 0 || !Lib_Device()) {
            std::fprintf(stderr, "no device\n");
            std::abort();
        }
        g->dev = Lib_Device();
        Font_Create(1.0f);
        Render_SetBrightness(1.0f);
        Render_SetBackColor(0, 0, 0);
        Render_SetLightPosition(5, 10, -30);
        Render_SetCameraTarget(0, 0, 0);
        Render_SetCameraEye(0, 0, -40);
        g->model = Model3_Create();
        BuildModel(*Model3_Get(g->model));
        g->object = ObjectCreate();
        Object_Get(g->object)->modelId = g->model;
        Object_SetPosition(Object_Get(g->object), -kColumns * 0.05f, -kRows * 0.05f, 0);
    }
    Bench& b = *g;
    if (b.type != type) {
        Model3* m = Model3_Get(b.model);
        m->vbType = type;
        m->rebuild = 1;
        b.type = type;
        Frame();  // builds the drawing data and compiles the programs of this path
        if (!b.program) BuildRawGl(b);
        // Both must cover the same part of the screen, or the comparison means nothing.
        const auto [device, gl] = glcompare::CoveredBoth(*b.dev, b.target, kW, kH, [&b] { GlFrame(b); });
        std::fprintf(stderr, "type %d: %d vertices; covered pixels: frame %ld, hand-written GL %ld of %d\n", type,
                     b.vertices, device, gl, kW * kH);
    }
    return b;
}

void BM_ModelFrame(benchmark::State& state) {
    Get(static_cast<int>(state.range(0)));
    const auto [update, draw] = glcompare::TimeInTurn(state, UpdateModels, DrawFrame);
    state.counters["update_ms"] = update;
    state.counters["render_ms"] = draw;
}
BENCHMARK(BM_ModelFrame)->Arg(0)->Arg(2)->Arg(4)->ArgName("vb_type")->Unit(benchmark::kMillisecond);

void BM_HandWrittenGl(benchmark::State& state) {
    Bench& b = Get(0);
    for (auto _ : state) GlFrame(b);
    state.counters["vertices"] = b.vertices;
}
BENCHMARK(BM_HandWrittenGl)->Unit(benchmark::kMillisecond);

// Both in turn, so that both see the same machine load.
void BM_FrameRatio(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    Bench& b = Get(type);
    const auto [frame, gl] = glcompare::TimeInTurn(state, Frame, [&b] { GlFrame(b); });
    const double ratio = gl > 0 ? frame / gl : 0;
    state.counters["frame_ms"] = frame;
    state.counters["gl_ms"] = gl;
    state.counters["ratio"] = ratio;
    std::fprintf(stderr, "type %d: frame %.2f ms, hand-written GL %.2f ms, ratio=%.2f\n", type, frame, gl, ratio);
}
BENCHMARK(BM_FrameRatio)->Arg(0)->Arg(2)->Arg(4)->ArgName("vb_type")->Unit(benchmark::kMillisecond);

}  // namespace
