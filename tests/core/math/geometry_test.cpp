/*
 * Checks plane and segment queries, directions in a matrix frame and a two-bone chain solver.
 * Outputs are often filled with 9 beforehand, so that the comparison also shows which components a
 * function writes and what it leaves on a miss. The chain solver returns two rotations and no
 * positions; Apply turns them into joint and end points, and the chain tests judge those points.
 */
#include <cmath>

#include "core/math/geometry.h"
#include "tests/core/math/math_expect.h"

namespace {

TEST(MathGeometry, ProjectPointOntoPlane) {
    struct Case {
        Vector n;
        float d;
        Vector p, expected;
    };
    // √½ makes (h, h, 0) a unit normal. The point (1, 1, 5) is then √2 from the plane, and moving
    // back √2·h = 1 along x and y gives (0, 0, 5).
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {Vector(0, 0, 1), 2, Vector(3, 4, 10, 6), Vector(3, 4, 2, 6)},
        {Vector(0, 0, 1), 2, Vector(3, 4, -1, 0), Vector(3, 4, 2, 0)},
        {Vector(h, h, 0), 0, Vector(1, 1, 5, 0), Vector(0, 0, 5, 0)},
    };
    for (const Case& c : cases) {
        Vector out;
        MATH_ProjectPointOntoPlane(&out, c.n, c.d, c.p);
        ExpectVectorNear(c.expected, out, 1e-6f);
    }
}

TEST(MathGeometry, IntersectSegmentPlane) {
    const Vector up(0, 0, 1);
    struct Case {
        Vector a, b;
        float d;
        bool hit;
        Vector point;
    };
    // In the first row z runs from −1 to 3, so the plane z = 0 is met after a quarter of the way
    // and x = 1 + 0.25·2 = 1.5. Touching with either end counts as a hit, while a parallel segment
    // is a miss even when it lies in the plane.
    const Case cases[] = {
        {Vector(1, 2, -1), Vector(3, 2, 3), 0, true, Vector(1.5f, 2, 0)},
        {Vector(1, 2, 3), Vector(3, 2, -1), 0, true, Vector(2.5f, 2, 0)},
        {Vector(0, 0, 0), Vector(0, 0, 4), 4, true, Vector(0, 0, 4)},  // touches at the end
        {Vector(0, 0, 1), Vector(0, 0, 4), 1, true, Vector(0, 0, 1)},  // touches at the start
        {Vector(0, 0, 1), Vector(0, 0, 4), 5, false, Vector()},        // beyond the end
        {Vector(0, 0, 1), Vector(0, 0, 4), 0, false, Vector()},        // before the start
        {Vector(0, 0, 2), Vector(5, 5, 2), 0, false, Vector()},        // parallel
        {Vector(0, 0, 2), Vector(5, 5, 2), 2, false, Vector()},        // parallel, inside the plane
    };
    for (const Case& c : cases) {
        // A hit writes x, y and z and keeps w at 9; a miss leaves all four alone.
        Vector out(9, 9, 9, 9);
        EXPECT_EQ(c.hit, MATH_IntersectSegmentPlane(&out, c.a, c.b, up, c.d));
        if (c.hit) {
            ExpectVectorNear(Vector(c.point.x, c.point.y, c.point.z, 9), out, 1e-6f);
        } else {
            ExpectVectorNear(Vector(9, 9, 9, 9), out, 0);
        }
    }
}

TEST(MathGeometry, ClosestPointOnSegment) {
    const Vector a(0, 0, 0, 1), b(4, 0, 0, 2);
    struct Case {
        Vector p;
        float t;
        Vector expected;
    };
    // The returned t is not clamped, but the point is. With a length of 4, x = −2 gives t = −0.5
    // and the point a. At or beyond an end the whole end point is copied with its w, while inside
    // the segment w keeps its 9.
    const Case cases[] = {
        {Vector(1, 3, 0), 0.25f, Vector(1, 0, 0, 9)},
        {Vector(-2, 1, 1), -0.5f, a},  // the whole of a, w included
        {Vector(6, -1, 0), 1.5f, b},
        {Vector(0, 5, 0), 0, a},
        {Vector(4, 5, 0), 1, b},
    };
    for (const Case& c : cases) {
        Vector out(9, 9, 9, 9);
        EXPECT_FLOAT_EQ(c.t, MATH_ClosestPointOnSegment(&out, a, b, c.p));
        ExpectVectorNear(c.expected, out, 1e-6f);
    }
    // The first point projects inside the segment, so its height of 3 counts. The second lies past
    // b by (3, 4), which gives 5.
    EXPECT_FLOAT_EQ(3, MATH_DistancePointSegment(a, b, Vector(1, 3, 0)));
    EXPECT_FLOAT_EQ(5, MATH_DistancePointSegment(a, b, Vector(7, 4, 0)));

    // A segment of zero length answers its point and t = 0, not NaN.
    Vector out;
    EXPECT_EQ(0.0f, MATH_ClosestPointOnSegment(&out, b, b, Vector(1, 1, 1)));
    ExpectVectorNear(b, out, 0);
    // The difference from (4, 0, 0) is (−3, 1, 1), so the squared distance is 11.
    EXPECT_FLOAT_EQ(std::sqrt(11.0f), MATH_DistancePointSegment(b, b, Vector(1, 1, 1)));
}

