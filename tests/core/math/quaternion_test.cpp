/*
 * Checks quaternion arithmetic by reaching the same rotation along two routes: products against
 * matrix products, turned vectors against matrix transforms, and conversions against their way
 * back. A shared set of sample rotations feeds the general properties, while small tables hold the
 * cases with a known answer. Where a member and a free function do the same job, both run and must
 * agree with zero tolerance. Degenerate inputs such as zero axes, opposite directions and nearly
 * equal rotations have tests of their own, because there the usual formulas divide by something
 * close to zero.
 */
#include <cmath>
#include <limits>

#include "core/math/quaternion.h"
#include "tests/core/math/math_expect.h"

namespace {

const float kPi = 3.1415927f;

// Callers pass axes of any non-zero length, such as (1, 2, 3), and rely on FromAxisAngle to
// normalise them.
Quaternion AxisAngle(const Vector& axis, float angle) {
    Quaternion q;
    q.FromAxisAngle(axis, angle);
    return q;
}

Quaternion Normalized(float x, float y, float z, float w) {
    Quaternion q(x, y, z, w);
    q.Normalize();
    return q;
}

// For unit quaternions the dot product is the cosine of half the angle between the rotations,
// hence the doubling. The absolute value treats q and -q as the same rotation. Rounding can push
// the dot product just above 1, where acos would return NaN, so it is capped.
float AngleBetween(const Quaternion& a, const Quaternion& b) {
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(d > 1.0f ? 1.0f : d);
}

// Besides the identity and ordinary turns, the last two have a w close to 0, which makes them
// turns of roughly 174 and 168 degrees. The last one also has a negative w.
const Quaternion kSamples[] = {
    Quaternion(0, 0, 0, 1),
    AxisAngle(Vector(0, 0, 1), 0.5f),
    AxisAngle(Vector(1, 2, 3), 2.0f),
    AxisAngle(Vector(-1, 0.5f, 0.2f), -2.9f),
    Normalized(0.9f, -0.1f, 0.3f, 0.05f),
    Normalized(0.1f, 0.95f, -0.2f, -0.1f),
};

TEST(MathQuaternion, ProductMatchesMatrixConvention) {
    const Vector v(0.3f, -1.2f, 2.0f);
    // Every ordered pair is tried, so swapped operands show up: rotations about different axes do
    // not commute.
    for (const Quaternion& q : kSamples) {
        for (const Quaternion& r : kSamples) {
            Quaternion qr;
            MATH_QuaternionMultiply(&qr, q, r);
            // M(q·r) = M(r) × M(q): r applies first.
            Matrix product;
            MATH_MatrixMultiply(&product, MatrixFromQuaternion(q), MatrixFromQuaternion(r));
            ExpectMatrixNear(product, MatrixFromQuaternion(qr), 2e-6f);

            // The same order checked without matrices: turning by r and then by q must equal one
            // turn by the product.
            Vector byR, thenQ, byProduct;
            r.RotateVector(&byR, v);
            q.RotateVector(&thenQ, byR);
            qr.RotateVector(&byProduct, v);
            ExpectVectorNear(thenQ, byProduct, 1e-5f);

            // The output is also the first operand here, so the function must not overwrite a
            // component it still has to read.
            Quaternion copy = q;
            MATH_QuaternionMultiplyCopy(&copy, copy, r);
            ExpectSameRotation(qr, copy, 0);
        }
    }
}

TEST(MathQuaternion, RotateVectorMatchesItsMatrix) {
    // The second vector carries a w of 5, which must not reach the result: the rotated w is
    // exactly 0.
    const Vector vectors[] = {Vector(1, 0, 0), Vector(0.3f, -1.2f, 2.0f, 5.0f), Vector(-4, 4, 0.5f)};
    for (const Quaternion& q : kSamples) {
        for (const Vector& v : vectors) {
            Vector rotated, viaMatrix;
            q.RotateVector(&rotated, v);
            MATH_TransformDirection(&viaMatrix, MatrixFromQuaternion(q), v);
            ExpectVectorNear(viaMatrix, rotated, 2e-6f, false);
            EXPECT_EQ(0.0f, rotated.w);
        }
    }
    // A quarter turn about z takes x to y.
    Vector out;
    // The axis has length 5, yet the turn is still a plain quarter turn.
    AxisAngle(Vector(0, 0, 5), kPi / 2).RotateVector(&out, Vector(1, 0, 0));
    ExpectVectorNear(Vector(0, 1, 0), out, 1e-6f);
}

TEST(MathQuaternion, InverseAndConjugate) {
    const Quaternion q(1, -2, 3, 4);  // not unit
    Quaternion inverse, product;
    // For a quaternion that is not unit length the conjugate alone is not the inverse. It must be
    // divided by the squared length, 1 + 4 + 9 + 16 = 30, which brings the product's w to 30 / 30
    // = 1.
    MATH_QuaternionInverse(&inverse, q);
    MATH_QuaternionMultiply(&product, q, inverse);
    ExpectSameRotation(Quaternion(0, 0, 0, 1), product, 1e-6f);
    // In place: (-1, 2, -3, 4) / 30.
    Quaternion inPlace = q;
    MATH_InvertQuaternionInPlace(&inPlace);
    EXPECT_FLOAT_EQ(inPlace.x, -1.0f / 30);
    EXPECT_FLOAT_EQ(inPlace.y, 2.0f / 30);
    EXPECT_FLOAT_EQ(inPlace.z, -3.0f / 30);
    EXPECT_FLOAT_EQ(inPlace.w, 4.0f / 30);
    Quaternion conjugate;
    // Only signs change here, with no division, so w stays 4 and exact comparison is fine.
    MATH_NegateXYZ(&conjugate, q);
    EXPECT_TRUE(conjugate.x == -1 && conjugate.y == 2 && conjugate.z == -3 && conjugate.w == 4);
}

TEST(MathQuaternion, FromEulerMatchesEulerMatrix) {
    // The last entry turns a quarter about y, where the x and z turns act about the same line and
    // separate angles could not be recovered. Comparing matrices avoids that problem.
    const Vector angles[] = {Vector(0.3f, 0.2f, 0.5f), Vector(-2.5f, 1.2f, 3.0f), Vector(1.0f, -1.4f, -0.2f),
                             Vector(0, 1.5707964f, 0)};
    for (const Vector& e : angles) {
        Quaternion q;
        q.FromEuler(e);
        Matrix expected;
        expected.FromEulerXYZ(e);
        ExpectMatrixNear(expected, MatrixFromQuaternion(q), 2e-6f);
    }
}

// Trace above zero, then the largest diagonal element at x, y and z.
TEST(MathQuaternion, FromMatrixRoundTripsEveryBranch) {
    // The trace of a rotation matrix is 1 + 2 * cos(angle). An angle of 0.7 gives about 2.53,
    // while 3.0 gives about -0.98 and so needs a diagonal branch. The half turn about (1, 1, 0)
    // makes the x and y diagonal elements equal up to rounding, so either branch has to work.
    const Quaternion cases[] = {
        AxisAngle(Vector(1, 2, 3), 0.7f),       AxisAngle(Vector(1, 0.1f, -0.1f), 3.0f),
        AxisAngle(Vector(0.1f, 1, 0.2f), 3.0f), AxisAngle(Vector(-0.2f, 0.1f, 1), 3.0f),
        AxisAngle(Vector(1, 0, 0), kPi),        AxisAngle(Vector(1, 1, 0), kPi),
    };
    for (const Quaternion& q : cases) {
        Quaternion back, viaFunction;
        back.FromMatrix(MatrixFromQuaternion(q));
        MATH_MatrixToQuaternion(&viaFunction, MatrixFromQuaternion(q));
        ExpectSameRotation(q, back, 2e-6f);
        ExpectSameRotation(back, viaFunction, 0);
        EXPECT_NEAR(1.0f, back.x * back.x + back.y * back.y + back.z * back.z + back.w * back.w, 1e-6f);
    }
}

TEST(MathQuaternion, SlerpFollowsTheShorterArc) {
    const Quaternion q0 = AxisAngle(Vector(0, 0, 1), 0.0f);
    const Quaternion q1 = AxisAngle(Vector(0, 0, 1), kPi / 2);
    // The same rotation as q1, but its dot product with q0 is about -0.71 instead of 0.71, so
    // interpolation has to flip it to stay on the short side.
    Quaternion negated1(-q1.x, -q1.y, -q1.z, -q1.w);
    struct Case {
        Quaternion q1;
        float t;
        Quaternion expected;
    };
    const Case cases[] = {
        {q1, 0.5f, AxisAngle(Vector(0, 0, 1), kPi / 4)},
        {q1, 0.25f, AxisAngle(Vector(0, 0, 1), kPi / 8)},
        {negated1, 0.5f, AxisAngle(Vector(0, 0, 1), kPi / 4)},  // not the long way round
        {q1, 0.0f, q0},
        {q1, 1.0f, q1},
        {negated1, 1.0f, q1},  // the sign-adjusted end point
    };
    for (const Case& c : cases) {
        Quaternion out, viaFunction;
        Quaternion::Slerp(&out, q0, c.q1, c.t);
        MATH_QuaternionSlerp(c.t, q0, c.q1, &viaFunction);
        // All four components are compared because q and -q turn vectors alike: this also pins the
        // sign, which must stay on q0's side.
        ExpectVectorNear(Vector(c.expected.x, c.expected.y, c.expected.z, c.expected.w),
                         Vector(out.x, out.y, out.z, out.w), 1e-6f);
        ExpectSameRotation(out, viaFunction, 0);
    }
}

TEST(MathQuaternion, SlerpOfOppositeSignsIsTheStart) {
    for (const Quaternion& q : kSamples) {
        // The dot product is about -1. Once the sign is flipped both ends coincide, so t no longer
        // matters.
        const Quaternion opposite(-q.x, -q.y, -q.z, -q.w);
        for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
            Quaternion out;
            Quaternion::Slerp(&out, q, opposite, t);
            ExpectSameRotation(q, out, 1e-6f);
        }
    }
}

