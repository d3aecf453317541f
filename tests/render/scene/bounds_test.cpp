// Bounding shapes, overlap tests and convex regions, checked against dense
// sampling: a test may answer "overlap" where it cannot tell, but never
// "apart" where a sample lies in both, and a box test answers "apart" or
// "inside" only when the samples of the box agree.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/util/random.h"
#include "render/pc/render_view.h"
#include "render/scene/bounds.h"

namespace {

// Seeded source of the random values these tests use. Each draw advances rng, so adding, removing
// or reordering one changes all the shapes and points drawn after it in the same test.
struct Sampler {
    RandomGenerator rng;
    explicit Sampler(uint32_t seed) { rng.Seed(seed); }
    // The remainder runs from 0 to 1000000, so the share runs from 0 to 1 with both ends
    // reachable: with a = -6, b = 6 and a remainder of 250000 the result is -3.
    float Uniform(float a, float b) { return a + (b - a) * float(rng.Next() % 1000001u) / 1000000.0f; }
    // Draws are made one statement at a time: the order in which a call's
    // arguments are evaluated differs between compilers, and with it the
    // shapes a seed gives.
    Vector Point(const Vector& lo, const Vector& hi) {
        const float x = Uniform(lo.x, hi.x);
        const float y = Uniform(lo.y, hi.y);
        const float z = Uniform(lo.z, hi.z);
        return Vector(x, y, z, 1.0f);
    }
    // The limits hold no draws, so building them inside the call does not disturb the order kept
    // in Point.
    Vector Cube(float lo, float hi) { return Point(Vector(lo, lo, lo), Vector(hi, hi, hi)); }
    Vector Direction() {
        // Points of the cube are redrawn until one falls in the unit ball. Scaling cube points
        // directly would favour the corners, and a length near zero would make the division
        // inaccurate, hence the lower limit of 0.2.
        for (;;) {
            const Vector v = Cube(-1, 1);
            const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (l > 0.2f && l <= 1.0f) return Vector(v.x / l, v.y / l, v.z / l);
        }
    }
};

float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vector Cross(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Builds a camera at `eye` whose rows are right, up, forward and position. `forward` must already
// be unit length, since it is stored as given. Callers pass a field of view of 0 for an
// orthographic view, which then takes the 8 by 6 extent instead of the angle.
RenderViewDesc View(const Vector& eye, const Vector& forward, float fov) {
    RenderViewDesc view;
    RENDER_InitViewDesc(&view);
    view.nearDistance = 1.0f;
    view.farDistance = 20.0f;
    view.fieldOfView = fov;
    view.aspect = 1.5f;
    view.orthoWidth = 8.0f;
    view.orthoHeight = 6.0f;
    // A forward close to the z axis would make the cross product with z nearly zero, so x serves
    // as the starting up there. Forward +x gives right +y and up +z; forward +z gives right -y and
    // up +x.
    Vector up = std::fabs(forward.z) > 0.9f ? Vector(1, 0, 0) : Vector(0, 0, 1);
    Vector right = Cross(up, forward);
    const float l = std::sqrt(Dot(right, right));
    right = Vector(right.x / l, right.y / l, right.z / l);
    // The starting up need not be at right angles to forward, so it is worked out again from the
    // two final axes. Both are unit length and perpendicular, so the result needs no scaling.
    up = Cross(forward, right);
    view.camera.SetRows(right, up, forward, Vector(eye.x, eye.y, eye.z, 1.0f));
    // The three axes are directions, so their fourth column is cleared whatever w the vectors
    // carried; the eye row keeps its 1.
    view.camera.m[0][3] = view.camera.m[1][3] = view.camera.m[2][3] = 0.0f;
    return view;
}

// A random shape of the kind near the origin, within about 10 units.
BoundingShape RandomShape(Sampler& s, int32_t kind) {
    BoundingShape shape;
    const Vector lo(-6, -6, -6), hi(6, 6, 6);
    switch (kind) {
    case BOUND_SPHERE: {
        // The centre is drawn before the call, which leaves a single draw in the argument list, so
        // the order of evaluation cannot matter. The other kinds keep to the same pattern.
        const Vector centre = s.Point(lo, hi);
        shape.MakeSphere(centre, s.Uniform(0.5f, 5.0f));
        break;
    }
    case BOUND_CONE:
    case BOUND_BOUNDED_CONE: {
        const Vector apex = s.Point(lo, hi);
        const Vector axis = s.Direction();
        const float radius = s.Uniform(0.5f, 6.0f);
        shape.MakeCone(apex, axis, radius, s.Uniform(1.0f, 10.0f));
        // The bounded kind takes the same draws as the plain one and is then converted, so both
        // come from the same spread of shapes.
        if (kind == BOUND_BOUNDED_CONE) BOUND_MakeBounded(&shape);
        break;
    }
    case BOUND_CAPSULE:
    case BOUND_BOUNDED_CAPSULE: {
        const Vector start = s.Point(lo, hi);
        const Vector axis = s.Direction();
        const float radius = s.Uniform(0.3f, 3.0f);
        shape.MakeCapsule(start, axis, radius, s.Uniform(0.5f, 10.0f));
        if (kind == BOUND_BOUNDED_CAPSULE) BOUND_MakeBounded(&shape);
        break;
    }
    case BOUND_ORIENTED_BOX: {
        Matrix m;
        m.FromEulerXYZ(s.Cube(-3, 3));
        m.SetTranslation(s.Point(lo, hi));
        // The lower corner stays at or below 0 and the upper at or above 0.2 on each axis, so the
        // limits never cross and the box is at least 0.2 thick before it is placed.
        const Vector a = s.Cube(-4, 0);
        const Vector b = s.Cube(0.2f, 4);
        shape.MakeOrientedBox(a, b, m);
        break;
    }
    case BOUND_REGION: {
        shape.SetKind(BOUND_REGION);
        // The eye may lie well outside the cube the other shapes start in, but it looks at a point
        // within that cube, so regions and shapes meet often enough to be worth testing.
        const Vector eye = s.Point(Vector(-14, -14, -14), Vector(14, 14, 14));
        const Vector toward = Sub(s.Point(lo, hi), eye);
        const float l = std::sqrt(Dot(toward, toward));
        const bool ortho = s.rng.Next() % 4 == 0;
        // About one region in four is orthographic. The angle is drawn just for the others, so the
        // two cases use up a different number of draws.
        BOUND_RegionFromView(View(eye, Vector(toward.x / l, toward.y / l, toward.z / l), ortho ? 0.0f : s.Uniform(0.3f, 1.6f)),
                             &shape.region);
        break;
    }
    case BOUND_HULL: {
        // The hull is built over a random region. `l` is a light position when `point` is set, and
        // otherwise the displacement by which the region is swept, which is why its range is
        // smaller.
        BoundingShape region = RandomShape(s, BOUND_REGION);
        shape.SetKind(BOUND_HULL);
        const bool point = s.rng.Next() % 2 == 0;
        const Vector l = point ? s.Cube(-20, 20) : s.Cube(-8, 8);
        BOUND_BuildShadowHull(region.region, l, point, &shape.hull);
        break;
    }
    // Kinds without geometry, such as BOUND_EMPTY and BOUND_EVERYTHING, need nothing but the kind
    // and take no draws.
    default: shape.SetKind(kind); break;
    }
    return shape;
}

// Kinds for the pair tests. The bounded cone and capsule are not in the list, so a change to their
// overlap paths is not exercised by the tests that loop over it.
const int32_t kPairKinds[] = {BOUND_SPHERE, BOUND_CONE,  BOUND_CAPSULE, BOUND_ORIENTED_BOX,
                              BOUND_REGION, BOUND_HULL, BOUND_EMPTY,   BOUND_EVERYTHING};

// Both loops run over the whole list, so two different kinds are met in either argument order. The
// check is one-sided: an answer of "overlap" is accepted without proof.
TEST(BoundsTest, OverlapIsNeverApartWhereASampleLiesInBoth) {
    Sampler s(12345);
    const Vector lo(-12, -12, -12), hi(12, 12, 12);
    for (const int32_t ka : kPairKinds)
        for (const int32_t kb : kPairKinds)
            for (int round = 0; round < 60; ++round) {
                const BoundingShape a = RandomShape(s, ka);
                const BoundingShape b = RandomShape(s, kb);
                const bool answer = BOUND_ShapesOverlap(a, b);
                if (answer) continue;
                for (int i = 0; i < 2000; ++i) {
                    const Vector p = s.Point(lo, hi);
                    if (BOUND_PointInShape(a, p) && BOUND_PointInShape(b, p)) {
                        // The test ends at the first counterexample, because one broken pair could
                        // otherwise report thousands of points.
                        ADD_FAILURE() << "kinds " << ka << " and " << kb << " said apart, both hold (" << p.x << ", "
                                      << p.y << ", " << p.z << ")";
                        return;
                    }
                }
            }
}

TEST(BoundsTest, ScaledBoxesAreNeverApartWhereASampleLiesInBoth) {
    // Boxes placed with a different scale on each axis, against every kind.
    Sampler s(4242);
    const Vector lo(-12, -12, -12), hi(12, 12, 12);
    for (const int32_t ka : kPairKinds)
        for (int round = 0; round < 60; ++round) {
            BoundingShape box = RandomShape(s, BOUND_ORIENTED_BOX);
            // Each of the first three rows, the box's axes, gets its own factor; the translation
            // in the fourth row is left alone, so the box changes size about its own origin.
            for (int r = 0; r < 3; ++r) {
                const float k = s.Uniform(0.2f, 3.0f);
                for (int c = 0; c < 3; ++c) box.placement.m[r][c] *= k;
            }
            // Made again from its own limits and the scaled placement, so that anything
            // MakeOrientedBox works out from the placement belongs to the scaled one.
            box.MakeOrientedBox(box.boxMin, box.boxMax, box.placement);
            const BoundingShape other = RandomShape(s, ka);
            // The same pair is asked in both orders, so the answer has to hold whichever side the
            // scaled box is on.
            for (const bool boxFirst : {true, false}) {
                const bool answer = boxFirst ? BOUND_ShapesOverlap(box, other) : BOUND_ShapesOverlap(other, box);
                if (answer) continue;
                for (int i = 0; i < 2000; ++i) {
                    const Vector p = s.Point(lo, hi);
                    if (BOUND_PointInShape(box, p) && BOUND_PointInShape(other, p)) {
                        ADD_FAILURE() << "kind " << ka << (boxFirst ? " second" : " first")
                                      << " said apart from a scaled box, both hold (" << p.x << ", " << p.y << ", "
                                      << p.z << ")";
                        return;
                    }
                }
            }
        }
}

// Besides sampling, this holds three entry points to one answer: region against region, shape
// against region and shape against shape must agree on each pair.
TEST(BoundsTest, RegionsApartOnlyWithoutACommonSample) {
    Sampler s(54321);
    int apart = 0;
    for (int round = 0; round < 300; ++round) {
        const BoundingShape a = RandomShape(s, BOUND_REGION);
        const BoundingShape b = RandomShape(s, BOUND_REGION);
        EXPECT_EQ(BOUND_RegionsOverlap(a.region, b.region), BOUND_ShapesOverlap(a, b));
        EXPECT_EQ(BOUND_ShapeInRegion(a, b.region), BOUND_ShapesOverlap(a, b));
        if (BOUND_RegionsOverlap(a.region, b.region)) continue;
        ++apart;
        for (int i = 0; i < 600; ++i) {
            const Vector p = s.Point(Vector(-30, -30, -30), Vector(30, 30, 30));
            ASSERT_FALSE(BOUND_PointInShape(a, p) && BOUND_PointInShape(b, p));
        }
    }
    // Without a pair found apart the sampling above would never have run, and the test would pass
    // without checking anything.
    EXPECT_GT(apart, 0);
}

// The shapes the box tests stand for: a cone as its spherical sector, a
// capsule as its cylinder; `slack` widens (positive) or narrows them.
bool InBoxModel(const BoundingShape& shape, const Vector& p, float slack) {
    // This model differs from BOUND_PointInShape on purpose: there a cone or capsule also holds
    // points round its far end, while here it stops at its length. The box tests must be compared
    // with this one.
    switch (shape.kind) {
    case BOUND_SPHERE: {
        const Vector d = Sub(p, shape.point);
        // The square is the same for a negative radius, so this relies on the radius exceeding a
        // negative slack. Random spheres have a radius of at least 0.5, far above the slacks in
        // use.
        const float r = shape.radius + slack;
        return Dot(d, d) <= r * r;
    }
    case BOUND_CONE:
    case BOUND_BOUNDED_CONE: {
        const Vector v = Sub(p, shape.point);
        const float dist = std::sqrt(Dot(v, v));
        if (dist > shape.length + slack) return false;
        // So close to the apex the direction from it means nothing and the divisions by `dist`
        // would blow up. A widened cone holds such a point and a narrowed one does not; with no
        // slack this catches the apex itself, which counts as outside.
        if (dist <= std::fabs(slack)) return slack > 0.0f;
        // Rounding can push the cosine slightly past 1, for which acos gives NaN and the
        // comparison below would fail on a point of the axis.
        const float angle = std::acos(std::clamp(Dot(v, shape.axis) / dist, -1.0f, 1.0f));
        // The radius is that of the flat base at full length, so radius 2 and length 4 give a half
        // angle of atan(0.5), about 26.6 degrees.
        const float half = std::atan2(shape.radius, shape.length);
        // The slack is a distance; divided by the distance from the apex it becomes an angle. A
        // slack of 0.001 at distance 2 widens the cone by 0.0005 radians.
        return angle <= half + slack / dist;
    }
    case BOUND_CAPSULE:
    case BOUND_BOUNDED_CAPSULE: {
        const Vector v = Sub(p, shape.point);
        // The axis is unit length, so `t` is the distance along it; taking that part away leaves
        // the offset at right angles to the axis, which is compared with the radius.
        const float t = Dot(v, shape.axis);
        if (t < -slack || t > shape.length + slack) return false;
        const Vector off = Sub(v, Vector(shape.axis.x * t, shape.axis.y * t, shape.axis.z * t));
        const float r = shape.radius + slack;
        // A radius narrowed below zero must hold nothing, but its square would accept points
        // again, hence the sign check.
        return r > 0.0f && Dot(off, off) <= r * r;
    }
    case BOUND_REGION:
        // Normals point outwards: a point is held while it is no more than the slack in front of
        // each plane. A region without planes therefore holds everything.
        for (const Plane& plane : shape.region.planes)
            if (Dot(plane.normal, p) - plane.distance > slack) return false;
        return true;
    case BOUND_HULL:
        // A hull is a set of slabs, one interval per axis, and a point must lie within each. With
        // no axes the loop does nothing and everything is held.
        for (size_t i = 0; i < shape.hull.axes.size(); ++i) {
            const float d = Dot(p, shape.hull.axes[i]);
            if (d < shape.hull.intervals[i].minimum - slack || d > shape.hull.intervals[i].maximum + slack)
                return false;
        }
        return true;
    // The slack is ignored here, so a caller that uses it to skip points near the surface skips
    // none for a box.
    case BOUND_ORIENTED_BOX: return BOUND_PointInShape(shape, p);
    case BOUND_EMPTY: return false;
    default: return true;
    }
}

TEST(BoundsTest, BoxAnswersAgreeWithTheSamplesOfTheBox) {
    const int32_t kinds[] = {BOUND_SPHERE,  BOUND_CONE,   BOUND_BOUNDED_CONE, BOUND_CAPSULE, BOUND_BOUNDED_CAPSULE,
                             BOUND_REGION, BOUND_HULL,   BOUND_EMPTY,        BOUND_EVERYTHING};
    Sampler s(2024);
    // Five steps give six points per axis, at -1, -0.6, -0.2, 0.2, 0.6 and 1 times the half size:
    // 216 points that include the corners.
    constexpr int kGrid = 5;
    // "Apart" is checked against the shape narrowed by this much and "inside" against the shape
    // widened by it, so rounding at the surface cannot fail a correct answer.
    constexpr float kSlack = 1e-3f;
    for (const int32_t kind : kinds) {
        int seen[3] = {};
        for (int round = 0; round < 400; ++round) {
            const BoundingShape shape = RandomShape(s, kind);
            // Boxes from a tenth of a unit (the cheap sphere rejection must
            // hold there too) to larger than the shapes.
            const float size = round % 4 == 0 ? s.Uniform(0.02f, 0.5f) : s.Uniform(0.3f, 8.0f);
            const Vector centre = s.Cube(-10, 10);
            // Separate shares per axis make flat and long boxes as well as near cubes.
            const Vector shares = s.Cube(0.2f, 1.0f);
            const AxisBox box{centre, Vector(shares.x * size, shares.y * size, shares.z * size)};
            const int32_t answer = BOUND_ShapeOverlapsBox(shape, box);
            // The answer indexes `seen` below, so its range is asserted first.
            ASSERT_GE(answer, 0);
            ASSERT_LE(answer, 2);
            ++seen[answer];
            // "Crossing" promises nothing about the samples, so there is nothing to contradict.
            if (answer == BOX_CROSSING) continue;
            for (int i = 0; i <= kGrid; ++i)
                for (int j = 0; j <= kGrid; ++j)
                    for (int k = 0; k <= kGrid; ++k) {
                        const Vector p(box.centre.x + box.half.x * (2.0f * i / kGrid - 1.0f),
                                       box.centre.y + box.half.y * (2.0f * j / kGrid - 1.0f),
                                       box.centre.z + box.half.z * (2.0f * k / kGrid - 1.0f));
                        if (answer == BOX_APART && InBoxModel(shape, p, -kSlack)) {
                            ADD_FAILURE() << "kind " << kind << " round " << round << ": apart, yet holds a box point";
                            return;
                        }
                        if (answer == BOX_INSIDE && !InBoxModel(shape, p, kSlack)) {
                            ADD_FAILURE() << "kind " << kind << " round " << round << ": inside, yet misses a box point";
                            return;
                        }
                    }
        }
        // Guards against a test that never rejects a box, which would pass the sampling while
        // being useless for culling. BOUND_EVERYTHING is left out since "apart" is never right for
        // it.
        if (kind != BOUND_EMPTY && kind != BOUND_EVERYTHING) {
            EXPECT_GT(seen[BOX_APART], 0) << kind;
        }
    }
}

// How far a cone (a sector of a ball about its apex) or a capsule (a
// cylinder along its axis) reaches along a unit direction, worked out from
// the shape's definition.
float Reach(const BoundingShape& shape, const Vector& e) {
    // A capsule reaches as far as the farther of its two end discs, plus what a disc tilted
    // against the direction adds: the full radius when the axis is at right angles to it, nothing
    // when they are parallel.
    const float base = Dot(shape.point, e);
    const float along = Dot(shape.axis, e);
    if (shape.kind == BOUND_CAPSULE)
        return std::max(base, base + shape.length * along) +
               shape.radius * std::sqrt(std::max(0.0f, 1.0f - along * along));
    // The sector's farthest point lies on its spherical cap, on the ray
    // nearest the direction; past a right angle from it the apex is.
    const float outside = std::acos(std::clamp(along, -1.0f, 1.0f)) - std::atan2(shape.radius, shape.length);
    // `outside` is the angle by which the direction misses the sector. With radius 2 and length 4,
    // a direction 56.6 degrees off the axis misses it by 30, so the reach beyond the apex is 4 ×
    // cos 30, about 3.46.
    return base + shape.length * (outside <= 0.0f ? 1.0f : std::max(0.0f, std::cos(outside)));
}

TEST(BoundsTest, BoundedFormsHoldTheirShapes) {
    Sampler s(777);
    for (const int32_t kind : {BOUND_CONE, BOUND_CAPSULE})
        for (int round = 0; round < 60; ++round) {
            // The unconverted shape is kept for Reach, which recognises just the plain capsule
            // kind and would treat a bounded one as a cone.
            const BoundingShape plain = RandomShape(s, kind);
            BoundingShape bounded = plain;
            BOUND_MakeBounded(&bounded);
            // Pins the numbering of the kinds: each bounded kind comes directly after its plain
            // one.
            ASSERT_EQ(bounded.kind, kind + 1);
            const float lo[3] = {bounded.boxMin.x, bounded.boxMin.y, bounded.boxMin.z};
            const float hi[3] = {bounded.boxMax.x, bounded.boxMax.y, bounded.boxMax.z};
            const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
            // The box holds the shape and is tight: each face lies on the
            // shape's reach along its normal, within rounding.
            for (int c = 0; c < 3; ++c) {
                Vector e(0, 0, 0);
                (&e.x)[c] = 1.0f;
                const float top = Reach(plain, e);
                // The lowest coordinate is the reach in the opposite direction with its sign
                // turned.
                const float bottom = -Reach(plain, Vector(-e.x, -e.y, -e.z));
                // The tolerance grows with the box, as rounding does: a box 9 units across is
                // allowed 0.001.
                const float slack = 1e-4f * (1.0f + size);
                EXPECT_NEAR(hi[c], top, slack) << "kind " << kind << " round " << round << " axis " << c;
                EXPECT_NEAR(lo[c], bottom, slack) << "kind " << kind << " round " << round << " axis " << c;
            }
        }
}

// Fixes which surfaces count as inside: those of the sphere and the region do, while the sides of
// the cone and capsule and the faces of the oriented box do not.
TEST(BoundsTest, PointTestsOnTheSurface) {
    BoundingShape sphere, cone, capsule, region;
    sphere.MakeSphere(Vector(1, 2, 3), 2.0f);
    // At depth 2 this cone is 1 wide from its axis, which puts (1, 0, 2) exactly on the surface.
    // The point at depth 5.9 is 1.9 from the base centre, inside the base radius of 2.
    cone.MakeCone(Vector(0, 0, 0), Vector(0, 0, 1), 2.0f, 4.0f);
    capsule.MakeCapsule(Vector(0, 0, 0), Vector(1, 0, 0), 1.0f, 5.0f);
    region.SetKind(BOUND_REGION);
    region.region.planes.push_back({Vector(0, 0, 1), 3.0f});
    struct Case {
        const BoundingShape* shape;
        Vector p;
        bool inside;
    };
    const Case cases[] = {
        {&sphere, Vector(3, 2, 3), true},      // on the surface
        {&sphere, Vector(3.01f, 2, 3), false},
        {&cone, Vector(1, 0, 2), false},       // on the surface at half depth
        {&cone, Vector(0.99f, 0, 2), true},
        {&cone, Vector(0, 0, -0.01f), false},  // behind the apex
        {&cone, Vector(0, 0, 5.9f), true},     // beyond the base, within its radius of the base centre
        {&capsule, Vector(2, 1, 0), false},    // on the surface
        {&capsule, Vector(2, 0.99f, 0), true},
        {&capsule, Vector(5.5f, 0, 0.5f), true},  // in the end cap
        {&region, Vector(7, -7, 3), true},     // on the plane
        {&region, Vector(7, -7, 3.001f), false},
    };
    for (const Case& c : cases) EXPECT_EQ(BOUND_PointInShape(*c.shape, c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    BoundingShape box;
    Matrix m;
    // After the quarter turn the box spans 10 ± 2 in x and ± 1 in y. The second point below would
    // be inside if the turn were ignored, and the first outside.
    m.FromEulerXYZ(Vector(0, 0, 1.5707964f));
    m.SetTranslation(Vector(10, 0, 0));
    box.MakeOrientedBox(Vector(-1, -2, -3), Vector(1, 2, 3), m);
    EXPECT_TRUE(BOUND_PointInShape(box, Vector(11.9f, 0.9f, 2.9f)));  // the box turned a quarter about z
    EXPECT_FALSE(BOUND_PointInShape(box, Vector(10.9f, 1.9f, 0)));
    EXPECT_FALSE(BOUND_PointInShape(box, Vector(12, 0, 0)));  // on a face: not strictly inside
}

TEST(BoundsTest, SmallSphereInALargeBoxIsCrossing) {
    BoundingShape sphere;
    sphere.MakeSphere(Vector(0, 0, 0), 1.0f);
    // The box holds the whole sphere, but "inside" means that the box lies within the shape, so
    // this has to be "crossing".
    EXPECT_EQ(BOUND_ShapeOverlapsBox(sphere, AxisBox{Vector(0, 0, 0), Vector(10, 10, 10)}), BOX_CROSSING);
    // The farthest corner, (0.3, 0.2, 0.2), is about 0.41 from the centre, so the whole box is
    // within the radius.
    EXPECT_EQ(BOUND_ShapeOverlapsBox(sphere, AxisBox{Vector(0.1f, 0, 0), Vector(0.2f, 0.2f, 0.2f)}), BOX_INSIDE);
    EXPECT_EQ(BOUND_ShapeOverlapsBox(sphere, AxisBox{Vector(1.2f, 0, 0), Vector(0.3f, 0.3f, 0.3f)}), BOX_CROSSING);
    // The box overlaps the sphere's extent on each axis, yet its nearest edge passes through (0.9,
    // 0.9, 0), about 1.27 from the centre. A test by axis alone would not reject it.
    EXPECT_EQ(BOUND_ShapeOverlapsBox(sphere, AxisBox{Vector(1.2f, 1.2f, 0), Vector(0.3f, 0.3f, 0.3f)}), BOX_APART);
    // A region without planes bounds nothing, so any box counts as inside it.
    ConvexRegion empty;
    EXPECT_EQ(BOUND_RegionVsBox(empty, AxisBox{Vector(0, 0, 0), Vector(1, 1, 1)}), BOX_INSIDE);
}

// A point and the answer expected for it. `fov` selects the camera in the view test, 0 being
// orthographic; the other tables that use this type leave it at 0 unread.
struct ViewCase {
    float fov;
    Vector p;
    bool inside;
};

TEST(BoundsTest, ViewRegionsPerspectiveAndOrthographic) {
    // A camera at (100, 0, 0) looking along +x with up +z: camera x (right)
    // is world -y... built by View(): right = up × forward.
    const ViewCase cases[] = {
        // fov 90: half width at depth d is 1.5 d (aspect 1.5), half height d.
        {1.5707964f, Vector(105, 0, 0), true},
        {1.5707964f, Vector(105, 7.4f, 0), true},
        {1.5707964f, Vector(105, 7.6f, 0), false},
        {1.5707964f, Vector(105, 0, 4.9f), true},
        {1.5707964f, Vector(105, 0, 5.1f), false},
        {1.5707964f, Vector(100.5f, 0, 0), false},  // before the near plane
        {1.5707964f, Vector(120.5f, 0, 0), false},  // past the far plane
        {1.5707964f, Vector(99, 0, 0), false},      // behind
        // orthographic 8 by 6: half width 4, half height 3 at every depth.
        {0.0f, Vector(101.5f, 3.9f, 2.9f), true},
        {0.0f, Vector(119, -3.9f, -2.9f), true},
        {0.0f, Vector(110, 4.1f, 0), false},
        {0.0f, Vector(110, 0, 3.1f), false},
    };
    // At depth 5 the perspective view reaches 7.5 across and 5 up, so the pairs 7.4 and 7.6, 4.9
    // and 5.1 sit just either side of its planes.
    for (const ViewCase& c : cases) {
        BoundingShape region;
        region.SetKind(BOUND_REGION);
        BOUND_RegionFromView(View(Vector(100, 0, 0), Vector(1, 0, 0), c.fov), &region.region);
        // A perspective region has its eye as apex, while an orthographic one has no such point.
        // Both have six planes and eight corners.
        EXPECT_EQ(region.region.hasApex, c.fov != 0.0f ? 1 : 0);
        EXPECT_EQ(region.region.planes.size(), 6u);
        EXPECT_EQ(region.region.points.size(), 8u);
        EXPECT_EQ(BOUND_PointInShape(region, c.p), c.inside) << c.fov << " " << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    ConvexRegion ortho;
    BOUND_RegionFromView(View(Vector(100, 0, 0), Vector(1, 0, 0), 0.0f), &ortho);
    EXPECT_NEAR(ortho.apex.x, 1.0f, 1e-6f);  // an orthographic region's apex is its view direction
    EXPECT_NEAR(ortho.apex.y, 0.0f, 1e-6f);
    EXPECT_NEAR(ortho.apex.z, 0.0f, 1e-6f);
}

// The corners follow the outline, so neighbours in the list form the edges; listing them crosswise
// would describe a different shape.
std::vector<Vector> Square(float x0, float x1, float y0, float y1, float z) {
    return {Vector(x0, y0, z, 1), Vector(x1, y0, z, 1), Vector(x1, y1, z, 1), Vector(x0, y1, z, 1)};
}

TEST(BoundsTest, ClippingByAPortal) {
    // An identity camera looks along +z; portals lie at z = 10.
    struct Case {
        float fov;
        std::vector<Vector> portal;
        // `remains` is the result expected from the clip. When it is false the region is not
        // looked at, so the other fields do not matter.
        bool remains;
        bool unchanged;
        std::vector<ViewCase> points;  // fov unused here
    };
    const float fov = 1.5707964f;
    std::vector<Vector> many;
    for (int i = 0; i < 33; ++i) {
        const float a = 6.2831853f * float(i) / 33.0f;
        many.push_back(Vector(std::cos(a), std::sin(a), 10.0f, 1.0f));
    }
    const Case cases[] = {
        // Seen through a 2 by 2 opening: half width 0.1 d at depth d.
        {fov, Square(-1, 1, -1, 1, 10), true, false,
         {{0, Vector(0, 0, 15), true}, {0, Vector(4.9f, 0, 49), true}, {0, Vector(5.1f, 0, 49), false},
          {0, Vector(0, -5.1f, 49), false}}},
        // Wholly outside the view on one side of an edge plane.
        {fov, Square(20, 22, -1, 1, 10), false, false, {}},
        // Outline points 0.08 apart at the near distance: the region stays.
        {fov, Square(-0.4f, 0.4f, -0.4f, 0.4f, 10), true, true, {}},
        // More points than the clip holds: the region stays.
        {fov, many, true, true, {}},
        // Orthographic: side planes parallel to the view direction.
        {0.0f, Square(-1, 1, -1, 1, 10), true, false,
         {{0, Vector(0.9f, 0.9f, 19), true}, {0, Vector(1.1f, 0, 19), false}, {0, Vector(0.9f, 0, 1.5f), true},
          {0, Vector(0, -1.1f, 2), false}}},
    };
    for (const Case& c : cases) {
        // The view is made square and deeper than View's own: at z = 10 both cameras reach 10 to
        // each side, which leaves the portal from 20 to 22 outside, and the samples at z = 49 lie
        // before the far plane.
        RenderViewDesc view = View(Vector(0, 0, 0), Vector(0, 0, 1), c.fov);
        view.farDistance = 60.0f;
        view.aspect = 1.0f;
        view.orthoWidth = view.orthoHeight = 20.0f;
        ConvexRegion region;
        BOUND_RegionFromView(view, &region);
        BoundingShape clipped;
        clipped.SetKind(BOUND_REGION);
        const bool remains = BOUND_ClipRegionByPortal(region, c.portal.data(), int32_t(c.portal.size()), &clipped.region);
        EXPECT_EQ(remains, c.remains);
        if (!remains) continue;
        // A portal with four edges can yield as many planes and corners as the view itself, so the
        // first corner is compared as well as the counts.
        EXPECT_EQ(clipped.region.planes.size() == region.planes.size() &&
                      clipped.region.points.size() == region.points.size() &&
                      clipped.region.points[0].x == region.points[0].x && clipped.region.points[0].y == region.points[0].y,
                  c.unchanged);
        EXPECT_EQ(clipped.region.hasApex, region.hasApex);
        for (const ViewCase& p : c.points)
            EXPECT_EQ(BOUND_PointInShape(clipped, p.p), p.inside) << p.p.x << " " << p.p.y << " " << p.p.z;
    }
}

TEST(BoundsTest, ClippedRegionHoldsWhatTheOpeningShows) {
    // Every sample seen through a random portal lies in the clipped region,
    // and every sample of the clipped region lies in the view.
    Sampler s(31337);
    for (int round = 0; round < 100; ++round) {
        // The eye is at the origin looking along +z, so multiplying a point by a factor slides it
        // along its line of sight. The samples below depend on that.
        RenderViewDesc view = View(Vector(0, 0, 0), Vector(0, 0, 1), s.Uniform(0.4f, 1.6f));
        ConvexRegion region;
        BOUND_RegionFromView(view, &region);
        std::vector<Vector> portal;
        // Several draws in one declaration are still made from left to right, unlike the arguments
        // of a call.
        const float z = s.Uniform(2.0f, 10.0f), cx = s.Uniform(-6, 6), cy = s.Uniform(-6, 6);
        // A convex opening: a regular polygon, turned at random.
        const int count = 3 + int(s.rng.Next() % 6);
        const float r = s.Uniform(1.0f, 4.0f), turn = s.Uniform(0.0f, 6.0f);
        for (int i = 0; i < count; ++i) {
            const float a = turn + 6.2831853f * float(i) / float(count);
            portal.push_back(Vector(cx + r * std::cos(a), cy + r * std::sin(a), z, 1.0f));
        }
        // `view3` keeps the unclipped view as a shape, to tell which samples the camera could hold
        // in the first place.
        BoundingShape view3, clipped;
        view3.SetKind(BOUND_REGION);
        view3.region = region;
        clipped.SetKind(BOUND_REGION);
        const bool remains = BOUND_ClipRegionByPortal(region, portal.data(), count, &clipped.region);
        for (int i = 0; i < 2000; ++i) {
            // A point of the portal seen from the eye, pushed deeper.
            const float u = s.Uniform(0, 1), v = s.Uniform(0, 1);
            const int k = int(s.rng.Next() % uint32_t(count));
            const Vector& a = portal[size_t(k)];
            const Vector& b = portal[size_t((k + 1) % count)];
            const Vector c(cx, cy, z);
            // A point of the triangle between the centre and one edge, with weights 1 - u, u(1 -
            // v) and uv that add up to 1. For u = 1 and v = 0.5 it is the middle of the edge.
            Vector q(c.x + (a.x - c.x) * u * (1 - v) + (b.x - c.x) * u * v, c.y + (a.y - c.y) * u * (1 - v) + (b.y - c.y) * u * v,
                     z);
            const float depth = s.Uniform(1.0f, 19.9f);
            // By similar triangles, (2, 0) on a portal at z = 4 becomes (5, 0) at depth 10. The
            // depth may also be less than z, so the clipped region must keep the space between the
            // eye and the portal.
            q = Vector(q.x * depth / z, q.y * depth / z, depth);
            // Nudged toward the opening's centre line, off its edge planes.
            const float px = cx * depth / z, py = cy * depth / z;
            const Vector nudged(px + (q.x - px) * 0.999f, py + (q.y - py) * 0.999f, q.z);
            // Sight lines that leave the view say nothing about the clip. Once one sample is in
            // view the opening is visible, so the clip may not have reported that nothing remains.
            if (!BOUND_PointInShape(view3, q) || !BOUND_PointInShape(view3, nudged)) continue;
            ASSERT_TRUE(remains);
            EXPECT_TRUE(BOUND_PointInShape(clipped, nudged)) << round << " " << nudged.x << " " << nudged.y << " " << nudged.z;
        }
        if (remains)
            for (int i = 0; i < 500; ++i) {
                // The other direction: clipping may take space away from the view but never add
                // any.
                const Vector p = s.Point(Vector(-30, -30, 0), Vector(30, 30, 21));
                if (BOUND_PointInShape(clipped, p)) {
                    EXPECT_TRUE(BOUND_PointInShape(view3, p));
                }
            }
    }
}

TEST(BoundsTest, ShadowHullHoldsTheRegionAndTheLight) {
    Sampler s(4099);
    int inside = 0;
    for (int round = 0; round < 200; ++round) {
        BoundingShape region = RandomShape(s, BOUND_REGION);
        const bool point = round % 2 == 0;
        const Vector l = point ? s.Cube(-30, 30) : s.Cube(-8, 8);
        BoundingShape hull;
        hull.SetKind(BOUND_HULL);
        BOUND_BuildShadowHull(region.region, l, point, &hull.hull);
        // A point light within the region gives a hull with no axes and no points, so the samples
        // below would have nothing to be checked against.
        if (point && BOUND_PointInShape(region, l)) {
            ++inside;
            EXPECT_TRUE(hull.hull.axes.empty());
            EXPECT_TRUE(hull.hull.points.empty());
            continue;
        }
        ASSERT_FALSE(hull.hull.axes.empty());
        // Points between the light (or the moved region) and the region are in the hull.
        const std::vector<Vector>& pts = region.region.points;
        for (int i = 0; i < 300; ++i) {
            const Vector& a = pts[s.rng.Next() % pts.size()];
            const Vector& b = pts[s.rng.Next() % pts.size()];
            const float u = s.Uniform(0, 1), t = s.Uniform(0, 1);
            // Both ends are corners of a convex region, so any point between them belongs to it.
            const Vector q(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
            // With a point light the sweep runs to the light itself; otherwise it runs to the same
            // point moved by `l`. For l = (0, 0, -4) and t = 0.5 the sample is 2 below q.
            const Vector far = point ? l : Vector(q.x + l.x, q.y + l.y, q.z + l.z);
            const Vector p(q.x + (far.x - q.x) * t, q.y + (far.y - q.y) * t, q.z + (far.z - q.z) * t);
            EXPECT_TRUE(InBoxModel(hull, p, 1e-3f));
        }
        // Every axis is unit length with its interval over the points.
        for (size_t i = 0; i < hull.hull.axes.size(); ++i) {
            EXPECT_NEAR(Dot(hull.hull.axes[i], hull.hull.axes[i]), 1.0f, 1e-4f);
            EXPECT_LE(hull.hull.intervals[i].minimum, hull.hull.intervals[i].maximum);
        }
    }
    // A light inside the view.
    ConvexRegion view;
    // The light is on the view axis at depth 5, between the near plane at 1 and the far plane at
    // 20, so this case is met whatever the random rounds drew.
    BOUND_RegionFromView(View(Vector(0, 0, 0), Vector(0, 0, 1), 1.0f), &view);
    ConvexHull hull;
    BOUND_BuildShadowHull(view, Vector(0, 0, 5), true, &hull);
    EXPECT_TRUE(hull.axes.empty());
    EXPECT_TRUE(hull.points.empty());
    BoundingShape far;
    far.MakeSphere(Vector(1000, 1000, 1000), 1.0f);
    BoundingShape h;
    h.SetKind(BOUND_HULL);
    h.hull = hull;
    // A hull without axes rejects nothing, not even a sphere far away. Against a box it answers
    // "crossing", unlike a region without planes, which answers "inside".
    EXPECT_TRUE(BOUND_ShapesOverlap(far, h));
    EXPECT_EQ(BOUND_HullVsBox(hull, AxisBox{Vector(1000, 0, 0), Vector(1, 1, 1)}), BOX_CROSSING);
}

TEST(BoundsTest, RegionFromALightThroughAPortal) {
    // A light 5 in front of a 2 by 2 portal at z = 0 whose normal faces it.
    const std::vector<Vector> portal = Square(-1, 1, -1, 1, 0);
    const Plane plane{Vector(0, 0, 1), 0.0f};
    BoundingShape region;
    region.SetKind(BOUND_REGION);
    // The far distance of 25 counts from the light: 5 of it are used up on the way to the portal,
    // which leaves 20 behind it, between the last two points of the table.
    BOUND_RegionFromLight(Vector(0, 0, 5), plane, 5.0f, 25.0f, portal.data(), 4, &region.region);
    const ViewCase cases[] = {
        {0, Vector(0, 0, -1), true},      {0, Vector(1.9f, 0, -4.5f), true},  // half width 1 + depth / 5
        {0, Vector(2.1f, 0, -4.5f), false}, {0, Vector(0, 0, 0.5f), false},   // in front of the portal
        {0, Vector(0, 0, -19.9f), true},  {0, Vector(0, 0, -20.1f), false},  // past the far distance
    };
    for (const ViewCase& c : cases) EXPECT_EQ(BOUND_PointInShape(region, c.p), c.inside) << c.p.x << " " << c.p.z;
}

TEST(BoundsTest, TransformAndTranslateMoveEveryKindAlike) {
    // A point keeps its answer when it and the shape move together.
    Sampler s(8191);
    Matrix m;
    // A turn and a move without scale, so lengths, radii and the slack mean the same before and
    // after.
    m.FromEulerXYZ(Vector(0.3f, -1.1f, 2.0f));
    m.SetTranslation(Vector(5, -7, 3));
    const Vector offset(-4, 9, 2.5f);
    // The bounded kinds are compared by their cone or cylinder alone, since InBoxModel does not
    // read their boxes; an error in moving boxMin or boxMax would not show here.
    for (const int32_t kind : {BOUND_SPHERE, BOUND_CONE, BOUND_BOUNDED_CONE, BOUND_CAPSULE, BOUND_BOUNDED_CAPSULE,
                               BOUND_ORIENTED_BOX, BOUND_REGION, BOUND_HULL})
        for (int round = 0; round < 20; ++round) {
            const BoundingShape shape = RandomShape(s, kind);
            BoundingShape moved = shape, shifted = shape;
            BOUND_TransformShape(&moved, m);
            BOUND_TranslateShape(&shifted, offset);
            for (int i = 0; i < 200; ++i) {
                const Vector p = s.Point(Vector(-16, -16, -16), Vector(16, 16, 16));
                Vector q;
                m.MulPoint(&q, p);
                const bool before = InBoxModel(shape, p, 0.0f);
                // Points within 0.01 of the surface are skipped, because rounding in the transform
                // could change their answer. What is left is inside the narrowed shape or outside
                // the widened one.
                if (InBoxModel(shape, p, -1e-2f) || !InBoxModel(shape, p, 1e-2f)) {
                    EXPECT_EQ(InBoxModel(moved, q, 0.0f), before) << kind;
                    EXPECT_EQ(InBoxModel(shifted, Vector(p.x + offset.x, p.y + offset.y, p.z + offset.z), 0.0f), before)
                        << kind;
                }
            }
        }
}

}  // namespace
