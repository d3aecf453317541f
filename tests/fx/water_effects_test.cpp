// Water effects and footprints: the print table by ground material and wet
// feet, bubbles with and without water, the surface ring, the simple record
// and the random surface point.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/water_effects.h"
#include "physics/game_world.h"
#include "physics/line_probes.h"
#include "physics/physics_world.h"
#include "render/water_points.h"
#include "tests/fx/fx_mesh.h"
#include "tests/fx/fx_named_object.h"
#include "tests/fx/fx_rows.h"
#include "tests/fx/fx_test_kit.h"
#include "tests/physics/mesh_test_kit.h"
#include "world/units/light_format.h"

namespace {

class WaterEffectsTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        // The splash level and the submitted water points are globals, so both are cleared here; a
        // level left by an earlier test would make dry ground print.
        g_screenSplash = ScreenSplashState{};
        RENDER_ClearSubmittedPoints();
    }
    // Both objects are members, so they exist before SetUp runs and outlast TearDown. Expected
    // frames are looked up with FxNamedObject::Texture(model, frame).
    FxNamedObject particle{"particle"};
    FxNamedObject water{"waterfx"};
    // Fills in the normal and the material and leaves the rest zero. The default material, 12,
    // prints only while the feet are wet.
    static ProbeResult Ground(const Vector& normal, uint8_t material = 12) {
        ProbeResult p{};
        p.normal = normal;
        p.material = material;
        return p;
    }
    const EffectRecord* Lasting() { return m.lastingList.next; }
};

