// The editing operations on small records: normals of a cube, subdivision and merging counts,
// each UV mapping kind, automatic binding, bone copy and delete, record copies, and the inputs
// that once read or wrote past the arrays.
#include "model3_fixtures.h"

#include "runtime/core/lib_core.h"
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_bones.h"
#include "runtime/model3/model3_copy.h"
#include "runtime/model3/model3_geometry.h"
#include "runtime/model3/model3_normals.h"
#include "runtime/model3/model3_settings.h"
#include "runtime/model3/model3_uvmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr float kEps = 1e-5f;

void ExpectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, kEps);
    EXPECT_NEAR(v.y, y, kEps);
    EXPECT_NEAR(v.z, z, kEps);
}

std::unique_ptr<Model3> Empty() {
    PreallocateFlag = 0;
    return Model3_Alloc();
}

// Faces of up to four corners, each corner naming position, normal 0, colour 0 and the UV of the
// same number as its position.
void AddFace(Model3& m, std::vector<int> corners, int group = 0) {
    Model3Face f;
    f.cornerCount = static_cast<std::uint8_t>(corners.size());
    for (std::size_t c = 0; c < corners.size(); ++c) f.corners[c] = {corners[c], 0, 0, corners[c]};
    f.group = group;
    if (m.faces.size() <= static_cast<std::size_t>(m.faceCount)) m.faces.resize(static_cast<std::size_t>(m.faceCount) + 1);
    m.faces[static_cast<std::size_t>(m.faceCount++)] = f;
}

void SetPositions(Model3& m, std::vector<Vec3> p) {
    m.positionCount = static_cast<int>(p.size());
    m.uvCount = m.positionCount;
    m.uvs.assign(p.size(), Model3Uv{});
    m.bindings.assign(p.size(), Model3Binding{});
    m.positions = std::move(p);
}

// The unit quad at z = 0, counter-clockwise seen from +z.
std::unique_ptr<Model3> UnitQuad() {
    auto m = Empty();
    SetPositions(*m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->colourCount = 1;
    m->colours = {{10, 20, 30, 40}};
    m->normalCount = 1;
    m->normals = {{0, 0, 1}};
    AddFace(*m, {0, 1, 2, 3});
    return m;
}

// A unit cube on eight shared corners, each face turning outwards.
std::unique_ptr<Model3> Cube() {
    auto m = Empty();
    SetPositions(*m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    AddFace(*m, {0, 3, 2, 1});  // z = 0, normal -z
    AddFace(*m, {4, 5, 6, 7});  // z = 1, +z
    AddFace(*m, {0, 1, 5, 4});  // y = 0, -y
    AddFace(*m, {3, 7, 6, 2});  // y = 1, +y
    AddFace(*m, {0, 4, 7, 3});  // x = 0, -x
    AddFace(*m, {1, 2, 6, 5});  // x = 1, +x
    return m;
}

TEST(Model3Normals, CubeFacesAndCorners) {
    auto m = Cube();
    ASSERT_TRUE(Model3_ComputeNormals(*m, false));
    ExpectVec(m->faces[0].normal, 0, 0, -1);
    ExpectVec(m->faces[1].normal, 0, 0, 1);
    ExpectVec(m->faces[2].normal, 0, -1, 0);
    ExpectVec(m->faces[3].normal, 0, 1, 0);
    ExpectVec(m->faces[4].normal, -1, 0, 0);
    ExpectVec(m->faces[5].normal, 1, 0, 0);
    // Every corner is shared by three faces: the mean of three axes, not renormalised.
    const float t = 1.0f / 3.0f;
    ExpectVec(m->skinnedNormals[0], -t, -t, -t);
    ExpectVec(m->skinnedNormals[6], t, t, t);
    ExpectVec(m->skinnedNormals[5], t, -t, t);
    // Outside the editor the file's normal list stays.
    EXPECT_EQ(m->normalCount, 0);
}

TEST(Model3Normals, SharedUnusedAndDegenerate) {
    auto m = Empty();
    SetPositions(*m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, -1}, {9, 9, 9}, {2, 0, 0}, {3, 0, 0}});
    AddFace(*m, {0, 1, 2});  // (0, 0, 1)
    AddFace(*m, {0, 1, 3});  // (0, 1, 0)
    AddFace(*m, {0, 5, 6});  // on a line: no direction
    AddFace(*m, {0, 1});     // a line: no normal
    ASSERT_TRUE(Model3_ComputeNormals(*m, false));
    ExpectVec(m->faces[0].normal, 0, 0, 1);
    ExpectVec(m->faces[1].normal, 0, 1, 0);
    ExpectVec(m->faces[2].normal, 0, 0, 0);
    ExpectVec(m->skinnedNormals[0], 0, 0.5f, 0.5f);
    ExpectVec(m->skinnedNormals[2], 0, 0, 1);  // one face: its unit normal
    ExpectVec(m->skinnedNormals[4], 0, 0, 0);  // no face
    ExpectVec(m->skinnedNormals[5], 0, 0, 0);  // only the line
}

