// Types of the 3D device: handles, formats, state names and values, descriptions.
//
// Does: name everything the device API takes, with our own numbering. The shape follows a
// Direct3D 9 device (render states, texture stages, samplers, transforms), so the runtime's drawing
// code, written for that shape, maps one to one.
// Does not: include GL or SDL, or define any behaviour (see device.h).
#pragma once

#include <cstdint>

namespace plat::gfx {

// ---- handles ---------------------------------------------------------------------------------
// A handle is a slot index (low 16 bits) and a generation (high 16 bits); 0 is never valid. A stale
// handle is recognised and refused, never followed.
struct TextureId { std::uint32_t id = 0; explicit operator bool() const { return id != 0; } };
struct VertexBufferId { std::uint32_t id = 0; explicit operator bool() const { return id != 0; } };
struct IndexBufferId { std::uint32_t id = 0; explicit operator bool() const { return id != 0; } };
struct SurfaceId { std::uint32_t id = 0; explicit operator bool() const { return id != 0; } };
struct DeclarationId { std::uint32_t id = 0; explicit operator bool() const { return id != 0; } };
struct EffectId { std::uint32_t id = 0; explicit operator bool() const { return id != 0; } };
struct FontId { std::uint32_t id = 0; explicit operator bool() const { return id != 0; } };

// Where a resource stands: allocated (data in memory, not yet in GL), valid (usable), failed.
// Draws skip every resource that is not valid or allocated-and-uploadable.
enum class ResourceState : std::uint8_t { Invalid, Allocated, Valid, Failed };

// ---- small value types -------------------------------------------------------------------------
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct Color4 { float r = 0, g = 0, b = 0, a = 0; };

// 0xAARRGGBB, the colour word of vertices, clears and text.
using ColorWord = std::uint32_t;
inline constexpr ColorWord MakeColor(int a, int r, int g, int b) {
    return (static_cast<std::uint32_t>(a & 255) << 24) | (static_cast<std::uint32_t>(r & 255) << 16) |
           (static_cast<std::uint32_t>(g & 255) << 8) | static_cast<std::uint32_t>(b & 255);
}

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

// ---- formats ---------------------------------------------------------------------------------
enum class Format : std::uint32_t {
    Unknown = 0,
    // Texture and surface formats the device creates.
    A8R8G8B8, X8R8G8B8, R32F, R16F,
    // Depth-stencil formats.
    D24S8, D24X8, D16,
    // Formats only reported as the own format of an image file.
    R8G8B8, A1R5G5B5, X1R5G5B5, R5G6B5, L8, A8L8, P8, DXT1, DXT3, DXT5, A16B16G16R16, L16,
};

enum class IndexFormat : std::uint8_t { Index16, Index32 };

// How a new buffer starts: cleared, or left for its creator, who writes all of it.
enum class BufferInit : std::uint8_t { Zeroed, CallerFills };

enum class ImageFileFormat : std::uint32_t { Unknown = 0, Bmp, Jpeg, Tga, Png, Dds, Zvi, Psd };

// What an image file said about itself (width, height and its own format).
struct ImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t mipLevels = 0;
    Format format = Format::Unknown;
    std::uint32_t resourceType = 0;  // 3 = a 2D texture, as the loaders report it; 0 when unknown
    ImageFileFormat fileFormat = ImageFileFormat::Unknown;
};

// ---- vertex formats -----------------------------------------------------------------------------
// Flags of our own; the layout is in the order of the flags, tightly packed:
//   position float3 | or position-rhw float4 (screen x, y, z, 1/w)
//   blend weights: 1..3 floats (kVfWeights1..3), then 4 unsigned bytes of bone indices when
//     kVfBoneIndices is set (the indices take the place of the last weight slot's neighbour)
//   normal float3, diffuse colour word, specular colour word, tex coord sets float2 each
namespace vf {
inline constexpr std::uint32_t kPosition = 1u << 0;
inline constexpr std::uint32_t kPositionRhw = 1u << 1;
inline constexpr std::uint32_t kWeights1 = 1u << 2;
inline constexpr std::uint32_t kWeights2 = 2u << 2;
inline constexpr std::uint32_t kWeights3 = 3u << 2;
inline constexpr std::uint32_t kWeightsMask = 3u << 2;
inline constexpr std::uint32_t kBoneIndices = 1u << 4;  // 4 x uint8 after the weights
inline constexpr std::uint32_t kNormal = 1u << 5;
inline constexpr std::uint32_t kDiffuse = 1u << 6;
inline constexpr std::uint32_t kSpecular = 1u << 7;
inline constexpr std::uint32_t kTex1 = 1u << 8;
inline constexpr std::uint32_t kTex2 = 2u << 8;
inline constexpr std::uint32_t kTexMask = 3u << 8;
}  // namespace vf

// Bytes of one vertex of a format (0 for a format without a position).
std::uint32_t VertexFormatStride(std::uint32_t format);

// Vertex declaration elements (stream 0 only).
enum class DeclType : std::uint8_t { Float1, Float2, Float3, Float4, Color, UByte4 };
enum class DeclUsage : std::uint8_t {
    Position, PositionRhw, BlendWeight, BlendIndices, Normal, Tangent, Binormal, TexCoord, Color,
};
struct VertexElement {
    std::uint16_t offset = 0;
    DeclType type = DeclType::Float3;
    DeclUsage usage = DeclUsage::Position;
    std::uint8_t usageIndex = 0;
};

// ---- drawing ---------------------------------------------------------------------------------
enum class Primitive : std::uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip, TriangleFan };

