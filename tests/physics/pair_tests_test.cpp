// The narrow-phase tests between shapes, their shared helpers, and the
// dispatch by geometry types: expected points from the geometry of each
// configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/util/random.h"
#include "physics/collider.h"
#include "physics/contact.h"
#include "physics/pair_tests.h"
#include "physics/vector_ops.h"
#include "tests/physics/physics_test_kit.h"

namespace {

const Quaternion kIdentity(0, 0, 0, 1);
const float kRoot2 = std::sqrt(2.0f);

Quaternion About(const Vector& axis, float angle) {
    Quaternion q;
    q.FromAxisAngle(axis, angle);
    return q;
}

struct Expected {
    int32_t count;
    Vector normal;  // of every point
    float depth;    // of the first point
    std::vector<Vector> positions;
};

void ExpectPoints(const Expected& e, const ShapeContact* points, int32_t count, float tolerance = 1e-4f) {
    ASSERT_EQ(count, e.count);
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ExpectVector(e.normal, points[i].normal, tolerance);
        if (i < int32_t(e.positions.size())) ExpectVector(e.positions[i], points[i].position, tolerance);
    }
    if (count > 0) {
        EXPECT_NEAR(points[0].depth, e.depth, tolerance);
    }
}

TEST(PairTests, SpheresCapsulesAndPlanes) {
    const SphereShape unit{Vector(0, 0, 0), 1.0f};
    const CapsuleShape lying{Vector(-5, 0, 1.5f), Vector(5, 0, 1.5f), 2.0f};
    const CapsuleShape standing{Vector(0, 0, 1.5f), Vector(0, 0, 11.5f), 2.0f};
    const Vector floor(0, 0, 1, 0);  // z = 0, solid below
    struct Case {
        const char* what;
        int32_t (*test)(ShapeContact*);
        Expected expected;
    };
    static const SphereShape sameCentre{Vector(0, 0, 0), 2.0f};
    static const SphereShape touching{Vector(0, 3, 0), 2.0f};
    static const SphereShape overlapping{Vector(2, 0, 0), 2.0f};
    static const SphereShape apart{Vector(0, 0, 3.01f), 2.0f};
    static const SphereShape sinking{Vector(0, 0, 0.5f), 1.0f};
    static SphereShape s_unit;
    static CapsuleShape s_lying, s_standing;
    static Vector s_floor;
    s_unit = unit;
    s_lying = lying;
    s_standing = standing;
    s_floor = floor;
    const Case cases[] = {
        // The same centre: depth −(r1 + r2) along (1, 0, 0).
        {"equal centres",
         [](ShapeContact* o) { return COLL_SphereSphere(o, s_unit, sameCentre); },
         {1, Vector(1, 0, 0), -3.0f, {Vector(-0.5f, 0, 0)}}},
        {"exact touch",
         [](ShapeContact* o) { return COLL_SphereSphere(o, s_unit, touching); },
         {1, Vector(0, 1, 0), 0.0f, {Vector(0, 1, 0)}}},
        // Surfaces at x = 1 and x = 0: the middle of the overlap.
        {"overlap",
         [](ShapeContact* o) { return COLL_SphereSphere(o, s_unit, overlapping); },
         {1, Vector(1, 0, 0), -1.0f, {Vector(0.5f, 0, 0)}}},
        {"apart", [](ShapeContact* o) { return COLL_SphereSphere(o, s_unit, apart); }, {0, {}, 0, {}}},
        // The deepest sphere point, the normal into the plane.
        {"sphere on plane",
         [](ShapeContact* o) { return COLL_SpherePlane(o, sinking, s_floor); },
         {1, Vector(0, 0, -1), -0.5f, {Vector(0, 0, -0.5f)}}},
        {"capsule lying",
         [](ShapeContact* o) { return COLL_CapsulePlane(o, s_lying, s_floor); },
         {2, Vector(0, 0, -1), -0.5f, {Vector(-5, 0, -0.5f), Vector(5, 0, -0.5f)}}},
        {"capsule standing",
         [](ShapeContact* o) { return COLL_CapsulePlane(o, s_standing, s_floor); },
         {1, Vector(0, 0, -1), -0.5f, {Vector(0, 0, -0.5f)}}},
        // Nearest axis point (3, 0, 1.5) against a sphere at (3, 0, -2):
        // surfaces at z = -0.5 and -0.5 + ... : gap 3.5 - 3 overlap.
        {"capsule and sphere",
         [](ShapeContact* o) {
             return COLL_CapsuleSphere(o, s_lying, SphereShape{Vector(3, 0, -1.5f), 1.5f});
         },
         {1, Vector(0, 0, -1), -0.5f, {Vector(3, 0, -0.25f)}}},
        // Crossed capsules, axes 3 apart along z, radii 2 and 1.5.
        {"crossed capsules",
         [](ShapeContact* o) {
             return COLL_CapsuleCapsule(o, s_lying, CapsuleShape{Vector(1, -4, 4.5f), Vector(1, 4, 4.5f), 1.5f});
         },
         {1, Vector(0, 0, 1), -0.5f, {Vector(1, 0, 3.25f)}}},
        // A zero-length capsule is a sphere at its end.
        {"zero-length capsules",
         [](ShapeContact* o) {
             return COLL_CapsuleCapsule(o, CapsuleShape{Vector(0, 0, 0), Vector(0, 0, 0), 1.0f},
                                        CapsuleShape{Vector(0, 2.5f, 0), Vector(0, 2.5f, 0), 2.0f});
         },
         {1, Vector(0, 1, 0), -0.5f, {Vector(0, 0.75f, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeContact points[4];
        ExpectPoints(c.expected, points, c.test(points));
    }
}

// The sphere first, the box of half extents (4, 2, 3) second.
TEST(PairTests, SphereAgainstBox) {
    const BoxShape box{Vector(10, 0, 0), kIdentity, Vector(4, 2, 3)};
    // The box turned a quarter about z: its x runs along world y.
    const BoxShape turned{Vector(0, 0, 0), About(Vector(0, 0, 1), 1.5707964f), Vector(4, 2, 3)};
    struct Case {
        const char* what;
        SphereShape sphere;
        BoxShape box;
        Expected expected;
    };
    const Case cases[] = {
        // Outside a face: the nearest box point, normal toward the box.
        {"face", {Vector(10, 0, 4), 1.5f}, box, {1, Vector(0, 0, -1), -0.5f, {Vector(10, 0, 3)}}},
        {"edge",
         {Vector(15, 3, 0), 2.0f},
         box,
         {1, Vector(-1 / kRoot2, -1 / kRoot2, 0), kRoot2 - 2.0f, {Vector(14, 2, 0)}}},
        {"apart", {Vector(10, 0, 5.1f), 2.0f}, box, {0, {}, 0, {}}},
        // Inside: out through the nearest face (y, 1.5 away), the normal the
        // way the box must move, at the sphere centre.
        {"inside", {Vector(9, 0.5f, 0), 1.0f}, box, {1, Vector(0, -1, 0), -2.5f, {Vector(9, 0.5f, 0)}}},
        // At the centre of a cube x and y tie (and z): x wins.
        {"inside, tie",
         {Vector(10, 0, 0), 1.0f},
         {Vector(10, 0, 0), kIdentity, Vector(2, 2, 2)},
         {1, Vector(-1, 0, 0), -3.0f, {Vector(10, 0, 0)}}},
        // The turned box's local y face lies at world x = -2.
        {"turned", {Vector(-3, 0, 0), 1.5f}, turned, {1, Vector(1, 0, 0), -0.5f, {Vector(-2, 0, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeContact points[4];
        ExpectPoints(c.expected, points, COLL_BoxSphere(points, c.sphere, c.box));
    }
}

TEST(PairTests, BoxAgainstPlane) {
    const Vector floor(0, 0, 1, 0);
    struct Case {
        const char* what;
        BoxShape box;
        Expected expected;
    };
    const float lift = 3.0f * kRoot2 - 0.25f;  // an edge 0.25 into the floor
    const Case cases[] = {
        // Flat: the four corners of the bottom face.
        {"flat",
         {Vector(0, 0, 2.75f), kIdentity, Vector(1, 2, 3)},
         {4, Vector(0, 0, -1), -0.25f, {Vector(1, 2, -0.25f), Vector(-1, 2, -0.25f)}}},
        // A cube of half 3 turned 45° about x rests on its edge along x.
        {"on an edge",
         {Vector(0, 0, lift), About(Vector(1, 0, 0), 0.7853982f), Vector(3, 3, 3)},
         {2, Vector(0, 0, -1), -0.25f, {}}},
        {"above", {Vector(0, 0, 3.01f), kIdentity, Vector(1, 2, 3)}, {0, {}, 0, {}}},
        // Far out the corners' sums round coarsely; they still touch.
        {"flat, far from the origin",
         {Vector(100000.0f, -100000.0f, 2.75f), kIdentity, Vector(1, 2, 3)},
         {4, Vector(0, 0, -1), -0.25f, {}}},
        // Turned, its centre is higher than its half height but its edge is
        // still in the floor.
        {"on an edge, high centre",
         {Vector(0, 0, lift), About(Vector(0, 1, 0), 0.7853982f), Vector(3, 3, 3)},
         {2, Vector(0, 0, -1), -0.25f, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeContact points[4];
        const int32_t n = COLL_BoxPlane(points, c.box, floor);
        ExpectPoints(c.expected, points, n);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(points[i].depth, -0.25f, 1e-5f);
            EXPECT_NEAR(points[i].position.z, -0.25f, 1e-5f);
        }
    }
    // On its edge the two points are the ends of that edge.
    ShapeContact points[4];
    ASSERT_EQ(COLL_BoxPlane(points, cases[1].box, floor), 2);
    EXPECT_NEAR(std::fabs(points[0].position.x), 3.0f, 1e-5f);
    EXPECT_NEAR(points[0].position.x, -points[1].position.x, 1e-5f);
    EXPECT_NEAR(points[0].position.y, 0.0f, 1e-5f);
}

// A box of half extents (10, 10, 10) at the origin; the capsules have
// radius 2 and lie 0.5 into it.
TEST(PairTests, BoxAgainstCapsule) {
    const BoxShape box{Vector(0, 0, 0), kIdentity, Vector(10, 10, 10)};
    // Across the +x, +z edge at 45°: the axis 1.5 from the edge, so one point
    // between edge and axis, half a radius back toward the box.
    const Vector n(1 / kRoot2, 0, 1 / kRoot2);
    const float offset = 1.5f / kRoot2;
    const Vector middle(10 + offset, 0, 10 + offset);
    const Vector along(7.0710678f, 0, -7.0710678f);
    const Vector edgePoint(10 + 0.5f * (1.5f - 2.0f) / kRoot2, 0, 10 + 0.5f * (1.5f - 2.0f) / kRoot2);
    struct Case {
        const char* what;
        CapsuleShape capsule;
        Expected expected;
    };
    const Case cases[] = {
        {"lying on the face",
         {Vector(-5, 0, 11.5f), Vector(5, 0, 11.5f), 2.0f},
         {2, Vector(0, 0, 1), -0.5f, {Vector(-5, 0, 10), Vector(5, 0, 10)}}},
        // Longer than the face: the clipped ends, on the face's edges.
        {"lying beyond the face",
         {Vector(-15, 3, 11.5f), Vector(15, 3, 11.5f), 2.0f},
         {2, Vector(0, 0, 1), -0.5f, {Vector(-10, 3, 10), Vector(10, 3, 10)}}},
        {"standing on the face",
         {Vector(2, 1, 11.5f), Vector(2, 1, 21.5f), 2.0f},
         {1, Vector(0, 0, 1), -0.5f, {Vector(2, 1, 10)}}},
        {"across an edge", {PHYS_Sub(middle, along), PHYS_Add(middle, along), 2.0f}, {1, n, -0.5f, {edgePoint}}},
        {"apart", {Vector(-5, 0, 12.01f), Vector(5, 0, 12.01f), 2.0f}, {0, {}, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeContact points[4];
        ExpectPoints(c.expected, points, COLL_BoxCapsule(points, box, c.capsule));
    }
    // Of zero length it is the sphere at its end, the normal from the box.
    const BoxShape turned{Vector(3, -2, 1), About(Vector(1, 2, 3), 0.6f), Vector(4, 5, 6)};
    const Vector end(9, 1, 4);
    ShapeContact asCapsule[4], asSphere[4];
    ASSERT_EQ(COLL_BoxCapsule(asCapsule, turned, CapsuleShape{end, end, 3.0f}), 1);
    ASSERT_EQ(COLL_BoxSphere(asSphere, SphereShape{end, 3.0f}, turned), 1);
    ExpectVector(asSphere[0].position, asCapsule[0].position, 1e-4f);
    ExpectVector(PHYS_Neg(asSphere[0].normal), asCapsule[0].normal, 1e-5f);
    EXPECT_NEAR(asCapsule[0].depth, asSphere[0].depth, 1e-5f);
}

// Random boxes and capsules with a fixed seed: no point only when the
// capsule's axis stays farther than its radius from the box (the distance
// to a box is convex along a segment: found here by ternary search); every
// point within both shapes grown by its depth.
float OutsideBox(const BoxShape& box, const Vector& p) {
    const Vector local = PHYS_Rotate(PHYS_Conjugate(box.orientation), PHYS_Sub(p, box.centre));
    const Vector clamped(std::clamp(local.x, -box.half.x, box.half.x), std::clamp(local.y, -box.half.y, box.half.y),
                         std::clamp(local.z, -box.half.z, box.half.z));
    return MATH_Distance(local, clamped);
}

TEST(PairTests, RandomBoxesAndCapsulesAgreeWithTheirDistance) {
    RandomGenerator random;
    random.Seed(3507);
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(random.Next() % 100001u) / 100000.0f; };
    int touching = 0, apart = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(trial);
        Vector axis(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1) + 0.01f);
        const BoxShape box{Vector(0, 0, 0), About(axis, uniform(-3.1f, 3.1f)),
                           Vector(uniform(1, 10), uniform(1, 10), uniform(1, 10))};
        const Vector centre(uniform(-15, 15), uniform(-15, 15), uniform(-15, 15));
        const Vector half(uniform(-10, 10), uniform(-10, 10), uniform(-10, 10));
        const CapsuleShape capsule{PHYS_Sub(centre, half), PHYS_Add(centre, half), uniform(0.5f, 5)};
        auto at = [&](float t) { return OutsideBox(box, PHYS_Add(capsule.a, PHYS_Scale(half, 2.0f * t))); };
        float lo = 0.0f, hi = 1.0f;
        for (int k = 0; k < 60; ++k) {
            const float m1 = lo + (hi - lo) / 3.0f, m2 = hi - (hi - lo) / 3.0f;
            if (at(m1) < at(m2))
                hi = m2;
            else
                lo = m1;
        }
        const float nearest = std::min(at(0.5f * (lo + hi)), std::min(at(0.0f), at(1.0f)));
        ShapeContact points[4];
        const int32_t n = COLL_BoxCapsule(points, box, capsule);
        if (n == 0) {
            ++apart;
            EXPECT_GT(nearest, capsule.radius - 1e-2f);
            continue;
        }
        ++touching;
        EXPECT_LT(nearest, capsule.radius + 1e-2f);
        for (int32_t i = 0; i < n; ++i) {
            const float grow = std::fabs(points[i].depth) + 1e-2f;
            Vector onAxis;
            float t;
            const float fromAxis =
                std::sqrt(COLL_SegmentClosestPoint(points[i].position, capsule.a, capsule.b, &onAxis, &t));
            EXPECT_LE(OutsideBox(box, points[i].position), grow) << i;
            EXPECT_LE(fromAxis, capsule.radius + grow) << i;
            EXPECT_LE(points[i].depth, 0.0f);
        }
    }
    EXPECT_GT(touching, 300);
    EXPECT_GT(apart, 300);
}

// Every pair of types through the dispatch, both ways round: the same
// points, the normals reversed, each from the first geometry to the second.
class DispatchTest : public PhysicsWorldTest {};

TEST_F(DispatchTest, EveryPairGivesTheSamePointsEitherWayRound) {
    auto make = [&](uint8_t type, int which) {
        CollisionGeometry* g = PHYS_CreateGeom(world);
        const Vector at = which ? Vector(4, 3, 11) : Vector(0, 0, 0);
        PHYS_SetGeomPosition(g, at);
        PHYS_SetGeomLocalQuaternion(g, About(which ? Vector(0, 1, 1) : Vector(1, 2, 3), which ? 0.5f : 0.3f));
        switch (type) {
            case kGeomBox:
                PHYS_SetGeomBox(g, which ? Vector(10, 10, 10) : Vector(20, 16, 12));
                break;
            case kGeomCapsule:
                PHYS_SetGeomCapsule(g, 3.0f, 12.0f);
                break;
            case kGeomSphere:
                PHYS_SetGeomSphere(g, which ? 6.0f : 9.0f);
                break;
            case kGeomPlane: {
                Vector normal = which ? Vector(0.1f, 0.2f, -1.0f) : Vector(0.1f, -0.2f, 1.0f);
                normal.Normalize();
                g->type = kGeomPlane;
                g->shape = Vector(normal.x, normal.y, normal.z, which ? -5.0f : 9.0f);
                PHYS_RegisterGeom(g);
                break;
            }
        }
        return g;
    };
    const char* names[] = {"box", "capsule", "plane", "sphere"};
    for (uint8_t ta = 0; ta < 4; ++ta)
        for (uint8_t tb = 0; tb < 4; ++tb) {
            if (ta == kGeomPlane && tb == kGeomPlane) continue;
            SCOPED_TRACE(std::string(names[ta]) + " against " + names[tb]);
            PHYS_ClearWorld(world);
            CollisionGeometry* a = make(ta, 0);
            CollisionGeometry* b = make(tb, 1);
            ContactPoint ab[4], ba[4];
            const int32_t n = COLL_Collide(ab, 4, a, b);
            ASSERT_GT(n, 0);
            ASSERT_EQ(COLL_Collide(ba, 4, b, a), n);
            for (int32_t i = 0; i < n; ++i) {
                // The same point may come in another order.
                int32_t match = -1;
                for (int32_t j = 0; j < n && match < 0; ++j)
                    if (MATH_Distance(ab[i].position, ba[j].position) < 1e-3f) match = j;
                ASSERT_GE(match, 0) << i;
                ExpectVector(PHYS_Neg(ab[i].normal), ba[match].normal, 1e-5f);
                EXPECT_NEAR(ab[i].depth, ba[match].depth, 1e-4f);
                EXPECT_EQ(ab[i].face, -1);
                // From a toward b: a's centre lies behind the point.
                if (ta != kGeomPlane) {
                    EXPECT_LE(MATH_DotProduct(PHYS_Sub(PHYS_GetGeomPosition(a), ab[i].position), ab[i].normal), 1e-4f);
                }
            }
        }
}

TEST(PairHelpers, ClippingKeepsTheInsideAndAddsTheCrossings) {
    const Vector square[4] = {Vector(-1, -1, 0), Vector(1, -1, 0), Vector(1, 1, 0), Vector(-1, 1, 0)};
    Vector out[5];
    // x <= 0.5: from the last corner on, the kept corners and crossings.
    ASSERT_EQ(COLL_ClipToHalfSpace(square, 4, Vector(1, 0, 0), 0.5f, out), 4);
    const Vector expected[4] = {Vector(-1, 1, 0), Vector(-1, -1, 0), Vector(0.5f, -1, 0), Vector(0.5f, 1, 0)};
    for (int i = 0; i < 4; ++i) ExpectVector(expected[i], out[i], 1e-6f);
    EXPECT_EQ(COLL_ClipToHalfSpace(square, 4, Vector(1, 0, 0), -2.0f, out), 0);
    // A segment: the inside end, then the crossing.
    const Vector segment[2] = {Vector(3, 0, 0), Vector(-1, 0, 0)};
    ASSERT_EQ(COLL_ClipToHalfSpace(segment, 2, Vector(1, 0, 0), 1.0f, out), 2);
    ExpectVector(Vector(-1, 0, 0), out[0]);
    ExpectVector(Vector(1, 0, 0), out[1], 1e-6f);
    EXPECT_EQ(COLL_ClipToHalfSpace(segment, 1, Vector(1, 0, 0), 1.0f, out), 0);
}

TEST(PairHelpers, ClosestPointsOfSegmentsAndLines) {
    struct Case {
        Vector p1, q1, p2, q2;
        Vector c1, c2;
    };
    const Case cases[] = {
        // Crossed at right angles, 2 apart.
        {Vector(-1, 0, 0), Vector(1, 0, 0), Vector(0, -1, 2), Vector(0, 1, 2), Vector(0, 0, 0), Vector(0, 0, 2)},
        // The nearest points are ends: clamped.
        {Vector(0, 0, 0), Vector(1, 0, 0), Vector(3, -1, 1), Vector(3, 1, 1), Vector(1, 0, 0), Vector(3, 0, 1)},
        // A point against a segment.
        {Vector(2, 2, 2), Vector(2, 2, 2), Vector(0, 0, 0), Vector(4, 0, 0), Vector(2, 2, 2), Vector(2, 0, 0)},
    };
    for (const Case& c : cases) {
        Vector c1, c2;
        const float squared = COLL_SegmentsClosestPoints(c.p1, c.q1, c.p2, c.q2, &c1, &c2);
        ExpectVector(c.c1, c1, 1e-6f);
        ExpectVector(c.c2, c2, 1e-6f);
        EXPECT_NEAR(squared, MATH_VectorLengthSquared(PHYS_Sub(c.c1, c.c2)), 1e-5f);
    }
    Vector point;
    float t;
    EXPECT_FLOAT_EQ(COLL_SegmentClosestPoint(Vector(5, 3, 0), Vector(0, 0, 0), Vector(4, 0, 0), &point, &t), 10.0f);
    EXPECT_EQ(t, 1.0f);
    // Skew lines: the x axis and the line x = 2 along y at height 4.
    ExpectVector(Vector(2, 0, 2), COLL_LineApproach(Vector(7, 0, 0), Vector(1, 0, 0), Vector(2, 5, 4), Vector(0, 1, 0)),
                 1e-5f);
}

TEST(PairHelpers, ThePlaneBasisIsOrthonormal) {
    const Vector normals[] = {Vector(0, 0, 1), Vector(0, -1, 0), Vector(1, 0, 0), Vector(0.6f, 0.48f, 0.64f),
                              Vector(-0.36f, 0.48f, -0.8f)};
    for (const Vector& n : normals) {
        Vector t1, t2;
        COLL_PlaneBasis(n, &t1, &t2);
        EXPECT_NEAR(t1.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(t2.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(MATH_DotProduct(t1, n), 0.0f, 1e-6f);
        EXPECT_NEAR(MATH_DotProduct(t2, n), 0.0f, 1e-6f);
        EXPECT_NEAR(MATH_DotProduct(t1, t2), 0.0f, 1e-6f);
        ExpectVector(n, PHYS_Cross(t1, t2), 1e-6f);  // right-handed
    }
}

}  // namespace
