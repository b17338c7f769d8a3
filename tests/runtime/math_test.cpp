// The runtime's own math, checked against values worked out by hand or by a second, independent
// formula in double precision (Rodrigues' rotation, the quaternion sandwich product).
#include "runtime/core/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The reference side works in double, so its own rounding stays far below the tolerances used on
// the float results.
constexpr double kPi = 3.14159265358979323846;

// A point, direction or axis on the reference side, kept apart from the runtime's float Vec3 so
// that the two calculations share no code.
struct D3 {
    double x, y, z;
};

// There is no guard for a zero vector, which would divide by 0 and give NaN, so callers must pass
// an axis with some length.
D3 Normalized(D3 v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// Right-handed rotation of p about the unit axis by the angle in radians (Rodrigues).
D3 Rodrigues(D3 p, D3 k, double angle) {
    // The result is p cos + (k x p) sin + k (k . p)(1 - cos), which holds just for a k of length
    // 1. For example (1, 0, 0) about Z by 90 degrees has cross product (0, 1, 0) and dot product
    // 0, so it lands on (0, 1, 0).
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = k.x * p.x + k.y * p.y + k.z * p.z;
    const D3 cross{k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x};
    return {p.x * c + cross.x * s + k.x * dot * (1 - c), p.y * c + cross.y * s + k.y * dot * (1 - c),
            p.z * c + cross.z * s + k.z * dot * (1 - c)};
}

// A quaternion in double with w last, in the same order as the runtime's Quat.
struct DQ {
    double x, y, z, w;
};

// The product a b, where order matters: (1, 0, 0, 0) times (0, 1, 0, 0) gives z = 1, and the other
// way round gives z = -1.
DQ Hamilton(DQ a, DQ b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// conj(q) p q: what a row vector multiplied by Quat_ToMatrix(q) must give, that matrix being the
// transpose of the usual one.
D3 Sandwich(DQ q, D3 p) {
    // The conjugate stands in for the inverse, so q must have length 1. The point travels as a
    // quaternion with w = 0. With the conjugate on the left the turn runs backwards: a quarter
    // turn about Z sends (1, 0, 0) to (0, -1, 0).
    const DQ c{-q.x, -q.y, -q.z, q.w};
    const DQ r = Hamilton(Hamilton(c, {p.x, p.y, p.z, 0}), q);
    return {r.x, r.y, r.z};
}

// Uses the exact pi, unlike Quat_FromAxisAngleDeg with its 57.32 divisor, so the two differ
// slightly for the same angle. Angles above 180 give a negative w: 200 degrees has w = cos 100,
// about -0.174.
Quat QuatOf(D3 axis, double degrees) {
    const D3 k = Normalized(axis);
    const double h = degrees * kPi / 180.0 / 2.0;
    return {float(k.x * std::sin(h)), float(k.y * std::sin(h)), float(k.z * std::sin(h)),
            float(std::cos(h))};
}

// The point is narrowed to float before the call, so the runtime function works at its own
// precision and the double reference sees the unrounded value.
Vec3 Transform(const Matrix& m, D3 p) {
    Vec3 out;
    Vec3_TransformCoord(out, float(p.x), float(p.y), float(p.z), m);
    return out;
}

// A tolerance of 0 is allowed and then demands equal values; tests with small whole numbers use
// it. The text names the table row, since one assertion serves many rows.
void ExpectVecNear(const Vec3& got, D3 want, double tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

void ExpectMatrixNear(const Matrix& got, const Matrix& want, float tol, const std::string& what) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got.m[i][j], want.m[i][j], tol) << what << " at [" << i << "][" << j << "]";
}

// Compares component by component, so q and -q fail although they are the same rotation. Where the
// sign is free, the caller has to settle it first or compare matrices instead.
void ExpectQuatNear(const Quat& got, const Quat& want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
    EXPECT_NEAR(got.w, want.w, tol) << what;
}

// Asserted before the closer comparisons, so a NaN or an infinity stops the test where it arises
// instead of showing up as a string of mismatches.
bool AllFinite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Fills row by row: value k goes to row k / 4, column k % 4, so the fifth value lands at [1][0].
// Missing values stay 0, and the list must not hold more than 16.
Matrix Literal(std::initializer_list<float> v) {
    Matrix m{};
    int k = 0;
    for (float f : v) {
        m.m[k / 4][k % 4] = f;
        ++k;
    }
    return m;
}

// The letter must be x, y or z; for another one no rotation is built and m is returned as it was
// constructed.
Matrix Rotation(char axis, float degrees) {
    Matrix m;
    if (axis == 'x') Matrix_RotationXDeg(m, degrees);
    if (axis == 'y') Matrix_RotationYDeg(m, degrees);
    if (axis == 'z') Matrix_RotationZDeg(m, degrees);
    return m;
}

D3 AxisOf(char axis) { return axis == 'x' ? D3{1, 0, 0} : axis == 'y' ? D3{0, 1, 0} : D3{0, 0, 1}; }

// The edge cases the math is pinned by, in one table.
struct EdgeCase {
    const char* name;
    // Each case flattens its result to a list of floats, so quaternions, matrices and single
    // numbers share one table and one comparison loop.
    std::function<std::vector<float>()> run;
    std::vector<float> expected;
};

TEST(Math, EdgeCases) {
    const std::vector<EdgeCase> cases = {
        {"axis-angle quarter turn uses the 57.32 divisor",
         [] {
             Quat q;
             // 90 / 57.32 is 1.570133 radians and half of that is 0.785066, whose sine and cosine
             // are 0.706872 and 0.707341. The exact divisor would make both 0.707107, far outside
             // the 2e-6 tolerance.
             Quat_FromAxisAngleDeg(q, 0, 1, 0, 90);
             return std::vector<float>{q.x, q.y, q.z, q.w};
         },
         {0.0f, 0.706872f, 0.0f, 0.707341f}},
        {"quarter turn about Z lays out as the transpose",
         [] {
             Matrix m;
             const float h = float(std::sin(kPi / 4));
             Quat_ToMatrix(m, 0, 0, h, float(std::cos(kPi / 4)));
             // The first row is (0, -1), so the row vector (1, 0, 0) goes to (0, -1, 0). With the
             // usual column layout the signs of [0][1] and [1][0] would be swapped.
             return std::vector<float>{m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], m.m[2][2], m.m[3][3]};
         },
         {0.0f, -1.0f, 1.0f, 0.0f, 1.0f, 1.0f}},
        {"normalising the zero quaternion gives the identity",
         [] {
             Quat q{0, 0, 0, 0};
             Quat_Normalize(q);
             return std::vector<float>{q.x, q.y, q.z, q.w};
         },
         {0, 0, 0, 1}},
        {"inverting the zero quaternion gives the identity",
         [] {
             Quat q;
             Quat_Inverse(q, 0, 0, 0, 0);
             return std::vector<float>{q.x, q.y, q.z, q.w};
         },
         {0, 0, 0, 1}},
        {"Euler angle Z of 90 is a Z rotation of -90",
         [] {
             Matrix a, b;
             Matrix_ComposeEulerDeg(a, 0, 0, 0, 0, 0, 90, 1, 1, 1);
             Matrix_RotationZDeg(b, -90);
             std::vector<float> d;
             // The case returns the difference of the two matrices, so the expected list is simply
             // sixteen zeros.
             for (int i = 0; i < 16; ++i) d.push_back(a.m[i / 4][i % 4] - b.m[i / 4][i % 4]);
             return d;
         },
         std::vector<float>(16, 0.0f)},
        {"Catmull-Rom midway between 0 and 1",
         [] { return std::vector<float>{Math_CatmullRom(0, 0, 1, 1, 0.5f)}; },
         {0.5f}},
    };
    for (const auto& c : cases) {
        const std::vector<float> got = c.run();
        // This has to stop the test, because the loop below indexes both lists by the size of the
        // first.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 2e-6f) << c.name << " [" << i << "]";
    }
}