TEST_F(WaterEffectsTest, FootprintsByGroundMaterialAndWetFeet) {
    struct Case {
        int32_t material;
        int32_t levelBefore;
        bool print;
        int32_t texture;  // of the particle object's model 2
        uint32_t colour;
        int32_t levelAfter;
        int32_t waterPoints;
    };
    // Three kinds of ground. Material 12 prints only when the level is above 0, and each print
    // costs one: 32 becomes 31. Water makes no print but submits a point and sets the level to 32.
    // The others print at any level and replace it, even downwards: material 9 takes 30 to 16.
    const Case cases[] = {
        {12, 0, false, 0, 0, 0, 0},
        {12, 32, true, FxNamedObject::Texture(2, 0), 63u << 24 | 0x808080, 31, 0},  // e = 2048: alpha 63
        {12, 4, true, FxNamedObject::Texture(2, 0), 31u << 24 | 0x808080, 3, 0},    // e = 1024
        {kMaterialWater, 0, false, 0, 0, 32, 1},
        {kMaterialWaterDeep, 7, false, 0, 0, 32, 1},
        {5, 0, true, FxNamedObject::Texture(2, 1), 0x40808080, 16, 0},
        {9, 30, true, FxNamedObject::Texture(2, 1), 0x40808080, 16, 0},
        {10, 0, true, FxNamedObject::Texture(2, 2), 0x40808080, 32, 0},
        {15, 0, true, FxNamedObject::Texture(2, 2), 0x40808080, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        // The lasting list and the point count would otherwise carry over, and a case that expects
        // no print would find the previous one's.
        FX_KillAllEffects();
        RENDER_ClearSubmittedPoints();
        g_screenSplash.level = c.levelBefore;
        FX_AddFootprint(Vector(100.0f, 0.0f, 0.0f), Ground(Vector(0.0f, 0.0f, 1.0f), uint8_t(c.material)), 0.0f, 106);
        EXPECT_EQ(g_screenSplash.level, c.levelAfter);
        int32_t points = 0;
        RENDER_GetSubmittedPoints(&points);
        EXPECT_EQ(points, c.waterPoints);
        const EffectRecord* r = Lasting();
        ASSERT_EQ(r != nullptr, c.print);
        if (!r) continue;
        EXPECT_EQ(r->textureFrame, c.texture);
        EXPECT_EQ(r->colour, c.colour);
        EXPECT_EQ(r->startColour, c.colour);
        // The end colour is the same grey with alpha 0, so the print fades without changing hue.
        EXPECT_EQ(r->endColour, 0x00808080u);
        EXPECT_EQ(r->lifetime, 299);
        EXPECT_EQ(r->flags & FXR_MIRROR_U, 0u);
        // On flat ground: a quad 44 across and 90 long, 4 above.
        const auto length = [](const Vector& a, const Vector& b) {
            return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
        };
        // Corner 1 lies across the print from corner 0 and corner 2 along it.
        EXPECT_NEAR(length(r->corners[0], r->corners[1]), 44.0f, 1e-3f);
        EXPECT_NEAR(length(r->corners[0], r->corners[2]), 90.0f, 1e-3f);
        for (const Vector& v : r->corners) EXPECT_NEAR(v.z, 4.0f, 1e-3f);
    }
}

TEST_F(WaterEffectsTest, SteepGroundTakesNoPrintAndTheLeftFootIsMirrored) {
    g_screenSplash.level = 32;
    FX_AddFootprint(Vector(0, 0, 0), Ground(Vector(0.0f, 0.8f, 0.49f)), 0.0f, 106);
    EXPECT_EQ(Lasting(), nullptr);
    // A refused print costs no wetness. The next call needs this too: on material 12 it prints
    // only because the level is still 32.
    EXPECT_EQ(g_screenSplash.level, 32);
    FX_AddFootprint(Vector(0, 0, 0), Ground(Vector(0.0f, 0.0f, 1.0f)), 0.0f, 107);
    ASSERT_NE(Lasting(), nullptr);
    EXPECT_NE(Lasting()->flags & FXR_MIRROR_U, 0u);
}

// A walk over a floor of three strips (dry ground, material 5, material 10):
// each step probes the ground under the foot, and the print follows the strip
// the foot is on, dry ground printing only while the feet are still wet.
TEST_F(WaterEffectsTest, TheFootprintFollowsTheMaterialOfTheFloorUnderTheFoot) {
    CollisionMeshDesc desc;
    // Faces left of x = -100 keep the material they were made with, and the steps there expect it
    // to act as dry ground.
    KIT_AddFloorFaces(&desc, -300.0f, -300.0f, 0.0f, 100.0f, 6);  // x and y from -300 to 300
    KIT_SetFaceMaterial(&desc, -100.0f, -300.0f, 100.0f, 300.0f, 5);
    KIT_SetFaceMaterial(&desc, 100.0f, -300.0f, 300.0f, 300.0f, 10);
    KitMesh floor(desc);
    PHYS_CreateGameWorld();
    CollisionMesh* meshes[] = {floor.mesh};
    PHYS_SetMeshList(g_gameWorld, 0, meshes, 1);
    struct Step {
        float x;
        int32_t frame;  // of the particle object's model 2; -1 no print
        int32_t levelAfter;
    };
    // The order matters, since the level runs on from step to step: 0 on dry ground, 16 from
    // material 5, 15 after one dry print, 32 from material 10, then 31.
    const Step steps[] = {{-250.0f, -1, 0}, {-20.0f, 1, 16}, {-250.0f, 0, 15}, {250.0f, 2, 32}, {-150.0f, 0, 31}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        // Removes the last step's print but leaves the splash level alone.
        FX_KillAllEffects();
        ProbeResult probe{};
        probe.start = Vector(s.x, 40.0f, 50.0f);
        probe.end = Vector(s.x, 40.0f, -50.0f);
        PHYS_LineProbe(0x3, &probe, nullptr);
        ASSERT_EQ(probe.kind, kProbeHitTerrain);
        FX_SpawnSurfaceMark(probe.end, probe, 0.0f, probe.detail.Get(), 106);
        EXPECT_EQ(g_screenSplash.level, s.levelAfter);
        const EffectRecord* r = Lasting();
        ASSERT_EQ(r != nullptr, s.frame >= 0);
        if (r) {
            EXPECT_EQ(r->textureFrame, FxNamedObject::Texture(2, s.frame));
        }
    }
    // The world goes first, while the floor mesh it was given still exists.
    PHYS_DestroyGameWorld();
}

// Scales are fixed point with 4096 as 1.0. With no shrink and a start of 1.0, a bubble stays above
// both minimums, so a test changes only the field it is about.
BubbleTuning Tuning() {
    BubbleTuning t{};
    t.driftLimit = 2;
    t.minScale = 1024;      // 0.25
    t.ringMinScale = 2048;  // 0.5
    t.riseBase = 4;
    t.shrinkBase = 0;
    t.startBase = 4096;  // 1.0
    t.frameCount = 1;
    return t;
}

TEST_F(WaterEffectsTest, ABubbleWithoutWaterEndsInItsFirstUpdateWithoutARing) {
    FX_StartBubble(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0), kWaterHeightNone, Tuning());
    EffectRecord* bubble = m.recyclableList.next;
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->textureFrame, FxNamedObject::Texture(2, 0)) << "one frame: frame 0";
    // The last argument is the number of ticks the update covers.
    FX_UpdateBubble(bubble, 1, 2);
    // The bubble's end is read from the list, not through the old pointer.
    EXPECT_EQ(m.recyclableList.next, nullptr);
    EXPECT_EQ(Lasting(), nullptr);
}

