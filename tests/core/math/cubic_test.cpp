#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/cubic.h"
#include "tests/core/math/math_expect.h"

namespace {

// The coefficients come from the roots: k·(t − r1)(t − r2)(t − r3), or
// k·(t − r)(t² + s) with s > 0 for one real root.
struct Poly {
    float a, b, c, d;
};

Poly FromRoots(float k, float r1, float r2, float r3) {
    return {k, -k * (r1 + r2 + r3), k * (r1 * r2 + r1 * r3 + r2 * r3), -k * r1 * r2 * r3};
}

Poly FromRootAndPair(float k, float r, float s) {
    return {k, -k * r, k * s, -k * r * s};
}

TEST(MathCubic, RootsOfCubics) {
    struct Case {
        Poly poly;
        std::vector<float> roots;
    };
    const Case cases[] = {
        {FromRoots(1, 1, 2, 3), {1, 2, 3}},
        {FromRoots(-2.5f, -4, 0.5f, 10), {-4, 0.5f, 10}},
        {FromRoots(16.38f, 0, 0, 7), {0, 0, 7}},          // a double root is listed twice
        {FromRoots(1, 2, 2, 2), {2, 2, 2}},                // triple root
        {FromRootAndPair(1, 3, 4), {3}},                  // one real root
        {FromRootAndPair(-0.7f, -12, 0.25f), {-12}},
        // A flight's distance: gravity squared leads, so the scale of a is far from the rest.
        {FromRoots(16.3846f, 0.25f, 6.5f, 29.0f), {0.25f, 6.5f, 29.0f}},
    };
    for (const Case& c : cases) {
        float roots[3] = {NAN, NAN, NAN};
        const int32_t count = MATH_SolveCubic(roots, c.poly.a, c.poly.b, c.poly.c, c.poly.d);
        ASSERT_EQ(int32_t(c.roots.size()), count) << c.poly.a << " " << c.poly.b << " " << c.poly.c << " " << c.poly.d;
        for (int32_t i = 0; i < count; ++i) EXPECT_NEAR(c.roots[i], roots[i], 2e-3f * (1 + std::fabs(c.roots[i])));
    }
}

TEST(MathCubic, LowerDegreeWhenLeadingCoefficientIsZero) {
    struct Case {
        float b, c, d;
        std::vector<float> roots;
    };
    const Case cases[] = {
        {1, -5, 6, {2, 3}},    // (t − 2)(t − 3)
        {2, 0, 8, {}},         // no real root
        {1, -4, 4, {2}},       // touching
        {0, 4, -2, {0.5f}},    // linear
        {0, 0, 3, {}},         // constant: nothing to solve
    };
    for (const Case& c : cases) {
        float roots[3] = {NAN, NAN, NAN};
        const int32_t count = MATH_SolveCubic(roots, 0, c.b, c.c, c.d);
        ASSERT_EQ(int32_t(c.roots.size()), count);
        for (int32_t i = 0; i < count; ++i) EXPECT_NEAR(c.roots[i], roots[i], 1e-5f);
    }
}

// Random cubics built from three roots at least 1 apart (closer roots are
// ill-conditioned in single-precision coefficients): all three come back.
TEST(MathCubic, RecoversRandomRoots) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
    };
    for (int n = 0; n < 500; ++n) {
        std::vector<float> expected = {next() * 20, next() * 20, next() * 20};
        std::sort(expected.begin(), expected.end());
        if (expected[1] - expected[0] < 1 || expected[2] - expected[1] < 1) continue;
        const float k = next() * 10 + (next() > 0 ? 11 : -11);
        const Poly p = FromRoots(k, expected[0], expected[1], expected[2]);
        float roots[3];
        ASSERT_EQ(3, MATH_SolveCubic(roots, p.a, p.b, p.c, p.d)) << n;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], roots[i], 0.01f) << n;
    }
}

}  // namespace
