/*
 * Turns a model record into the vertex and index data that its vbType draws from, and keeps that
 * data in step with the skeleton. Model3_RebuildBuffers acts only while the record's rebuild flag
 * is raised: it sorts the faces by material group, resolves each corner's indices into a vertex,
 * and fills lists in memory or buffers on the device. Model3VB_RefreshSkinned then overwrites
 * positions, and for some types normals, in what the last build left, so a build must come first.
 * Model3Gpu holds the device ids, and they have to go through Model3Gpu_ReleaseResources, since
 * clearing the tables destroys nothing.
 */
#include "runtime/model3/model3_gpu.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/device.h"
#include "runtime/model3/model3_exact.h"
#include "runtime/model3/model3_skin.h"
#include "runtime/model3/model3_workers.h"

namespace gfx = plat::gfx;

namespace {

// GroupCount clamps to this same 256, so each group number the builds use has a place in these
// tables.
constexpr std::size_t kTableSize = 256;

// Four is the number of corners the fans and polygons here have room for, so a larger count is
// cut. Counts below 3 come through unchanged; GroupFaces::Drawn drops those faces before their
// triangles are counted.
int CornerCount(const Model3Face& face) { return face.cornerCount > 4 ? 4 : face.cornerCount; }

int GroupCount(const Model3& m) { return m.groupCount < 0 ? 0 : m.groupCount > 256 ? 256 : m.groupCount; }

// The faces of each group that make triangles, in face order, with the number of fan corners each
// group draws. With more than one group the faces are sorted out once, rather than each group
// walking all of them; a model of one group walks its faces as they stand.
struct GroupFaces {
    std::vector<int> start;  // group g's faces are faces[start[g]] .. faces[start[g + 1]]
    std::vector<int> faces;  // empty when one group has them all
    std::vector<std::size_t> fanCorners;

    // Counting, sorting and the single-group walk share this one test, so the totals in fanCorners
    // agree with the corners written later. A buffer sized from fanCorners would be overrun if the
    // walk let more faces through.
    static bool Drawn(const Model3Face& face, int groups) {
        return face.group >= 0 && face.group < groups && face.cornerCount >= 3;
    }

