// Textured strips: the points a strip is built through, the quadratic, the
// side vertices, the settings' defaults, and the grapple line's two forms.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/projection.h"
#include "fx/textured_strip.h"
#include "player/player.h"
#include "render/port/port_lists.h"

namespace {

void ExpectNear(const Vector& a, const Vector& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

TEST(TexturedStrip, TheQuadraticPassesThroughItsThreePoints) {
    const Vector p0(0, 0, 0, 1), p1(10, 20, 0, 2), p2(40, 0, 10, 4);
    ExpectNear(FX_QuadraticPoint(0.0f, p0, p1, p2), p0, "t 0");
    ExpectNear(FX_QuadraticPoint(0.5f, p0, p1, p2), p1, "t 0.5");
    ExpectNear(FX_QuadraticPoint(1.0f, p0, p1, p2), p2, "t 1");
    EXPECT_FLOAT_EQ(FX_QuadraticPoint(0.5f, p0, p1, p2).w, 2.0f);
    // x = 40 t^2 fits 0, 10, 40: at t = 0.25, 2.5; y = 80 t (1 - t): 15.
    const Vector q = FX_QuadraticPoint(0.25f, p0, p1, p2);
    EXPECT_NEAR(q.x, 2.5f, 1e-4f);
    EXPECT_NEAR(q.y, 15.0f, 1e-4f);
}

TEST(TexturedStrip, StraightStripsAreCutEvery1280Units) {
    struct Case {
        float length;
        size_t points;  // three a piece and the closing one
    };
    for (const Case c : {Case{0.0f, 4}, Case{1279.0f, 4}, Case{1280.0f, 7}, Case{2600.0f, 10},
                         Case{1280.0f * 1000.0f, 3 * kStripMaxPieces + 1}}) {
        SCOPED_TRACE(c.length);
        const std::vector<Vector> p = FX_StraightStripPoints(Vector(0, 0, 0), Vector(c.length, 0, 0));
        ASSERT_EQ(p.size(), c.points);
        ExpectNear(p.front(), Vector(0, 0, 0), "starts at A");
        ExpectNear(p.back(), Vector(c.length, 0, 0), "closes at B");
        ExpectNear(p[p.size() - 2], Vector(c.length, 0, 0), "B twice");
    }
    const std::vector<Vector> two = FX_StraightStripPoints(Vector(0, 0, 0), Vector(1280, 0, 0));
    ExpectNear(two[1], Vector(320, 0, 0), "the first piece's middle");
    ExpectNear(two[3], Vector(640, 0, 0), "the second piece starts where the first ends");
}

TEST(TexturedStrip, RopePoints) {
    const Vector p[4] = {Vector(0, 0, 0), Vector(100, 0, 0), Vector(200, 0, 0), Vector(300, 0, 100)};
    EXPECT_TRUE(FX_RopeStripPoints(p, 1).empty());
    EXPECT_TRUE(FX_RopeStripPoints(p, 0).empty());
    const std::vector<Vector> two = FX_RopeStripPoints(p, 2);
    ASSERT_EQ(two.size(), 4u);
    ExpectNear(two[1], Vector(50, 0, 0), "midpoint");
    ExpectNear(two[3], p[1], "closed twice");
    // Four points: 3 for each of points 0 and 1, then 1, 2 quadratic
    // points, 3, and 3 again.
    const std::vector<Vector> four = FX_RopeStripPoints(p, 4);
    ASSERT_EQ(four.size(), 11u);
    ExpectNear(four[0], p[0], "0");
    ExpectNear(four[1], FX_QuadraticPoint(0.125f, p[0], p[1], p[2]), "0 + 1/8");
    ExpectNear(four[3], p[1], "1");
    ExpectNear(four[6], p[2], "2");
    ExpectNear(four[7], FX_QuadraticPoint(0.625f, p[1], p[2], p[3]), "last span 5/8");
    ExpectNear(four[9], p[3], "3");
    ExpectNear(four[10], p[3], "3 again");
}

TEST(TexturedStrip, SidesLieAcrossTheScreenDirection) {
    Vector a, b;
    FX_StripSides(Vector(0, 0, 5), Vector(100, 0, 9), Vector(50, 10, 7), &a, &b, 10.0f);
    ExpectNear(a, Vector(50, 5, 7), "one side");
    ExpectNear(b, Vector(50, 15, 7), "the other");
    // Equal points: the length counts as 1, so the sides meet the centre.
    FX_StripSides(Vector(3, 3, 1), Vector(3, 3, 1), Vector(3, 3, 1), &a, &b, 10.0f);
    ExpectNear(a, Vector(3, 3, 1), "no direction");
    // Whole units.
    FX_StripSides(Vector(0, 0, 1), Vector(0, 100, 1), Vector(0, 0, 1), &a, &b, 5.0f);
    EXPECT_EQ(a.x, 3.0f) << "2.5 rounded";
    EXPECT_EQ(b.x, -3.0f);
}

TEST(TexturedStrip, UnsetSettingsTakeTheDefaults) {
    StripSettings defaults;
    defaults.width = 4.0f;
    defaults.textureLength = 100.0f;
    defaults.scroll = 0.0f;
    defaults.colour = 0x00FFFFFF;
    defaults.middleFrame = 3;
    StripSettings own;
    own.colour = 0x80000000;  // RGB 0: unset, the default's colour, alpha and all
    own.textureLength = 0.0f;  // at or below 0: unset
    own.width = 9.0f;
    const StripSettings s = FX_ResolveStripSettings(&own, defaults);
    EXPECT_EQ(s.colour, 0x00FFFFFFu) << "alpha 0: drawn as nothing";
    EXPECT_EQ(s.textureLength, 100.0f);
    EXPECT_EQ(s.width, 9.0f);
    EXPECT_EQ(s.scroll, 0.0f);
    EXPECT_EQ(s.middleFrame, 3);
    EXPECT_EQ(FX_ResolveStripSettings(nullptr, defaults).width, 4.0f);
}

TEST(TexturedStrip, TheGrappleLineSagsUntilItIsHeld) {
    const Vector p0(0, 0, 0), t(1000, 0, 0);
    const Vector h(900, 0, 50), f(500, 0, -100);  // h is nearer the target
    const std::vector<Vector> sag = FX_GrappleLinePoints(p0, h, f, t, false, 0);
    ASSERT_EQ(sag.size(), 12u);
    // P0, four points toward E (the farther end), E, two toward S, S, one
    // toward T, T twice.
    ExpectNear(sag[0], p0, "P0");
    ExpectNear(sag[1], FX_QuadraticPoint(0.25f, p0, f, h), "0.25");
    ExpectNear(sag[4], FX_QuadraticPoint(0.475f, p0, f, h), "0.475");
    ExpectNear(sag[5], f, "E");
    ExpectNear(sag[7], FX_QuadraticPoint(0.875f, p0, f, h), "0.875");
    ExpectNear(sag[8], h, "S");
    ExpectNear(sag[9], FX_QuadraticPoint(0.6f, f, h, t), "toward T");
    ExpectNear(sag[10], t, "T");
    ExpectNear(sag[11], t, "T again");
    // Height counts a tenth: a point 1000 above the target is nearer than
    // one 200 beside it.
    const std::vector<Vector> tall = FX_GrappleLinePoints(p0, Vector(1000, 0, 1000), Vector(800, 0, 0), t, false, 0);
    ExpectNear(tall[8], Vector(1000, 0, 1000), "S by a tenth of the height");

    // Held: taut through a middle point near the midpoint.
    const std::vector<Vector> held = FX_GrappleLinePoints(p0, h, f, t, true, 0);
    ASSERT_EQ(held.size(), 8u);
    const Vector mid = held[3];
    EXPECT_LE(std::fabs(mid.x - 500.0f), 50.0f);
    EXPECT_LE(std::fabs(mid.y), 50.0f);
    ExpectNear(held[1], FX_QuadraticPoint(0.15f, p0, mid, t), "0.15");
    ExpectNear(held[5], FX_QuadraticPoint(0.85f, p0, mid, t), "0.85");
    ExpectNear(held[6], t, "T");
    ExpectNear(held[7], t, "T again");
    // Swinging on a line nothing holds: through S.
    const std::vector<Vector> swing = FX_GrappleLinePoints(p0, h, f, t, false, 9);
    ExpectNear(swing[3], h, "M is S");
    // Pulled taut: a jittered midpoint.
    const std::vector<Vector> pulled = FX_GrappleLinePoints(p0, h, f, t, false, 8);
    ASSERT_EQ(pulled.size(), 8u);
    EXPECT_LE(std::fabs(pulled[3].x - 500.0f), 50.0f);
}

}  // namespace