TEST(Math, AxisRotationsTurnRightHandedAndMatchRodrigues) {
    // Each unit vector picks out one row of the matrix, so a wrong sign shows up alone; the last
    // two points mix all the rows.
    const D3 points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-4, 0.5, 2}};
    for (char axis : {'x', 'y', 'z'}) {
        // The list covers no turn, both directions, half a turn and more than a full one; 720 must
        // come back to where 0 is.
        for (float deg : {0.0f, 30.0f, 90.0f, -45.0f, 180.0f, 270.0f, 123.4f, 720.0f}) {
            const Matrix m = Rotation(axis, deg);
            for (const D3& p : points) {
                ExpectVecNear(Transform(m, p), Rodrigues(p, AxisOf(axis), deg * kPi / 180.0), 2e-5,
                              std::string(1, axis) + " " + std::to_string(deg));
            }
        }
    }
}

TEST(Math, QuatToMatrixTurnsRowVectorsByTheConjugate) {
    const struct {
        D3 axis;
        double degrees;
    } cases[] = {{{1, 0, 0}, 90},  {{0, 1, 0}, -60}, {{0, 0, 1}, 180}, {{1, 1, 1}, 120},
                 {{2, -1, 0.5}, 33}, {{0, 1, 0}, 0},   {{-3, 4, 12}, 271}};
    const D3 points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -2, 3}};
    for (const auto& c : cases) {
        const Quat q = QuatOf(c.axis, c.degrees);
        Matrix m;
        Quat_ToMatrix(m, q.x, q.y, q.z, q.w);
        const std::string what = std::to_string(c.degrees) + " degrees";
        for (const D3& p : points) {
            // Two references for one result. The sandwich starts from the same float quaternion,
            // while the Rodrigues check below starts from the axis and angle, so it would also
            // catch an error in QuatOf. Its angle is negated because the matrix turns the opposite
            // way.
            ExpectVecNear(Transform(m, p), Sandwich({q.x, q.y, q.z, q.w}, p), 2e-6, what);
            ExpectVecNear(Transform(m, p), Rodrigues(p, Normalized(c.axis), -c.degrees * kPi / 180.0), 2e-6, what);
        }
        // The last row and column must stay those of the identity, or the rotation would add a
        // translation or change w.
        EXPECT_EQ(m.m[3][3], 1.0f);
        EXPECT_EQ(m.m[0][3], 0.0f);
        EXPECT_EQ(m.m[3][0], 0.0f);
    }
    // On a principal axis the quaternion's matrix is the matrix rotation by the opposite angle.
    for (char axis : {'x', 'y', 'z'}) {
        const Quat q = QuatOf(AxisOf(axis), 40);
        Matrix m;
        Quat_ToMatrix(m, q.x, q.y, q.z, q.w);
        ExpectMatrixNear(m, Rotation(axis, -40), 1e-6f, std::string(1, axis));
    }
}