TEST(Model3Normals, NormalListRebuildGrowsTheArray) {
    // A model read with no normals at all: the rebuild needs one entry per distinct corner normal.
    auto m = Cube();
    m->normalCount = 0;
    m->normals.assign(1, Vec3{});
    ASSERT_TRUE(Model3_ComputeNormals(*m, true));
    EXPECT_EQ(m->normalCount, 8);
    ASSERT_GE(m->normals.size(), 8u);
    for (int f = 0; f < m->faceCount; ++f) {
        for (int c = 0; c < 4; ++c) {
            const Model3Corner& k = m->faces[f].corners[c];
            ASSERT_LT(k.normal, m->normalCount);
            const Vec3& n = m->normals[k.normal];
            const Vec3& want = m->skinnedNormals[k.position];
            EXPECT_EQ(n.x, want.x);
            EXPECT_EQ(n.y, want.y);
            EXPECT_EQ(n.z, want.z);
        }
    }
    // The displaced-copy type rebuilds the list outside the editor too; other types leave it.
    auto d = Cube();
    d->vbType = 8;
    ASSERT_TRUE(Model3_ComputeNormals(*d, false));
    EXPECT_EQ(d->normalCount, 8);
}

TEST(Model3Normals, IndicesPastTheArraysAreReset) {
    auto m = UnitQuad();
    m->faces[0].corners[2].position = 4000;
    m->faces[0].corners[1].normal = -7;
    m->faceCount = 1;
    ASSERT_TRUE(Model3_ComputeNormals(*m, true));
    EXPECT_EQ(m->faces[0].corners[2].position, 0);
    EXPECT_LT(m->faces[0].corners[1].normal, m->normalCount);
}

TEST(Model3Geometry, SubdivideUnitQuad) {
    auto m = UnitQuad();
    m->faces[0].group = 0;
    ASSERT_TRUE(Model3_Subdivide(*m, false));
    ASSERT_EQ(m->faceCount, 4);
    EXPECT_EQ(m->positionCount, 4 + 16);
    EXPECT_EQ(m->normalCount, 1 + 16);
    EXPECT_EQ(m->colourCount, 1 + 16);
    EXPECT_EQ(m->uvCount, 4 + 16);
    // Quad q's corners in order: (P0, P01, M, P30), (P01, P1, P12, M), (M, P12, P2, P23),
    // (P30, M, P23, P3).
    const Vec3 want[4][4] = {{{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.5f, 0}, {0, 0.5f, 0}},
                             {{0.5f, 0, 0}, {1, 0, 0}, {1, 0.5f, 0}, {0.5f, 0.5f, 0}},
                             {{0.5f, 0.5f, 0}, {1, 0.5f, 0}, {1, 1, 0}, {0.5f, 1, 0}},
                             {{0, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 1, 0}, {0, 1, 0}}};
    for (int q = 0; q < 4; ++q) {
        const Model3Face& f = m->faces[q];
        EXPECT_EQ(f.cornerCount, 4);
        EXPECT_EQ(f.group, 0);
        ExpectVec(f.normal, 0, 0, 1);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(f.corners[c].position, 4 + 4 * q + c);  // new entries of its own
            const Vec3& p = m->positions[f.corners[c].position];
            ExpectVec(p, want[q][c].x, want[q][c].y, want[q][c].z);
            // The UVs of the unit quad equal its x and y.
            EXPECT_NEAR(m->uvs[f.corners[c].uv].u, want[q][c].x, kEps);
            EXPECT_NEAR(m->uvs[f.corners[c].uv].v, want[q][c].y, kEps);
            EXPECT_EQ(m->colours[f.corners[c].colour].g, 20.0f);
            ExpectVec(m->normals[f.corners[c].normal], 0, 0, 1);
        }
    }
    // The merge afterwards leaves the nine points of a 3 x 3 grid.
    ASSERT_TRUE(Model3_MergeDuplicates(*m, false));
    EXPECT_EQ(m->positionCount, 9);
    EXPECT_EQ(m->uvCount, 9);
    EXPECT_EQ(m->colourCount, 1);
    EXPECT_EQ(m->faceCount, 4);
    ExpectVec(m->skinnedNormals[m->faces[0].corners[2].position], 0, 0, 1);
}

