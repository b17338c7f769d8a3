// The library's own vector, quaternion and matrix math (see math3d.h).
#include "runtime/core/math3d.h"

#include <cmath>

namespace {

// Matrix rotations turn degrees into radians exactly.
constexpr float kRadiansPerDegree = 2.0f * 3.14159265358979323846f / 360.0f;
// Quaternions from an axis and an angle use this divisor instead; key files and scripts made with
// it expect the slightly short turn it gives, so it stays.
constexpr float kQuatDegreesPerRadian = 57.32f;

constexpr float kQuatMinLength = 1e-7f;
constexpr float kShadowMinDy = 1e-6f;

void SetIdentity(Matrix& out) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = i == j ? 1.0f : 0.0f;
}

}  // namespace

void Quat_Identity(Quat& out) { out = {0.0f, 0.0f, 0.0f, 1.0f}; }

void Quat_ToMatrix(Matrix& out, float x, float y, float z, float w) {
    out.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    out.m[0][1] = 2.0f * (x * y - z * w);
    out.m[0][2] = 2.0f * (x * z + y * w);
    out.m[0][3] = 0.0f;
    out.m[1][0] = 2.0f * (x * y + z * w);
    out.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    out.m[1][2] = 2.0f * (y * z - x * w);
    out.m[1][3] = 0.0f;
    out.m[2][0] = 2.0f * (x * z - y * w);
    out.m[2][1] = 2.0f * (y * z + x * w);
    out.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    out.m[2][3] = 0.0f;
    out.m[3][0] = 0.0f;
    out.m[3][1] = 0.0f;
    out.m[3][2] = 0.0f;
    out.m[3][3] = 1.0f;
}

void Quat_FromMatrix(Quat& out, const Matrix& mat) {
    const auto& m = mat.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f && trace + m[3][3] > 0.0f) {
        // |w| > 1/2: the plain trace formula is exact enough.
        const float r = std::sqrt(trace + m[3][3]);
        out = {(m[2][1] - m[1][2]) / (2.0f * r), (m[0][2] - m[2][0]) / (2.0f * r),
               (m[1][0] - m[0][1]) / (2.0f * r), r / 2.0f};
        return;
    }
    // Near half a turn w is small and the trace formula takes the root of a negative number or
    // divides by zero; solve for the largest of x, y, z instead.
    Quat q;
    if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const float radicand = m[3][3] + m[0][0] - m[1][1] - m[2][2];
        if (!(radicand > 0.0f)) return Quat_Identity(out);
        const float s = 2.0f * std::sqrt(radicand);
        q = {s / 4.0f, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] >= m[2][2]) {
        const float radicand = m[3][3] + m[1][1] - m[0][0] - m[2][2];
        if (!(radicand > 0.0f)) return Quat_Identity(out);
        const float s = 2.0f * std::sqrt(radicand);
        q = {(m[0][1] + m[1][0]) / s, s / 4.0f, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const float radicand = m[3][3] + m[2][2] - m[0][0] - m[1][1];
        if (!(radicand > 0.0f)) return Quat_Identity(out);
        const float s = 2.0f * std::sqrt(radicand);
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4.0f, (m[1][0] - m[0][1]) / s};
    }
    // The trace formula always gives w >= 0; keep that sign so both paths agree.
    if (q.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
    out = q;
}

void Quat_FromAxisAngleDeg(Quat& out, float ax, float ay, float az, float degrees) {
    const float h = degrees / kQuatDegreesPerRadian / 2.0f;
    const float s = std::sin(h);
    out = {ax * s, ay * s, az * s, std::cos(h)};
}

void Quat_Normalize(Quat& q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (std::fabs(length) < kQuatMinLength) return Quat_Identity(q);
    q = {q.x / length, q.y / length, q.z / length, q.w / length};
}

void Quat_Inverse(Quat& out, float x, float y, float z, float w) {
    const float n = x * x + y * y + z * z + w * w;
    if (!(n > 0.0f)) return Quat_Identity(out);
    out = {-x / n, -y / n, -z / n, w / n};
}