    // A counting sort. Each group's count goes one place to the right, and a running sum turns
    // counts into beginnings: groups of 2, 0 and 3 faces give 0, 2, 0, 3 and then 0, 2, 2, 5, so
    // group 1 is empty and group 2 owns entries 2 to 4.
    explicit GroupFaces(const Model3& m) {
        const int groups = GroupCount(m);
        start.assign(static_cast<std::size_t>(groups) + 1, 0);
        fanCorners.assign(static_cast<std::size_t>(groups), 0);
        const int n = std::min<int>(std::max(m.faceCount, 0), static_cast<int>(m.faces.size()));
        for (int f = 0; f < n; ++f) {
            const Model3Face& face = m.faces[static_cast<std::size_t>(f)];
            if (!Drawn(face, groups)) continue;
            start[static_cast<std::size_t>(face.group) + 1] += 1;
            fanCorners[static_cast<std::size_t>(face.group)] += 3 * static_cast<std::size_t>(CornerCount(face) - 2);
        }
        // With one group, start keeps just 0 and the count, and faces stays empty; ForGroupFaces
        // recognises this by the length of start.
        if (groups <= 1) return;
        for (int g = 0; g < groups; ++g) start[static_cast<std::size_t>(g) + 1] += start[static_cast<std::size_t>(g)];
        faces.resize(static_cast<std::size_t>(start.back()));
        // The write places are a copy because start must survive as the group boundaries. Walking
        // the faces in order keeps face order within each group.
        std::vector<int> next(start.begin(), start.end() - 1);
        for (int f = 0; f < n; ++f) {
            const Model3Face& face = m.faces[static_cast<std::size_t>(f)];
            if (Drawn(face, groups)) faces[static_cast<std::size_t>(next[static_cast<std::size_t>(face.group)]++)] = f;
        }
    }
};

template <class Fn>
void ForGroupFaces(const Model3& m, const GroupFaces& lists, int g, Fn&& fn) {
    const auto i = static_cast<std::size_t>(g);
    // Two entries or fewer mean at most one group, for which no face list was made. The lists hold
    // face numbers only, so the record's faces must not change between making the lists and
    // walking them.
    if (lists.start.size() <= 2) {
        const int n = std::min<int>(std::max(m.faceCount, 0), static_cast<int>(m.faces.size()));
        for (int f = 0; f < n; ++f) {
            const Model3Face& face = m.faces[static_cast<std::size_t>(f)];
            if (GroupFaces::Drawn(face, 1)) fn(f, face);
        }
        return;
    }
    for (int k = lists.start[i]; k < lists.start[i + 1]; ++k) {
        const int f = lists.faces[static_cast<std::size_t>(k)];
        fn(f, m.faces[static_cast<std::size_t>(f)]);
    }
}

// Triangle fan of n corners: (0, t + 1, t + 2).
template <class Fn>
void ForFan(int n, Fn&& fn) {
    // Four corners give 0 1 2 and 0 2 3; fewer than three give nothing. Each call of fn is one
    // list corner, so a face yields 3 * (n - 2) of them.
    for (int t = 0; t + 2 < n; ++t) {
        fn(0);
        fn(t + 1);
        fn(t + 2);
    }
}

// One face corner with its indices resolved to values. A field whose index addresses nothing keeps
// its default.
struct Corner {
    Vec3 position{}, normal{};
    Model3Rgba colour{};
    Model3Uv uv{};
    Model3Binding binding{};
};

// Tests the index against both the record's count and the real array length, because either may be
// the smaller. The pointer is valid only until the array grows.
template <class T>
const T* At(const std::vector<T>& v, int count, int i) {
    if (i < 0 || i >= count || static_cast<std::size_t>(i) >= v.size()) return nullptr;
    return &v[static_cast<std::size_t>(i)];
}

// A tint of 255 leaves a channel as it is. A channel of 200 under a tint of 128 becomes about
// 100.4, and the fraction is dropped later in Pack.
Model3Rgba Tinted(const Model3Rgba& c, const float tint[4]) {
    return {c.r * tint[0] / 255.0f, c.g * tint[1] / 255.0f, c.b * tint[2] / 255.0f, c.a * tint[3] / 255.0f};
}

// The colour comes from the corner's own entry when vertexColours is 1, else from the colour of
// the face's group, so the same position can have different colours in two groups. If neither can
// be read it stays zero in all channels, alpha included. Bindings run parallel to positions and
// are looked up by the position number.
Corner CornerOf(const Model3& m, const Model3Face& face, int c) {
    const Model3Corner& k = face.corners[c];
    Corner out;
    if (const Vec3* p = At(m.positions, m.positionCount, k.position)) out.position = *p;
    if (const Vec3* n = At(m.normals, m.normalCount, k.normal)) out.normal = *n;
    if (const Model3Uv* t = At(m.uvs, m.uvCount, k.uv)) out.uv = *t;
    if (const Model3Binding* b = At(m.bindings, m.positionCount, k.position)) out.binding = *b;
    Model3Rgba colour{0, 0, 0, 0};
    if (m.vertexColours == 1) {
        if (const Model3Rgba* c2 = At(m.colours, m.colourCount, k.colour)) colour = *c2;
    } else if (face.group >= 0 && face.group < static_cast<int>(m.groups.size())) {
        const float* g = m.groups[static_cast<std::size_t>(face.group)].colour;
        colour = {g[0], g[1], g[2], g[3]};
    }
    out.colour = Tinted(colour, m.tint);
    return out;
}

// Alpha goes in the top byte, then red, green and blue: 255, 128, 0 with alpha 255 gives
// 0xFFFF8000. The three colours are masked so that high bits cannot spill into a neighbour; alpha
// needs no mask because the shift pushes its high bits out.
std::uint32_t Pack(const Model3Rgba& c) {
    const auto r = static_cast<std::uint32_t>(Model3_Truncate(c.r)) & 0xFF;
    const auto g = static_cast<std::uint32_t>(Model3_Truncate(c.g)) & 0xFF;
    const auto b = static_cast<std::uint32_t>(Model3_Truncate(c.b)) & 0xFF;
    const auto a = static_cast<std::uint32_t>(Model3_Truncate(c.a));
    return (a << 24) | (r << 16) | (g << 8) | b;
}

Model3VBVertex VertexOf(const Corner& c) {
    return {c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z, Pack(c.colour), c.uv.u,
            c.uv.v};
}

const Model3Binding* BindingOf(const Model3& m, const Model3Corner& k) {
    return At(m.bindings, m.positionCount, k.position);
}

// A stage's vertices hashed by position and UV: the same first match as a search from the front.
using StageIndex = Model3ExactIndex<5>;

// The first vertex at the same position and UV (exact float equality), else a new one; the rest
// of the corner is only made for a new vertex, the only one kept.
int Dedup(Model3VBStage& s, StageIndex& seen, const Model3& m, const Model3Face& face, int c) {
    const Model3Corner& k = face.corners[c];
    Vec3 position{};
    Model3Uv uv{};
    if (const Vec3* p = At(m.positions, m.positionCount, k.position)) position = *p;
    if (const Model3Uv* t = At(m.uvs, m.uvCount, k.uv)) uv = *t;
    // Normal and colour are not in the key, so corners that differ only in those share the vertex
    // of whichever came first. The defaults above match those of CornerOf, so the key describes
    // the vertex that would be stored.
    const float key[5] = {position.x, position.y, position.z, uv.u, uv.v};
    const int found = seen.Find(key);
    if (found >= 0) return found;
    const Corner corner = CornerOf(m, face, c);
    const int n = s.Count();
    s.positions.push_back(corner.position);
    s.normals.push_back(corner.normal);
    s.colours.push_back(corner.colour);
    s.uvs.push_back(corner.uv);
    s.bindings.push_back(corner.binding);
    // A key holding a NaN is never stored or found, so each use of such a corner appends another
    // vertex.
    seen.Add(key, n);
    return n;
}

Model3VBPolygon PolygonOf(Model3VBStage& s, StageIndex& seen, const Model3& m, const Model3Face& face) {
    Model3VBPolygon poly;
    poly.n = static_cast<std::uint8_t>(CornerCount(face));
    for (int c = 0; c < poly.n; ++c) poly.v[c] = Dedup(s, seen, m, face, c);
    return poly;
}

std::vector<std::uint32_t> FanIndices(const std::vector<Model3VBPolygon>& polygons) {
    std::vector<std::uint32_t> out;
    for (const Model3VBPolygon& p : polygons)
        ForFan(p.n, [&](int c) { out.push_back(static_cast<std::uint32_t>(p.v[c])); });
    return out;
}

// A new buffer of `count` vertices and its lock; `fill` writes every one of them straight into the
// device's copy, which is therefore not cleared first. Null (and no buffer) when it cannot be made.
template <class V>
V* CreateFilledVertexBuffer(gfx::Device* device, std::size_t count, gfx::VertexBufferId& vb) {
    vb = {};
    if (!device || count == 0) return nullptr;
    const auto bytes = static_cast<std::uint32_t>(count * sizeof(V));
    vb = device->CreateVertexBuffer(bytes, nullptr, gfx::BufferInit::CallerFills);
    if (!vb) return nullptr;
    void* p = device->LockVertexBuffer(vb, 0, 0);
    // Destroying the buffer here keeps the two results in agreement: a null pointer means no
    // buffer id either. With a pointer in hand the caller must fill all of it and then unlock.
    if (!p) {
        device->DestroyVertexBuffer(vb);
        vb = {};
    }
    return static_cast<V*>(p);
}

template <class V>
gfx::VertexBufferId MakeVertexBuffer(gfx::Device* device, const std::vector<V>& vertices) {
    gfx::VertexBufferId vb;
    V* p = CreateFilledVertexBuffer<V>(device, vertices.size(), vb);
    if (!p) return {};
    std::memcpy(p, vertices.data(), vertices.size() * sizeof(V));
    device->UnlockVertexBuffer(vb);
    return vb;
}

// 16-bit indices when every index fits, else 32-bit.
gfx::IndexBufferId MakeIndexBuffer(gfx::Device* device, const std::vector<std::uint32_t>& indices) {
    if (!device || indices.empty()) return {};
    std::uint32_t largest = 0;
    for (std::uint32_t i : indices) largest = i > largest ? i : largest;
    // The largest index decides, not the number of indices: 65536 vertices end at index 65535 and
    // still fit 16 bits, while one vertex more makes the whole buffer 32-bit.
    const bool wide = largest > 0xFFFF;
    const std::size_t size = wide ? 4 : 2;
    const auto bytes = static_cast<std::uint32_t>(indices.size() * size);
    gfx::IndexBufferId ib =
        device->CreateIndexBuffer(bytes, wide ? gfx::IndexFormat::Index32 : gfx::IndexFormat::Index16);
    if (!ib) return {};
    void* p = device->LockIndexBuffer(ib, 0, 0);
    if (!p) {
        device->DestroyIndexBuffer(ib);
        return {};
    }
    if (wide) {
        std::memcpy(p, indices.data(), bytes);
    } else {
        auto* out = static_cast<std::uint16_t*>(p);
        for (std::size_t i = 0; i < indices.size(); ++i) out[i] = static_cast<std::uint16_t>(indices[i]);
    }
    device->UnlockIndexBuffer(ib);
    return ib;
}

// The slot takes over the new id, and the old buffer is destroyed first. Passing an empty id just
// frees the slot. Without a device the old id is overwritten and nothing is destroyed.
void ReplaceVertexBuffer(gfx::Device* device, gfx::VertexBufferId& slot, gfx::VertexBufferId vb) {
    if (slot && device) device->DestroyVertexBuffer(slot);
    slot = vb;
}

void ReplaceIndexBuffer(gfx::Device* device, gfx::IndexBufferId& slot, gfx::IndexBufferId ib) {
    if (slot && device) device->DestroyIndexBuffer(slot);
    slot = ib;
}

// The batches carry their own buffer ids outside the per-group tables, so these have to be
// destroyed before vb4 is dropped; afterwards nothing would remember them.
void Free4(Model3Gpu& gpu, gfx::Device* device) {
    if (!gpu.vb4) return;
    for (auto& group : gpu.vb4->groups) {
        for (Model3VBBatch4& b : group) {
            ReplaceVertexBuffer(device, b.vertexBuffer, {});
            ReplaceIndexBuffer(device, b.indexBuffer, {});
        }
    }
    gpu.vb4.reset();
}

// Writes every fan corner out in full, in memory only: a quad becomes six vertices with corner
// numbers 0 1 2 0 2 3. The face and corner numbers stored beside each vertex are what Refresh1
// uses to find its skinned position again.
void Build1(const Model3& m, Model3Gpu& gpu) {
    const GroupFaces lists(m);
    gpu.vb1 = std::make_unique<Model3VBList1>();
    for (int g = 0; g < GroupCount(m); ++g) {
        auto& list = gpu.vb1->groups[static_cast<std::size_t>(g)];
        ForGroupFaces(m, lists, g, [&](int f, const Model3Face& face) {
            ForFan(CornerCount(face), [&](int c) {
                Model3VBListVertex v{};
                v.v = VertexOf(CornerOf(m, face, c));
                v.face = f;
                v.corner = static_cast<std::uint8_t>(c);
                list.push_back(v);
            });
        });
    }
}

// Type 2's buffer holds every fan corner; its draw reads instead each corner that is the first of
// those made from the same position with the same bytes, once, from a second buffer, through
// indices. The refresh writes the same skinned values into both, so the image is that of the
// plain list, while a software rasteriser shades each shared corner once.
struct SharedCorners {
    std::vector<std::int32_t> from;  // the list corner each drawn corner copies
    // The record position of each drawn corner, which lets the refresh move this buffer without
    // going back through the faces.
    std::vector<std::int32_t> positions;
    std::vector<std::uint32_t> indices;
};
// For a quad with four distinct positions, whose list corners are 0 1 2 0 2 3, the fourth and
// fifth entries match earlier ones. The result is from = 0, 1, 2, 5 and indices 0 1 2 0 2 3: four
// drawn vertices, still one index per list corner.
SharedCorners ShareCorners(const Model3& m, const Model3VBVertex* vertices, std::size_t count,
                           const std::vector<std::int32_t>& from) {
    const std::size_t positions = static_cast<std::size_t>(std::max(m.positionCount, 0));
    std::vector<std::int32_t> first(positions, -1), next(count, -1), drawnAt(count, -1);
    SharedCorners out;
    out.indices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t rep = i;
        const std::int32_t k = from[i];
        // A corner whose position number is out of range has no chain to search and stands for
        // itself.
        if (k >= 0 && static_cast<std::size_t>(k) < positions) {
            // Corners of one position form a chain: first holds its head and next the links. link
            // points at the slot itself rather than at a corner, so when the search ends on -1 it
            // is already the place to append the new corner.
            std::int32_t* link = &first[static_cast<std::size_t>(k)];
            while (*link >= 0 &&
                   std::memcmp(&vertices[static_cast<std::size_t>(*link)], &vertices[i], sizeof vertices[i]) != 0)
                link = &next[static_cast<std::size_t>(*link)];
            if (*link >= 0)
                rep = static_cast<std::size_t>(*link);
            else
                *link = static_cast<std::int32_t>(i);
        }
        if (drawnAt[rep] < 0) {
            drawnAt[rep] = static_cast<std::int32_t>(out.from.size());
            out.from.push_back(static_cast<std::int32_t>(rep));
            out.positions.push_back(from[rep]);
        }
        out.indices.push_back(static_cast<std::uint32_t>(drawnAt[rep]));
    }
    return out;
}

