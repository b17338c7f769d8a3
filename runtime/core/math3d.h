// The library's own float math: vectors, quaternions and 4 x 4 matrices for bone keys, object
// rotations, world matrices, the planar shadow and key interpolation.
//
// Does: row-vector matrices (a point is a row vector on the left, p' = p x M, translation in the
// fourth row), laid out row by row like the device's matrices so one can be handed over as is;
// angles in degrees; results written to the first argument; inputs read before the output is
// written, so the output may be one of the inputs.
// Does not: allocate, divide by w, or share anything with the device's own matrix helpers.
//
// Quaternions are (x, y, z, w) with the identity (0, 0, 0, 1). Quat_ToMatrix lays its matrix out
// as the transpose of the usual row-vector rotation of the same quaternion: bone keys, object
// rotations and the key editors all depend on that layout, and Quat_FromMatrix is its inverse.
#pragma once

struct Vec3 {
    float x, y, z;
};

struct Quat {
    float x, y, z, w;
};

// m[row][column]; m[3][0..2] is the translation.
struct Matrix {
    float m[4][4];
};

static_assert(sizeof(Matrix) == 16 * sizeof(float), "a matrix is 16 packed floats");

// Quaternions.
void Quat_Identity(Quat& out);
void Quat_ToMatrix(Matrix& out, float x, float y, float z, float w);
// The quaternion of a rotation matrix laid out as Quat_ToMatrix lays it out; w >= 0.
void Quat_FromMatrix(Quat& out, const Matrix& m);
// The axis is taken as given (not normalised); degrees become radians by dividing by 57.32.
void Quat_FromAxisAngleDeg(Quat& out, float ax, float ay, float az, float degrees);
// Divides by the length; a length below 1e-7 gives the identity.
void Quat_Normalize(Quat& q);
// Conjugate over the squared length; the identity when the squared length is not above 0.
void Quat_Inverse(Quat& out, float x, float y, float z, float w);
// q := q (x) o (Hamilton product, q on the left), then normalised.
void Quat_MultiplyNormalize(Quat& q, const Quat& o);

// Matrices.
void Matrix_Identity(Matrix& out);
void Matrix_Copy(Matrix& out, const Matrix& source);
// out := a x b.
void Matrix_Multiply(Matrix& out, const Matrix& a, const Matrix& b);
void Matrix_Translation(Matrix& out, float x, float y, float z);
void Matrix_Scaling(Matrix& out, float sx, float sy, float sz);
// Rotations by degrees (x 2 pi / 360); Z's first two rows are (c, s, 0, 0) and (-s, c, 0, 0).
void Matrix_RotationXDeg(Matrix& out, float degrees);
void Matrix_RotationYDeg(Matrix& out, float degrees);
void Matrix_RotationZDeg(Matrix& out, float degrees);
// scaling x Quat_ToMatrix(q) x translation.
void Matrix_FromQuatPosScale(Matrix& out, float px, float py, float pz, float qx, float qy, float qz,
                             float qw, float sx, float sy, float sz);
// The world matrix of a placement: S x Rx(angleX) x Ry(angleY) x Rz(-angleZ) x T. Note the angle
// order of the arguments: Y first, then X, then Z.
void Matrix_ComposeEulerDeg(Matrix& out, float tx, float ty, float tz, float angleY, float angleX,
                            float angleZ, float sx, float sy, float sz);
// Flattens along the direction (dx, dy, dz) onto the plane y = 0: (x, y, z) goes to
// (x - y dx/dy, 0, z - y dz/dy). A direction that does not reach the plane (|dy| below 1e-6,
// light along the ground) has no shadow: false, and out flattens straight down instead.
bool Matrix_PlanarShadow(Matrix& out, float dx, float dy, float dz);

// Vectors.
// (x, y, z, 1) x m, first three components, no division by w.
void Vec3_TransformCoord(Vec3& out, float x, float y, float z, const Matrix& m);

// Catmull-Rom between p1 (t = 0) and p2 (t = 1), all in single precision.
float Math_CatmullRom(float p0, float p1, float p2, float p3, float t);
