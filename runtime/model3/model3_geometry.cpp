/*
 * Edits a model's faces and vertex lists in place: taking one face out, cutting quads into four,
 * and rebuilding the lists without repeated values. The last two finish the record first, then
 * write vertex data after or over the existing entries, renumber the face corners to match, and
 * recompute the normals once the faces are final. The stored counts, not the vector lengths, say
 * how much of each list is live, so a vector may stay longer than its count.
 */
#include "runtime/model3/model3_geometry.h"

#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_exact.h"
#include "runtime/model3/model3_normals.h"
#include "runtime/model3/model3_sanitize.h"

#include <algorithm>
#include <vector>

namespace {

// Writes entry i, growing the array when it is shorter (a record that was not preallocated).
template <class T>
void Put(std::vector<T>& array, std::int32_t i, const T& value) {
    const std::size_t k = static_cast<std::size_t>(i);
    // Resizing may move the storage, so value must not refer to an element of this same array.
    if (array.size() <= k) array.resize(k + 1);
    array[k] = value;
}

Vec3 Mid(const Vec3& a, const Vec3& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}; }
Model3Uv Mid(const Model3Uv& a, const Model3Uv& b) { return {(a.u + b.u) * 0.5f, (a.v + b.v) * 0.5f}; }

// A split adds 16 entries to each list, four corners for each of four quads, so a list must start
// at least 16 below the maximum. With a maximum of 1000, a count of 984 still passes and ends at
// 1000.
bool SplitFits(const Model3& m, std::int32_t facesAfter) {
    const std::int32_t v = ZV.maxVertexCount - 16;
    return facesAfter <= ZV.maxFaceCount && m.positionCount <= v && m.normalCount <= v &&
           m.colourCount <= v && m.uvCount <= v;
}

}  // namespace

bool Model3_DeleteFace(Model3& m, int face) {
    const int count = std::min<std::int32_t>(m.faceCount, static_cast<std::int32_t>(m.faces.size()));
    if (face < 0 || face >= count) return false;
    // With five faces and face 2 removed, faces 3 and 4 move to places 2 and 3 and the count
    // becomes 4. The vector keeps its length, so the slot past the count is stale.
    std::move(m.faces.begin() + face + 1, m.faces.begin() + count, m.faces.begin() + face);
    m.faceCount = count - 1;
    return true;
}

bool Model3_Subdivide(Model3& m, bool editorHost) {
    Model3_FinishRead(m);
    const std::int32_t faces = m.faceCount;
    std::vector<Model3Face> kept, added;
    kept.reserve(static_cast<std::size_t>(faces));
    bool whole = true;
    std::int32_t total = faces;
    for (std::int32_t f = 0; f < faces; ++f) {
        const Model3Face& face = m.faces[static_cast<std::size_t>(f)];
        if (face.cornerCount != 4) {
            kept.push_back(face);
            continue;
        }
        // The totals only grow, so once one quad does not fit, all later quads stay whole too. The
        // face total rises by 3 because four quads replace one.
        if (!SplitFits(m, total + 3)) {
            kept.push_back(face);
            whole = false;
            continue;
        }
        total += 3;
        Vec3 p[4];
        Model3Uv t[4];
        for (int c = 0; c < 4; ++c) {
            p[c] = m.positions[static_cast<std::size_t>(face.corners[c].position)];
            t[c] = m.uvs[static_cast<std::size_t>(face.corners[c].uv)];
        }
        const Vec3 centre{(p[0].x + p[1].x + p[2].x + p[3].x) * 0.25f, (p[0].y + p[1].y + p[2].y + p[3].y) * 0.25f,
                          (p[0].z + p[1].z + p[2].z + p[3].z) * 0.25f};
        const Model3Uv tc{(t[0].u + t[1].u + t[2].u + t[3].u) * 0.25f, (t[0].v + t[1].v + t[2].v + t[3].v) * 0.25f};
        const Vec3 p01 = Mid(p[0], p[1]), p12 = Mid(p[1], p[2]), p23 = Mid(p[2], p[3]), p30 = Mid(p[3], p[0]);
        const Model3Uv t01 = Mid(t[0], t[1]), t12 = Mid(t[1], t[2]), t23 = Mid(t[2], t[3]), t30 = Mid(t[3], t[0]);
        // New quad q keeps old corner q in slot q, which preserves the winding and lets the loop
        // below address the old corner by the same number.
        const Vec3 qp[4][4] = {{p[0], p01, centre, p30}, {p01, p[1], p12, centre}, {centre, p12, p[2], p23},
                               {p30, centre, p23, p[3]}};
        const Model3Uv qt[4][4] = {{t[0], t01, tc, t30}, {t01, t[1], t12, tc}, {tc, t12, t[2], t23},
                                   {t30, tc, t23, t[3]}};
        // All four corners of new quad q take the normal and colour of old corner q; only
        // positions and UVs are interpolated.
        for (int q = 0; q < 4; ++q) {
            // Copies taken before the arrays grow.
            const Vec3 normal = m.normals[static_cast<std::size_t>(face.corners[q].normal)];
            const Model3Rgba colour = m.colours[static_cast<std::size_t>(face.corners[q].colour)];
            Model3Face out;
            out.cornerCount = 4;
            out.group = face.group;
            for (int c = 0; c < 4; ++c) {
                Model3Corner& k = out.corners[c];
                k.position = m.positionCount++;
                k.normal = m.normalCount++;
                k.colour = m.colourCount++;
                k.uv = m.uvCount++;
                Put(m.positions, k.position, qp[q][c]);
                Put(m.bindings, k.position, Model3Binding{});
                Put(m.normals, k.normal, normal);
                Put(m.colours, k.colour, colour);
                Put(m.uvs, k.uv, qt[q][c]);
            }
            added.push_back(out);
        }
    }
    m.faceCount = static_cast<std::int32_t>(kept.size() + added.size());
    if (m.faces.size() < static_cast<std::size_t>(m.faceCount)) m.faces.resize(static_cast<std::size_t>(m.faceCount));
    // Ten faces with two quads that both fit give 8 kept and 8 added, 16 in all. Both lists hold
    // copies, so overwriting the faces from the front loses nothing.
    std::copy(kept.begin(), kept.end(), m.faces.begin());
    std::copy(added.begin(), added.end(), m.faces.begin() + static_cast<std::ptrdiff_t>(kept.size()));
    // Normals depend only on the final faces, so once at the end gives what once per quad would.
    Model3_ComputeNormals(m, editorHost);
    return whole;
}

