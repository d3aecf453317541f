// Glows, rings and beams drawn on the recording port and read back from its
// overlay list: depths, sizes, circles and heights, and the quads a beam
// lays. The camera's view is world space, so depth is z and the normalised
// screen x is x / z.
#include "tests/fx/fx_port_view.h"

#include "camera/camera.h"
#include "core/math/projection.h"
#include "core/util/random.h"
#include "fx/kinds/beam.h"
#include "fx/kinds/glow.h"
#include "fx/kinds/ring.h"
#include "world/units/object_format.h"

namespace {

class KindDrawingTest : public FxPortViewTest {
protected:
    void SetUp() override {
        FxPortViewTest::SetUp();
        g_camera.farDistance = 1000.0f;
        g_camera.viewKinds = 0;
        host.matrices = host.previousMatrices = &matrix;
        matrix = MATH_IdentityMatrix;
        host.flags = INSTANCE_FLAG_DRAWN;
    }
    std::vector<PortShape> Drawn() {
        std::vector<PortShape> shapes = PORTKIT_ReadOverlay();
        GFX_ResetFrameLists();
        return shapes;
    }
    // A white beam of four segments on the host, without an end.
    EffectBeam Beam() {
        EffectBeam b;
        b.kind = FXK_BEAM;
        b.remaining = -1;
        b.instance = &host;
        b.segments = 4;
        b.coreWidth = 4;
        b.glowWidth = 8;
        b.coreColourStart = b.glowColourStart = 0x80FFFFFFu;
        return b;
    }

    Instance host{};
    Matrix matrix;
};

TEST_F(KindDrawingTest, AGlowIsDrawnFromDepth20WithSizesOverDepthAndItsBiasStopsAt20) {
    struct Case {
        float depth;
        int16_t bias;
        bool drawn;
        float key;
    };
    const Case cases[] = {{20.0f, 0, true, 20.0f}, {19.99f, 0, false, 0.0f}, {100.0f, 0, true, 100.0f},
                          {100.0f, -90, true, 20.0f}, {100.0f, 30, true, 130.0f}};
    for (const Case& c : cases) {
        EffectGlow g;
        g.kind = FXK_GLOW;
        g.glowMode = GLOW_WORLD_POINT;
        g.worldPoint = Vector(0.0f, 0.0f, c.depth);
        g.width = 10;
        g.height = 20;
        g.depthBias = c.bias;
        g.colour = 0x80808080u;
        FX_DrawGlow(&host, nullptr, &g);
        const std::vector<PortShape> shapes = Drawn();
        ASSERT_EQ(shapes.size(), c.drawn ? 1u : 0u) << c.depth;
        if (!c.drawn) continue;
        // Half sizes 2 x 10 / depth and 2 x 20 / depth, the depth before the bias.
        EXPECT_NEAR(shapes[0].vertices[0].x, -20.0f / c.depth, 1e-5f);
        EXPECT_NEAR(shapes[0].vertices[0].y, -40.0f / c.depth, 1e-5f);
        EXPECT_NEAR(shapes[0].vertices[3].x, 20.0f / c.depth, 1e-5f);
        EXPECT_FLOAT_EQ(shapes[0].key, c.key);
        g.kind = 0;
    }
}

TEST_F(KindDrawingTest, AGlowFadesByItsAgeAndIsNotDrawnNearlyFaded) {
    struct Case {
        uint32_t age;
        int16_t fadeIn;
        size_t shapes;
        uint32_t red;  // additive: the colour itself scales
    };
    const Case cases[] = {{0, 10, 0, 0}, {5, 10, 1, 0x40}, {10, 10, 1, 0x80}};
    for (const Case& c : cases) {
        EffectGlow g;
        g.kind = FXK_GLOW;
        g.glowMode = GLOW_WORLD_POINT;
        g.worldPoint = Vector(0.0f, 0.0f, 100.0f);
        g.width = g.height = 10;
        g.colour = 0x80800000u;
        g.age = c.age;
        g.fadeIn = c.fadeIn;
        FX_DrawGlow(&host, nullptr, &g);
        const std::vector<PortShape> shapes = Drawn();
        ASSERT_EQ(shapes.size(), c.shapes) << c.age;
        if (c.shapes) {
            EXPECT_EQ(shapes[0].vertices[0].colour & 0xFF, c.red) << c.age;
        }
        g.kind = 0;
    }
}

// The host with a model of three segments at x = -20, 0 and 20, depth 100.
class GlowSegmentsTest : public KindDrawingTest {
protected:
    void SetUp() override {
        KindDrawingTest::SetUp();
        model.segmentCount = 3;
        models[0] = &model;
        object.models = models;
        object.modelCount = 1;
        host.object = &object;
        for (auto& buffer : buffers)
            for (int32_t k = 0; k < 3; ++k) {
                buffer[k] = MATH_IdentityMatrix;
                buffer[k].m[3][0] = float(k - 1) * 20.0f;
                buffer[k].m[3][2] = 100.0f;
            }
        host.matrixBuffers[0] = buffers[0];
        host.matrixBuffers[1] = buffers[1];
        host.matrices = buffers[0];
        host.previousMatrices = buffers[1];
        g_camera.position = Vector(0.0f, 0.0f, 0.0f);
    }
    EffectGlow Glow() {
        EffectGlow g;
        g.kind = FXK_GLOW;
        g.width = g.height = 10;
        g.colour = 0x80808080u;
        g.segmentRef = 1;
        return g;
    }

