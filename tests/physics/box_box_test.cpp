// The box-box test: face and edge contacts against the geometry of stacked,
// crossed and separated boxes, and random poses checked against a direct
// separating-axis computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/matrix.h"
#include "core/util/random.h"
#include "physics/pair_tests.h"
#include "physics/vector_ops.h"
#include "tests/physics/physics_test_kit.h"

namespace {

const Quaternion kIdentity(0, 0, 0, 1);

Quaternion About(const Vector& axis, float angle) {
    Quaternion q;
    q.FromAxisAngle(axis, angle);
    return q;
}

bool Contains(const std::vector<Vector>& expected, const Vector& p, float tolerance) {
    for (const Vector& e : expected)
        if (MATH_Distance(e, p) <= tolerance) return true;
    return false;
}

TEST(BoxBox, FaceAndEdgeContacts) {
    struct Case {
        const char* what;
        BoxShape a, b;
        int32_t count;
        Vector normal;
        float depth;
        std::vector<Vector> positions;  // in any order
    };
    const Case cases[] = {
        // A small box resting 0.5 into a larger one below it: the small
        // box's bottom corners on the larger box's top face.
        {"resting on a larger box",
         {Vector(0, 0, 0), kIdentity, Vector(10, 10, 5)},
         {Vector(1, 2, 7.5f), kIdentity, Vector(2, 3, 3)},
         4,
         Vector(0, 0, 1),
         -0.5f,
         {Vector(-1, -1, 5), Vector(3, -1, 5), Vector(3, 5, 5), Vector(-1, 5, 5)}},
        // Equal boxes face to face: the corners of the shared face.
        {"equal boxes stacked",
         {Vector(0, 0, 0), kIdentity, Vector(5, 5, 5)},
         {Vector(0, 0, 10), kIdentity, Vector(5, 5, 5)},
         4,
         Vector(0, 0, 1),
         0.0f,
         {Vector(5, 5, 5), Vector(-5, 5, 5), Vector(-5, -5, 5), Vector(5, -5, 5)}},
        // The upper box below the lower one: normal from A toward B.
        {"from above",
         {Vector(0, 0, 10), kIdentity, Vector(5, 5, 5)},
         {Vector(0, 0, 0.5f), kIdentity, Vector(5, 5, 5)},
         4,
         Vector(0, 0, -1),
         -0.5f,
         {}},
        // Long bars crossed at right angles, each turned 45° about its
        // length, so their edges meet: one point at the crossing.
        {"crossed edges",
         {Vector(0, 0, 0), About(Vector(1, 0, 0), 0.7853982f), Vector(20, 1, 1)},
         {Vector(0, 0, 2.0f * std::sqrt(2.0f) - 0.3f), About(Vector(0, 1, 0), 0.7853982f), Vector(1, 20, 1)},
         1,
         Vector(0, 0, 1),
         -0.3f,
         {Vector(0, 0, std::sqrt(2.0f) - 0.15f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeContact points[4];
        const int32_t n = COLL_BoxBox(points, c.a, c.b);
        ASSERT_EQ(n, c.count);
        for (int32_t i = 0; i < n; ++i) {
            ExpectVector(c.normal, points[i].normal, 1e-5f);
            EXPECT_NEAR(points[i].depth, c.depth, 1e-4f);
            if (!c.positions.empty()) {
                EXPECT_TRUE(Contains(c.positions, points[i].position, 1e-4f)) << i;
            }
        }
    }
}

// Boxes turned alike, side by side: every cross axis of parallel edges has
// length 0 and must neither be chosen nor separate. Apart on their x axis
// they do not touch; overlapping a little on it, they touch through the x
// face, 4 points deep by the overlap.
TEST(BoxBox, ParallelEdgesNeverGiveTheirCrossAxis) {
    const Quaternion q = About(Vector(1, 2, 3), 0.7f);
    auto turned = [&](const Vector& v) { return PHYS_Rotate(q, v); };
    const BoxShape a{Vector(0, 0, 0), q, Vector(5, 5, 5)};
    ShapeContact points[4];
    EXPECT_EQ(COLL_BoxBox(points, a, BoxShape{turned(Vector(10.5f, 3, 0)), q, Vector(5, 5, 5)}), 0);
    const int32_t n = COLL_BoxBox(points, a, BoxShape{turned(Vector(9.5f, 3, 1)), q, Vector(5, 5, 5)});
    ASSERT_EQ(n, 4);
    for (int32_t i = 0; i < n; ++i) {
        ExpectVector(turned(Vector(1, 0, 0)), points[i].normal, 1e-5f);
        EXPECT_NEAR(points[i].depth, -0.5f, 1e-4f);
    }
}

// Two bars crossed at right angles with their edges toward each other and
// a gap between the edges: only the cross axis of those edges separates
// them (every face axis still overlaps), so there is no contact; closing
// the gap gives one.
TEST(BoxBox, SeparatedOnlyAlongACrossAxis) {
    const BoxShape a{Vector(0, 0, 0), About(Vector(1, 0, 0), 0.7853982f), Vector(20, 1, 1)};
    for (const float gap : {0.1f, -0.1f}) {
        SCOPED_TRACE(gap);
        const BoxShape b{Vector(0, 0, 2.0f * std::sqrt(2.0f) + gap), About(Vector(0, 1, 0), 0.7853982f),
                         Vector(1, 20, 1)};
        ShapeContact points[4];
        EXPECT_EQ(COLL_BoxBox(points, a, b), gap > 0 ? 0 : 1);
    }
}

// Random poses with a fixed seed. When no point is reported one of the 15
// axes must separate the boxes, found here by projecting all 16 corners;
// every reported point must lie in both boxes grown by its depth.
struct Box {
    Vector centre;
    Vector axes[3];
    float half[3];
};

Box Frame(const BoxShape& s) {
    Matrix m;
    m.FromQuaternion(s.orientation);
    return Box{s.centre, {m.Row(0), m.Row(1), m.Row(2)}, {s.half.x, s.half.y, s.half.z}};
}

void Project(const Box& b, const Vector& axis, float* low, float* high) {
    const float c = MATH_DotProduct(axis, b.centre);
    float reach = 0.0f;
    for (int k = 0; k < 3; ++k) reach += b.half[k] * std::fabs(MATH_DotProduct(axis, b.axes[k]));
    *low = c - reach;
    *high = c + reach;
}

// The largest gap along any of the 15 axes (negative: overlapping on all).
float LargestGap(const Box& a, const Box& b) {
    std::vector<Vector> axes;
    for (int i = 0; i < 3; ++i) {
        axes.push_back(a.axes[i]);
        axes.push_back(b.axes[i]);
        for (int j = 0; j < 3; ++j) {
            Vector c = PHYS_Cross(a.axes[i], b.axes[j]);
            if (c.Length() > 1e-3f) {
                c.Normalize();
                axes.push_back(c);
            }
        }
    }
    float largest = -1e30f;
    for (const Vector& axis : axes) {
        float al, ah, bl, bh;
        Project(a, axis, &al, &ah);
        Project(b, axis, &bl, &bh);
        largest = std::max(largest, std::max(bl - ah, al - bh));
    }
    return largest;
}

// How far p lies outside the box (negative inside).
float Excess(const Box& b, const Vector& p) {
    const Vector d = PHYS_Sub(p, b.centre);
    float e = -1e30f;
    for (int k = 0; k < 3; ++k) e = std::max(e, std::fabs(MATH_DotProduct(d, b.axes[k])) - b.half[k]);
    return e;
}

bool Inside(const Box& b, const Vector& p, float grow) {
    return Excess(b, p) <= grow;
}

TEST(BoxBox, RandomPosesAgreeWithTheSeparatingAxes) {
    RandomGenerator random;
    random.Seed(3508);
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(random.Next() % 100001u) / 100000.0f; };
    auto pose = [&](float spread) {
        Vector axis(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        if (axis.Length() < 1e-3f) axis = Vector(0, 0, 1);
        return BoxShape{Vector(uniform(-spread, spread), uniform(-spread, spread), uniform(-spread, spread)),
                        About(axis, uniform(-3.1f, 3.1f)), Vector(uniform(1, 12), uniform(1, 12), uniform(1, 12))};
    };
    int touching = 0, apart = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const BoxShape sa = pose(0.0f), sb = pose(20.0f);
        const Box a = Frame(sa), b = Frame(sb);
        ShapeContact points[4];
        const int32_t n = COLL_BoxBox(points, sa, sb);
        const float gap = LargestGap(a, b);
        SCOPED_TRACE(trial);
        if (n == 0) {
            ++apart;
            EXPECT_GT(gap, -1e-3f);
            continue;
        }
        ++touching;
        EXPECT_LE(gap, 1e-3f);
        for (int32_t i = 0; i < n; ++i) {
            const float grow = std::fabs(points[i].depth) + 1e-2f;
            EXPECT_TRUE(Inside(a, points[i].position, grow) && Inside(b, points[i].position, grow))
                << i << ": beyond the boxes by " << Excess(a, points[i].position) << " and "
                << Excess(b, points[i].position) << ", depth " << points[i].depth;
            EXPECT_LE(points[i].depth, 0.0f);
            EXPECT_NEAR(points[i].normal.Length(), 1.0f, 1e-4f);
        }
    }
    // Both outcomes were met often enough to mean something.
    EXPECT_GT(touching, 400);
    EXPECT_GT(apart, 400);
}

}  // namespace