bool Model3_MergeDuplicates(Model3& m, bool editorHost) {
    Model3_FinishRead(m);
    // One entry is copied even when a count is 0, so each list must hold at least one by now, and
    // a corner index of 0 has a value to read.
    const std::vector<Vec3> positions(m.positions.begin(), m.positions.begin() + std::max(m.positionCount, 1));
    const std::vector<Model3Binding> bindings(m.bindings.begin(), m.bindings.begin() + std::max(m.positionCount, 1));
    const std::vector<Model3Rgba> colours(m.colours.begin(), m.colours.begin() + std::max(m.colourCount, 1));
    const std::vector<Model3Uv> uvs(m.uvs.begin(), m.uvs.begin() + std::max(m.uvCount, 1));
    m.positionCount = 0;
    m.colourCount = 0;
    m.uvCount = 0;
    Model3ExactIndex<3> positionIndex;
    Model3ExactIndex<4> colourIndex;
    Model3ExactIndex<2> uvIndex;
    for (std::int32_t f = 0; f < m.faceCount; ++f) {
        Model3Face& face = m.faces[static_cast<std::size_t>(f)];
        for (int c = 0; c < face.cornerCount; ++c) {
            Model3Corner& k = face.corners[c];
            // The values come from the copies, so the lists are rebuilt in place. A NaN equals
            // nothing and is appended at each use, so a list may grow past its old count.
            const Vec3& p = positions[static_cast<std::size_t>(k.position)];
            // The binding is not part of the key: positions with equal coordinates but different
            // bones become one, with the binding of the first use. Corners reading values A, B, A
            // get indices 0, 1, 0.
            const float pv[3] = {p.x, p.y, p.z};
            int i = positionIndex.Find(pv);
            if (i < 0) {
                i = m.positionCount++;
                Put(m.positions, i, p);
                Put(m.bindings, i, bindings[static_cast<std::size_t>(k.position)]);
                positionIndex.Add(pv, i);
            }
            k.position = i;

            const Model3Rgba& rgba = colours[static_cast<std::size_t>(k.colour)];
            const float cv[4] = {rgba.r, rgba.g, rgba.b, rgba.a};
            i = colourIndex.Find(cv);
            if (i < 0) {
                i = m.colourCount++;
                Put(m.colours, i, rgba);
                colourIndex.Add(cv, i);
            }
            k.colour = i;

            const Model3Uv& uv = uvs[static_cast<std::size_t>(k.uv)];
            const float uvv[2] = {uv.u, uv.v};
            i = uvIndex.Find(uvv);
            if (i < 0) {
                i = m.uvCount++;
                Put(m.uvs, i, uv);
                uvIndex.Add(uvv, i);
            }
            k.uv = i;
        }
    }
    Model3_ComputeNormals(m, editorHost);
    return true;
}