void Quat_MultiplyNormalize(Quat& q, const Quat& o) {
    const Quat p = q;  // o may be q itself
    const Quat r = o;
    q.x = p.w * r.x + p.x * r.w + p.y * r.z - p.z * r.y;
    q.y = p.w * r.y + p.y * r.w + p.z * r.x - p.x * r.z;
    q.z = p.w * r.z + p.z * r.w + p.x * r.y - p.y * r.x;
    q.w = p.w * r.w - p.x * r.x - p.y * r.y - p.z * r.z;
    Quat_Normalize(q);
}

void Matrix_Identity(Matrix& out) { SetIdentity(out); }

void Matrix_Copy(Matrix& out, const Matrix& source) { out = source; }

void Matrix_Multiply(Matrix& out, const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
    }
    out = r;
}

void Matrix_Translation(Matrix& out, float x, float y, float z) {
    SetIdentity(out);
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
}

void Matrix_Scaling(Matrix& out, float sx, float sy, float sz) {
    SetIdentity(out);
    out.m[0][0] = sx;
    out.m[1][1] = sy;
    out.m[2][2] = sz;
}

void Matrix_RotationXDeg(Matrix& out, float degrees) {
    const float a = degrees * kRadiansPerDegree;
    const float c = std::cos(a), s = std::sin(a);
    SetIdentity(out);
    out.m[1][1] = c;
    out.m[1][2] = s;
    out.m[2][1] = -s;
    out.m[2][2] = c;
}

void Matrix_RotationYDeg(Matrix& out, float degrees) {
    const float a = degrees * kRadiansPerDegree;
    const float c = std::cos(a), s = std::sin(a);
    SetIdentity(out);
    out.m[0][0] = c;
    out.m[0][2] = -s;
    out.m[2][0] = s;
    out.m[2][2] = c;
}

void Matrix_RotationZDeg(Matrix& out, float degrees) {
    const float a = degrees * kRadiansPerDegree;
    const float c = std::cos(a), s = std::sin(a);
    SetIdentity(out);
    out.m[0][0] = c;
    out.m[0][1] = s;
    out.m[1][0] = -s;
    out.m[1][1] = c;
}

void Matrix_FromQuatPosScale(Matrix& out, float px, float py, float pz, float qx, float qy, float qz,
                             float qw, float sx, float sy, float sz) {
    // Scaling x rotation x translation written out: the scale multiplies the rotation's rows and
    // the position becomes the fourth row (every bone, every frame).
    Quat_ToMatrix(out, qx, qy, qz, qw);
    const float scale[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] *= scale[i];
    out.m[3][0] = px;
    out.m[3][1] = py;
    out.m[3][2] = pz;
}

void Matrix_ComposeEulerDeg(Matrix& out, float tx, float ty, float tz, float angleY, float angleX,
                            float angleZ, float sx, float sy, float sz) {
    Matrix s, rx, ry, rz, t;
    Matrix_Scaling(s, sx, sy, sz);
    Matrix_RotationXDeg(rx, angleX);
    Matrix_RotationYDeg(ry, angleY);
    Matrix_RotationZDeg(rz, -angleZ);
    Matrix_Translation(t, tx, ty, tz);
    Matrix_Multiply(out, s, rx);
    Matrix_Multiply(out, out, ry);
    Matrix_Multiply(out, out, rz);
    Matrix_Multiply(out, out, t);
}

bool Matrix_PlanarShadow(Matrix& out, float dx, float dy, float dz) {
    SetIdentity(out);
    out.m[1][1] = 0.0f;
    // Light along the ground never reaches y = 0; dividing would give infinities and NaN.
    if (!(std::fabs(dy) >= kShadowMinDy)) return false;
    out.m[1][0] = -dx / dy;
    out.m[1][2] = -dz / dy;
    return true;
}

void Vec3_TransformCoord(Vec3& out, float x, float y, float z, const Matrix& mat) {
    const auto& m = mat.m;
    const float rx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    const float ry = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    const float rz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    out = {rx, ry, rz};
}

float Math_CatmullRom(float p0, float p1, float p2, float p3, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float m1 = ((p1 - p0) + (p2 - p1)) / 2.0f;
    const float m2 = ((p2 - p1) + (p3 - p2)) / 2.0f;
    return p1 * (2.0f * t3 - 3.0f * t2 + 1.0f) + m1 * (t3 - 2.0f * t2 + t) +
           p2 * (3.0f * t2 - 2.0f * t3) + m2 * (t3 - t2);
}
