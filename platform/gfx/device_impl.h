// Internals of the device, shared by its source files. Only platform/gfx includes this.
//
// Sections: resource pool, resources, device state, vertex layout, programs, GL state cache, Impl.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gfx/device.h"

namespace plat::gfx {

// ---- resource pool ----------------------------------------------------------------------------
// Slots hold owners; the generation in the handle's high 16 bits tells a stale handle apart.
template <class T>
class Pool {
public:
    std::uint32_t Add(std::unique_ptr<T> obj) {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() >= 0xFFFF) return 0;
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back({});
        }
        slots_[index].obj = std::move(obj);
        return (static_cast<std::uint32_t>(slots_[index].gen) << 16) | (index + 1);
    }
    T* Get(std::uint32_t id) const {
        std::uint32_t index = (id & 0xFFFF);
        if (index == 0 || index > slots_.size()) return nullptr;
        const Slot& s = slots_[index - 1];
        if (s.gen != (id >> 16) || !s.obj) return nullptr;
        return s.obj.get();
    }
    std::unique_ptr<T> Remove(std::uint32_t id) {
        if (!Get(id)) return nullptr;
        Slot& s = slots_[(id & 0xFFFF) - 1];
        std::unique_ptr<T> out = std::move(s.obj);
        s.gen = static_cast<std::uint16_t>(s.gen == 0xFFFF ? 1 : s.gen + 1);
        free_.push_back((id & 0xFFFF) - 1);
        return out;
    }
    template <class F>
    void ForEach(F&& f) {
        for (auto& s : slots_)
            if (s.obj) f(*s.obj);
    }

private:
    struct Slot {
        std::unique_ptr<T> obj;
        std::uint16_t gen = 1;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

// ---- resources --------------------------------------------------------------------------------
struct TextureRes {
    int width = 0, height = 0, levels = 1;
    Format format = Format::A8R8G8B8;
    Usage usage = Usage::Default;
    std::vector<std::vector<std::uint8_t>> data;  // per level; empty for render targets
    std::uint32_t lockedMask = 0;
    bool dirty = true;  // memory newer than GL
    ResourceState state = ResourceState::Allocated;
    GLuint gl = 0;
    std::uint32_t surface = 0;  // render targets: the SurfaceId of level 0
};

enum class SurfaceKind : std::uint8_t { BackBuffer, BackBufferDepth, DepthStencil, TextureLevel };
struct SurfaceRes {
    SurfaceKind kind = SurfaceKind::DepthStencil;
    int width = 0, height = 0;
    Format format = Format::D24S8;
    int samples = 0;
    GLuint renderbuffer = 0;   // depth-stencil surfaces
    std::uint32_t texture = 0; // TextureLevel: the owner
    ResourceState state = ResourceState::Allocated;
};

// Leaves new bytes uncleared on resize, so a buffer its creator fills whole is written once.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct BufferRes {
    std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>> data;
    IndexFormat indexFormat = IndexFormat::Index16;
    bool locked = false;
    bool dirty = true;
    std::uint32_t dirtyBegin = 0, dirtyEnd = 0;
    bool everUploaded = false;
    bool maxIndexValid = false;  // index buffers: the largest index, known since the last lock
    std::uint64_t maxIndex = 0;
    GLuint gl = 0;
    ResourceState state = ResourceState::Allocated;
};

// ---- vertex layout ----------------------------------------------------------------------------
enum Attrib : int {
    kAttrPosition, kAttrWeights, kAttrIndices, kAttrNormal, kAttrDiffuse, kAttrSpecular,
    kAttrTex0, kAttrTex1, kAttrTangent, kAttrBinormal, kAttrCount,
};
extern const char* const kAttribNames[kAttrCount];

struct AttribFormat {
    bool present = false;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    std::uint16_t offset = 0;
};

struct VertexLayout {
    std::array<AttribFormat, kAttrCount> attr{};
    std::uint32_t stride = 0;
    bool rhw = false;
    int weights = 0;  // float weights in the vertex
    bool valid = false;
};

VertexLayout LayoutFromFormat(std::uint32_t format);
VertexLayout LayoutFromElements(const VertexElement* elements, int count, std::string* error);

