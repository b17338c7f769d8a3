// DirectX .X mesh files: one reader of the text, binary and compressed forms (tzip, bzip) with 32-
// and 64-bit floats, and one writer of the binary form.
//
// Does: parse a whole byte image into one plain mesh: every Mesh of the file, in file order,
// moved by its frames (a child's FrameTransformMatrix times its parent's, row vectors) and merged;
// normals, UVs and colours from MeshNormals, MeshTextureCoords, MeshVertexColors, FVFData and
// DeclData; materials from MeshMaterialList, inline or referenced by name. Polygons are fanned
// from corner 0; triangles are sorted by material, file order kept within one. Every count is
// checked against the values present before anything is sized, and every index against its
// table: a file that breaks them is refused whole with a reason.
// Does not: know the model record, read files from disk, load textures or convert the axes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::gfx {

struct XVec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct XUv {
    float u = 0.0f, v = 0.0f;
};

struct XMaterial {
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // r, g, b, a
    float power = 0.0f;
    float specular[3] = {};
    float emissive[3] = {};
    std::string textureFile;  // UTF-8 as read (UTF-8 when valid, else CP932); "" for none
};

struct XTriangle {
    std::uint32_t v[3] = {};
    std::uint32_t material = 0;
};

// A run of triangles of one material: triangles [first, first + count).
struct XRange {
    std::uint32_t material = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct XMesh {
    std::vector<XVec3> positions;
    std::vector<XVec3> normals;          // one per position (zero where the file has none)
    std::vector<XUv> uvs;                // one per position
    std::vector<std::uint32_t> colours;  // ARGB, one per position; 0 where the file has none
    std::vector<XTriangle> triangles;    // sorted by material
    std::vector<XRange> ranges;          // one per material that has triangles, in material order
    std::vector<XMaterial> materials;    // of every mesh in file order, used or not
};

enum class XStatus {
    Ok,
    WrongMagic,  // does not begin with "xof "
    Broken,      // anything else the reader refuses; the reason says where
};

// Reads a whole image. On Ok `out` holds the file; otherwise `out` is untouched and `why` (when
// given) holds one English line naming the object, field or offset.
XStatus ReadXFile(const std::uint8_t* data, std::size_t size, XMesh& out, std::string* why = nullptr);

// The mesh as "xof 0303bin 0032": one Mesh with MeshNormals, MeshTextureCoords,
// MeshVertexColors and a MeshMaterialList of every material (texture names written in CP932
// with "\" separators), DWORD face indices. The standard templates are not written. False,
// with `out` untouched, when an index addresses nothing or a material number has no material.
bool WriteXFile(const XMesh& mesh, std::vector<std::uint8_t>& out);

}  // namespace plat::gfx
