// Waterlines: the plane's rotation, the cut of a triangle by the water and
// whole models above or below it.
#include <gtest/gtest.h>

#include "fx/waterline.h"
#include "tests/fx/fx_mesh.h"
#include "tests/fx/fx_test_kit.h"

namespace {

TEST(Waterline, ThePlaneRotationHasTheNormalAsItsThirdAxis) {
    Matrix m;
    const int16_t up[3] = {0, 0, 4096};
    FX_PlaneMatrix(up, &m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], MATH_IdentityMatrix.m[i][j]);
    const int16_t down[3] = {4, -3, -4096};  // horizontal parts within 1/1024
    FX_PlaneMatrix(down, &m);
    EXPECT_EQ(m.m[0][0], 1.0f);
    EXPECT_EQ(m.m[1][1], -1.0f);
    EXPECT_EQ(m.m[2][2], -1.0f);
    // Tilted 45 degrees toward x: the third row is the normal, the first
    // horizontal, the rows orthonormal.
    const int16_t tilted[3] = {2896, 0, 2896};
    FX_PlaneMatrix(tilted, &m);
    EXPECT_NEAR(m.m[2][0], 0.7071f, 1e-3f);
    EXPECT_NEAR(m.m[2][2], 0.7071f, 1e-3f);
    EXPECT_NEAR(m.m[0][2], 0.0f, 1e-6f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float dot = m.m[i][0] * m.m[j][0] + m.m[i][1] * m.m[j][1] + m.m[i][2] * m.m[j][2];
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-3f);
        }
    // World to plane space: a point 30 above the plane point is at height 30.
    Matrix toPlane;
    FX_WaterPlaneMatrix(Vector(10, 20, 100), up, &toPlane);
    Vector p;
    MATH_TransformPoint(&p, toPlane, Vector(15, 20, 130));
    EXPECT_NEAR(p.x, 5.0f, 1e-4f);
    EXPECT_NEAR(p.z, 30.0f, 1e-4f);
}

TEST(Waterline, ATriangleIsCutWhereItsEdgesCrossTheSurface) {
    Vector p, q;
    EXPECT_FALSE(FX_CutTriangle({0, 0, 5, 0}, {10, 0, 5, 0}, {0, 10, 1, 0}, &p, &q)) << "above";
    EXPECT_FALSE(FX_CutTriangle({0, 0, -5, 0}, {10, 0, -5, 0}, {0, 10, -1, 0}, &p, &q)) << "below";
    EXPECT_FALSE(FX_CutTriangle({0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}, &p, &q)) << "on it counts as above";
    // One corner under: the edges from it cross at a quarter and halfway.
    ASSERT_TRUE(FX_CutTriangle({0, 0, -10, 0}, {40, 0, 30, 0}, {0, 40, 10, 0}, &p, &q));
    EXPECT_EQ(p.x, 10.0f);  // 10 / 40 of the way to (40, 0)
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 20.0f);  // halfway to (0, 40)
    EXPECT_EQ(p.z, 0.0f);
    // A corner exactly on the surface is above: the cut runs through it.
    ASSERT_TRUE(FX_CutTriangle({0, 0, 0, 0}, {40, 0, -10, 0}, {0, 40, -10, 0}, &p, &q));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}

class WaterlineModelTest : public FxTest {};

TEST_F(WaterlineModelTest, AModelWhollyAboveOrBelowIsNotCut) {
    FxMesh mesh = FX_StripMesh(2);
    ObjectModel model{};
    mesh.Attach(&model);
    model.segmentCount = 1;
    const Matrix identity = MATH_IdentityMatrix;
    std::vector<PlaneVertex> v;
    for (float height : {-50.0f, 0.0f, 50.0f}) {
        Matrix toPlane;
        const int16_t up[3] = {0, 0, 4096};
        FX_WaterPlaneMatrix(Vector(0, 0, height), up, &toPlane);
        FX_TransformModelToPlane(&v, &model, toPlane, &identity, 1);
        EXPECT_EQ(FX_CutTriangles(&model, v, identity, 0xFFFFFF, WATERLINE_DROPLETS, 512), 0) << height;
    }
    EXPECT_EQ(m.recyclableList.next, nullptr) << "no droplets";
    // Tilted so one edge dips: every triangle is cut.
    mesh.vertices[1].z = 20;
    mesh.vertices[3].z = 20;
    mesh.vertices[5].z = 20;
    Matrix toPlane;
    const int16_t up[3] = {0, 0, 4096};
    FX_WaterPlaneMatrix(Vector(0, 0, 10), up, &toPlane);
    FX_TransformModelToPlane(&v, &model, toPlane, &identity, 1);
    EXPECT_EQ(v[1].z, 10);
    EXPECT_EQ(FX_CutTriangles(&model, v, identity, 0xFFFFFF, 0, 0), 4);
}

}  // namespace