TEST(Math, QuatFromMatrixInvertsQuatToMatrixEvenNearHalfATurn) {
    const struct {
        D3 axis;
        double degrees;
    } cases[] = {
        {{1, 0, 0}, 0},     {{1, 0, 0}, 90},  {{0, 1, 0}, 90},     {{0, 0, 1}, 90},    {{1, 2, 3}, 45},
        // From here on the trace is 0 or below: the trace formula alone gives NaN or infinities.
        {{1, 0, 0}, 180},   {{0, 1, 0}, 180}, {{0, 0, 1}, 180},    {{1, 1, 0}, 180},   {{1, -2, 5}, 180},
        {{0, 1, 0}, 179.9}, {{1, 1, 1}, 150}, {{-2, 0.3, 1}, 120}, {{0.2, 0.1, 1}, 179.99},
        // Beyond half a turn the same rotation comes back with w >= 0, that is as -q.
        {{0, 0, 1}, 200},   {{1, 2, 2}, 300},
    };
    for (const auto& c : cases) {
        Quat q = QuatOf(c.axis, c.degrees);
        Matrix m;
        Quat_ToMatrix(m, q.x, q.y, q.z, q.w);
        Quat back;
        Quat_FromMatrix(back, m);
        // The result is expected with w >= 0, so the reference is flipped to match: 200 degrees
        // has w of about -0.174. At exactly 180 w is practically 0 and does not settle the sign.
        // Those rows have a positive largest component, and the result must keep it positive.
        if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
        const std::string what = std::to_string(c.degrees) + " degrees";
        ASSERT_TRUE(AllFinite(back)) << what;
        EXPECT_GE(back.w, 0.0f) << what;
        // At 179.99 degrees w is about 0.00009, less than this tolerance, so the comparison would
        // not notice its loss. Turning the result back into a matrix and comparing at 1e-5 makes
        // the finer check.
        ExpectQuatNear(back, q, 2e-4f, what);
        Matrix again;
        Quat_ToMatrix(again, back.x, back.y, back.z, back.w);
        ExpectMatrixNear(again, m, 1e-5f, what);
    }
}