TEST(MathGeometry, DirectionsInAMatrixFrame) {
    Matrix m;
    m.FromEulerZYX(Vector(0.4f, -1.1f, 2.2f));
    m.SetTranslation(Vector(50, 60, 70));
    // The direction to − from is (−3, 3, 1). Taking it into the frame and back must return it, and
    // the translation of 50, 60, 70 must not enter.
    const Vector from(1, 2, 3), to(-2, 5, 4);
    Vector local, world;
    MATH_ToLocalDirection(m, from, to, &local);
    MATH_TransformDirection(&world, m, local);
    ExpectVectorNear(Vector(-3, 3, 1), world, 1e-5f);

    Matrix other;
    other.FromEulerXYZ(Vector(1.5f, 0.2f, -0.3f));
    const Vector v(0.5f, -2, 1);
    Vector va, vb;
    MATH_TransformDirection(&va, m, v);
    MATH_TransformDirection(&vb, other, v);
    // The combined function has to equal the dot product of v transformed by each matrix
    // separately.
    EXPECT_FLOAT_EQ(MATH_DotProduct(va, vb), MATH_DotTransformedDirections(m, other, v));
}

// Applies the solution: the bend turns the lower segment, the swing the chain.
struct Solved {
    Vector joint, end;
};

// The order matters: the bend is given in the unswung pose, so it is applied to the lower segment
// first and the swing then turns both segments. The new end hangs on the moved joint, not on the
// old one.
Solved Apply(const Vector& root, const Vector& joint, const Vector& end, const Quaternion& swing,
             const Quaternion& bend) {
    const Vector u(joint.x - root.x, joint.y - root.y, joint.z - root.z);
    const Vector v(end.x - joint.x, end.y - joint.y, end.z - joint.z);
    Vector bent, upper, lower;
    bend.RotateVector(&bent, v);
    swing.RotateVector(&upper, u);
    swing.RotateVector(&lower, bent);
    Solved s;
    s.joint = Vector(root.x + upper.x, root.y + upper.y, root.z + upper.z);
    s.end = Vector(s.joint.x + lower.x, s.joint.y + lower.y, s.joint.z + lower.z);
    return s;
}

TEST(MathGeometry, TwoBoneChainReachesTheTarget) {
    struct Case {
        const char* name;
        Vector root, joint, end, target, hint;
    };
    // A straight chain has no bend plane of its own, so those rows supply a hint; the bent rows
    // pass a default vector. The hint of length 0.01 shows that its direction is used without
    // regard to its size. The targets are within reach: in the last row the segments are 2 and 1
    // long and the target is √3 away.
    const Case cases[] = {
        {"bent, nearer", Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0.5f, 0.8f, 0.3f), Vector()},
        {"bent, farther", Vector(1, 2, 3), Vector(2, 2, 3), Vector(2, 3, 3), Vector(2.2f, 3.1f, 2.5f), Vector()},
        {"straight with hint", Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(1.2f, 0.5f, 0),
         Vector(0, 0, 5)},
        {"straight, small hint", Vector(0, 0, 0), Vector(0, 2, 0), Vector(0, 3, 0), Vector(1, 1, 1),
         Vector(0.01f, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion swing, bend;
        MATH_SolveTwoBoneChain(c.root, c.joint, c.end, c.target, c.hint, &swing, &bend);
        const Solved s = Apply(c.root, c.joint, c.end, swing, bend);
        ExpectVectorNear(c.target, s.end, 1e-5f, false);
        // A rotation cannot stretch the upper segment, so this fails if the swing is not a unit
        // quaternion.
        EXPECT_NEAR(MATH_Distance(c.joint, c.root), MATH_Distance(s.joint, c.root), 1e-5f);
    }
}

TEST(MathGeometry, TwoBoneChainBendsInTheHintPlane) {
    Quaternion swing, bend;
    const Vector root(0, 0, 0), joint(1, 0, 0), end(2, 0, 0);
    // Both segments and the distance to the target are 1, so the chain forms an equilateral
    // triangle. Its joint lies √(1 − 0.25) = √0.75 away from the x axis, in the xz plane given by
    // the hint.
    MATH_SolveTwoBoneChain(root, joint, end, Vector(1, 0, 0), Vector(0, 0, 1), &swing, &bend);
    const Solved s = Apply(root, joint, end, swing, bend);
    ExpectVectorNear(Vector(1, 0, 0), s.end, 1e-5f, false);
    EXPECT_NEAR(0, s.joint.y, 1e-6f);
    // The absolute value leaves open to which side of the axis the joint bends.
    EXPECT_NEAR(std::sqrt(0.75f), std::fabs(s.joint.z), 1e-5f);
}

TEST(MathGeometry, TwoBoneChainOutOfReachPointsAtTheTarget) {
    Quaternion swing, bend;
    const Vector root(0, 0, 0), joint(0, 1, 0), end(1, 1, 0);
    // The chain reaches 2 but the target is 10 away, so it has to straighten along z, with the
    // joint at 1 and the end at 2.
    MATH_SolveTwoBoneChain(root, joint, end, Vector(0, 0, 10), Vector(), &swing, &bend);
    const Solved s = Apply(root, joint, end, swing, bend);
    ExpectVectorNear(Vector(0, 0, 1), s.joint, 1e-5f, false);
    ExpectVectorNear(Vector(0, 0, 2), s.end, 1e-5f, false);
}

}  // namespace