// For each group this fills the full corner list, derives the shared corners from it, and then
// swaps the new buffers into the tables. The position number of each vertex is kept in both forms,
// since Refresh2 writes both buffers.
void Build2(const Model3& m, Model3Gpu& gpu, gfx::Device* device) {
    const GroupFaces lists(m);
    gpu.vb2 = std::make_unique<Model3VBData2>();
    for (int g = 0; g < GroupCount(m); ++g) {
        const auto i = static_cast<std::size_t>(g);
        const std::size_t count = lists.fanCorners[i];
        std::vector<std::int32_t>& from = gpu.vb2->positions[i];
        from.resize(count);
        // The list goes straight into the device's copy; a local one only stands in without a buffer.
        gfx::VertexBufferId vb;
        Model3VBVertex* vertices = CreateFilledVertexBuffer<Model3VBVertex>(device, count, vb);
        std::vector<Model3VBVertex> local;
        if (!vertices) {
            local.resize(count);
            vertices = local.data();
        }
        // Where each face's fan begins, so the faces can be made on the workers.
        std::vector<int> faces;
        std::vector<std::size_t> begins;
        std::size_t at = 0;
        ForGroupFaces(m, lists, g, [&](int f, const Model3Face& face) {
            faces.push_back(f);
            begins.push_back(at);
            at += 3 * static_cast<std::size_t>(CornerCount(face) - 2);
        });
        // Each face writes only its own range of vertices and from, so the workers never touch the
        // same element. A triangle, a quad and a triangle begin at 0, 3 and 9, and the list ends
        // at 12.
        Model3_ParallelFor(static_cast<int>(faces.size()), 8192, [&](int first, int end) {
            for (int k = first; k < end; ++k) {
                const Model3Face& face = m.faces[static_cast<std::size_t>(faces[static_cast<std::size_t>(k)])];
                std::size_t out = begins[static_cast<std::size_t>(k)];
                // Each corner made once, however many triangles of the fan take it.
                Model3VBVertex corner[4];
                const int n = CornerCount(face);
                for (int c = 0; c < n; ++c) corner[c] = VertexOf(CornerOf(m, face, c));
                ForFan(n, [&](int c) {
                    vertices[out] = corner[c];
                    from[out] = face.corners[c].position;
                    ++out;
                });
            }
        });
        SharedCorners shared = ShareCorners(m, vertices, count, from);
        gfx::VertexBufferId drawn;
        if (Model3VBVertex* d = CreateFilledVertexBuffer<Model3VBVertex>(device, shared.from.size(), drawn)) {
            for (std::size_t k = 0; k < shared.from.size(); ++k) d[k] = vertices[static_cast<std::size_t>(shared.from[k])];
            device->UnlockVertexBuffer(drawn);
        }
        // vertices points into this locked buffer, and both ShareCorners and the copy into the
        // drawn buffer read it, so the unlock has to wait until here.
        if (vb) device->UnlockVertexBuffer(vb);
        // The slots are replaced even when creation failed. They are then empty, and the refresh
        // skips them instead of writing into a buffer from an earlier build.
        ReplaceVertexBuffer(device, gpu.vertexBuffers[i], vb);
        ReplaceVertexBuffer(device, gpu.drawnVertexBuffers[i], drawn);
        ReplaceIndexBuffer(device, gpu.indexBuffers[i], MakeIndexBuffer(device, shared.indices));
        gpu.vb2->drawnPositions[i] = std::move(shared.positions);
        // This is the length of the corner list and also the number of indices, as ShareCorners
        // emits one index for each list corner. It is not the number of vertices in the drawn
        // buffer.
        gpu.counts[i] = static_cast<std::int32_t>(count);
    }
}