TEST(Math, QuatFromMatrixKeepsTheTraceFormulaWhereItHolds) {
    // The trace formula, written out again: where the trace is positive the result must not move.
    for (const Quat q : {QuatOf({1, 0, 0}, 10), QuatOf({1, 2, 3}, 80), QuatOf({0, -1, 0.2}, 115)}) {
        Matrix m;
        Quat_ToMatrix(m, q.x, q.y, q.z, q.w);
        // With m[3][3] = 1 the sum is 2 + 2 cos(angle), so r is twice w: at 80 degrees r is about
        // 1.532 and w 0.766. It falls to 0 at half a turn, where the divisions by 2 * r break
        // down.
        const float r = std::sqrt(m.m[0][0] + m.m[1][1] + m.m[2][2] + m.m[3][3]);
        const Quat want{(m.m[2][1] - m.m[1][2]) / (2 * r), (m.m[0][2] - m.m[2][0]) / (2 * r),
                        (m.m[1][0] - m.m[0][1]) / (2 * r), r / 2};
        Quat got;
        Quat_FromMatrix(got, m);
        // Compared to within 4 units in the last place instead of an absolute tolerance, so even
        // small components have to agree closely.
        EXPECT_FLOAT_EQ(got.x, want.x);
        EXPECT_FLOAT_EQ(got.y, want.y);
        EXPECT_FLOAT_EQ(got.z, want.z);
        EXPECT_FLOAT_EQ(got.w, want.w);
    }
}

TEST(Math, QuatFromMatrixOfEditorRotationsAndBadMatrices) {
    // The key editors turn Euler drag matrices into quaternions, half turns included.
    const struct {
        float ay, ax, az;
    } eulers[] = {{0, 0, 0}, {180, 0, 0}, {0, 180, 0}, {0, 0, 180}, {90, 90, 90}, {-170, 45, 10}, {0, 0, -90}};
    for (const auto& e : eulers) {
        Matrix m;
        Matrix_ComposeEulerDeg(m, 0, 0, 0, e.ay, e.ax, e.az, 1, 1, 1);
        Quat q;
        Quat_FromMatrix(q, m);
        ASSERT_TRUE(AllFinite(q));
        Matrix back;
        Quat_ToMatrix(back, q.x, q.y, q.z, q.w);
        // The matrices are compared, not the quaternions, since the sign of q is not the point
        // here. The angles are listed as Y, X, Z, the order Matrix_ComposeEulerDeg takes them in.
        ExpectMatrixNear(back, m, 2e-5f, "euler " + std::to_string(e.ay) + " " + std::to_string(e.ax) + " " +
                                             std::to_string(e.az));
    }
    // A uniformly scaled half turn: finite, and once normalised the same rotation.
    Matrix scaled;
    // Half a turn about Y at scale 0.5 has the diagonal -0.5, 0.5, -0.5, a trace of -0.5. The
    // scale leaves the quaternion's length open, hence the normalising before the comparison.
    Matrix_ComposeEulerDeg(scaled, 0, 0, 0, 180, 0, 0, 0.5f, 0.5f, 0.5f);
    Quat q;
    Quat_FromMatrix(q, scaled);
    ASSERT_TRUE(AllFinite(q));
    Quat_Normalize(q);
    ExpectQuatNear(q, {0, 1, 0, 0}, 1e-6f, "scaled half turn");
    // The zero matrix has no rotation in it.
    Quat_FromMatrix(q, Matrix{});
    ExpectQuatNear(q, {0, 0, 0, 1}, 0, "zero matrix");
}