TEST_F(WaterEffectsTest, ABubbleRisesDriftsForItsLimitAndLeavesARingAtTheSurface) {
    // Velocity 2 a frame is 1 a tick sideways; the rise starts at 4 a frame.
    FX_StartBubble(Vector(0, 0, 0), Vector(2, 0, 8), Vector(0, 0, 0), 10.0f, Tuning());
    EffectRecord* bubble = m.recyclableList.next;
    ASSERT_NE(bubble, nullptr);
    FX_UpdateBubble(bubble, 1, 2);
    EXPECT_FLOAT_EQ(bubble->position.z, 8.0f);
    EXPECT_FLOAT_EQ(bubble->position.x, 2.0f);
    FX_UpdateBubble(bubble, 1, 2);  // drift limit 2 ticks: x stays; z 16 passes the surface
    EXPECT_EQ(m.recyclableList.next, nullptr);
    const EffectRecord* ring = Lasting();
    ASSERT_NE(ring, nullptr);
    EXPECT_FLOAT_EQ(ring->position.x, 2.0f);
    // The ring sits at the water height, not at the 16 the bubble had reached.
    EXPECT_FLOAT_EQ(ring->position.z, 10.0f);
    EXPECT_EQ(ring->textureFrame, FxNamedObject::Texture(0, 0));
    // The ring's corners (half size 8) move out 4 a tick.
    EffectRecord* r = m.lastingList.next;
    FX_UpdateSplashRing(r, 1, 2);
    // The ring is centred on x = 2. Two ticks at 4 add 8 to the half size of 8, so corner 0 is at
    // 2 - 16 = -14.
    EXPECT_FLOAT_EQ(r->corners[0].x, 2.0f - 16.0f);
    EXPECT_FLOAT_EQ(r->corners[3].y, 16.0f);
}

TEST_F(WaterEffectsTest, ABubbleThatShrinksAwayOrStaysSmallLeavesNoRing) {
    BubbleTuning t = Tuning();
    t.startBase = 1536;  // 0.375: above the minimum, below the ring's
    FX_StartBubble(Vector(0, 0, 0), Vector(0, 0, 40), Vector(0, 0, 0), 10.0f, t);
    // A scale of 0.375 passes the bubble's minimum of 0.25 but not the ring's 0.5, so reaching the
    // surface ends it silently.
    FX_UpdateBubble(m.recyclableList.next, 1, 2);
    EXPECT_EQ(m.recyclableList.next, nullptr);
    EXPECT_EQ(Lasting(), nullptr);
    // Back to full size, so that only the shrinking can end this bubble: one tick takes 1.0 to 0,
    // under the 0.25 minimum.
    t.startBase = 4096;
    t.shrinkBase = 8192;  // 1.0 a tick
    FX_StartBubble(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0), 10.0f, t);
    FX_UpdateBubble(m.recyclableList.next, 1, 1);
    EXPECT_EQ(m.recyclableList.next, nullptr);
    EXPECT_EQ(Lasting(), nullptr);
}

TEST_F(WaterEffectsTest, SimpleRecordsFadeOverTheirLifetime) {
    EffectRecord* r = FX_StartSimpleRecord(Vector(0, 0, 0), nullptr, nullptr, 0, 0x40102030, 10, 0, -1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->colourStep, 8192) << "a lifetime below a frame is one frame";
    EXPECT_EQ(r->endColour, 0x00102030u);
    // A last argument of -1 sets this bit, where the 3 below picks a texture frame.
    EXPECT_EQ(r->drawFlags & 1, 1);
    r = FX_StartSimpleRecord(Vector(0, 0, 0), nullptr, nullptr, 4096, 0x80102030, 10, 8, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->textureFrame, FxNamedObject::Texture(0, 3));
    EXPECT_EQ(r->flags & FXR_SHRINK, uint32_t(FXR_SHRINK));
    // The 4096 passed in is 1.0 a frame, kept as 0.5 a tick.
    EXPECT_FLOAT_EQ(r->shrinkRate, 0.5f);
}

TEST_F(WaterEffectsTest, ARandomSurfacePointLiesOnAnUpwardTriangle) {
    FxRowObject rows({});
    rows.GiveSegments({Vector(0, 0, 50)});
    FxMesh up({{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}}, {{{0, 1, 2}}});
    up.Attach(&rows.model);
    // The point is random, so one draw would prove little. The segment lifts the flat triangle to
    // z = 50, and a point is inside it when x and y are not negative and x + y is at most 100.
    for (int i = 0; i < 20; ++i) {
        Vector p;
        ASSERT_TRUE(FX_RandomModelSurfacePoint(&rows.model, &rows.host, &p));
        EXPECT_FLOAT_EQ(p.z, 50.0f);
        EXPECT_GE(p.x, -1e-3f);
        EXPECT_GE(p.y, -1e-3f);
        EXPECT_LE(p.x + p.y, 100.0f + 1e-3f);
    }
    // Same corners and same winding as before; only the fifth vertex value differs, so that value
    // decides whether the triangle counts as facing up.
    FxMesh down({{0, 0, 0, 0, -127}, {100, 0, 0, 0, -127}, {0, 100, 0, 0, -127}}, {{{0, 1, 2}}});
    down.Attach(&rows.model);
    Vector p;
    EXPECT_FALSE(FX_RandomModelSurfacePoint(&rows.model, &rows.host, &p));
    // A model with no triangles must report failure, just like one with none facing up.
    FxMesh none({{0, 0, 0, 0}}, {});
    none.Attach(&rows.model);
    EXPECT_FALSE(FX_RandomModelSurfacePoint(&rows.model, &rows.host, &p));
}

}  // namespace