struct DeclarationRes {
    std::vector<VertexElement> elements;
    VertexLayout layout;
};

// ---- device state -----------------------------------------------------------------------------
struct StageState {
    std::array<std::uint32_t, static_cast<int>(TSS::Count)> tss{};
    std::array<std::uint32_t, static_cast<int>(SS::Count)> ss{};
    std::uint32_t texture = 0;
};

// A program bound from an effect pass for one stage (vertex or fragment), or none.
struct BoundProgram {
    std::uint32_t effect = 0;
    int pass = -1;
    explicit operator bool() const { return effect != 0; }
};

struct DeviceState {
    std::array<std::uint32_t, static_cast<int>(RS::Count)> rs{};
    std::array<StageState, kMaxStages> stage{};
    Matrix view, projection;
    std::array<Matrix, kMaxStages> texture{};
    std::array<Matrix, kMaxWorldMatrices> world{};
    std::array<Light, kMaxLights> lights{};
    std::array<bool, kMaxLights> lightSet{};
    std::array<bool, kMaxLights> lightOn{};
    Material material;
    Viewport viewport;
    std::uint32_t vertexFormat = 0;
    std::uint32_t declaration = 0;
    std::uint32_t streamBuffer = 0, streamOffset = 0, streamStride = 0;
    std::uint32_t indexBuffer = 0;
    std::uint32_t renderTarget = 0, depthStencil = 0;
    BoundProgram vertexProgram, fragmentProgram;
};

void SetDefaultState(DeviceState& s);

// ---- programs ---------------------------------------------------------------------------------
// Fixed-function keys: everything that changes generated code. Built per draw from the state.
struct FixedVsKey {
    std::uint64_t bits = 0;
    bool operator==(const FixedVsKey& o) const { return bits == o.bits; }
};
struct FixedFsKey {
    std::uint64_t bits = 0;
    bool operator==(const FixedFsKey& o) const { return bits == o.bits; }
};

// Uniform locations of the fixed emulation in one linked program (-1 when absent).
struct FixedUniforms {
    GLint worldView = -1, normalMat = -1, proj = -1, viewport = -1, texMat0 = -1, texMat1 = -1, pointSize = -1;
    GLint matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, globalAmbient = -1;
    GLint lightPos = -1, lightDir = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightAtten = -1;
    GLint stage0 = -1, stage1 = -1, alphaRef = -1, alphaFunc = -1;
    // Matrices the program reads (the active part of each array).
    int worldViewCount = 0, normalMatCount = 0;
};

// What the fixed uniforms depend on, each group uploaded only when it changed.
enum UniformGroup : int { kUgWorld, kUgView, kUgProjection, kUgMaterial, kUgLights, kUgStates, kUgCount };

struct LinkedProgram {
    GLuint program = 0;
    FixedUniforms u;
    std::array<std::uint64_t, kUgCount> uploaded;  // the group serials last uploaded
    LinkedProgram() { uploaded.fill(~0ull); }
    // Effect parameters: per effect bound to a stage, locations per parameter.
    struct EffectLocations {
        std::uint32_t effect = 0;
        std::uint64_t serial = ~0ull;
        std::vector<GLint> location;
    };
    std::array<EffectLocations, 2> effect{};
};

// ---- effects ----------------------------------------------------------------------------------
enum class ParamType : std::uint8_t { Float, Bool, Float4, Matrix, MatrixArray, Texture };
struct EffectParamInfo {
    std::string name;
    ParamType type = ParamType::Float;
    int count = 1;  // matrix arrays
    std::vector<float> value;
    std::uint32_t texture = 0;
    int unit = 0;
    GLuint sampler = 0;
    std::uint32_t samplerKey = 0;
};
struct EffectPass {
    std::string name;
    GLuint vs = 0, fs = 0;  // 0: the stage falls to the fixed emulation
};
struct EffectTechnique {
    std::string name;
    std::vector<EffectPass> passes;
};
struct EffectRes {
    std::string name;
    std::vector<EffectParamInfo> params;
    std::vector<EffectTechnique> techniques;
    int technique = 0;
    std::uint64_t serial = 1;
    int begun = 0;         // Begin depth (effects nest, the same one too)
    int activePass = -1;
    std::vector<std::pair<BoundProgram, BoundProgram>> saved;  // bindings at each Begin
};