TEST(Math, QuatFromAxisAngleDeg) {
    // Half angles in radians with the runtime's divisor. h180 is 1.570132 where half of pi is
    // 1.570796, so the turn falls short by about 0.0013 radians in all.
    const double h90 = 90.0 / 57.32 / 2.0, h180 = 180.0 / 57.32 / 2.0, h360 = 360.0 / 57.32 / 2.0;
    const struct {
        float ax, ay, az, degrees;
        Quat want;
    } cases[] = {
        {0, 1, 0, 0, {0, 0, 0, 1}},
        // The axis is used as given: a longer axis gives a longer quaternion.
        {0, 2, 0, 90, {0, float(2 * std::sin(h90)), 0, float(std::cos(h90))}},
        {1, 0, 0, -90, {float(-std::sin(h90)), 0, 0, float(std::cos(h90))}},
        // Half a turn and a full turn both fall a little short.
        {0, 0, 1, 180, {0, 0, float(std::sin(h180)), float(std::cos(h180))}},
        {0, 0, 1, 360, {0, 0, float(std::sin(h360)), float(std::cos(h360))}},
        {0, 0, 0, 90, {0, 0, 0, float(std::cos(h90))}},
    };
    // The last row has a zero axis: the result is (0, 0, 0, 0.707), neither the identity nor of
    // unit length, since this function does not normalise.
    for (const auto& c : cases) {
        Quat q;
        Quat_FromAxisAngleDeg(q, c.ax, c.ay, c.az, c.degrees);
        ExpectQuatNear(q, c.want, 1e-6f, std::to_string(c.degrees));
    }
    Quat half;
    Quat_FromAxisAngleDeg(half, 0, 0, 1, 180);
    // w is the cosine of h180, about 0.00066; the exact divisor would leave it practically 0.
    EXPECT_GT(half.w, 6e-4f);  // not the exact half turn 180/pi would give
}

TEST(Math, QuatNormalizeAndInverse) {
    const struct {
        Quat in, want;
    } normalize[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},     {{0, 0, 0, 5e-8f}, {0, 0, 0, 1}},   {{0, 0, 0, 2e-7f}, {0, 0, 0, 1}},
        {{3, 0, 4, 0}, {0.6f, 0, 0.8f, 0}}, {{0, 0, 0, -2}, {0, 0, 0, -1}},   {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0, -1e-8f, 0, 0}, {0, 0, 0, 1}},
    };
    // A length near 0 gives the identity instead of a blown-up direction: (0, -1e-8, 0, 0) must
    // not become (0, -1, 0, 0). The sign is otherwise kept, so w = -2 becomes -1 and not 1.
    for (const auto& c : normalize) {
        Quat q = c.in;
        Quat_Normalize(q);
        ExpectQuatNear(q, c.want, 1e-6f, "normalize");
    }
    const struct {
        Quat in, want;
    } inverse[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, 0, 2}, {0, 0, 0, 0.5f}},
        {{1, 2, 3, 4}, {-1 / 30.0f, -2 / 30.0f, -3 / 30.0f, 4 / 30.0f}},
        {{0.6f, 0, 0, 0.8f}, {-0.6f, 0, 0, 0.8f}},
    };
    // The inverse is the conjugate divided by the squared length. For (1, 2, 3, 4) that is 1 + 4 +
    // 9 + 16 = 30; dividing by the length alone would be right just for unit input.
    for (const auto& c : inverse) {
        Quat q;
        Quat_Inverse(q, c.in.x, c.in.y, c.in.z, c.in.w);
        ExpectQuatNear(q, c.want, 1e-6f, "inverse");
    }
    // q times its inverse is no turn; the inverse's matrix is the transpose.
    const Quat q = QuatOf({1, -2, 0.5}, 77);
    // Quat_MultiplyNormalize writes its result over its first argument, so prod starts as a copy
    // of q.
    Quat inv, prod = q;
    Quat_Inverse(inv, q.x, q.y, q.z, q.w);
    Quat_MultiplyNormalize(prod, inv);
    ExpectQuatNear(prod, {0, 0, 0, 1}, 1e-6f, "q * inverse");
    Matrix m, mi;
    Quat_ToMatrix(m, q.x, q.y, q.z, q.w);
    Quat_ToMatrix(mi, inv.x, inv.y, inv.z, inv.w);
    // The indices are swapped on purpose: for a pure rotation the transpose is the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(mi.m[i][j], m.m[j][i], 1e-6f);
}