TEST(Model3Geometry, SubdivideKeepsOtherFacesFirstAndTheGroup) {
    auto m = UnitQuad();
    m->groupCount = 3;
    m->faces[0].group = 2;
    AddFace(*m, {0, 1, 2}, 1);  // a triangle after the quad
    AddFace(*m, {0, 1, 2, 3}, 0);
    ASSERT_TRUE(Model3_Subdivide(*m, false));
    ASSERT_EQ(m->faceCount, 1 + 8);
    EXPECT_EQ(m->faces[0].cornerCount, 3);
    EXPECT_EQ(m->faces[0].group, 1);
    for (int q = 1; q <= 4; ++q) EXPECT_EQ(m->faces[q].group, 2);
    for (int q = 5; q <= 8; ++q) EXPECT_EQ(m->faces[q].group, 0);
    EXPECT_EQ(m->positionCount, 4 + 32);
    EXPECT_EQ(m->bindings[20].autoBind, 1);  // new positions are open to automatic binding
}

TEST(Model3Geometry, SubdivideStopsAtTheMaximumCounts) {
    const int faces = ZV.maxFaceCount;
    auto m = UnitQuad();
    AddFace(*m, {0, 1, 2, 3});
    ZV.maxFaceCount = 6;  // room for one split (2 + 3 faces), not two
    const bool whole = Model3_Subdivide(*m, false);
    ZV.maxFaceCount = faces;
    EXPECT_FALSE(whole);
    EXPECT_EQ(m->faceCount, 5);
    EXPECT_EQ(m->faces[0].cornerCount, 4);  // the quad left whole
    EXPECT_EQ(m->positionCount, 4 + 16);
}

TEST(Model3Geometry, MergeKeepsFirstBindingsAndDropsUnused) {
    auto m = Empty();
    // Two triangles on separate but equal corners (one with -0), and an unused position.
    SetPositions(*m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {7, 7, 7}});
    for (int v = 0; v < 7; ++v) m->bindings[v] = {static_cast<std::uint8_t>(v), 0, 1.0f, 0};
    AddFace(*m, {0, 1, 2});
    AddFace(*m, {3, 4, 5});
    ASSERT_TRUE(Model3_MergeDuplicates(*m, false));
    EXPECT_EQ(m->positionCount, 3);
    EXPECT_EQ(m->uvCount, 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m->faces[1].corners[c].position, m->faces[0].corners[c].position);
    EXPECT_EQ(m->bindings[0].bone0, 0);
    EXPECT_EQ(m->bindings[1].bone0, 1);
    EXPECT_EQ(m->bindings[2].bone0, 2);

    // A NaN equals nothing: each use is its own entry, and the lists grow to hold them.
    auto n = Empty();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetPositions(*n, {{nan, 0, 0}});
    AddFace(*n, {0, 0, 0, 0});
    ASSERT_TRUE(Model3_MergeDuplicates(*n, false));
    EXPECT_EQ(n->positionCount, 4);
    EXPECT_GE(n->positions.size(), 4u);
    EXPECT_GE(n->skinnedNormals.size(), 4u);
}

TEST(Model3Geometry, DeleteFace) {
    auto m = Cube();
    EXPECT_FALSE(Model3_DeleteFace(*m, 6));
    EXPECT_FALSE(Model3_DeleteFace(*m, -1));
    ASSERT_TRUE(Model3_DeleteFace(*m, 1));
    EXPECT_EQ(m->faceCount, 5);
    EXPECT_EQ(m->faces[1].corners[0].position, 0);  // the old face 2
    EXPECT_EQ(m->faces[1].corners[2].position, 5);
    EXPECT_EQ(m->positionCount, 8);
}

