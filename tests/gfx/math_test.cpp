// The device-layer math: row vectors, left-handed, depth 0..1.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/math.h"
#include "platform/gfx/types.h"

namespace {

using namespace plat::gfx;

// Pushes points with known answers through the matrix and vector helpers. Points are rows
// multiplied from the left, so translation sits in row 3, w comes from column 3, and a product
// applies its left factor first. Each test builds its own inputs, so their order does not matter.
// Results that go through trigonometry are compared with a tolerance.
TEST(GfxMath, LookAtPutsTheTargetOnThePositiveZAxis) {
    Matrix v = MatrixLookAtLH({0, 0, -15}, {0, 0, 0}, {0, 1, 0});
    Vec3 t = Vec3TransformCoord({0, 0, 0}, v);
    EXPECT_NEAR(t.x, 0, 1e-5);
    EXPECT_NEAR(t.y, 0, 1e-5);
    EXPECT_NEAR(t.z, 15, 1e-5);
    // Left-handed: +x stays to the right when looking down +z.
    EXPECT_GT(Vec3TransformCoord({1, 0, 0}, v).x, 0);
    Matrix a = MatrixLookAtLH({3, 4, 5}, {-1, 2, 0}, {0, 1, 0});
    Vec3 p = Vec3TransformCoord({-1, 2, 0}, a);
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 0, 1e-5);
    // The view keeps distances: eye to target is (-4, -2, -5), so the depth is the square root of
    // 45, about 6.71.
    EXPECT_NEAR(p.z, std::sqrt(16.0f + 4 + 25), 1e-4);
}

TEST(GfxMath, PerspectiveMapsNearAndFarToZeroAndOne) {
    const float pi = 3.14159265f;
    Matrix p = MatrixPerspectiveFovLH(pi / 4, 1280.0f / 720.0f, 0.1f, 64000.0f);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 0.1f}, p).z, 0.0f, 1e-5);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 64000.0f}, p).z, 1.0f, 1e-5);
    // The top of the field of view at distance d is d * tan(pi / 8): y = 1 there.
    float d = 10;
    EXPECT_NEAR(Vec3TransformCoord({0, d * std::tan(pi / 8), d}, p).y, 1.0f, 1e-4);
    Matrix q = MatrixPerspectiveLH(4, 4, 1, 65000);
    // The near plane is 4 wide at z = 1, so x = 2 is its right edge and maps to 1.
    EXPECT_NEAR(Vec3TransformCoord({2, 0, 1}, q).x, 1.0f, 1e-5);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 1}, q).z, 0.0f, 1e-5);
}

TEST(GfxMath, TransformCoordDividesByWAndTransformDoesNot) {
    Matrix m = Matrix::Identity();
    m.m[3][3] = 2;
    m.m[0][3] = 1;  // w = x + 2
    // w = 2 * 1 + 2 = 4, so x is 2 / 4 and z is 6 / 4.
    Vec3 c = Vec3TransformCoord({2, 4, 6}, m);
    EXPECT_FLOAT_EQ(c.x, 0.5f);
    EXPECT_FLOAT_EQ(c.z, 1.5f);
    Vec4 t = Vec3Transform({2, 4, 6}, m);
    EXPECT_FLOAT_EQ(t.x, 2);
    EXPECT_FLOAT_EQ(t.w, 4);
    Vec4 d = Vec4Transform({1, 0, 0, 0}, MatrixTranslation(5, 5, 5));
    EXPECT_FLOAT_EQ(d.x, 1);  // directions do not move
    EXPECT_FLOAT_EQ(d.y, 0);
}

TEST(GfxMath, RotationsAndOrder) {
    const float half = 3.14159265f / 2;
    Vec3 y = Vec3TransformCoord({1, 0, 0}, MatrixRotationY(half));
    EXPECT_NEAR(y.z, -1, 1e-6);  // left-handed: +x turns toward -z about +y
    Vec3 x = Vec3TransformCoord({0, 1, 0}, MatrixRotationX(half));
    EXPECT_NEAR(x.z, 1, 1e-6);
    Vec3 z = Vec3TransformCoord({1, 0, 0}, MatrixRotationZ(half));
    EXPECT_NEAR(z.y, 1, 1e-6);
    // a then b: scale first, then translate.
    Vec3 p = Vec3TransformCoord({1, 1, 1}, MatrixMultiply(MatrixScaling(2, 3, 4), MatrixTranslation(1, 0, 0)));
    // (1, 1, 1) scales to (2, 3, 4) and moves to x = 3; the other order would give x = 4.
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 3);
    EXPECT_FLOAT_EQ(p.z, 4);
}

TEST(GfxMath, InverseAndSingularMatrices) {
    Matrix m = MatrixMultiply(MatrixMultiply(MatrixRotationY(0.7f), MatrixScaling(2, 1, 0.5f)), MatrixTranslation(3, -2, 9));
    Matrix inv;
    float det = 0;
    ASSERT_TRUE(MatrixInverse(m, inv, &det));
    // Rotation and translation have determinant 1, so only the scale counts: 2 * 1 * 0.5 = 1.
    EXPECT_NEAR(det, 1.0f, 1e-5);
    Matrix id = MatrixMultiply(m, inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(id.m[i][j], i == j ? 1.0f : 0.0f, 1e-5);
    Matrix keep = MatrixTranslation(7, 7, 7);
    Matrix flat = MatrixScaling(1, 0, 1);
    EXPECT_FALSE(MatrixInverse(flat, keep));
    EXPECT_FLOAT_EQ(keep.m[3][0], 7);  // untouched
    // A zero vector has no direction; normalizing it must give zero, not NaN.
    EXPECT_EQ(Vec3Normalize({0, 0, 0}).x, 0.0f);
}

TEST(GfxMath, ProjectLandsTheTargetInTheViewportCentre) {
    Viewport vp{0, 0, 1280, 720, 0, 1};
    Matrix view = MatrixLookAtLH({0, 0, -15}, {0, 0, 0}, {0, 1, 0});
    Matrix proj = MatrixPerspectiveFovLH(3.14159265f / 4, 1280.0f / 720.0f, 0.1f, 64000.0f);
    Vec3 s = Vec3Project({0, 0, 0}, vp, proj, view, Matrix::Identity());
    // The view axis hits the middle of the viewport: 1280 / 2 and 720 / 2.
    EXPECT_NEAR(s.x, 640, 1e-3);
    EXPECT_NEAR(s.y, 360, 1e-3);
    Vec3 up = Vec3Project({0, 1, 0}, vp, proj, view, Matrix::Identity());
    EXPECT_LT(up.y, 360);  // screen y runs down
}

}  // namespace