TEST(Math, QuatProductMatchesTheMatrixProduct) {
    const Quat qs[] = {QuatOf({1, 0, 0}, 90), QuatOf({0, 1, 0}, -30), QuatOf({1, 2, 3}, 200),
                       QuatOf({-1, 0.5, 0}, 45), {0, 0, 0, 1}};
    for (const Quat& a : qs) {
        for (const Quat& b : qs) {
            // ab is a times b in the same order as the matrices ma times mb, so a row vector is
            // turned by a first and then by b.
            Quat ab = a;
            Quat_MultiplyNormalize(ab, b);
            Matrix ma, mb, prod, mab;
            Quat_ToMatrix(ma, a.x, a.y, a.z, a.w);
            Quat_ToMatrix(mb, b.x, b.y, b.z, b.w);
            Matrix_Multiply(prod, ma, mb);
            Quat_ToMatrix(mab, ab.x, ab.y, ab.z, ab.w);
            ExpectMatrixNear(mab, prod, 2e-6f, "product");
            const DQ want = Hamilton({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w});
            // The matrix check cannot tell q from -q, because both give the same matrix. Comparing
            // with the Hamilton product also pins the sign.
            ExpectQuatNear(ab, {float(want.x), float(want.y), float(want.z), float(want.w)}, 2e-6f, "hamilton");
        }
    }
    // Non-unit inputs come out unit; a quaternion may be multiplied by itself.
    Quat q{0, 0, 2, 2};
    // (0, 0, 2, 2) squared is z = 4 + 4 = 8 and w = 4 - 4 = 0, normalised to (0, 0, 1, 0): two
    // quarter turns make a half turn. Both arguments are the same object, so its old values must
    // be read before any is overwritten.
    Quat_MultiplyNormalize(q, q);
    ExpectQuatNear(q, {0, 0, 1, 0}, 1e-6f, "self product");
    Quat zero{0, 0, 0, 0};
    // The zero operand wins: the product has length 0 and becomes the identity, not the other
    // factor.
    Quat_MultiplyNormalize(zero, QuatOf({1, 0, 0}, 90));
    ExpectQuatNear(zero, {0, 0, 0, 1}, 0, "zero product");
}