// One group of faces for a mapping kind, each corner with a UV of its own.
std::unique_ptr<Model3> Mapped(int kind, std::vector<Vec3> positions, std::vector<std::vector<int>> faces) {
    auto m = Empty();
    SetPositions(*m, std::move(positions));
    m->groupCount = 2;
    for (auto& f : faces) AddFace(*m, f, 1);
    m->groups[1].uvMapping = static_cast<std::uint8_t>(kind);
    return m;
}

struct PlanarCase {
    const char* what;
    int kind;
    Vec3 corner;  // the corner whose UV is checked
    float u, v;
};

TEST(Model3UvMap, PlanarKinds) {
    // A box from (-1, -1, -1) to (1, 1, 1) seen from each side: centre 0, extent 2, so
    // u = 0.5 + a / 2 and v = 0.5 - b / 2.
    const PlanarCase cases[] = {
        {"front: x right, y up", 0, {1, 1, -1}, 1.0f, 0.0f},
        {"front, opposite corner", 0, {-1, -1, 1}, 0.0f, 1.0f},
        {"top: x and z", 1, {1, -1, -1}, 1.0f, 1.0f},
        {"side: z and y", 2, {-1, 1, 1}, 1.0f, 0.0f},
    };
    for (const PlanarCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = Mapped(c.kind, {{-1, -1, -1}, {1, 1, 1}, c.corner}, {{0, 1, 2}});
        ASSERT_TRUE(Model3_AutoMapGroupUV(*m, 1));
        EXPECT_NEAR(m->uvs[2].u, c.u, kEps);
        EXPECT_NEAR(m->uvs[2].v, c.v, kEps);
    }
}

TEST(Model3UvMap, PlanarOffsetScaleCentreAndFlatBox) {
    auto m = Mapped(0, {{1, 0, 0}, {3, 2, 0}, {2, 1, 0}}, {{0, 1, 2}});
    m->groups[1].uvOffset[0] = 0.25f;
    m->groups[1].uvOffset[1] = 0.5f;
    m->groups[1].uvScale[0] = 2.0f;
    ASSERT_TRUE(Model3_AutoMapGroupUV(*m, 1));
    // The box centre (2, 1) is added to the coordinate: u = 2 + 0.5 - 0.25 + (3 - 2) / 2 / 2.
    EXPECT_NEAR(m->uvs[1].u, 2.5f, kEps);
    EXPECT_NEAR(m->uvs[1].v, 1.0f + 0.5f + 0.5f - 0.5f, kEps);

    // A group flat in y has no extent to divide by: v rests at the centre's value.
    auto f = Mapped(0, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, {{0, 1, 2}});
    f->groups[1].uvScale[0] = 0.0f;
    ASSERT_TRUE(Model3_AutoMapGroupUV(*f, 1));
    for (int v = 0; v < 3; ++v) {
        EXPECT_TRUE(std::isfinite(f->uvs[v].u));
        EXPECT_NEAR(f->uvs[v].v, 0.5f, kEps);
    }
}

