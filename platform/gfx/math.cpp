// Matrix and vector helpers (row-vector, left-handed).
#include "platform/gfx/math.h"

#include <cmath>

#include "platform/gfx/types.h"

namespace plat::gfx {

// Builds 4x4 transforms and applies them to vectors, with no state kept between calls. The
// translation, scaling, rotation and projection builders start from the identity that a default
// Matrix holds and write only the cells that differ, so a changed default would break them.
// Because points are rows on the left, the left factor of a product acts first, translation sits
// in row 3, and the view axes sit in columns. Vec4Transform does the arithmetic for the other
// transform helpers, which differ in the w they feed in and in what they do with the w that comes
// out. Vec3Project chains the whole path from object space to screen.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// Works on a double copy of the input, so `in` and `out` may be the same matrix. The determinant
// is stored before the singularity test and so is set on failure too. Go by the return value, not
// by that float: a scaling of 1e-20 on three axes has a determinant near 1e-60, which inverts here
// but reads 0 once narrowed to float.
bool MatrixInverse(const Matrix& in, Matrix& out, float* determinant) {
    // Cofactor expansion in double precision; singular matrices are reported, not divided by.
    double a[16], inv[16];
    for (int i = 0; i < 16; ++i) a[i] = in.m[i / 4][i % 4];
    // The sixteen terms form the adjugate, the cofactors already transposed, so dividing by the
    // determinant is all that remains. They are filled column by column: inv[0], inv[4], inv[8]
    // and inv[12] come first and are the ones the determinant needs.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Row 0 of the input times column 0 of the adjugate.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (determinant) *determinant = static_cast<float>(det);
    // Only an exact zero or a non-finite value counts as singular; a tiny determinant still goes
    // on to the division.
    if (det == 0.0 || !std::isfinite(det)) return false;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
    return true;
}

Matrix MatrixTranspose(const Matrix& in) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = in.m[j][i];
    return r;
}

// The offsets are multiplied by w, so Vec3Transform (w = 1) moves a point by them while
// Vec3TransformNormal (w = 0) ignores them.
Matrix MatrixTranslation(float x, float y, float z) {
    Matrix r;
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix MatrixScaling(float x, float y, float z) {
    Matrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

// A positive angle turns +y toward +z: at a quarter turn the row (0, 1, 0) becomes (0, 0, 1).
Matrix MatrixRotationX(float a) {
    Matrix r;
    float c = std::cos(a), s = std::sin(a);
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

// The minus sign sits in row 0 here, unlike in the X and Z versions, so that a positive angle
// turns +z toward +x.
Matrix MatrixRotationY(float a) {
    Matrix r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

// A positive angle turns +x toward +y.
Matrix MatrixRotationZ(float a) {
    Matrix r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

// Example: eye (0, 0, -5) looking at the origin with up (0, 1, 0) gives the plain x, y and z axes
// and 5 in m[3][2], so the origin lands 5 units ahead. If `up` is parallel to the view direction,
// or eye equals at, the zero result of Vec3Normalize carries through and the matrix is singular.
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    Vec3 z = Vec3Normalize({at.x - eye.x, at.y - eye.y, at.z - eye.z});
    Vec3 x = Vec3Normalize(Vec3Cross(up, z));
    // Already of unit length, since z and x are perpendicular unit vectors. The operand order
    // keeps the basis left-handed.
    Vec3 y = Vec3Cross(z, x);
    Matrix r;
    r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x; r.m[0][3] = 0;
    r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y; r.m[1][3] = 0;
    r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z; r.m[2][3] = 0;
    // Moves the eye to the origin, measured along the new axes.
    r.m[3][0] = -Vec3Dot(x, eye);
    r.m[3][1] = -Vec3Dot(y, eye);
    r.m[3][2] = -Vec3Dot(z, eye);
    r.m[3][3] = 1;
    return r;
}

// w and h are the size of the view volume at the near plane: x = w / 2 at z = zn projects to 1.
Matrix MatrixPerspectiveLH(float w, float h, float zn, float zf) {
    Matrix r;
    r.m[0][0] = 2 * zn / w;
    r.m[1][1] = 2 * zn / h;
    r.m[2][2] = zf / (zf - zn);
    // Copies view-space z into w, so the later divide by w gives the perspective shrink. The
    // identity's 1 in m[3][3] has to be cleared for this to hold.
    r.m[2][3] = 1;
    // With zn = 1 and zf = 5, m[2][2] is 1.25 and this is -1.25: z = 1 gives 0 / 1 = 0, and z = 5
    // gives 5 / 5 = 1.
    r.m[3][2] = zn * zf / (zn - zf);
    r.m[3][3] = 0;
    return r;
}

// fovY is the full vertical angle in radians; a quarter turn gives a yScale of 1. Aspect is width
// over height, so a wide view shrinks x. The depth terms equal those of MatrixPerspectiveLH.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
    float yScale = 1.0f / std::tan(fovY / 2);
    Matrix r;
    r.m[0][0] = yScale / aspect;
    r.m[1][1] = yScale;
    r.m[2][2] = zf / (zf - zn);
    r.m[2][3] = 1;
    r.m[3][2] = -zn * zf / (zf - zn);
    r.m[3][3] = 0;
    return r;
}

Matrix MatrixOrthoOffCenterLH(float l, float rt, float b, float t, float zn, float zf) {
    Matrix r;
    r.m[0][0] = 2 / (rt - l);
    r.m[1][1] = 2 / (t - b);
    r.m[2][2] = 1 / (zf - zn);
    r.m[3][0] = (l + rt) / (l - rt);
    r.m[3][1] = (t + b) / (b - t);
    r.m[3][2] = zn / (zn - zf);
    return r;
}

float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Swapping the operands negates the result; x cross y gives z.
Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Vec3Length(const Vec3& v) { return std::sqrt(Vec3Dot(v, v)); }
Vec3 Vec3Normalize(const Vec3& v) {
    float l = Vec3Length(v);
    // Avoids 0 / 0, which would spread NaN into whatever matrix is built from the result.
    if (l == 0.0f) return {0, 0, 0};
    return {v.x / l, v.y / l, v.z / l};
}

Vec4 Vec4Transform(const Vec4& v, const Matrix& m) {
    Vec4 r;
    r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
    r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
    r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
    r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
    return r;
}
Vec4 Vec3Transform(const Vec3& v, const Matrix& m) { return Vec4Transform({v.x, v.y, v.z, 1}, m); }
// With an affine matrix w stays 1 and the divide changes nothing; with a perspective matrix w is
// the view-space z.
Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m) {
    Vec4 r = Vec3Transform(v, m);
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}
// The result is not renormalized, so any scale in the matrix changes its length.
Vec3 Vec3TransformNormal(const Vec3& v, const Matrix& m) {
    Vec4 r = Vec4Transform({v.x, v.y, v.z, 0}, m);
    return {r.x, r.y, r.z};
}

Vec3 Vec3Project(const Vec3& v, const Viewport& vp, const Matrix& projection, const Matrix& view,
                 const Matrix& world) {
    Matrix m = MatrixMultiply(MatrixMultiply(world, view), projection);
    Vec3 c = Vec3TransformCoord(v, m);
    // Clip y points up and screen y points down, hence 1 - c.y. In an 800 x 600 viewport at (0,
    // 0), c = (0, 0) lands on (400, 300) and c.y = 1 on the top edge.
    return {vp.x + (1.0f + c.x) * vp.width * 0.5f, vp.y + (1.0f - c.y) * vp.height * 0.5f,
            vp.minZ + c.z * (vp.maxZ - vp.minZ)};
}

}  // namespace plat::gfx