TEST(Math, MatrixMultiplyByHandAndAliasing) {
    const Matrix a = Literal({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Matrix b = Literal({2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1});
    // Worked by hand, row by column.
    const Matrix ab = Literal({6, 10, 21, 5, 18, 22, 45, 13, 30, 34, 69, 21, 42, 46, 93, 29});
    Matrix out;
    // The first entry is row (1, 2, 3, 4) of a on column (2, 0, 0, 1) of b: 2 + 4 = 6.
    Matrix_Multiply(out, a, b);
    ExpectMatrixNear(out, ab, 0, "a x b");
    Matrix left = a;
    // The output may be either input or both. Written straight into left, the 6 stored at [0][0]
    // would be read again for [0][3] and make it 6 + 4 = 10 instead of 5.
    Matrix_Multiply(left, left, b);
    ExpectMatrixNear(left, ab, 0, "out is a");
    Matrix right = b;
    Matrix_Multiply(right, a, right);
    ExpectMatrixNear(right, ab, 0, "out is b");
    Matrix sq = a, want;
    Matrix_Multiply(want, a, a);
    Matrix_Multiply(sq, sq, sq);
    ExpectMatrixNear(sq, want, 0, "out is both");
    Matrix id;
    Matrix_Identity(id);
    Matrix_Multiply(out, id, a);
    ExpectMatrixNear(out, a, 0, "identity on the left");
    Matrix_Multiply(out, a, id);
    ExpectMatrixNear(out, a, 0, "identity on the right");
    Matrix copy;
    Matrix_Copy(copy, a);
    ExpectMatrixNear(copy, a, 0, "copy");
}

TEST(Math, RowVectorsApplyTheLeftMatrixFirst) {
    Matrix s, r, t, sr, srt;
    Matrix_Scaling(s, 2, 3, 4);
    Matrix_RotationZDeg(r, 90);
    Matrix_Translation(t, 10, 20, 30);
    // The vector stands on the left of the product, so it meets s first, then r, then t.
    Matrix_Multiply(sr, s, r);
    Matrix_Multiply(srt, sr, t);
    // (1, 1, 1) scaled to (2, 3, 4), turned a quarter about Z to (-3, 2, 4), moved.
    ExpectVecNear(Transform(srt, {1, 1, 1}), {7, 22, 34}, 1e-5, "S R T");
    Matrix trs;
    // The same three matrices in the reverse order. The translation now comes first, so it is
    // turned and scaled as well, and the point ends somewhere else.
    Matrix_Multiply(trs, t, r);
    Matrix_Multiply(trs, trs, s);
    // (1, 1, 1) moved to (11, 21, 31), turned to (-21, 11, 31), scaled.
    ExpectVecNear(Transform(trs, {1, 1, 1}), {-42, 33, 124}, 1e-4, "T R S");
}

TEST(Math, TransformCoordDoesNotDivideByW) {
    // The fourth column is deliberately not 0, 0, 0, 1: for this point w would be 5 + 14 + 27 + 2
    // = 48, and a division by it would change all three results.
    const Matrix m = Literal({1, 2, 3, 5, 4, 5, 6, 7, 7, 8, 10, 9, 1, 1, 1, 2});
    // (1, 2, 3, 1) x M by hand: x = 1 + 8 + 21 + 1, y = 2 + 10 + 24 + 1, z = 3 + 12 + 30 + 1.
    ExpectVecNear(Transform(m, {1, 2, 3}), {31, 37, 46}, 0, "by hand");
    Vec3 v{1, 2, 3};
    // The output is also the source of the coordinates, so the new x of 31 must not enter the sums
    // for y and z.
    Vec3_TransformCoord(v, v.x, v.y, v.z, m);
    ExpectVecNear(v, {31, 37, 46}, 0, "in place");
    Matrix zero{};
    ExpectVecNear(Transform(zero, {5, 6, 7}), {0, 0, 0}, 0, "zero matrix");
}

TEST(Math, FromQuatPosScaleIsScaleThenRotationThenTranslation) {
    const float h = float(std::sin(kPi / 4)), c = float(std::cos(kPi / 4));
    Matrix m;
    Matrix_FromQuatPosScale(m, 10, 0, 0, 0, 0, h, c, 2, 1, 1);
    // (1, 0, 0) scaled to (2, 0, 0); the quarter-turn quaternion's matrix sends it to (0, -2, 0).
    ExpectVecNear(Transform(m, {1, 0, 0}), {10, -2, 0}, 1e-6, "by hand");
    const Quat q = QuatOf({1, 2, -1}, 130);
    // The three scales differ and one is negative. An equal scale gives the same matrix before or
    // after the rotation, so it could not show a wrong order.
    Matrix_FromQuatPosScale(m, 1, -2, 3, q.x, q.y, q.z, q.w, 0.5f, 2, -1);
    Matrix s, r, t, want;
    Matrix_Scaling(s, 0.5f, 2, -1);
    Quat_ToMatrix(r, q.x, q.y, q.z, q.w);
    Matrix_Translation(t, 1, -2, 3);
    Matrix_Multiply(want, s, r);
    Matrix_Multiply(want, want, t);
    ExpectMatrixNear(m, want, 1e-6f, "product");
    // An unchanged bone: identity rotation and scale is a pure translation.
    Matrix_FromQuatPosScale(m, 4, 5, 6, 0, 0, 0, 1, 1, 1, 1);
    Matrix_Translation(want, 4, 5, 6);
    ExpectMatrixNear(m, want, 0, "translation");
}

TEST(Math, ComposeEulerDegTakesAngleYFirstAndTurnsZBackwards) {
    Matrix m;
    Matrix_ComposeEulerDeg(m, 0, 0, 0, 30, 0, 0, 1, 1, 1);
    ExpectMatrixNear(m, Rotation('y', 30), 1e-6f, "first angle is Y");
    Matrix_ComposeEulerDeg(m, 0, 0, 0, 0, 30, 0, 1, 1, 1);
    ExpectMatrixNear(m, Rotation('x', 30), 1e-6f, "second angle is X");
    Matrix_ComposeEulerDeg(m, 0, 0, 0, 0, 0, 30, 1, 1, 1);
    ExpectMatrixNear(m, Rotation('z', -30), 1e-6f, "third angle is Z, reversed");
    // (0, 1, 0) scaled to (0, 2, 0), turned a quarter about X to (0, 0, 2), moved by (1, 2, 3).
    Matrix_ComposeEulerDeg(m, 1, 2, 3, 0, 90, 0, 2, 2, 2);
    ExpectVecNear(Transform(m, {0, 1, 0}), {1, 2, 5}, 1e-6, "by hand");
    // All three angles: X is applied to the point first, then Y, then Z.
    Matrix_ComposeEulerDeg(m, -1, 0.5f, 2, 40, -25, 70, 1.5f, 0.5f, 2);
    D3 p{0.3, -1.2, 2.5};
    // Follows the point by hand through each stage: uneven scale, then the turns about X, Y and Z,
    // then the move. The Z angle of 70 enters as -70 because that turn is reversed.
    D3 want{p.x * 1.5 + 0, p.y * 0.5, p.z * 2};
    want = Rodrigues(want, {1, 0, 0}, -25 * kPi / 180);
    want = Rodrigues(want, {0, 1, 0}, 40 * kPi / 180);
    want = Rodrigues(want, {0, 0, 1}, -70 * kPi / 180);
    want = {want.x - 1, want.y + 0.5, want.z + 2};
    ExpectVecNear(Transform(m, p), want, 2e-5, "three angles");
    // A zero scale sends everything to the position.
    Matrix_ComposeEulerDeg(m, 7, 8, 9, 10, 20, 30, 0, 0, 0);
    ExpectVecNear(Transform(m, {3, -4, 5}), {7, 8, 9}, 0, "zero scale");
}

TEST(Math, PlanarShadowFlattensAlongTheDirection) {
    const struct {
        D3 direction;
    } cases[] = {{{0, 1, 0}}, {{1, 1, 0}}, {{1, -2, 3}}, {{-0.3, 0.9, 0.1}}, {{0, 1e-3, 0}}};
    const D3 points[] = {{2, 3, 4}, {0, 0, 0}, {-1, -5, 2}};
    for (const auto& c : cases) {
        Matrix m;
        // The small but valid height of 1e-3 must still be accepted; the refused values further
        // down go up to 5e-7 in size.
        ASSERT_TRUE(Matrix_PlanarShadow(m, float(c.direction.x), float(c.direction.y), float(c.direction.z)));
        const D3 d = c.direction;
        for (const D3& p : points) {
            // Walk from p along the direction until y = 0.
            const double k = p.y / d.y;
            // The length and sign of the direction cancel out, since a doubled d halves k. From
            // (2, 3, 4) along (1, 1, 0), k is 3 and the shadow falls at (-1, 0, 4). A point below
            // the ground has a k of the other sign and also ends at y = 0.
            ExpectVecNear(Transform(m, p), {p.x - k * d.x, 0, p.z - k * d.z}, 1e-4, "shadow");
        }
    }
    Matrix m;
    ASSERT_TRUE(Matrix_PlanarShadow(m, 1, 1, 0));
    ExpectVecNear(Transform(m, {2, 3, 4}), {-1, 0, 4}, 0, "by hand");
    // Light along the ground casts no shadow: refused, and the matrix stays finite.
    for (float dy : {0.0f, -0.0f, 1e-9f, -5e-7f}) {
        // Both signs of zero and of tiny heights are refused, since dividing by them would
        // overflow or throw the shadow far away. The matrix is still written, as a plain drop of y
        // to 0, so a caller that ignores the result gets finite points.
        EXPECT_FALSE(Matrix_PlanarShadow(m, 1, dy, 1)) << dy;
        ExpectVecNear(Transform(m, {2, 3, 4}), {2, 0, 4}, 0, "straight down");
    }
}

TEST(Math, CatmullRom) {
    const struct {
        float p0, p1, p2, p3, t, want;
    } cases[] = {
        {0, 0, 1, 1, 0.5f, 0.5f},   {3, -2, 7, 1, 0, -2},        {3, -2, 7, 1, 1, 7},
        {0, 1, 2, 3, 0.25f, 1.25f},  // a straight line stays straight
        {0, 1, 4, 9, 0.5f, 2.25f},   // squares 0, 1, 4, 9: the curve through them gives 1.5 squared
        {5, 5, 5, 5, 0.3f, 5},       {0, 0, 0, 0, 0.7f, 0},
        // m1 = 2, m2 = 1: 0 * 0.5 + 2 * 0.125 + 4 * 0.5 + 1 * -0.125
        {0, 0, 4, 2, 0.5f, 2.125f},
    };
    // The curve runs from p1 at t = 0 to p2 at t = 1, so the rows with those times return -2 and
    // 7. The outer points shape the slopes (p2 - p0) / 2 and (p3 - p1) / 2. For the squares these
    // are 2 and 4, and halfway gives 0.5 + 0.25 + 2 - 0.5 = 2.25.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Math_CatmullRom(c.p0, c.p1, c.p2, c.p3, c.t), c.want)
            << c.p0 << " " << c.p1 << " " << c.p2 << " " << c.p3 << " t=" << c.t;
}

}  // namespace