TEST(Model3UvMap, PerFaceHandAndOtherGroups) {
    auto m = Mapped(5, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
    m->uvs[3] = {0.3f, 0.3f};
    AddFace(*m, {3, 3, 3}, 0);  // another group: untouched
    ASSERT_TRUE(Model3_AutoMapGroupUV(*m, 1));
    EXPECT_EQ(m->uvs[0].u, 0.0f);
    EXPECT_EQ(m->uvs[0].v, 0.0f);
    EXPECT_EQ(m->uvs[1].u, 1.0f);
    EXPECT_EQ(m->uvs[1].v, 0.0f);
    EXPECT_EQ(m->uvs[2].u, 1.0f);
    EXPECT_EQ(m->uvs[2].v, 1.0f);
    EXPECT_EQ(m->uvs[3].u, 0.3f);

    m->groups[1].uvMapping = 10;  // by hand
    m->uvs[0] = {0.7f, 0.7f};
    ASSERT_TRUE(Model3_AutoMapGroupUV(*m, 1));
    EXPECT_EQ(m->uvs[0].u, 0.7f);
    EXPECT_FALSE(Model3_AutoMapGroupUV(*m, 2));
    EXPECT_FALSE(Model3_AutoMapGroupUV(*m, -1));
}

TEST(Model3UvMap, CylinderSeamAndTriangles) {
    // A quad on the unit cylinder from 54 to 126 degrees, across the seam at +z: u is
    // angle / 360 - 0.25, plus 1 when negative, so 0.9 and 0.1; the seam pass lifts 0.1 to 1.1.
    const float a = 54.0f * 3.14159265f / 180.0f, b = 126.0f * 3.14159265f / 180.0f;
    auto m = Mapped(3, {{std::cos(a), 0, std::sin(a)}, {std::cos(b), 0, std::sin(b)},
                        {std::cos(b), 1, std::sin(b)}, {std::cos(a), 1, std::sin(a)}},
                    {{0, 1, 2, 3}});
    ASSERT_TRUE(Model3_AutoMapGroupUV(*m, 1));
    EXPECT_NEAR(m->uvs[0].u, 0.9f, 1e-4f);
    EXPECT_NEAR(m->uvs[1].u, 1.1f, 1e-4f);
    EXPECT_NEAR(m->uvs[2].u, 1.1f, 1e-4f);
    EXPECT_NEAR(m->uvs[3].u, 0.9f, 1e-4f);
    // v = (top - y) / height x 0.5 + 0.25.
    EXPECT_NEAR(m->uvs[0].v, 0.75f, kEps);
    EXPECT_NEAR(m->uvs[3].v, 0.25f, kEps);

    // A triangle with its tip on the axis becomes a quad repeating its first corner, the tip takes
    // the u of a neighbour, and the drawing data is asked to follow.
    auto t = Mapped(3, {{0, 2, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 1, 2}});
    ASSERT_TRUE(Model3_AutoMapGroupUV(*t, 1));
    EXPECT_EQ(t->faces[0].cornerCount, 4);
    EXPECT_EQ(t->faces[0].corners[3].position, 0);
    EXPECT_EQ(t->rebuild, 1);
    // Corner 1 at angle 0 gives u 0.75 (0 - 0.25 + 1), corner 2 at 270 degrees gives 0.5; the tip
    // and its repeat share one UV, which takes the larger of the two.
    EXPECT_NEAR(t->uvs[1].u, 0.75f, kEps);
    EXPECT_NEAR(t->uvs[2].u, 0.5f, kEps);
    EXPECT_NEAR(t->uvs[0].u, 0.75f, kEps);
    EXPECT_EQ(t->uvs[0].v, 0.0f);  // on the axis above 0
}

TEST(Model3UvMap, Sphere) {
    auto m = Mapped(4, {{1, 2, 0}, {-1, 0, 0}, {0, 1, -1}}, {{0, 1, 2}});
    ASSERT_TRUE(Model3_AutoMapGroupUV(*m, 1));
    // v = (top - y) / height; u from the angle: 0 -> 0.75, 180 -> 0.25, 270 -> 0.5.
    EXPECT_NEAR(m->uvs[0].v, 0.0f, kEps);
    EXPECT_NEAR(m->uvs[1].v, 1.0f, kEps);
    EXPECT_NEAR(m->uvs[2].v, 0.5f, kEps);
    EXPECT_NEAR(m->uvs[1].u, 0.25f, 1e-4f);
    EXPECT_NEAR(m->uvs[2].u, 0.5f, 1e-4f);
    EXPECT_NEAR(m->uvs[0].u, 0.75f, 1e-4f);
}

// Root, bone 1 at (0, 1, 0) with child bone 2 at (0, 2, 0), bone 3 at (5, 0, 0).
std::unique_ptr<Model3> Skeleton() {
    auto m = Empty();
    m->boneCount = 4;
    m->bones[1].position = {0, 1, 0};
    m->bones[2].position = {0, 1, 0};
    m->bones[2].parent = 1;
    m->bones[3].position = {5, 0, 0};
    return m;
}

TEST(Model3Bones, AutoBindToTheNearestCentre) {
    // Centres: bone 1 is the mean of its origin and bone 2's, (0, 1.5, 0); bone 2 (0, 2, 0);
    // bone 3 (5, 0, 0).
    auto m = Skeleton();
    SetPositions(*m, {{0, 1.4f, 0}, {0, 1.9f, 0}, {4, 0, 0}, {0, 1.75f, 0}, {1e6f, 0, 0}, {0, 0, 0}});
    m->bindings[5] = {3, 2, 0.25f, 0};  // not open: kept
    ASSERT_TRUE(Model3_AutoBindBones(*m));
    const int want[] = {1, 2, 3, 1, 1};
    for (int v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(m->bindings[v].bone0, want[v]);
        EXPECT_EQ(m->bindings[v].bone1, 0);
        EXPECT_EQ(m->bindings[v].weight, 1.0f);
    }
    EXPECT_EQ(m->bindings[5].bone0, 3);
    EXPECT_EQ(m->bindings[5].weight, 0.25f);

    // With the root alone there is no bone to choose from: the root.
    auto r = Empty();
    r->boneCount = 1;
    SetPositions(*r, {{1, 1, 1}});
    ASSERT_TRUE(Model3_AutoBindBones(*r));
    EXPECT_EQ(r->bindings[0].bone0, 0);
}

TEST(Model3Bones, DeleteMovesLaterBonesDown) {
    auto m = Skeleton();  // parents 0, 0, 1, 0
    m->bones[3].parent = 2;  // parents 0, 0, 1, 2
    m->bones[3].name = "three";
    m->bones[3].tracks[0] = {Model3BoneKey{}, Model3BoneKey{20, {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}}};
    SetPositions(*m, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    m->bindings[0] = {3, 1, 0.5f, 0};
    m->bindings[1] = {2, 3, 0.5f, 0};
    m->bindings[2] = {1, 0, 1.0f, 0};
    ASSERT_TRUE(Model3_DeleteBone(*m, 2));
    EXPECT_EQ(m->boneCount, 3);
    EXPECT_EQ(m->bones[0].parent, 0);
    EXPECT_EQ(m->bones[1].parent, 0);
    EXPECT_EQ(m->bones[2].parent, 0);
    EXPECT_EQ(m->bones[2].name, "three");
    ASSERT_EQ(m->bones[2].tracks[0].size(), 2u);
    EXPECT_EQ(m->bones[2].tracks[0][1].frame, 20);
    EXPECT_EQ(m->bindings[0].bone0, 2);
    EXPECT_EQ(m->bindings[0].bone1, 1);
    EXPECT_EQ(m->bindings[1].bone0, 2);  // named the deleted bone: now the bone that moved in
    EXPECT_EQ(m->bindings[1].bone1, 2);
    EXPECT_EQ(m->bindings[2].bone0, 1);

    // Parents above the deleted bone drop by one.
    auto p = Skeleton();
    p->boneCount = 5;
    p->bones[4].parent = 3;
    ASSERT_TRUE(Model3_DeleteBone(*p, 1));
    EXPECT_EQ(p->bones[1].parent, 0);  // old bone 2, child of the deleted bone
    EXPECT_EQ(p->bones[3].parent, 2);  // old bone 4, child of old bone 3

    // Bone numbers outside the count are refused, and the last bone stays.
    EXPECT_FALSE(Model3_DeleteBone(*p, 4));
    EXPECT_FALSE(Model3_DeleteBone(*p, -1));
    auto one = Empty();
    one->boneCount = 1;
    EXPECT_TRUE(Model3_DeleteBone(*one, 0));
    EXPECT_EQ(one->boneCount, 1);
}

TEST(Model3Bones, CopyBoneCopiesEveryTrack) {
    auto m = Skeleton();
    Model3_ResizeMotions(*m, 2);
    m->bones[2].tracks[1] = {Model3BoneKey{5, {1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    m->bones[2].scale = {2, 2, 2};
    m->bones[3].rowOpen = 1;
    ASSERT_TRUE(Model3_CopyBone(*m, 2, 3));
    EXPECT_EQ(m->bones[3].name, m->bones[2].name);
    EXPECT_EQ(m->bones[3].parent, 1);
    EXPECT_EQ(m->bones[3].scale.x, 2.0f);
    EXPECT_EQ(m->bones[3].rowOpen, 1);  // not copied
    ASSERT_EQ(m->bones[3].tracks.size(), 2u);
    ASSERT_EQ(m->bones[3].tracks[1].size(), 1u);
    EXPECT_EQ(m->bones[3].tracks[1][0].frame, 5);
    EXPECT_FALSE(Model3_CopyBone(*m, 128, 1));
    EXPECT_FALSE(Model3_CopyBone(*m, 1, -1));
    // Over the root: the root stays its own parent.
    ASSERT_TRUE(Model3_CopyBone(*m, 2, 0));
    EXPECT_EQ(m->bones[0].parent, 0);
}

TEST(Model3Copy, CopyRecordCopiesWhatItShould) {
    auto src = MakeRichModel();
    src->currentFrame = 7;
    src->currentMotion = 1;
    src->vbType = 4;
    auto dst = Empty();
    dst->folder = "keep";
    Model3_CopyRecord(*src, *dst, true);
    EXPECT_EQ(dst->positionCount, 4);
    EXPECT_EQ(dst->positions.size(), 5u);  // the count plus one
    EXPECT_EQ(dst->faces.size(), 3u);
    EXPECT_EQ(dst->positions[3].z, 0.5f);
    EXPECT_EQ(dst->bindings[2].weight, 0.25f);
    EXPECT_EQ(dst->faces[1].corners[2].position, 3);
    EXPECT_EQ(dst->groupCount, 2);
    EXPECT_EQ(dst->groups[1].name, "服 (赤)");
    EXPECT_EQ(dst->textures[2].fileName, "tex/sub/b.png");
    EXPECT_EQ(dst->motions.size(), 2u);
    EXPECT_EQ(dst->motions[0].name, "歩く");
    EXPECT_EQ(dst->boneCount, 3);
    EXPECT_EQ(dst->bones[1].name, "腕");
    EXPECT_EQ(dst->bones[0].tracks[0].size(), 2u);
    for (const Model3Bone& b : dst->bones) EXPECT_EQ(b.tracks.size(), 2u);
    EXPECT_EQ(dst->currentFrame, 7);
    EXPECT_EQ(dst->currentMotion, 1);
    EXPECT_EQ(dst->vbType, 4);
    EXPECT_EQ(dst->rebuild, 1);
    // Not copied.
    EXPECT_EQ(dst->lighting, 1);
    EXPECT_EQ(dst->folder, "keep");
    EXPECT_EQ(dst->edge, 0);
}

TEST(Model3Copy, WithoutReallocGrowsOnlyWhatIsShort) {
    auto src = Cube();
    PreallocateFlag = 1;
    ZV.maxVertexCount = 64;
    const int faces = ZV.maxFaceCount;
    ZV.maxFaceCount = 16;
    auto big = Model3_Alloc();
    ZV.maxVertexCount = 4 * 65000;
    ZV.maxFaceCount = faces;
    Model3_CopyRecord(*src, *big, false);
    EXPECT_EQ(big->positions.size(), 64u);  // a preallocated record keeps its arrays
    EXPECT_EQ(big->faceCount, 6);

    auto small = Empty();  // arrays too short for the copy
    Model3_CopyRecord(*src, *small, false);
    EXPECT_GE(small->positions.size(), 8u);
    EXPECT_GE(small->faces.size(), 6u);
    EXPECT_EQ(small->positions[6].z, 1.0f);

    Model3_CopyRecord(*small, *small, true);  // onto itself: nothing
    EXPECT_EQ(small->positionCount, 8);
}

TEST(Model3Settings, VBTypeAndLighting) {
    auto m = Empty();
    ASSERT_TRUE(Model3_SetVBType(*m, 3, true));
    EXPECT_EQ(m->vbType, 2);
    EXPECT_EQ(m->rebuild, 1);
    ASSERT_TRUE(Model3_SetVBType(*m, 4, false));
    EXPECT_EQ(m->vbType, 4);
    ASSERT_TRUE(Model3_SetVBType(*m, 5, true));
    EXPECT_EQ(m->vbType, 5);
    ASSERT_TRUE(Model3_SetLighting(*m, 0));
    EXPECT_EQ(m->lighting, 0);
}

}  // namespace
