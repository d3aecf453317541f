#include "core/math/projection.h"
#include "tests/core/math/math_expect.h"

namespace {

// The current matrix and distance are process-wide: put them back after each test.
class MathProjection : public testing::Test {
protected:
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
    m.FromTranslation(Vector(0, 0, 10));
    MATH_SetCurrentMatrix(m);
    Vector out;
    EXPECT_FALSE(MATH_ProjectPointNormalized(&out, 0, 0, 5.9f));
    EXPECT_TRUE(MATH_ProjectPointNormalized(&out, 0, 0, 6));
}

}  // namespace