    ObjectModel model{};
    Ptr32<ObjectModel> models[1];
    ObjectData object{};
    Matrix buffers[2][4];
};

TEST_F(GlowSegmentsTest, AChainSpriteSpansTwoSegmentsTurnedAlongThem) {
    EffectGlow g = Glow();
    g.segmentRef = 0;
    g.segmentCount = 3;
    FX_DrawGlow(&host, nullptr, &g);
    const std::vector<PortShape> shapes = Drawn();
    ASSERT_EQ(shapes.size(), 2u);
    // First sprite: ends at x -0.2 and 0 on the screen, so (dx, dy) =
    // (-0.2, 0), centre (-0.1, 0), half width 2 x 10 / 100 = 0.2, half
    // height -0.2, angle -atan2(-0.2, 0) = a quarter turn: the top-left
    // corner x = -0.1 - w cos - h sin = 0.1, y = w sin - h cos = 0.2.
    EXPECT_NEAR(shapes[0].vertices[0].x, 0.1f, 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[0].y, 0.2f, 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[3].x, -0.3f, 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[3].y, -0.2f, 1e-5f);
    EXPECT_NEAR(shapes[1].vertices[0].x, 0.3f, 1e-5f);  // centred at 0.1
    g.kind = 0;
}

TEST_F(GlowSegmentsTest, FacingModesDimByTheSegmentsAxisOrTheCamerasForwardAxis) {
    struct Case {
        int8_t facing;
        Vector forward;
        bool drawn;
    };
    // The camera at the origin looks at the segment 100 ahead. A bias of
    // 0.5: drawn while the facing factor is above 0.5.
    const Case cases[] = {
        {0, Vector(0, 0, 1), true},
        {3, Vector(0, 0, 1), false},   // +z points away from the camera: -1
        {-3, Vector(0, 0, 1), true},   // -z points at it: 1
        {1, Vector(0, 0, 1), false},   // x is across the view: 0
        {4, Vector(0, 0, 1), true},    // straight ahead
        {4, Vector(1, 0, 0), false},   // off to the side of the forward axis
        {-4, Vector(0, 0, 1), true},
    };
    for (const Case& c : cases) {
        EffectGlow g = Glow();
        g.facing = c.facing;
        g.facingBias = 0.5f;
        g_camera.viewForward = c.forward;
        FX_DrawGlow(&host, nullptr, &g);
        EXPECT_EQ(Drawn().size(), c.drawn ? 1u : 0u) << int(c.facing);
        g.kind = 0;
    }
}

TEST_F(KindDrawingTest, RingsDrawThreeCirclesOrATexturedBandAndLieOverTheSceneWithoutTheDepthTest) {
    struct Case {
        int32_t texture;
        bool depthTest;
        int32_t heights[3];
        size_t quads;
        float outerDepth;  // of the last corner of the first quad
    };
    const Case cases[] = {
        {0, true, {100, 200, 300}, 64, 300.0f},  // two quads a step
        {5, true, {100, 200, 300}, 32, 200.0f},  // the outer circle at the middle height
        {0, false, {100, 200, 300}, 64, 20.0f},  // every corner at depth 20
        {0, true, {10, 10, 10}, 0, 0.0f},        // nearer than 20: nothing
        {0, false, {10, 10, 10}, 64, 20.0f},
    };
    for (const Case& c : cases) {
        FX_RenderRing(MATH_IdentityMatrix, Vector(0, 0, 0), MATH_IdentityMatrix, 10, 20, 30, c.heights[0],
                      c.heights[1], c.heights[2], 0, 0, c.depthTest, 0x80FFFFFFu, c.texture, nullptr);
        const std::vector<PortShape> shapes = Drawn();
        ASSERT_EQ(shapes.size(), c.quads) << c.texture << " " << c.depthTest;
        if (c.quads == 0) continue;
        const size_t last = c.texture ? 0 : 1;  // the second quad of a step ends on the outer circle
        EXPECT_FLOAT_EQ(shapes[last].vertices[3].z, c.outerDepth);
        // The inner circle is transparent.
        EXPECT_EQ(shapes[0].vertices[0].colour >> 24, 0u);
        // The first step's new inner point lies 1/32 of a turn on, at
        // y = (trunc(4096 sin) x 10) >> 12 = (799 x 10) >> 12 = 1 unit.
        if (c.depthTest) {
            EXPECT_NEAR(shapes[0].vertices[1].y, 512.0f / 448.0f * 1.0f / float(c.heights[0]), 1e-5f);
        }
    }
}

TEST_F(KindDrawingTest, ASeededBeamRepeatsItsShapeAndQuadsNearTheCameraAreDropped) {
    EffectBeam b = Beam();
    b.jitter = 30;
    b.seed = 99;
    const auto draw = [&](Vector a, Vector c) {
        FX_RenderBeam(&b, MATH_IdentityMatrix, nullptr, a, c);
        return Drawn();
    };
    const std::vector<PortShape> first = draw(Vector(-50, 0, 400), Vector(50, 0, 400));
    ASSERT_EQ(first.size(), 8u);  // a glow and a core quad a segment
    const std::vector<PortShape> again = draw(Vector(-50, 0, 400), Vector(50, 0, 400));
    ASSERT_EQ(again.size(), 8u);
    for (size_t q = 0; q < first.size(); ++q)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(first[q].vertices[k].y, again[q].vertices[k].y) << q;
    // One segment: its two end points only, one quad of each ribbon.
    b.segments = 1;
    EXPECT_EQ(draw(Vector(-50, 0, 400), Vector(50, 0, 400)).size(), 2u);
    // Fewer than one segment draws one.
    b.segments = 0;
    EXPECT_EQ(draw(Vector(-50, 0, 400), Vector(50, 0, 400)).size(), 2u);
    // A straight beam from depth 10 to 410 over four segments: the first
    // segment touches a point nearer than 20, the other three are drawn.
    b.segments = 4;
    b.jitter = 0;
    EXPECT_EQ(draw(Vector(0, 0, 10), Vector(0, 100, 410)).size(), 6u);
    b.kind = 0;
}

// A beam's points lie between its whole-unit ends however far apart they
// are; an end beyond 32 bits draws nothing rather than a wrapped beam.
TEST_F(KindDrawingTest, ABeamBetweenFarEndsIsDrawnThroughItsMiddleAndOneBeyond32BitsIsNot) {
    EffectBeam b = Beam();
    FX_RenderBeam(&b, MATH_IdentityMatrix, nullptr, Vector(-1.0e6f, 0, 400), Vector(1.0e6f, 0, 400));
    const std::vector<PortShape> wide = Drawn();
    ASSERT_EQ(wide.size(), 8u);
    // Segments 2 and 3 meet at the midpoint, x 0 at depth 400.
    int32_t atMiddle = 0;
    for (const PortShape& q : wide)
        for (const PortInputVertex& v : q.vertices) atMiddle += std::fabs(v.x) < 1e-3f;
    EXPECT_GT(atMiddle, 0);
    FX_RenderBeam(&b, MATH_IdentityMatrix, nullptr, Vector(-1.0e10f, 0, 400), Vector(50, 0, 400));
    EXPECT_TRUE(Drawn().empty());
    b.kind = 0;
}

}  // namespace

