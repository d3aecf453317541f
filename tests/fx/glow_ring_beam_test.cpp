// Glows, rings and beams: the ring's growth, edge colour and ends; the
// glow's colour cycle, pair segments and update; the beam's seeded shape
// leaving the shared generator as one draw leaves it.
#include "tests/fx/fx_test_kit.h"

#include "core/util/random.h"
#include "fx/kinds/beam.h"
#include "fx/kinds/glow.h"
#include "fx/kinds/ring.h"
#include "render/port/mode_word.h"

namespace {

class PrimitiveKindsTest : public FxTest {
protected:
    EffectRing* Ring(int32_t start, int32_t end, int32_t speed, int32_t remaining = -1) {
        RingStart s;
        s.startRadius = start;
        s.endRadius = end;
        s.growthSpeed = speed;
        s.remaining = remaining;
        s.startColour = 0x80FF0000u;
        return FX_StartRing(nullptr, s);
    }
    void Frame(float timeMult = 1.0f) {
        g_gameTracker.timeMult = timeMult;
        FX_Update();
    }
};

TEST_F(PrimitiveKindsTest, RingsGrowByTheirSpeedOverTheFrameTimeAndAccelerateAfterwards) {
    struct Case {
        int32_t speed, acceleration;
        float timeMult;
        int32_t radius1, radius2;  // 20.12, after one and two updates
    };
    // One unit per frame (4096): a whole frame adds 4096 x 256 / 256; half a
    // frame (T 2048, trunc(T / 16) 128) adds half of it. The acceleration is
    // added per whole frame of the update, after the step.
    const Case cases[] = {
        {4096, 0, 1.0f, 10 * 4096 + 4096, 10 * 4096 + 8192},
        {4096, 0, 0.5f, 10 * 4096 + 2048, 10 * 4096 + 4096},
        {4096, 1024, 1.0f, 10 * 4096 + 4096, 10 * 4096 + 4096 + 5120},
        {-2048, 0, 1.0f, 10 * 4096 - 2048, 10 * 4096 - 4096},
    };
    for (const Case& c : cases) {
        FX_Init();
        EffectRing* r = Ring(10, c.speed > 0 ? 1000 : 0, c.speed, kRingEndless);
        r->growthAcceleration = c.acceleration;
        Frame(c.timeMult);
        EXPECT_EQ(r->radius, c.radius1) << c.speed << " " << c.timeMult;
        Frame(c.timeMult);
        EXPECT_EQ(r->radius, c.radius2) << c.speed << " " << c.timeMult;
        FX_KillInstanceEffects(nullptr, -1);
        FX_PurgeDeadPrimitives();
    }
}

TEST_F(PrimitiveKindsTest, TheEdgeColourBlendsOverTheRadiusInTheDirectionOfGrowth) {
    struct Case {
        int32_t speed;
        uint32_t middle;
        int32_t radius;  // whole units after the frame
        uint32_t expected;
    };
    // Start 0x80FF0000, middle 0x8000FF00, end 0x000000FF; colour radii 20 and
    // 40, end 100 (growing) or, shrinking from 100, the same distances.
    const Case cases[] = {
        {4096, 0, 10, 0x80FF0000u},           // before the first colour radius
        {4096, 0x8000FF00u, 30, 0x807F7F00u},  // halfway from start to middle
        {4096, 0x8000FF00u, 70, 0x40007F7Fu},  // halfway from middle to end
        {4096, 0, 70, 0x407F007Fu},            // no middle: from the start colour
        {-4096, 0x8000FF00u, 70, 0x807F7F00u}, // shrinking 30 units: between the first two
    };
    for (const Case& c : cases) {
        FX_Init();
        RingStart s;
        const bool growing = c.speed > 0;
        s.startRadius = growing ? 0 : 100;
        s.endRadius = growing ? 100 : 0;
        s.firstColourRadius = growing ? 20 : 80;
        s.secondColourRadius = growing ? 40 : 60;
        s.growthSpeed = c.speed;
        s.startColour = 0x80FF0000u;
        s.middleColour = c.middle;
        s.endColour = 0x000000FFu;
        s.remaining = kRingEndless;
        EffectRing* r = FX_StartRing(nullptr, s);
        r->radius = (c.radius - (growing ? 1 : -1)) * 4096;
        Frame();
        ASSERT_EQ(r->radius, c.radius * 4096);
        EXPECT_EQ(r->edgeColour, c.expected) << c.radius << " " << c.speed;
        FX_KillInstanceEffects(nullptr, -1);
        FX_PurgeDeadPrimitives();
    }
}

TEST_F(PrimitiveKindsTest, RingsEndPastTheirEndRadiusOrAfterTheirFramesUnlessEndless) {
    struct Case {
        int16_t remaining;
        int32_t endRadius;
        int32_t framesAlive;  // updates survived; -1 never ends within 200
    };
    // One unit a frame from 0: the radius passes 50 on the 51st update.
    const Case cases[] = {{kRingEndless, 50, -1}, {-1, 50, 50}, {30, 1000, 29}, {30, 10, 10}};
    for (const Case& c : cases) {
        FX_Init();
        EffectRing* r = Ring(0, c.endRadius, 4096, c.remaining);
        int32_t alive = -1;
        for (int32_t f = 0; f < 200; ++f) {
            Frame();
            if (r->Dead()) {
                alive = f;
                break;
            }
        }
        EXPECT_EQ(alive, c.framesAlive) << c.remaining << " " << c.endRadius;
        FX_KillInstanceEffects(nullptr, -1);
        FX_PurgeDeadPrimitives();
    }
}

TEST_F(PrimitiveKindsTest, RingFormsFollowTheWarpAndTexture) {
    struct Case {
        int32_t warp, texture;
        int8_t form;
        int32_t slot;
    };
    const Case cases[] = {{0, 0, 0, 0}, {0, 33, 2, 33}, {-3, 33, 1, 1277}, {5, 0, 1, 1279}};
    for (const Case& c : cases) {
        RingStart s;
        s.warp = c.warp;
        s.texture = c.texture;
        s.remaining = kRingEndless;
        EffectRing* r = FX_StartRing(nullptr, s);
        EXPECT_EQ(r->mode, c.form) << c.warp;
        EXPECT_EQ(r->texture, c.slot) << c.warp;
    }
}

TEST(GlowColourCycle, EntriesBlendIntoTheNextOverTheirFramesAndWrap) {
    EffectGlow g;
    g.colourTable = {0x80000000u, 0x80FF0000u, 0x800000FFu};
    g.colourFrames = 10;
    struct Case {
        int16_t count;
        uint32_t age;
        uint16_t phase;
        uint32_t expected;
    };
    // m = (phase + age + f) mod (n f): entry m / f, r = m mod f of the way
    // from the entry before it.
    const Case cases[] = {
        {2, 0, 0, 0x80000000u},   // m 10: entry 1, nothing of it yet
        {2, 5, 0, 0x807F0000u},   // m 15: halfway to entry 1
        {2, 10, 0, 0x80FF0000u},  // m 0: entry 0 from the last, nothing of it
        {2, 0, 5, 0x807F0000u},   // the phase offset counts like age
        {3, 20, 0, 0x800000FFu},  // m 0: the last entry, nothing of the first yet
        {3, 25, 0, 0x8000007Fu},  // m 5: halfway from the last back to the first
        {1, 25, 0, 0x12345678u},  // one entry: the constant colour
    };
    g.colour = 0x12345678u;
    for (const Case& c : cases) {
        g.colourCount = c.count;
        g.age = c.age;
        g.phaseOffset = c.phase;
        EXPECT_EQ(FX_GlowCycleColour(&g), c.expected) << c.count << " " << c.age;
    }
}

TEST(GlowColourCycle, TheColourWordsScaleAsTheirBlendModeAsks) {
    EXPECT_EQ(FX_ScaleColour(2048, 0x80FF8040u), 0x807F4020u);
    EXPECT_EQ(FX_ScaleAlpha(1024, 0x80FF8040u), 0x20FF8040u);
}

TEST_F(PrimitiveKindsTest, BeamsOfASeedLeaveTheGeneratorAsOneDrawDoesAndUnseededOnesDrawOn) {
    Instance host{};
    EffectBeam beam;
    beam.instance = &host;
    beam.kind = FXK_BEAM;
    beam.remaining = -1;
    beam.segments = 8;
    beam.jitter = 40;
    beam.coreColourStart = beam.glowColourStart = 0x80FFFFFFu;
    beam.seed = 77;
    g_randSeed = 1234;
    RAND_Next();
    const uint32_t afterOne = g_randSeed;
    g_randSeed = 1234;
    FX_RenderBeam(&beam, MATH_IdentityMatrix, nullptr, Vector(0, 0, 100), Vector(100, 0, 100));
    EXPECT_EQ(g_randSeed, afterOne);
    beam.seed = 0;
    g_randSeed = 1234;
    FX_RenderBeam(&beam, MATH_IdentityMatrix, nullptr, Vector(0, 0, 100), Vector(100, 0, 100));
    EXPECT_NE(g_randSeed, afterOne);  // 3 draws a point
    beam.kind = 0;
}

TEST_F(PrimitiveKindsTest, BeamsCountDownAndATravellingBoltStartsAtZero) {
    EffectBeam beam;
    beam.kind = FXK_BEAM;
    beam.remaining = 2;
    beam.flags = BEAM_TRAVEL;
    beam.travelScale = -1.0f;
    beam.phaseStep = 100;
    Frame();
    EXPECT_EQ(beam.remaining, 2);  // not run: it is not on the list
    FX_UpdateBeam(&beam, &m);
    EXPECT_EQ(beam.remaining, 1);
    EXPECT_EQ(beam.travelScale, 0.0f);
    EXPECT_EQ(beam.phase, 100);
    FX_UpdateBeam(&beam, &m);
    EXPECT_EQ(beam.remaining, 0);
    EXPECT_TRUE(beam.Dead());
    EXPECT_EQ(beam.travelScale, 1.0f);
    beam.kind = 0;
    --g_deadPrimitiveCount;
}

}  // namespace
