/*
 * Checks how points go through the current matrix and are then divided by depth, either to pixels
 * around (256, 224) or to scaled coordinates that need a depth of at least 16. Tests set the
 * shared matrix or distance, call the functions and compare both return values and outputs. The
 * array form is held to the one-point form, so the single-point tests are what pin the formula.
 */
#include "core/math/projection.h"

#include "core/math/projection_batch.h"
#include "tests/core/math/math_expect.h"

#include <cstring>
#include <vector>

namespace {

// The current matrix and distance are process-wide: put them back after each test.
class MathProjection : public testing::Test {
protected:
    // googletest calls this even after a failed expectation, so a failing test does not pass its
    // matrix or distance on to the next.
    void TearDown() override {
        MATH_SetCurrentMatrix(MATH_IdentityMatrix);
        MATH_SetProjectionDistance(512.0f);
    }
};

TEST_F(MathProjection, StartsAtIdentityAnd512) {
    ExpectMatrixNear(MATH_IdentityMatrix, MATH_GetCurrentMatrix(), 0);
    EXPECT_EQ(512.0f, MATH_GetProjectionDistance());
}

TEST_F(MathProjection, TransformByCurrentMatrixWritesXYZ) {
    Matrix m;
    m.FromEulerXYZ(Vector(0, 0, 1.5707964f));
    m.SetTranslation(Vector(10, 20, 30));
    MATH_SetCurrentMatrix(m);
    // The 7 in w must survive, since only x, y and z are written. The quarter turn about z takes
    // (1, 0, 0) to (0, 1, 0), and the translation makes that (10, 21, 30).
    Vector out(0, 0, 0, 7);
    EXPECT_EQ(&out, MATH_TransformByCurrentMatrix(&out, Vector(1, 0, 0, 3)));
    ExpectVectorNear(Vector(10, 21, 30, 7), out, 1e-5f);
    MATH_TransformXYZByCurrentMatrix(&out, 0, 0, 1);
    ExpectVectorNear(Vector(10, 20, 31, 7), out, 1e-5f);
}

TEST_F(MathProjection, ProjectToScreenCentresOnTheVirtualScreen) {
    struct Case {
        float distance;
        Vector p;
        bool projected;
        Vector expected;
    };
    // The expected x is 256 + x * distance / z and y is 224 + y * distance / z, so 10 * 512 / 100
    // gives 51.2. A negative depth still projects, with the offsets changing sign. Depth 0 returns
    // false and keeps the 9s in x and y, but z is written.
    const Case cases[] = {
        {512, Vector(0, 0, 100), true, Vector(256, 224, 100)},
        {512, Vector(10, -20, 100), true, Vector(256 + 51.2f, 224 - 102.4f, 100)},
        {256, Vector(10, 20, -50), true, Vector(256 - 51.2f, 224 - 102.4f, -50)},
        {512, Vector(10, 20, 0), false, Vector(9, 9, 0)},
    };
    for (const Case& c : cases) {
        MATH_SetProjectionDistance(c.distance);
        Vector out(9, 9, 9, 9);
        EXPECT_EQ(c.projected, MATH_ProjectToScreen(c.p, &out));
        ExpectVectorNear(Vector(c.expected.x, c.expected.y, c.expected.z, 9), out, 1e-4f);
    }
    // Through the current matrix.
    MATH_SetProjectionDistance(512);
    Matrix m;
    m.FromTranslation(Vector(0, 0, 100));
    MATH_SetCurrentMatrix(m);
    Vector out;
    EXPECT_TRUE(MATH_ProjectToScreen(Vector(10, 0, 0), &out));
    ExpectVectorNear(Vector(256 + 51.2f, 224, 100), out, 1e-4f, false);
}

TEST_F(MathProjection, NormalizedProjectionStartsAtDepth16) {
    struct Case {
        Vector p;
        bool projected;
        Vector expected;
    };
    // A refused point still comes out, as its undivided position.
    const Case cases[] = {
        {Vector(3, 4, 15.9f), false, Vector(3, 4, 15.9f)},
        {Vector(32, 28, 16), true, Vector(2 * 512 * 32 / (512 * 16.0f), 2 * 512 * 28 / (448 * 16.0f), 16)},
        {Vector(3, 4, -100), false, Vector(3, 4, -100)},
        {Vector(-100, 50, 200), true, Vector(2 * 512 * -100 / (512 * 200.0f), 2 * 512 * 50 / (448 * 200.0f), 200)},
    };
    for (const Case& c : cases) {
        Vector point, vector;
        EXPECT_EQ(c.projected, MATH_ProjectPointNormalized(&point, c.p.x, c.p.y, c.p.z));
        EXPECT_EQ(c.projected, MATH_ProjectVectorNormalized(&vector, c.p));
        ExpectVectorNear(c.expected, point, 1e-5f, false);
        ExpectVectorNear(c.expected, vector, 1e-5f, false);
    }
    // The depth test applies after the current matrix.
    Matrix m;
    // A z of 5.9 reaches depth 15.9 and is refused, while 6 reaches 16 and passes.
    m.FromTranslation(Vector(0, 0, 10));
    MATH_SetCurrentMatrix(m);
    Vector out;
    EXPECT_FALSE(MATH_ProjectPointNormalized(&out, 0, 0, 5.9f));
    EXPECT_TRUE(MATH_ProjectPointNormalized(&out, 0, 0, 6));
}

// The batch form against the single point, bit for bit, under a turned and
// moved view: counts that leave 0 to 3 points past the last group of four,
// and depths on both sides of 16 (exactly 16, just under, behind, far).
TEST_F(MathProjection, PointsAtOnceMatchOneAtATime) {
    Matrix m;
    m.FromEulerXYZ(Vector(0.3f, -1.1f, 2.2f));
    m.SetTranslation(Vector(-40.0f, 75.5f, 900.0f));
    MATH_SetCurrentMatrix(m);
    MATH_SetProjectionDistance(333.0f);
    Matrix inverse;
    MATH_InvertMatrix(&inverse, m);
    std::vector<float> x, y, z;
    uint32_t seed = 12345;
    // The fixed seed makes a failure repeatable. The shift leaves 24 bits, so the cast stays
    // non-negative and results run from -2000 to 2000.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) % 4001 - 2000);
    };
    for (int i = 0; i < 39; ++i) {
        // Every fourth point placed at a chosen view depth through the inverse.
        const float depths[4] = {16.0f, 15.999f, -50.0f, 12000.0f};
        Vector p(next(), next(), next());
        if (i % 4 == 0) {
            Vector world;
            // Rounding through the inverse and back may shift these depths slightly, which is fine
            // because both forms get the same input.
            MATH_TransformPoint(&world, inverse, Vector(next(), next(), depths[(i / 4) % 4]));
            p = world;
        }
        x.push_back(p.x);
        y.push_back(p.y);
        z.push_back(p.z);
    }
    for (int32_t count : {0, 1, 4, 7, 38, 39}) {
        // The extra element keeps its -7 unless the batch writes too far.
        std::vector<float> ox(size_t(count) + 1, -7.0f), oy = ox, oz = ox;
        bool seen[40] = {};
        MATH_ProjectPointsNormalized(x.data(), y.data(), z.data(), count, ox.data(), oy.data(), oz.data(), seen);
        for (int32_t i = 0; i < count; ++i) {
            Vector one;
            const bool expected = MATH_ProjectPointNormalized(&one, x[size_t(i)], y[size_t(i)], z[size_t(i)]);
            EXPECT_EQ(expected, seen[i]) << count << " " << i;
            // Comparing bytes also tells 0 from -0, and refused points are compared too.
            EXPECT_EQ(0, memcmp(&one.x, &ox[size_t(i)], 4)) << count << " " << i;
            EXPECT_EQ(0, memcmp(&one.y, &oy[size_t(i)], 4)) << count << " " << i;
            EXPECT_EQ(0, memcmp(&one.z, &oz[size_t(i)], 4)) << count << " " << i;
        }
        EXPECT_EQ(-7.0f, ox[size_t(count)]) << "wrote past the last point";
    }
}

}  // namespace