namespace {

TEST_F(GlowSegmentsTest, TheAlignedFrameRunsFromTheFirstSegmentTowardTheSecondAndStandsOnIt) {
    struct Case {
        int32_t first, second;
        Vector origin, z;
    };
    // Segments at x -20, 0, 20, depth 100.
    const Case cases[] = {
        {0, 2, Vector(20, 0, 100), Vector(1, 0, 0)},
        {2, 0, Vector(-20, 0, 100), Vector(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        Matrix m;
        ASSERT_TRUE(FX_AlignBetweenSegments(&host, c.first, c.second, &m));
        EXPECT_NEAR(m.m[3][0], c.origin.x, 1e-4f);
        EXPECT_NEAR(m.m[3][2], c.origin.z, 1e-4f);
        EXPECT_NEAR(m.m[2][0], c.z.x, 1e-5f);
        EXPECT_NEAR(m.m[2][1], c.z.y, 1e-5f);
        EXPECT_NEAR(m.m[2][2], c.z.z, 1e-5f);
        // A point on the local z axis lies on the line between them.
        Vector p;
        m.MulPoint(&p, Vector(0, 0, -40, 1));
        EXPECT_NEAR(p.x, c.origin.x - 40.0f * c.z.x, 1e-3f);
    }
    // One segment with itself: no direction.
    Matrix m;
    EXPECT_FALSE(FX_AlignBetweenSegments(&host, 1, 1, &m));
    EXPECT_FALSE(FX_AlignBetweenSegments(&host, 0, 9, &m));  // no such segment
}

}  // namespace