namespace clear {
inline constexpr std::uint32_t kTarget = 1;
inline constexpr std::uint32_t kDepth = 2;
inline constexpr std::uint32_t kStencil = 4;
}  // namespace clear

// ---- render states ---------------------------------------------------------------------------
enum class RS : std::uint16_t {
    ZEnable, ZWriteEnable, ZFunc, FillMode, ShadeMode, CullMode,
    AlphaBlendEnable, SrcBlend, DestBlend, AlphaTestEnable, AlphaRef, AlphaFunc,
    DitherEnable, FogEnable, Lighting, SpecularEnable, NormalizeNormals, LocalViewer, Ambient,
    ColorVertex, DiffuseMaterialSource, SpecularMaterialSource, AmbientMaterialSource,
    EmissiveMaterialSource,
    StencilEnable, StencilFunc, StencilRef, StencilMask, StencilWriteMask, StencilFail,
    StencilZFail, StencilPass,
    PointSize,  // a float's bits, as the device API of old took it
    VertexBlend, IndexedVertexBlendEnable,
    Count,
};

enum : std::uint32_t { kFalse = 0, kTrue = 1 };
enum Fill : std::uint32_t { kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3 };
enum Shade : std::uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };
enum Cull : std::uint32_t { kCullNone = 1, kCullCW = 2, kCullCCW = 3 };
enum Cmp : std::uint32_t {
    kCmpNever = 1, kCmpLess, kCmpEqual, kCmpLessEqual, kCmpGreater, kCmpNotEqual, kCmpGreaterEqual, kCmpAlways,
};
enum Blend : std::uint32_t {
    kBlendZero = 1, kBlendOne, kBlendSrcColor, kBlendInvSrcColor, kBlendSrcAlpha, kBlendInvSrcAlpha,
    kBlendDestAlpha, kBlendInvDestAlpha, kBlendDestColor, kBlendInvDestColor,
};
enum StencilOp : std::uint32_t {
    kStencilKeep = 1, kStencilZero, kStencilReplace, kStencilIncrSat, kStencilDecrSat, kStencilInvert,
    kStencilIncr, kStencilDecr,  // wrapping
};
enum MaterialSource : std::uint32_t { kMcsMaterial = 0, kMcsColor1 = 1, kMcsColor2 = 2 };
enum VertexBlendMode : std::uint32_t { kBlendDisable = 0, kBlend1Weights = 1, kBlend2Weights = 2, kBlend3Weights = 3 };

// ---- texture stages --------------------------------------------------------------------------
enum class TSS : std::uint8_t {
    ColorOp, ColorArg1, ColorArg2, AlphaOp, AlphaArg1, AlphaArg2, TexCoordIndex, TextureTransformFlags, Count,
};
enum TexOp : std::uint32_t { kOpDisable = 1, kOpSelectArg1, kOpSelectArg2, kOpModulate };
enum TexArg : std::uint32_t { kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2 };
// TexCoordIndex: the set number in the low bits, or one of these generation modes.
inline constexpr std::uint32_t kTciPassThru = 0;
inline constexpr std::uint32_t kTciCameraSpaceNormal = 0x10000;
enum TextureTransformFlag : std::uint32_t { kTtffDisable = 0, kTtffCount1 = 1, kTtffCount2, kTtffCount3, kTtffCount4 };

// ---- samplers --------------------------------------------------------------------------------
enum class SS : std::uint8_t { AddressU, AddressV, MinFilter, MagFilter, MipFilter, Count };
enum TexFilter : std::uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2 };
enum TexAddress : std::uint32_t { kAddressWrap = 1, kAddressMirror, kAddressClamp };

// ---- transforms ------------------------------------------------------------------------------
enum class TS : std::uint16_t { View = 2, Projection = 3, Texture0 = 16, Texture1 = 17, World = 256 };
inline constexpr TS WorldMatrix(int n) { return static_cast<TS>(256 + n); }
inline constexpr int kMaxWorldMatrices = 32;  // indexed blending palette size
inline constexpr int kMaxStages = 2;
inline constexpr int kMaxLights = 8;

// ---- lights and materials ----------------------------------------------------------------------
enum class LightType : std::uint8_t { Point = 1, Directional = 3 };
struct Light {
    LightType type = LightType::Directional;
    Color4 diffuse{1, 1, 1, 0};
    Color4 specular{0, 0, 0, 0};
    Color4 ambient{0, 0, 0, 0};
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1};
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
    float theta = 0.0f, phi = 0.0f;
};
struct Material {
    Color4 diffuse{0, 0, 0, 0};
    Color4 ambient{0, 0, 0, 0};
    Color4 specular{0, 0, 0, 0};
    Color4 emissive{0, 0, 0, 0};
    float power = 0.0f;
};

// ---- resource descriptions (zero means default) ------------------------------------------------
enum class Usage : std::uint8_t { Default, RenderTarget, DepthStencil };

struct TextureDesc {
    int width = 0;
    int height = 0;
    int levels = 0;  // 0: the full chain down to 1 x 1
    Format format = Format::Unknown;  // Unknown: A8R8G8B8
    Usage usage = Usage::Default;
    const char* label = nullptr;  // shown in error texts
};

struct SurfaceDesc {
    int width = 0;
    int height = 0;
    Format format = Format::Unknown;  // Unknown: D24S8
};

struct LevelDesc {
    int width = 0;
    int height = 0;
    Format format = Format::Unknown;
    Usage usage = Usage::Default;
};

struct LockedRect {
    int pitch = 0;  // bytes from one row to the next
    void* bits = nullptr;
};

}  // namespace plat::gfx