// Parses our effect text into techniques, passes, parameters and code blocks (no GL). Exposed for
// the tests and the compiler below.
struct ParsedEffect {
    struct Param { std::string name; ParamType type; int count; std::vector<float> init; std::uint32_t samplerKey; };
    struct Pass { std::string name, vertex, fragment; };
    struct Technique { std::string name; std::vector<Pass> passes; };
    struct Code { std::string name; bool vertex; std::string text; int firstLine; };
    std::vector<Param> params;
    std::vector<Technique> techniques;
    std::vector<Code> code;
    std::string common;
    int commonLine = 1;
};
bool ParseEffect(std::string_view text, ParsedEffect& out, std::string* error);

// ---- fonts -------------------------------------------------------------------------------------
// The fonts and their glyph atlases live in text.cpp.
struct TextSystem;
void DestroyTextSystem(TextSystem* t);
struct TextSystemDeleter { void operator()(TextSystem* t) const { DestroyTextSystem(t); } };

// ---- GL state cache ---------------------------------------------------------------------------
struct GlCache {
    bool valid = false;
    GLuint program = 0, fbo = ~0u, vbo = ~0u, ibo = ~0u;
    int vpX = -1, vpY = -1, vpW = -1, vpH = -1;
    float depthMin = -1, depthMax = -1;
    int depthTest = -1, depthWrite = -1, depthFunc = -1;
    int cull = -1;  // 0 off, GL_FRONT, GL_BACK
    int polygonMode = -1;
    int blend = -1, blendSrc = -1, blendDst = -1;
    int stencil = -1, stencilFunc = -1, stencilRef = -1;
    std::uint32_t stencilMask = 0, stencilWriteMask = 0;
    int sFail = -1, sZFail = -1, sPass = -1;
    std::array<GLuint, 16> unitTexture{};
    std::array<GLuint, 16> unitSampler{};
    int activeUnit = -1;
    std::array<AttribFormat, kAttrCount> attr{};
    std::array<bool, kAttrCount> attrEnabled{};
    bool attrKnown = false;  // false: the next draw sets every array's enable state
    GLuint attrBuffer = ~0u;
    std::uint32_t attrStride = 0;
    std::uintptr_t attrBase = ~std::uintptr_t{0};
};

// ---- the device -------------------------------------------------------------------------------
struct PresentTarget {
    GLuint texture = 0, fbo = 0;
    int width = 0, height = 0;
};

struct Device::Impl {
    std::unique_ptr<GlContext> context;
    DeviceCaps caps;
    int maxSamples = 0;
    int width = 0, height = 0, samples = 0, presentInterval = 1;
    std::function<void()> beforeReset, afterReset;
    std::function<void()> drawProbe;  // tests only
    bool inScene = false;

    // Back buffer: a framebuffer of renderbuffers, resolved into `resolveFbo` when multisampled.
    GLuint backFbo = 0, backColor = 0, backDepth = 0;
    GLuint resolveFbo = 0, resolveColor = 0;
    std::uint32_t backSurface = 0, backDepthSurface = 0;
    std::map<std::pair<std::uint32_t, std::uint32_t>, GLuint> fbos;
    std::unordered_map<const void*, PresentTarget> presentTargets;
    bool presentReadBack = true;
    // With interval 1 presents follow the display's refresh: the earliest time of the next one.
    std::chrono::steady_clock::time_point nextPresent{};
    bool packInvert = false;  // GL_MESA_pack_invert: read-backs can come out last row first

    GLuint vao = 0;
    GLuint streamVbo = 0, streamIbo = 0;
    std::uint32_t streamVboSize = 0, streamVboUsed = 0, streamIboSize = 0, streamIboUsed = 0;
    GLuint whiteTexture = 0;
    std::unordered_map<std::uint32_t, GLuint> samplers;  // sampler objects by state key

