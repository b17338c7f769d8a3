// Matrix and vector helpers the renderer takes from the device layer.
//
// Does: row-vector, left-handed matrices (a point is a row on the left: p' = p * M), depth 0..1,
// the same conventions the device's transforms use. TransformCoord divides by w.
// Does not: replace the system's own math (runtime/core), which has its own rules.
#pragma once

namespace plat::gfx {

struct Vec2 { float x = 0, y = 0; };
struct Vec3 { float x = 0, y = 0, z = 0; };
struct Vec4 { float x = 0, y = 0, z = 0, w = 0; };

struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Matrix Identity() { return Matrix{}; }
};

Matrix MatrixMultiply(const Matrix& a, const Matrix& b);  // a then b
// False (and `out` unchanged) when the matrix is singular.
bool MatrixInverse(const Matrix& in, Matrix& out, float* determinant = nullptr);
Matrix MatrixTranspose(const Matrix& in);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float radians);
Matrix MatrixRotationY(float radians);
Matrix MatrixRotationZ(float radians);
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
Matrix MatrixPerspectiveLH(float width, float height, float zNear, float zFar);
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);

Vec3 Vec3Normalize(const Vec3& v);  // the zero vector stays zero
float Vec3Dot(const Vec3& a, const Vec3& b);
Vec3 Vec3Cross(const Vec3& a, const Vec3& b);
float Vec3Length(const Vec3& v);
Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m);   // (v, 1) * m, divided by w
Vec3 Vec3TransformNormal(const Vec3& v, const Matrix& m);  // (v, 0) * m
Vec4 Vec3Transform(const Vec3& v, const Matrix& m);        // (v, 1) * m
Vec4 Vec4Transform(const Vec4& v, const Matrix& m);

struct Viewport;
// Object space to screen pixels through world, view and projection and the viewport
// (z mapped into the viewport's depth range).
Vec3 Vec3Project(const Vec3& v, const Viewport& viewport, const Matrix& projection, const Matrix& view,
                 const Matrix& world);

}  // namespace plat::gfx
