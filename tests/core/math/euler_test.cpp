/*
 * Checks the conversions between Euler angles, matrices and quaternions in two rotation orders,
 * together with the arc tangent function. Angles are turned into a rotation, read back and
 * compared, either as angles where the triple is unique or as rebuilt matrices where several
 * triples describe one rotation. The w of an Euler vector carries the code of its order, 0 for XYZ
 * and 21 for ZYX, so the vector comparisons cover it as well.
 */
#include <cmath>

#include "core/math/euler.h"
#include "tests/core/math/math_expect.h"

namespace {

const float kPi = 3.1415927f;

TEST(MathEuler, Atan2MatchesTheLibraryInEveryQuadrant) {
    struct Case {
        float y, x;
    };
    // The sign of a zero counts: (0, −1) is π but (−0, −1) is −π, and (0, −0) is π as well. The
    // rows with 5e-5 and 1e-6 sit close to the axes, where a wrong quadrant would show as a large
    // jump.
    const Case cases[] = {
        {0, 1},     {1, 1},      {1, 0},     {1, -1},    {0, -1},     {-0.0f, -1},  {-1, -1},
        {-1, 0},    {-1, 1},     {0.3f, 2},  {2, 0.3f},  {-2, 0.3f},  {0.3f, -2},   {-0.3f, -2},
        {5e-5f, 3}, {3, -5e-5f}, {0, -0.0f}, {-0.0f, 0}, {1e-6f, -1}, {-1e-6f, -1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(std::atan2(c.y, c.x), MATH_Atan2(c.y, c.x), 1e-6f) << c.y << ", " << c.x;
    }
    EXPECT_EQ(0.0f, MATH_Atan2(0, 0));
    EXPECT_NEAR(3 * kPi / 4, MATH_Atan2(1, -1), 1e-6f);
}

// e.x and e.z in (−π, π), |e.y| < π/2.
const Vector kAngles[] = {
    Vector(0.3f, 0.2f, 0.5f),   Vector(-2.5f, 1.2f, 3.0f), Vector(1.0f, -1.4f, -0.2f), Vector(3.1f, 0.0f, -3.1f),
    Vector(-0.01f, 1.5f, 0.7f), Vector(0, 0, 0),           Vector(2.0f, -0.5f, 1.0f),
};

TEST(MathEuler, OrderZeroRoundTrips) {
    for (const Vector& e : kAngles) {
        SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
        Matrix m;
        m.FromEulerXYZ(e);
        // The 9 in w must be replaced by 0, the code of this order.
        Vector back(9, 9, 9, 9), viaOrder, viaQuaternion, quaternionToOrder;
        Vector::EulerFromMatrix(&back, m);
        ExpectVectorNear(Vector(e.x, e.y, e.z, 0), back, 2e-5f);
        EXPECT_EQ(&viaOrder, MATH_MatrixToEuler(&viaOrder, m, EULER_ORDER_XYZ));
        // Zero tolerance: the function that takes an order code has to agree exactly with the
        // direct one.
        ExpectVectorNear(back, viaOrder, 0);

        Quaternion q;
        q.FromEuler(e);
        Vector::EulerFromQuaternion(&viaQuaternion, q);
        ExpectVectorNear(Vector(e.x, e.y, e.z, 0), viaQuaternion, 2e-5f);
        MATH_QuaternionToEuler(q, &quaternionToOrder, EULER_ORDER_XYZ);
        ExpectVectorNear(viaQuaternion, quaternionToOrder, 0);
    }
}

TEST(MathEuler, OrderTwentyOneRoundTrips) {
    for (const Vector& e : kAngles) {
        SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
        Matrix m;
        m.FromEulerZYX(e);
        Vector back;
        EXPECT_EQ(&back, MATH_MatrixToEuler(&back, m, EULER_ORDER_ZYX));
        ExpectVectorNear(Vector(e.x, e.y, e.z, 21), back, 2e-5f);
    }
}

// At gimbal lock the turn about z folds into x and the matrix is unchanged.
TEST(MathEuler, OrderZeroAtGimbalLock) {
    // At y = ±π/2 the turns about x and z share one axis, so only their combination can be read
    // back. With z reported as exactly 0, x has to hold 0.3 − 0.1 = 0.2 at +π/2 and 0.3 + 0.1 =
    // 0.4 at −π/2. The test therefore compares rebuilt matrices, not angles.
    for (float y : {1.5707964f, -1.5707964f}) {
        Matrix m;
        m.FromEulerXYZ(Vector(0.3f, y, 0.1f));
        Vector e;
        Vector::EulerFromMatrix(&e, m);
        EXPECT_EQ(0.0f, e.z);
        Matrix rebuilt;
        rebuilt.FromEulerXYZ(e);
        ExpectMatrixNear(m, rebuilt, 1e-5f);
    }
}

TEST(MathEuler, UnknownOrderOnlyStoresTheCode) {
    Vector e(1, 2, 3, 4);
    // A null return signals the unknown order. The angles 1, 2, 3 stay as they were, but w has
    // already become 7.
    EXPECT_EQ(nullptr, MATH_MatrixToEuler(&e, MATH_IdentityMatrix, 7));
    ExpectVectorNear(Vector(1, 2, 3, 7), e, 0);
}

TEST(MathEuler, XYZToZYXDescribesTheSameRotation) {
    // The w of 5 must survive: this conversion does not stamp an order code.
    Vector e(0.3f, 0.2f, 0.5f, 5);
    MATH_EulerXYZToZYX(&e);
    ExpectVectorNear(Vector(0.1779f, 0.3133f, 0.4415f, 5), e, 1e-4f);
    const Vector samples[] = {Vector(0.3f, 0.2f, 0.5f), Vector(-2.0f, 0.9f, 1.3f), Vector(1.0f, -1.2f, -2.8f)};
    for (const Vector& xyz : samples) {
        Vector zyx = xyz;
        MATH_EulerXYZToZYX(&zyx);
        Matrix a, b;
        a.FromEulerXYZ(xyz);
        b.FromEulerZYX(zyx);
        ExpectMatrixNear(a, b, 2e-6f);
    }
}

// Angles out of range, or a pitch past the vertical, come back as the
// canonical triple of the same rotation.
TEST(MathEuler, NormalizingKeepsTheRotationAndBringsTheAnglesIntoRange) {
    // The second row has a whole turn too much and should come back as x = 0.1. In the third the
    // pitch π − 0.3 lies past the vertical; the same rotation has pitch 0.3 with x and z each half
    // a turn further.
    const Vector rotations[] = {Vector(0.3f, 0.2f, 0.5f), Vector(2 * kPi + 0.1f, 0.0f, 0.0f),
                                Vector(0.0f, kPi - 0.3f, 0.0f), Vector(-7.0f, 2.0f, 9.5f), Vector(0.4f, -1.9f, -3.5f)};
    for (const Vector& r : rotations) {
        Vector n = r;
        MATH_NormalizeEuler(&n);
        EXPECT_EQ(n.w, float(EULER_ORDER_ZYX));
        EXPECT_LE(std::fabs(n.y), kPi / 2 + 1e-6f);
        EXPECT_LE(std::fabs(n.x), kPi + 1e-6f);
        EXPECT_LE(std::fabs(n.z), kPi + 1e-6f);
        // The angles themselves may change, so both triples are built in ZYX order and their
        // matrices compared.
        Matrix before, after;
        before.FromEulerZYX(r);
        after.FromEulerZYX(n);
        ExpectMatrixNear(before, after, 1e-5f);
    }
    // In range already: unchanged.
    Vector same(0.3f, 0.2f, 0.5f);
    // Only w changes here: it receives the code of the ZYX order.
    MATH_NormalizeEuler(&same);
    ExpectVectorNear(Vector(0.3f, 0.2f, 0.5f, float(EULER_ORDER_ZYX)), same, 1e-6f);
}

}  // namespace