// Keeps the stage's order, so vertex i of the buffer is entry i of the stage; Refresh3 depends on
// that. Bindings are left out because this vertex layout has no field for them.
std::vector<Model3VBVertex> StageVertices(const Model3VBStage& s) {
    std::vector<Model3VBVertex> out;
    out.reserve(s.positions.size());
    for (int i = 0; i < s.Count(); ++i) {
        Corner c;
        c.position = s.positions[static_cast<std::size_t>(i)];
        c.normal = s.normals[static_cast<std::size_t>(i)];
        c.colour = s.colours[static_cast<std::size_t>(i)];
        c.uv = s.uvs[static_cast<std::size_t>(i)];
        out.push_back(VertexOf(c));
    }
    return out;
}

void SetIndexBuffer(Model3Gpu& gpu, gfx::Device* device, int g, const std::vector<Model3VBPolygon>& polygons) {
    const auto i = static_cast<std::size_t>(g);
    std::vector<std::uint32_t> indices = FanIndices(polygons);
    ReplaceIndexBuffer(device, gpu.indexBuffers[i], MakeIndexBuffer(device, indices));
    // The count falls to 0 when there is no index buffer, which also makes Refresh3 leave that
    // group's vertex buffer alone.
    gpu.counts[i] = gpu.indexBuffers[i] ? static_cast<std::int32_t>(indices.size()) : 0;
}

