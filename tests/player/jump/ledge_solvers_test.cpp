// The jump sweep's closest-approach solvers against hand-computed flights
// and against a brute-force scan of the distance along random flights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/ledge_sweep.h"

namespace {

constexpr float kGravity = -5.72443f;

struct Dvec {
    double x, y, z;
};

Dvec At(const JumpTrajectory& f, double t) {
    return {f.start.x + f.velocity.x * t, f.start.y + f.velocity.y * t,
            f.start.z + f.velocity.z * t + f.gravity * t * t / 2};
}

double Dist2(const Dvec& a, const Vector& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The squared distance to the line through a and b, and the parameter of the
// nearest point of it.
double LineDist2(const Dvec& p, const Vector& a, const Vector& b, double* parameter) {
    const double ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
    const double len2 = ex * ex + ey * ey + ez * ez;
    const double s = ((p.x - a.x) * ex + (p.y - a.y) * ey + (p.z - a.z) * ez) / len2;
    *parameter = s;
    const double dx = p.x - (a.x + s * ex), dy = p.y - (a.y + s * ey), dz = p.z - (a.z + s * ez);
    return dx * dx + dy * dy + dz * dz;
}

// The interior local minima of f on [0, limit]: a scan every 0.01 frames,
// each bracket refined by golden section.
template <class F>
std::vector<double> Minima(F f, double limit) {
    std::vector<double> found;
    const double step = 0.01;
    const int n = int(limit / step);
    for (int i = 1; i < n; ++i) {
        const double a = (i - 1) * step, m = i * step, b = (i + 1) * step;
        if (!(f(m) < f(a) && f(m) <= f(b))) continue;
        double lo = a, hi = b;
        for (int k = 0; k < 80; ++k) {
            const double m1 = hi - (hi - lo) * 0.618033988749895, m2 = lo + (hi - lo) * 0.618033988749895;
            if (f(m1) < f(m2)) hi = m2;
            else lo = m1;
        }
        found.push_back((lo + hi) / 2);
    }
    return found;
}

struct Lcg {
    uint32_t seed;
    float Next(float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    }
};

JumpTrajectory RandomFlight(Lcg& r) {
    return {Vector(r.Next(-200, 200), r.Next(-200, 200), r.Next(-100, 100)),
            Vector(r.Next(-25, 25), r.Next(-25, 25), r.Next(-10, 50)), kGravity, kJumpSweepFrames};
}

TEST(LedgeSolvers, HandComputedFlights) {
    // Launched at (10, 0, 5g') with g' = 5.72443 the flight tops out at t = 5,
    // x = 50, z = 25 g'/2 = 71.55538: a point there is met at t = 5.
    const float rise = 5.0f * 5.72443f;
    const JumpTrajectory arc{Vector(0, 0, 0), Vector(10, 0, rise), kGravity, 30};
    LedgeSolution out[4];
    ASSERT_EQ(1, LEDGE_SolvePoint(arc, Vector(50, 0, 71.55538f), out));
    EXPECT_NEAR(5.0f, out[0].time, 1e-3f);

    // A level edge across the flight at the apex height is met there, at the
    // point under the flight.
    ASSERT_EQ(1, LEDGE_SolveSegment(arc, Vector(50, -100, 71.55538f), Vector(50, 100, 71.55538f), out));
    EXPECT_NEAR(5.0f, out[0].time, 1e-3f);
    EXPECT_NEAR(0.0f, out[0].point.y, 1e-2f);

    // Ends that coincide are a point.
    ASSERT_EQ(1, LEDGE_SolveSegment(arc, Vector(50, 0, 71.55538f), Vector(50, 0, 71.55538f), out));
    EXPECT_NEAR(5.0f, out[0].time, 1e-3f);

    // A point far past what 30 frames reach is met at the limit.
    ASSERT_EQ(1, LEDGE_SolvePoint({Vector(0, 0, 0), Vector(1, 0, 0), 0.0f, 30}, Vector(1000, 0, 0), out));
    EXPECT_EQ(30.0f, out[0].time);
    // One behind the start: only t < 0 comes near it.
    EXPECT_EQ(0, LEDGE_SolvePoint({Vector(0, 0, 0), Vector(1, 0, 0), 0.0f, 30}, Vector(-10, 0, 0), out));
}

TEST(LedgeSolvers, VerticalSegments) {
    struct Case {
        const char* name;
        JumpTrajectory flight;
        Vector a, b;
        int32_t count;
        float time, z;
    };
    // Straight up from z = 0 at 5g' per frame: apex at t = 5, z = 71.55538;
    // height h is passed rising at t = (5g' − √(25g'² − 2g'h)) / g'.
    const float g = 5.72443f, vz = 5.0f * g;
    const float rise40 = (vz - std::sqrt(vz * vz - 2.0f * g * 40.0f)) / g;
    const float fall20 = (std::sqrt(2.0f * 80.0f / g));  // dropped from 100 to 20 from rest
    const Case cases[] = {
        {"rising, segment top below the apex: its top", {Vector(0, 0, 0), Vector(0, 0, vz), kGravity, 30}, Vector(0, 5, -10),
         Vector(0, 5, 40), 1, rise40, 40},
        {"rising, segment above the apex: the apex", {Vector(0, 0, 0), Vector(0, 0, vz), kGravity, 30}, Vector(0, 5, 100),
         Vector(0, 5, 200), 1, 5, 100},
        {"rising, segment wholly below the start", {Vector(0, 0, 0), Vector(0, 0, vz), kGravity, 30}, Vector(0, 5, -50),
         Vector(0, 5, -10), 0, 0, 0},
        {"falling from above its top", {Vector(0, 0, 100), Vector(0, 0, 0), kGravity, 30}, Vector(0, 5, -10),
         Vector(0, 5, 20), 1, fall20, 20},
        {"falling from beside it", {Vector(0, 0, 10), Vector(0, 0, -1), kGravity, 30}, Vector(0, 5, -10), Vector(0, 5, 20),
         1, 0, 10},
        {"falling from below it", {Vector(0, 0, -20), Vector(0, 0, -1), kGravity, 30}, Vector(0, 5, -10), Vector(0, 5, 20),
         0, 0, 0},
    };
    for (const Case& c : cases) {
        LedgeSolution out[4];
        ASSERT_EQ(c.count, LEDGE_SolveSegment(c.flight, c.a, c.b, out)) << c.name;
        if (!c.count) continue;
        EXPECT_NEAR(c.time, out[0].time, 1e-3f) << c.name;
        EXPECT_NEAR(c.z, out[0].point.z, 1e-2f) << c.name;
        EXPECT_EQ(c.a.x, out[0].point.x) << c.name;
    }

    // Passing a vertical segment sideways: nearest where the horizontal
    // distance is smallest, here x = 0 at t = 10 (height 100 − g'·50).
    LedgeSolution out[4];
    const JumpTrajectory across{Vector(-100, 0, 600), Vector(10, 0, 0), kGravity, 30};
    ASSERT_EQ(1, LEDGE_SolveSegment(across, Vector(0, 30, 0), Vector(0, 30, 1000), out));
    EXPECT_NEAR(10.0f, out[0].time, 1e-3f);
    EXPECT_NEAR(600.0f - g * 50.0f, out[0].point.z, 0.05f);
}

// Every interior minimum of the distance to a point is found, to 0.001 frames.
TEST(LedgeSolvers, PointMinimaMatchBruteForce) {
    Lcg r{2024};
    for (int n = 0; n < 10000; ++n) {
        const JumpTrajectory f = RandomFlight(r);
        const Vector c(r.Next(-300, 300), r.Next(-300, 300), r.Next(-300, 300));
        LedgeSolution out[4];
        const int32_t count = LEDGE_SolvePoint(f, c, out);
        const std::vector<double> minima = Minima([&](double t) { return Dist2(At(f, t), c); }, f.timeLimit);
        for (double m : minima) {
            bool matched = false;
            for (int32_t i = 0; i < count; ++i) matched |= std::fabs(out[i].time - m) <= 1e-3;
            ASSERT_TRUE(matched) << "flight " << n << " minimum at " << m;
        }
        for (int32_t i = 0; i < count; ++i) ASSERT_LE(out[i].time, f.timeLimit);
    }
}

// Every interior minimum of the distance to a segment's line whose nearest
// point lies inside the segment is found, with its point, to 0.001 frames;
// whatever else is answered lies on the segment.
TEST(LedgeSolvers, SegmentMinimaMatchBruteForce) {
    Lcg r{77};
    for (int n = 0; n < 10000; ++n) {
        const JumpTrajectory f = RandomFlight(r);
        const Vector a(r.Next(-300, 300), r.Next(-300, 300), r.Next(-300, 300));
        // A fifth of the segments stand upright.
        const bool upright = n % 5 == 0;
        const Vector b = upright ? Vector(a.x, a.y, a.z + r.Next(10, 300))
                                 : Vector(r.Next(-300, 300), r.Next(-300, 300), r.Next(-300, 300));
        LedgeSolution out[4];
        const int32_t count = LEDGE_SolveSegment(f, a, b, out);
        if (upright && std::fabs(f.velocity.x) + std::fabs(f.velocity.y) < 0.01f) continue;
        double parameter;
        auto distance = [&](double t) {
            const Dvec p = At(f, t);
            // Upright segments are met where the horizontal distance is least.
            if (upright) return (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
            return LineDist2(p, a, b, &parameter);
        };
        for (double m : Minima(distance, f.timeLimit)) {
            LineDist2(At(f, m), a, b, &parameter);
            if (parameter < 0.01 || parameter > 0.99) continue;
            bool matched = false;
            for (int32_t i = 0; i < count; ++i) matched |= std::fabs(out[i].time - m) <= 1e-3;
            ASSERT_TRUE(matched) << "flight " << n << " minimum at " << m;
        }
        for (int32_t i = 0; i < count; ++i) {
            double s;
            const Dvec p{out[i].point.x, out[i].point.y, out[i].point.z};
            ASSERT_LT(LineDist2(p, a, b, &s), 1e-2) << n;
            ASSERT_GE(s, -1e-4) << n;
            ASSERT_LE(s, 1 + 1e-4) << n;
        }
    }
}

TEST(LedgeSolvers, EdgeFractionStaysBelowOne) {
    const Vector e(0, 0, 0), f(100, 0, 0);
    struct Case {
        float x, expected;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {25, 0.25f}, {99.4f, 0.994f}, {99.5f, 0.995f}, {100, 0.995f}, {150, 0.995f}};
    for (const Case& c : cases) EXPECT_NEAR(c.expected, LEDGE_EdgeFraction(Vector(c.x, 7, 3), e, f), 1e-6f) << c.x;
    EXPECT_EQ(0.0f, LEDGE_EdgeFraction(Vector(5, 0, 0), e, e));
}

}  // namespace
