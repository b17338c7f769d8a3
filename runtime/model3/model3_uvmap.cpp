/*
 * Writes texture coordinates for the corners of one material group from their positions. A first
 * pass measures the group's box, a second computes u and v by the group's mapping kind, and for
 * the two round kinds a third repairs faces at the axis and the seam. Coordinates are written into
 * the shared UV list, so corners with the same UV index, even in different faces, end up with the
 * same value.
 */
#include "runtime/model3/model3_uvmap.h"

#include "runtime/model3/model3_sanitize.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kTurn = 6.28318f;
constexpr float kAxisBand = 0.1f;

// A flat box or a zero scale gives 0 instead of a division by zero.
float Over(float x, float d) { return d == 0.0f ? 0.0f : x / d; }

// The two coordinates a planar or round kind measures the box in.
bool BoxAxes(int kind, const Vec3& p, float& a, float& b) {
    // For an unlisted kind a and b stay unset, so the result has to be tested unless the kind is
    // known. Kinds 3 and 4 later use only b, the height.
    switch (kind) {
    case 0:
    case 3:
    case 4: a = p.x, b = p.y; return true;
    case 1: a = p.x, b = p.z; return true;
    case 2: a = p.z, b = p.y; return true;
    default: return false;
    }
}

bool OnAxis(const Vec3& p) { return std::fabs(p.x) + std::fabs(p.z) < kAxisBand; }

float AroundU(const Vec3& p) {
    float theta = std::atan2(p.z, p.x);
    if (theta < 0.0f) theta += kTurn;
    // The quarter turn puts the seam on the +z side: +z gives about 0, -x 0.25, -z 0.5 and +x
    // 0.75.
    float u = theta / kTurn - 0.25f;
    if (u < 0.0f) u += 1.0f;
    return u;
}

// The face's corners on the axis take the u of the corners beside them, and a face crossing the
// seam has its small u values lifted past 1, so no face spans the whole texture backwards.
void MendSeam(Model3& m, Model3Face& face) {
    // The triangle becomes a quad whose fourth corner repeats the first, UV index included. That
    // changes the stored face for good, so the drawing data must be rebuilt.
    if (face.cornerCount == 3) {
        face.corners[3] = face.corners[0];
        face.cornerCount = 4;
        m.rebuild = 1;
    }
    auto u = [&](int c) -> float& { return m.uvs[static_cast<std::size_t>(face.corners[c].uv)].u; };
    auto at = [&](int c) -> const Vec3& { return m.positions[static_cast<std::size_t>(face.corners[c].position)]; };
    int axis[2] = {0, 0}, other[2] = {0, 0};
    int axes = 0, others = 0;
    for (int c = 0; c < face.cornerCount; ++c) {
        if (OnAxis(at(c))) {
            if (axes < 2) axis[axes++] = c;
        } else if (others < 2) {
            other[others++] = c;
        }
    }
    // Both pairs are sorted by u so that the lower axis corner takes the lower neighbour:
    // neighbours at 0.2 and 0.4 pass on 0.2 and 0.4. A place not filled above still names corner
    // 0.
    if (u(axis[1]) < u(axis[0])) std::swap(axis[0], axis[1]);
    if (u(other[1]) < u(other[0])) std::swap(other[0], other[1]);
    if (axes > 0) {
        u(axis[0]) = u(other[0]);
        u(axis[1]) = u(other[1]);
    }
    bool high = false;
    for (int c = 0; c < face.cornerCount; ++c) high = high || u(c) > 0.75f;
    if (!high) return;
    for (int c = 0; c < face.cornerCount; ++c) {
        // A face with u of 0.9, 0.95 and 0.05 ends with 1.05 in place of 0.05, spanning 0.15 of
        // the texture instead of 0.9.
        if (u(c) < 0.25f) u(c) += 1.0f;
    }
}

}  // namespace

bool Model3_AutoMapGroupUV(Model3& m, int g) {
    if (g < 0 || g >= m.groupCount || g >= static_cast<int>(m.groups.size())) return false;
    // Runs before any corner is followed, so the position and UV indices below address real
    // entries and corner counts stay within 1 to 4. A bad group number has already returned,
    // leaving the model untouched.
    Model3_FinishRead(m);
    const Model3Group& group = m.groups[static_cast<std::size_t>(g)];
    const int kind = group.uvMapping;
    auto inGroup = [&](const Model3Face& face) { return face.group == g; };
    auto position = [&](const Model3Corner& k) -> const Vec3& {
        return m.positions[static_cast<std::size_t>(k.position)];
    };

    // The limits start inverted so that the first corner replaces them. They stay inverted for
    // kinds without box axes, which do not use the box.
    float amin = 99999.0f, amax = -99999.0f, bmin = 99999.0f, bmax = -99999.0f;
    for (std::int32_t f = 0; f < m.faceCount; ++f) {
        const Model3Face& face = m.faces[static_cast<std::size_t>(f)];
        if (!inGroup(face)) continue;
        for (int c = 0; c < face.cornerCount; ++c) {
            float a, b;
            if (!BoxAxes(kind, position(face.corners[c]), a, b)) continue;
            if (a < amin) amin = a;
            if (a > amax) amax = a;
            if (b < bmin) bmin = b;
            if (b > bmax) bmax = b;
        }
    }
    const float ra = amax - amin, rb = bmax - bmin;
    const float ca = (amax + amin) * 0.5f, cb = (bmax + bmin) * 0.5f;
    const float ou = group.uvOffset[0], ov = group.uvOffset[1];
    const float su = group.uvScale[0], sv = group.uvScale[1];
    static const Model3Uv kSquare[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    for (std::int32_t f = 0; f < m.faceCount; ++f) {
        const Model3Face& face = m.faces[static_cast<std::size_t>(f)];
        if (!inGroup(face)) continue;
        for (int c = 0; c < face.cornerCount; ++c) {
            const Vec3& p = position(face.corners[c]);
            Model3Uv& uv = m.uvs[static_cast<std::size_t>(face.corners[c].uv)];
            float a, b;
            switch (kind) {
            case 0:
            case 1:
            case 2:
                BoxAxes(kind, p, a, b);
                // With x from 2 to 6 the centre and the range are both 4. For a = 6, a scale of 2
                // and no offset, u = 4 + 0.5 + 0.5 / 2 = 4.75. In v the term is subtracted, so v
                // falls as b rises.
                uv.u = ca + 0.5f - ou + Over(Over(a - ca, ra), su);
                uv.v = cb + 0.5f + ov - Over(Over(b - cb, rb), sv);
                break;
            case 3:
                if (OnAxis(p)) {
                    uv.u = 0.25f;
                    uv.v = p.y > 0.0f ? 0.0f : 1.0f;
                } else {
                    uv.u = AroundU(p);
                    // Off the axis v runs from 0.25 at the top of the box to 0.75 at the bottom;
                    // corners on the axis get 0 or 1 by the sign of y.
                    uv.v = Over(bmax - p.y, rb) * 0.5f + 0.25f;
                }
                break;
            case 4:
                uv.u = AroundU(p);
                uv.v = Over(bmax - p.y, rb);
                break;
            case 5: uv = kSquare[c]; break;
            default: break;
            }
        }
    }

    // A separate pass, because MendSeam compares the u values of a whole face and needs all of
    // them written first.
    if (kind == 3 || kind == 4) {
        for (std::int32_t f = 0; f < m.faceCount; ++f) {
            Model3Face& face = m.faces[static_cast<std::size_t>(f)];
            if (inGroup(face) && face.cornerCount >= 3) MendSeam(m, face);
        }
    }
    return true;
}