void Build3(const Model3& m, Model3Gpu& gpu, gfx::Device* device) {
    const GroupFaces lists(m);
    gpu.vb3 = std::make_unique<Model3VBData3>();
    for (int g = 0; g < GroupCount(m); ++g) {
        Model3VBGroup3& group = gpu.vb3->groups[static_cast<std::size_t>(g)];
        // The hash starts afresh for each group because each has its own vertex buffer, and an
        // index found in another group's stage would point at the wrong vertex.
        StageIndex seen;
        ForGroupFaces(m, lists, g, [&](int, const Model3Face& face) {
            group.polygons.push_back(PolygonOf(group.stage, seen, m, face));
            group.triangleCount += CornerCount(face) - 2;
        });
        // The stage keeps the unskinned positions for good, and skinned is the copy that moves.
        // Skinning from the stage each time prevents one frame's pose from being applied on top of
        // another.
        group.skinned = group.stage.positions;
        const auto i = static_cast<std::size_t>(g);
        ReplaceVertexBuffer(device, gpu.vertexBuffers[i], MakeVertexBuffer(device, StageVertices(group.stage)));
        SetIndexBuffer(gpu, device, g, group.polygons);
    }
}

// Groups faces by the pair of bones they hang on, with one vertex and index buffer per pair inside
// each material group. Faces whose corners disagree about the pair get no batch and are flagged in
// mixed by face number, so the flags hold only while the faces keep their order.
void Build4(const Model3& m, Model3Gpu& gpu, gfx::Device* device) {
    const GroupFaces lists(m);
    // The previous batches' buffers must be destroyed while vb4 still lists them, before the
    // assignment below replaces it.
    Free4(gpu, device);
    gpu.vb4 = std::make_unique<Model3VBData4>();
    gpu.vb4->mixed.assign(static_cast<std::size_t>(m.faceCount > 0 ? m.faceCount : 0), 0);
    const Model3Binding none{};
    for (int g = 0; g < GroupCount(m); ++g) {
        auto& batches = gpu.vb4->groups[static_cast<std::size_t>(g)];
        // Each batch's hash, and the batch of each bone pair (-1 for none yet).
        std::vector<StageIndex> seen;
        // Batch numbers are kept in signed bytes with -1 for none, so kModel3MaxBatches must not
        // go above 128.
        std::vector<std::int8_t> batchOf(256 * 256, -1);
        ForGroupFaces(m, lists, g, [&](int f, const Model3Face& face) {
            const Model3Binding* firstBinding = BindingOf(m, face.corners[0]);
            const Model3Binding& first = firstBinding ? *firstBinding : none;
            bool mixed = false;
            for (int c = 1; c < CornerCount(face); ++c) {
                const Model3Binding* b = BindingOf(m, face.corners[c]);
                const Model3Binding& binding = b ? *b : none;
                // The order of the pair counts: bones 1 and 2 differ from bones 2 and 1. The
                // weight is not compared, since it travels with each vertex.
                if (binding.bone0 != first.bone0 || binding.bone1 != first.bone1) mixed = true;
            }
            int batch = -1;
            if (!mixed) {
                // The first bone is the high byte of the table index and the second the low byte,
                // so bones 3 and 5 use entry 773. When the batches have run out, a new pair stays
                // at -1 while pairs that already have a batch keep taking faces.
                std::int8_t& slot = batchOf[static_cast<std::size_t>(first.bone0) << 8 | first.bone1];
                if (slot < 0 && static_cast<int>(batches.size()) < kModel3MaxBatches) {
                    slot = static_cast<std::int8_t>(batches.size());
                    batches.emplace_back();
                    batches.back().bone0 = first.bone0;
                    batches.back().bone1 = first.bone1;
                    // seen and batches must grow together, because one batch number indexes both.
                    seen.emplace_back();
                }
                batch = slot;
            }
            // A face that no batch can take is drawn apart, like a mixed one.
            if (batch < 0) {
                gpu.vb4->mixed[static_cast<std::size_t>(f)] = 1;
                return;
            }
            Model3VBBatch4& b = batches[static_cast<std::size_t>(batch)];
            b.polygons.push_back(PolygonOf(b.stage, seen[static_cast<std::size_t>(batch)], m, face));
        });
        // The buffers are made only after all faces of the group are placed, since any later face
        // could still have added vertices to a batch.
        for (Model3VBBatch4& b : batches) {
            std::vector<Model3VBBlendVertex> vertices;
            vertices.reserve(static_cast<std::size_t>(b.stage.Count()));
            for (int i = 0; i < b.stage.Count(); ++i) {
                const auto k = static_cast<std::size_t>(i);
                const Vec3& p = b.stage.positions[k];
                const Vec3& n = b.stage.normals[k];
                vertices.push_back({p.x, p.y, p.z, b.stage.bindings[k].weight, n.x, n.y, n.z,
                                    Pack(b.stage.colours[k]), b.stage.uvs[k].u, b.stage.uvs[k].v});
            }
            b.vertexBuffer = MakeVertexBuffer(device, vertices);
            std::vector<std::uint32_t> indices = FanIndices(b.polygons);
            b.indexBuffer = MakeIndexBuffer(device, indices);
            b.indexCount = b.indexBuffer ? static_cast<int>(indices.size()) : 0;
        }
    }
}

