// The render data of a model ID: its pose banks, the device buffers and textures indexed by group
// and texture number, and the drawing data of its VB_TYPE, built from the record on first use and
// again whenever the rebuild flag is raised.
//
// Does: the vertex layouts of the drawing types, the builds of types 1, 2, 3, 4, 5 and 9, the
// per-frame refresh of types 1, 2 and 3 from the skinned pose, the release of everything a
// model's render data holds. Does not: draw (the model drawing does), skin the record (the skin
// does), or build the displaced copy of type 8 (which falls back to type 0 until it exists).
//
// The data of every type lives here rather than in tables beside it, so releasing a model frees
// all of it and a reused ID never draws what its previous model left behind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/types.h"
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_pose.h"

namespace plat::gfx {
class Device;
}

// Device vertex formats of the drawing types.
inline constexpr std::uint32_t kModel3VBFormat = 0x152;      // position, normal, diffuse, one uv
inline constexpr std::uint32_t kModel3BlendFormat = 0x156;   // position + one blend weight, normal, diffuse, uv
inline constexpr std::uint32_t kModel3BoneFormat = 0x1148;   // position + weight + 4 index bytes, diffuse, uv

struct Model3VBVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(Model3VBVertex) == 36);

struct Model3VBListVertex {
    Model3VBVertex v;
    std::int32_t face;
    std::uint8_t corner;
    std::uint8_t pad[3];
};
static_assert(sizeof(Model3VBListVertex) == 44);

struct Model3VBBlendVertex {
    float x, y, z;
    float weight;
    float nx, ny, nz;
    std::uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(Model3VBBlendVertex) == 40);

struct Model3VBBoneVertex {
    float x, y, z;
    float weight;
    std::uint32_t bones;  // first bone in byte 0, second in byte 1
    std::uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(Model3VBBoneVertex) == 32);

struct Model3VBPolygon {
    std::uint8_t n = 0;  // 3 or 4
    std::int32_t v[4] = {};
};

// A deduplicated vertex list with the record's attributes, colours tinted but not packed.
struct Model3VBStage {
    std::vector<Vec3> positions, normals;
    std::vector<Model3Rgba> colours;
    std::vector<Model3Uv> uvs;
    std::vector<Model3Binding> bindings;
    int Count() const { return static_cast<int>(positions.size()); }
};

struct Model3VBList1 {
    std::array<std::vector<Model3VBListVertex>, kModel3MaxGroups> groups;
};

// Type 2 draws fan corners straight from the record; the refresh needs to know which position
// each buffer vertex came from.
struct Model3VBData2 {
    std::array<std::vector<std::int32_t>, kModel3MaxGroups> positions;  // per group, in build order
    // The draw reads each distinct corner once, from a buffer of its own through the group's index
    // buffer: per group, the position number of each of those vertices.
    std::array<std::vector<std::int32_t>, kModel3MaxGroups> drawnPositions;
};

struct Model3VBGroup3 {
    Model3VBStage stage;
    std::vector<Model3VBPolygon> polygons;
    int triangleCount = 0;
    std::vector<Vec3> skinned;  // one per staged vertex, written by the refresh
};
struct Model3VBData3 {
    std::array<Model3VBGroup3, kModel3MaxGroups> groups;
};

struct Model3VBBatch4 {
    int bone0 = 0, bone1 = 0;
    Model3VBStage stage;
    std::vector<Model3VBPolygon> polygons;
    plat::gfx::VertexBufferId vertexBuffer{};
    plat::gfx::IndexBufferId indexBuffer{};
    int indexCount = 0;
};
inline constexpr int kModel3MaxBatches = 32;
struct Model3VBData4 {
    std::array<std::vector<Model3VBBatch4>, kModel3MaxGroups> groups;
    std::vector<std::uint8_t> mixed;  // per face: 1 = drawn apart from the batches
};

// The bone palette of the skinning effect.
inline constexpr int kModel3PaletteBones = 32;
struct Model3VBData5 {
    Model3VBStage stage;  // model-wide: groups share vertices
    std::array<std::vector<Model3VBPolygon>, kModel3MaxGroups> groups;
};

struct Model3VBGroup9 {
    std::vector<Model3VBPolygon> polygons;
    std::vector<Model3VBVertex> vertices;
    std::vector<std::uint32_t> indices;
};
struct Model3VBData9 {
    std::array<Model3VBGroup9, kModel3MaxGroups> groups;
};

struct Model3Gpu {
    Model3Pose pose;
    // Indexed by group number (type 5 keeps its one vertex buffer in entry 0).
    std::vector<plat::gfx::VertexBufferId> vertexBuffers;
    std::vector<plat::gfx::IndexBufferId> indexBuffers;
    std::vector<std::int32_t> counts;  // vertices (type 2) or indices (types 3, 5)
    std::vector<plat::gfx::VertexBufferId> drawnVertexBuffers;  // type 2: the distinct corners drawn
    // Indexed by texture number.
    std::vector<plat::gfx::TextureId> textures;
    std::vector<plat::gfx::ImageInfo> imageInfo;

    std::unique_ptr<Model3VBList1> vb1;
    std::unique_ptr<Model3VBData2> vb2;  // describes the group buffers while they hold type 2
    std::unique_ptr<Model3VBData3> vb3;
    std::unique_ptr<Model3VBData4> vb4;
    std::unique_ptr<Model3VBData5> vb5;
    std::unique_ptr<Model3VBData9> vb9;

    Model3Gpu();
};

// Identity pose, every table 256 entries of nothing. Does not release what the entries held.
void Model3Gpu_Reset(Model3Gpu& gpu);
// Releases and nulls every buffer and texture (through the device when there is one; without a
// device they are gone already) and frees the drawing data of every type.
void Model3Gpu_ReleaseResources(Model3Gpu& gpu, plat::gfx::Device* device);

// The 32-bit diffuse colour of a corner colour times tint / 255, each channel truncated.
std::uint32_t Model3VB_PackColour(const Model3Rgba& c, const float tint[4]);
// A colour or weight from a file truncated toward zero; a NaN gives 0 and values past the 32-bit
// range stop at its ends (a plain conversion of those would be undefined).
inline std::int32_t Model3_Truncate(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// Moves the drawing data of the record's VB_TYPE to the current pose: type 1 takes the record's
// skinned positions and normals, type 2 rewrites its group buffers from them (normals only with
// normal skinning on), type 3 skins its own deduplicated vertices into the buffers' positions and
// keeps the built normals. Other types are left as built (type 9 included). Data or buffers not
// built yet are skipped; nothing is allocated.
void Model3VB_RefreshSkinned(const Model3& model, Model3Gpu& gpu, plat::gfx::Device* device);

// Builds the drawing data of the record's VB_TYPE when its rebuild flag is raised and it has
// positions. False for a null record or render data.
bool Model3_RebuildBuffers(Model3* model, Model3Gpu* gpu, plat::gfx::Device* device);