    DeviceState state;
    // Per group, bumped by every change the fixed uniforms of that group depend on.
    std::array<std::uint64_t, kUgCount> uniformSerial{};
    std::uint64_t serialCounter = 0;
    void Changed(UniformGroup g) { uniformSerial[g] = ++serialCounter; }
    GlCache gl;

    // Resources: created and filled from any thread, under this lock.
    mutable std::mutex lock;
    Pool<TextureRes> textures;
    Pool<SurfaceRes> surfaces;
    Pool<BufferRes> vertexBuffers;
    Pool<BufferRes> indexBuffers;
    Pool<DeclarationRes> declarations;
    std::vector<GLuint> deadTextures, deadBuffers, deadRenderbuffers;  // names freed off the main thread

    // Main thread only.
    Pool<EffectRes> effects;
    std::unique_ptr<TextSystem, TextSystemDeleter> text;
    std::unordered_map<std::uint64_t, GLuint> fixedVs, fixedFs;
    std::map<std::pair<GLuint, GLuint>, LinkedProgram> programs;
    // The last selection: most draws repeat the state of the one before.
    struct LastProgram {
        std::uint64_t vsKey = ~0ull, fsKey = ~0ull;
        GLuint vs = 0, fs = 0;  // the effect's shaders, 0 where the fixed stage runs
        LinkedProgram* program = nullptr;
    } lastProgram;
    std::map<std::uint32_t, VertexLayout> formatLayouts;

    // ---- device.cpp ----
    bool CreateBackBuffer(int w, int h, int samples, std::string* error);
    void DestroyBackBuffer();
    GLuint FramebufferFor(std::uint32_t target, std::uint32_t depth, int* w, int* h);
    // The framebuffer to read the back buffer from; multisampling resolved (only in `only`, if given).
    GLuint ResolvedBackBuffer(const Rect* only = nullptr);
    void FreeDeadNames();
    void InvalidateGlCache();
    void ClearBackBufferAsNew();  // opaque black, depth 1, stencil 0

    // ---- resources.cpp ----
    bool EnsureTexture(std::uint32_t id, TextureRes** out);  // main thread: upload when dirty
    bool EnsureBuffer(BufferRes& b, GLenum target);
    GLuint SamplerFor(const StageState& s);
    GLuint SamplerForKey(std::uint32_t key);

    // ---- draw.cpp ----
    bool PrepareDraw(const VertexLayout& layout, GLuint vbo, std::uintptr_t base, std::uint32_t stride);
    const VertexLayout* CurrentLayout();
    LinkedProgram* SelectProgram(const VertexLayout& layout);
    void ApplyGlState();
    void ApplyViewport(int targetW, int targetH);
    bool BindStageTextures();
    void UploadFixedUniforms(LinkedProgram& p);
    void UploadEffectUniforms(LinkedProgram& p);
    std::uint32_t StreamVertices(const void* data, std::uint32_t bytes);
    std::uint32_t StreamIndices(const void* data, std::uint32_t bytes);
    bool Draw(Primitive type, std::uint32_t primitiveCount, bool indexed, GLenum indexType, std::uintptr_t indexOffset,
              int baseVertex, std::uint32_t firstVertex);

    // ---- ffp.cpp ----
    FixedVsKey MakeVsKey(const VertexLayout& layout) const;
    FixedFsKey MakeFsKey() const;
    GLuint FixedVertexShader(FixedVsKey key, std::string* error);
    GLuint FixedFragmentShader(FixedFsKey key, std::string* error);
    LinkedProgram* Link(GLuint vs, GLuint fs, std::string* error);

    // ---- effect.cpp ----
    EffectRes* EffectFor(std::uint32_t id) { return effects.Get(id); }

};

// Shader helpers (ffp.cpp).
GLuint CompileShader(GLenum type, const std::string& source, std::string* error);
std::string FixedVaryings(bool vertex, bool flat);

// True on the main thread; asserts in debug builds name the call that broke the rule.
bool OnMainThread(const char* what);

// Half float conversion for R16F data.
std::uint16_t FloatToHalf(float f);
float HalfToFloat(std::uint16_t h);

// Bytes per pixel of a creatable texture format (0 for others).
int FormatBytes(Format f);

}  // namespace plat::gfx