// All groups share one stage and one vertex buffer, kept in slot 0, and each group has only its
// own index buffer. A corner used by two groups at the same position and UV therefore has one
// vertex, with the colour from the lower group number.
void Build5(const Model3& m, Model3Gpu& gpu, gfx::Device* device) {
    const GroupFaces lists(m);
    gpu.vb5 = std::make_unique<Model3VBData5>();
    Model3VBData5& d = *gpu.vb5;
    StageIndex seen;
    for (int g = 0; g < GroupCount(m); ++g)
        ForGroupFaces(m, lists, g, [&](int, const Model3Face& face) {
            d.groups[static_cast<std::size_t>(g)].push_back(PolygonOf(d.stage, seen, m, face));
        });
    std::vector<Model3VBBoneVertex> vertices;
    for (int i = 0; i < d.stage.Count(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Vec3& p = d.stage.positions[k];
        const Model3Binding& b = d.stage.bindings[k];
        // The two bone numbers share one field, the first in the low byte and the second in the
        // next: bones 3 and 5 give 0x0503.
        vertices.push_back({p.x, p.y, p.z, b.weight,
                            static_cast<std::uint32_t>(b.bone0) | (static_cast<std::uint32_t>(b.bone1) << 8),
                            Pack(d.stage.colours[k]), d.stage.uvs[k].u, d.stage.uvs[k].v});
    }
    // The vertex buffer waits until every group has been walked, because each group may still add
    // to the shared stage.
    ReplaceVertexBuffer(device, gpu.vertexBuffers[0], MakeVertexBuffer(device, vertices));
    for (int g = 0; g < GroupCount(m); ++g) SetIndexBuffer(gpu, device, g, d.groups[static_cast<std::size_t>(g)]);
}

// Makes vertices and indices in memory and no device buffers. The stage is local to each group, so
// its bindings are gone afterwards and this data cannot be skinned again from here.
void Build9(const Model3& m, Model3Gpu& gpu) {
    const GroupFaces lists(m);
    gpu.vb9 = std::make_unique<Model3VBData9>();
    for (int g = 0; g < GroupCount(m); ++g) {
        Model3VBGroup9& group = gpu.vb9->groups[static_cast<std::size_t>(g)];
        Model3VBStage stage;
        StageIndex seen;
        ForGroupFaces(m, lists, g, [&](int, const Model3Face& face) { group.polygons.push_back(PolygonOf(stage, seen, m, face)); });
        group.vertices = StageVertices(stage);
        group.indices = FanIndices(group.polygons);
    }
}

// ---- the per-frame refresh of the skinned types

// How many entries of an array a count may address.
int Usable(std::int32_t count, std::size_t size) {
    if (count <= 0) return 0;
    return static_cast<std::size_t>(count) < size ? count : static_cast<int>(size);
}

// The first `count` vertices of a buffer, or null when it is not built or holds fewer. Buffers keep
// their contents in memory, so the lock sees the build's colours and UVs and only the moved
// fields need writing.
Model3VBVertex* LockVertices(gfx::Device* device, gfx::VertexBufferId vb, std::size_t count) {
    if (!device || !vb || count == 0) return nullptr;
    // The size is worked out in 64 bits and compared before it is narrowed, because the lock takes
    // a 32-bit length and a wrapped value would lock too little.
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(Model3VBVertex);
    if (bytes > 0xFFFFFFFFu) return nullptr;
    return static_cast<Model3VBVertex*>(device->LockVertexBuffer(vb, 0, static_cast<std::uint32_t>(bytes)));
}

void SetPosition(Model3VBVertex& v, const Vec3& p) { v.x = p.x, v.y = p.y, v.z = p.z; }
void SetNormal(Model3VBVertex& v, const Vec3& n) { v.nx = n.x, v.ny = n.y, v.nz = n.z; }

// Each list vertex names its face and corner; the corner's position number picks the skinned
// position and normal.
void Refresh1(const Model3& m, Model3VBList1& list) {
    const int positions = Usable(m.positionCount, m.skinnedPositions.size());
    // Skinned normals are numbered by position, not by the corner's normal index, so the position
    // count is their limit as well.
    const int normals = Usable(m.positionCount, m.skinnedNormals.size());
    const int faces = Usable(m.faceCount, m.faces.size());
    for (auto& group : list.groups) {
        for (Model3VBListVertex& v : group) {
            // The faces may have changed since the list was built, so the stored face number is
            // tested against the present count before it is used.
            if (v.face < 0 || v.face >= faces || v.corner >= 4) continue;
            const int k = m.faces[static_cast<std::size_t>(v.face)].corners[v.corner].position;
            if (k < 0) continue;
            if (k < positions) SetPosition(v.v, m.skinnedPositions[static_cast<std::size_t>(k)]);
            if (k < normals) SetNormal(v.v, m.skinnedNormals[static_cast<std::size_t>(k)]);
        }
    }
}

void Refresh2(const Model3& m, Model3Gpu& gpu, gfx::Device* device) {
    if (!gpu.vb2) return;
    const int positions = Usable(m.positionCount, m.skinnedPositions.size());
    // Unless normalSkinning is 1 the limit is 0, so the test against it below fails for every
    // vertex and the normals from the build stay in the buffer.
    const int normals = m.normalSkinning == 1 ? Usable(m.positionCount, m.skinnedNormals.size()) : 0;
    const std::size_t groups = std::min<std::size_t>(gpu.counts.size(), gpu.vertexBuffers.size());
    for (std::size_t g = 0; g < groups && g < gpu.vb2->positions.size(); ++g) {
        const std::vector<std::int32_t>& from = gpu.vb2->positions[g];
        const std::int32_t count = gpu.counts[g];
        if (count <= 0 || static_cast<std::size_t>(count) > from.size()) continue;
        // The whole list, then the distinct corners the draw reads.
        const std::vector<std::int32_t>& drawn = gpu.vb2->drawnPositions[g];
        const gfx::VertexBufferId buffers[2] = {
            gpu.vertexBuffers[g], g < gpu.drawnVertexBuffers.size() ? gpu.drawnVertexBuffers[g] : gfx::VertexBufferId{}};
        const std::vector<std::int32_t>* sources[2] = {&from, &drawn};
        for (int b = 0; b < 2; ++b) {
            const std::vector<std::int32_t>& src = *sources[b];
            const auto n = static_cast<std::int32_t>(b == 0 ? count : static_cast<std::int32_t>(src.size()));
            Model3VBVertex* v = LockVertices(device, buffers[b], static_cast<std::size_t>(n));
            // One of the two buffers may be absent without holding up the other. Nothing was
            // locked here, so there is nothing to unlock.
            if (!v) continue;
            // Each vertex is written from its own source entry and the skinned arrays are only
            // read, so the range can be divided freely among the workers.
            Model3_ParallelFor(n, 16384, [&](int begin, int end) {
                for (std::int32_t i = begin; i < end; ++i) {
                    const std::int32_t k = src[static_cast<std::size_t>(i)];
                    if (k < 0) continue;
                    if (k < positions) SetPosition(v[i], m.skinnedPositions[static_cast<std::size_t>(k)]);
                    if (k < normals) SetNormal(v[i], m.skinnedNormals[static_cast<std::size_t>(k)]);
                }
            });
            device->UnlockVertexBuffer(buffers[b]);
        }
    }
}

// Type 3 skins its own staged vertices: the record's skinned arrays are not kept for it.
void Refresh3(const Model3& m, Model3Gpu& gpu, gfx::Device* device) {
    if (!gpu.vb3) return;
    const std::size_t groups = std::min<std::size_t>(gpu.counts.size(), gpu.vertexBuffers.size());
    for (std::size_t g = 0; g < gpu.vb3->groups.size(); ++g) {
        Model3VBGroup3& group = gpu.vb3->groups[g];
        Model3VBStage& s = group.stage;
        const std::size_t n = std::min({s.positions.size(), s.bindings.size(), group.skinned.size()});
        if (n == 0) continue;
        // This runs before the buffer is checked, so the skinned copy follows the pose even when
        // the group has no buffer to write. The pose must be set for this frame beforehand;
        // normals are not touched.
        for (std::size_t i = 0; i < n; ++i) group.skinned[i] = Model3_SkinPosition(m, gpu.pose, s.bindings[i], s.positions[i]);
        if (g >= groups || gpu.counts[g] <= 0) continue;
        Model3VBVertex* v = LockVertices(device, gpu.vertexBuffers[g], n);
        if (!v) continue;
        for (std::size_t i = 0; i < n; ++i) SetPosition(v[i], group.skinned[i]);
        device->UnlockVertexBuffer(gpu.vertexBuffers[g]);
    }
}

}  // namespace