// At 0.99999 and above the weights are linear, which keeps nearly equal
// rotations finite, normalised and between the two.
TEST(MathQuaternion, SlerpOfNearlyEqualRotations) {
    for (const Quaternion& q : kSamples) {
        Quaternion near;
        // A turn of 0.004 gives a dot product of cos(0.002), about 0.999998, which lies inside the
        // linear range.
        MATH_QuaternionMultiply(&near, q, AxisAngle(Vector(0.3f, 1, -0.5f), 0.004f));
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            Quaternion out;
            Quaternion::Slerp(&out, q, near, t);
            ASSERT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z) && std::isfinite(out.w));
            EXPECT_NEAR(1.0f, out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w, 1e-6f);
            // The tolerance is wide because acos is steep near 1: a dot product off by 6e-8
            // already reads as an angle of about 7e-4.
            EXPECT_NEAR(t * 0.004f, AngleBetween(q, out), 2e-3f);
        }
        Quaternion out;
        Quaternion::Slerp(&out, q, q, 0.5f);
        ExpectSameRotation(q, out, 1e-6f);
    }
}

TEST(MathQuaternion, FromTwoVectorsTable) {
    struct Case {
        Vector from, to;
        Quaternion expected;
    };
    // Sine and cosine of 45 degrees, the half angle of a quarter turn.
    const float h = std::sqrt(0.5f);
    // Lengths must not matter, so (3, 0, 0) to (0, 0.5, 0) gives the same turn as the unit
    // vectors.
    const Case cases[] = {
        {Vector(1, 0, 0), Vector(0, 1, 0), Quaternion(0, 0, h, h)},
        {Vector(3, 0, 0), Vector(0, 0.5f, 0), Quaternion(0, 0, h, h)},
        {Vector(1, 0, 0), Vector(1, 0, 0), Quaternion(0, 0, 0, 1)},
        // Opposite directions: a half turn about an axis perpendicular to from.
        {Vector(1, 0, 0), Vector(-1, 0, 0), Quaternion(0, -1, 0, 0)},
        {Vector(0, 0, 2), Vector(0, 0, -1), Quaternion(1, 0, 0, 0)},
        // A zero-length input gives the identity.
        {Vector(0, 0, 0), Vector(1, 2, 3), Quaternion(0, 0, 0, 1)},
        {Vector(1, 2, 3), Vector(0, 0, 0), Quaternion(0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        Quaternion q;
        Quaternion::FromTwoVectors(&q, c.from, c.to);
        ExpectVectorNear(Vector(c.expected.x, c.expected.y, c.expected.z, c.expected.w), Vector(q.x, q.y, q.z, q.w),
                         1e-6f);
    }
    const Vector from(0.2f, -1, 0.7f), to(-3, 0.5f, 1);
    Quaternion q;
    Quaternion::FromTwoVectors(&q, from, to);
    Vector turned, expected;
    q.RotateVector(&turned, from);
    // Rotation keeps the length of from, which differs from that of to, so only directions are
    // compared.
    turned.Normalize();
    to.GetNormalized(&expected);
    ExpectVectorNear(expected, turned, 1e-6f);
}

TEST(MathQuaternion, AxisAngleAndRotationVectorRoundTrips) {
    struct Case {
        Vector axis;
        float angle;
    };
    // The angles stay between 0 and pi, where a rotation gives back the same axis and angle rather
    // than the opposite axis with the rest of the turn.
    const Case cases[] = {{Vector(0, 0, 2), 0.5f}, {Vector(1, 2, 3), 2.0f}, {Vector(-1, 0, 0), 3.0f}};
    for (const Case& c : cases) {
        const Quaternion q = AxisAngle(c.axis, c.angle);
        Vector unit;
        c.axis.GetNormalized(&unit);
        Vector axis;
        float angle;
        q.ToAxisAngle(&axis, &angle);
        EXPECT_NEAR(c.angle, angle, 1e-5f);
        ExpectVectorNear(unit, axis, 1e-5f, false);

        // A rotation vector points along the axis and its length is the angle, so axis (0, 0, 2)
        // with 0.5 becomes (0, 0, 0.5).
        Vector rotation;
        q.ToRotationVector(&rotation);
        Vector expected;
        Vector::MulScalar(&expected, unit, c.angle);
        ExpectVectorNear(expected, rotation, 1e-5f);
        Quaternion back;
        back.FromRotationVector(rotation);
        ExpectSameRotation(q, back, 1e-6f);

        Matrix fromVector;
        fromVector.FromRotationVector(rotation);
        ExpectMatrixNear(MatrixFromQuaternion(q), fromVector, 2e-6f);
    }
}

TEST(MathQuaternion, IdentityAndZeroInputs) {
    const Quaternion identity(0, 0, 0, 1);
    // The 9s make it visible if an output is left unwritten.
    Vector axis(9, 9, 9, 9);
    float angle = 9;
    identity.ToAxisAngle(&axis, &angle);
    EXPECT_EQ(0.0f, angle);
    ExpectVectorNear(MATH_VectorZero, axis, 0);
    identity.ToRotationVector(&axis);
    ExpectVectorNear(MATH_VectorZero, axis, 0);

    Quaternion q(5, 5, 5, 5);
    q.FromRotationVector(MATH_VectorZero);
    ExpectSameRotation(identity, q, 0);
    // No axis to turn about: no turn, rather than NaNs.
    q.FromAxisAngle(MATH_VectorZero, 1.0f);
    ExpectSameRotation(identity, q, 0);
    // Normalising a zero quaternion must leave it at zero instead of dividing by its length.
    q = Quaternion(0, 0, 0, 0);
    q.Normalize();
    EXPECT_EQ(0.0f, q.w);
    q.SetIdentity();
    ExpectSameRotation(identity, q, 0);
}

}  // namespace

TEST(MathQuaternion, IsFiniteLooksAtAllFourComponents) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Quaternion(0, 0, 0, 1).IsFinite());
    // Both values are finite although their squares overflow a float, so a check through the
    // squared length would reject them.
    EXPECT_TRUE(Quaternion(-3e38f, 3e38f, 0, 0).IsFinite());
    for (int i = 0; i < 4; ++i)
        for (float bad : {inf, -inf, nan}) {
            float q[4] = {0, 0, 0, 1};
            q[i] = bad;
            EXPECT_FALSE(Quaternion(q[0], q[1], q[2], q[3]).IsFinite()) << i << " " << bad;
        }
}