Model3Gpu::Model3Gpu() { Model3Gpu_Reset(*this); }

// Forgets the ids without destroying anything, so it is for a new Model3Gpu or for one that has
// already been released; otherwise the device's buffers and textures would be left with no owner.
void Model3Gpu_Reset(Model3Gpu& gpu) {
    gpu.pose = Model3Pose{};
    gpu.vertexBuffers.assign(kTableSize, {});
    gpu.indexBuffers.assign(kTableSize, {});
    gpu.counts.assign(kTableSize, 0);
    gpu.drawnVertexBuffers.assign(kTableSize, {});
    gpu.textures.assign(kTableSize, {});
    gpu.imageInfo.assign(kTableSize, {});
}

// Destroys the buffers and textures and empties their slots, so a second call finds nothing to
// destroy. The tables keep their length, and counts, imageInfo and the pose keep their values.
// Without a device the ids are dropped but nothing is destroyed, so call it while the device still
// exists.
void Model3Gpu_ReleaseResources(Model3Gpu& gpu, gfx::Device* device) {
    for (auto& vb : gpu.vertexBuffers) ReplaceVertexBuffer(device, vb, {});
    for (auto& vb : gpu.drawnVertexBuffers) ReplaceVertexBuffer(device, vb, {});
    for (auto& ib : gpu.indexBuffers) ReplaceIndexBuffer(device, ib, {});
    for (auto& t : gpu.textures) {
        if (t && device) device->DestroyTexture(t);
        t = {};
    }
    Free4(gpu, device);
    gpu.vb1.reset();
    gpu.vb2.reset();
    gpu.vb3.reset();
    gpu.vb5.reset();
    gpu.vb9.reset();
}

// Takes the same path as the builds, tint first and then packing, so a colour made through it
// matches the one in the buffers.
std::uint32_t Model3VB_PackColour(const Model3Rgba& c, const float tint[4]) { return Pack(Tinted(c, tint)); }

// Types 1 and 2 copy from the record's skinned arrays, so the record must be skinned for the frame
// before this call. Type 3 skins here from gpu.pose instead.
void Model3VB_RefreshSkinned(const Model3& m, Model3Gpu& gpu, gfx::Device* device) {
    switch (m.vbType) {
    case 1:
        if (gpu.vb1) Refresh1(m, *gpu.vb1);
        break;
    case 2: Refresh2(m, gpu, device); break;
    case 3: Refresh3(m, gpu, device); break;
    default: break;  // 4 and 5 skin on the device; 6, 7 and 8 draw unskinned; 9 draws its build
    }
}

// Returns false only when the model or its drawing data is null. True also covers having nothing
// to do and device buffers that could not be made.
bool Model3_RebuildBuffers(Model3* model, Model3Gpu* gpu, gfx::Device* device) {
    if (!model || !gpu) return false;
    // A model without positions returns before the flag is cleared, so it is still built once it
    // has some.
    if (model->positionCount <= 0 || model->positions.empty() || !model->rebuild) return true;
    // The flag is cleared before building, so a failed build is not tried again until someone
    // raises it once more.
    model->rebuild = 0;
    gpu->vb2.reset();  // whatever is built next, the group buffers no longer hold this build
    gpu->vb3.reset();
    gpu->vb5.reset();
    switch (model->vbType) {
    case 1: Build1(*model, *gpu); break;
    case 2: Build2(*model, *gpu, device); break;
    case 3: Build3(*model, *gpu, device); break;
    case 4: Build4(*model, *gpu, device); break;
    case 5:
        // The skinning effect's palette holds 32 bones; a larger skeleton is drawn as type 2.
        if (model->boneCount > kModel3PaletteBones) {
            // The type is changed in the record itself, so later refreshes and draws follow the
            // type 2 path as well. A skeleton of 33 bones ends up here, one of 32 does not.
            model->vbType = 2;
            Build2(*model, *gpu, device);
        } else {
            Build5(*model, *gpu, device);
        }
        break;
    case 8:
        // The displaced copy is not built yet: drawn per face from the record.
        model->vbType = 0;
        break;
    case 9: Build9(*model, *gpu); break;
    default: break;
    }
    return true;
}
