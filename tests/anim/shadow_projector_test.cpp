// The frame's shadow projectors: which sources make one, the projection
// matrices against hand computations, and the light-space frame and planes
// against the geometry they must hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/shadow_projector.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/eventcode/light_services.h"
#include "world/game_tracker.h"
#include "world/instance/lights.h"
#include "world/units/light_format.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

namespace {

using namespace instancetest;
using namespace worldtest;

Vector Apply(const Matrix& m, const Vector& p) {
    Vector out;
    MATH_TransformVector4(&out, m, Vector(p.x, p.y, p.z, 1.0f));
    return out;
}

TEST(ShadowProjection, BuildProjectionMatchesAHandComputation) {
    // N 2, scales 0.5 and 0.25, offsets 0.5, a 1, b 0, near 10, far 110:
    // (x, y, z, 1) goes to (x + 0.5 z, 0.5 y + 0.5 z, 1.1 z - 11, z).
    Matrix m;
    SHADOW_BuildProjection(&m, 2.0f, 0.5f, 0.25f, 0.5f, 0.5f, 1.0f, 0.0f, 10.0f, 110.0f);
    const struct {
        Vector in, out;
    } cases[] = {
        {Vector(4, 8, 10), Vector(9, 9, 0, 10)},
        {Vector(2, 2, 110), Vector(57, 56, 110, 110)},
        {Vector(-6, 0, 60), Vector(24, 30, 55, 60)},
    };
    for (const auto& c : cases) ExpectNear(Apply(m, c.in), c.out);
    // A far distance before the near one keeps the divisor at 1.
    SHADOW_BuildProjection(&m, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 16.0f, 10.0f);
    ExpectNear(Apply(m, Vector(0, 0, 4)), Vector(0, 0, 4.0f * (10.0f - 16.0f), 4));
}

TEST(ShadowProjection, DirectionAnglesMatchAHandComputation) {
    const float pi = 3.14159265f;
    const struct {
        Vector to;
        float pitch, yaw;
    } cases[] = {
        {Vector(1, 1, 0), 0.0f, 0.75f * pi},      {Vector(1, 0, -1), 0.25f * pi, 0.5f * pi},
        {Vector(0, 0, 5), -0.5f * pi, 0.5f * pi}, {Vector(-2, 0, 0), 0.0f, 1.5f * pi},
        {Vector(0, -3, 0), 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        Vector angles;
        MATH_DirectionAngles(Vector(10, 20, 30), Vector(10 + c.to.x, 20 + c.to.y, 30 + c.to.z), &angles);
        EXPECT_NEAR(angles.x, c.pitch, 1e-5f);
        EXPECT_EQ(angles.y, 0.0f);
        EXPECT_NEAR(angles.z, c.yaw, 1e-5f);
    }
}

// A unit whose grid lists shadow lights in one cell, a player instance of
// `segments` segments standing in that cell, and the frame's list.
class ShadowProjectorTest : public InstanceTest {
public:
    static constexpr int32_t kSlot = 7;
    static constexpr int32_t kUnitId = 1;

    explicit ShadowProjectorTest(int32_t segments = 110) {
        ObjectDesc body = Object("body", 1);
        body.flags2 = kObjectNoAnimations;
        body.segments = segments;
        body.shadowByte = 0;
        kit.objects = {body};
        Open();
        object = Load(1);
        memset(&s_unit, 0, sizeof s_unit);
        memset(&s_lighting, 0, sizeof s_lighting);
        memset(&s_grid, 0, sizeof s_grid);
        s_unit.unitId = kUnitId;
        s_unit.lighting = &s_lighting;
        s_lighting.lights = s_lights;
        s_lighting.grid = &s_grid;
        saved = g_streamUnits[kSlot];
        g_streamUnits[kSlot].data = &s_unit;
        g_streamUnits[kSlot].state = UNITSTATE_LOADED;
        kept = g_shadowProjectorList;
        g_shadowProjectorList = &list;
        memset(&list, 0, sizeof list);
        levelLight = g_levelLight;
        g_levelLight.intensity = 0;
        LIGHT_InitAll();
    }
    ~ShadowProjectorTest() override {
        g_streamUnits[kSlot] = saved;
        g_shadowProjectorList = kept;
        g_levelLight = levelLight;
        g_gameTracker.playerInstance = nullptr;
        LIGHT_InitAll();
    }

    // The player at a point; every segment there too, unless placed later.
    Instance* Player(const Vector& at) {
        Instance* p = Born(object, at);
        g_gameTracker.playerInstance = p;
        Place(p, at);
        return p;
    }
    static void Place(Instance* instance, const Vector& at) {
        const int32_t n = OBJECT_GetModel(instance->object, 0)->segmentCount;
        for (int32_t s = 0; s < n; ++s) SetSegment(instance, s, at);
    }
    static void SetSegment(Instance* instance, int32_t segment, const Vector& at) {
        Matrix* m = INSTANCE_SegmentMatrixAt(instance, segment, nullptr);
        ASSERT_NE(m, nullptr);
        *m = MATH_IdentityMatrix;
        m->m[3][0] = at.x;
        m->m[3][1] = at.y;
        m->m[3][2] = at.z;
    }
    // A shadow light at a point, listed with the grid bits in the cell of
    // the point `in`.
    uint16_t AddLight(const Vector& at, float radius, const Vector& in, uint16_t bits = kLightGridShadowOnly) {
        const int32_t index = s_lighting.lightCount++;
        UnitSceneLight& light = s_lights[index];
        light = UnitSceneLight{};
        light.position[0] = at.x;
        light.position[1] = at.y;
        light.position[2] = at.z;
        light.radius = radius;
        light.shape.intensity = 4096;
        const int32_t cell = int32_t((in.x + 65536) / 4096) + int32_t((in.y + 65536) / 4096) * 32;
        uint16_t* entries = s_cellLists[cell];
        int n = 0;
        while (s_grid.cells[cell] && entries[n] != kLightGridEnd) ++n;
        entries[n] = uint16_t(bits | index);
        entries[n + 1] = kLightGridEnd;
        s_grid.cells[cell] = entries;
        return uint16_t(index);
    }

    ObjectData* object = nullptr;
    ShadowProjectorList list;
    ShadowProjectorList* kept = nullptr;
    StreamUnit saved;
    LevelLight levelLight;

    static StreamUnitData s_unit;
    static UnitLighting s_lighting;
    static UnitLightGrid s_grid;
    static UnitSceneLight s_lights[16];
    static uint16_t s_cellLists[1024][8];
};
StreamUnitData ShadowProjectorTest::s_unit;
UnitLighting ShadowProjectorTest::s_lighting;
UnitLightGrid ShadowProjectorTest::s_grid;
UnitSceneLight ShadowProjectorTest::s_lights[16];
uint16_t ShadowProjectorTest::s_cellLists[1024][8];

TEST_F(ShadowProjectorTest, SourcesThatMakeAProjector) {
    const Vector at(100, 200, 0);
    struct Case {
        const char* name;
        void (*arrange)(ShadowProjectorTest* t, Instance* player);
        uint32_t expected;
    };
    const Case cases[] = {
        {"a shadow light whose sphere holds the player",
         [](ShadowProjectorTest* t, Instance*) { t->AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0)); }, 1},
        {"five lights: the fifth is ignored",
         [](ShadowProjectorTest* t, Instance*) {
             for (int i = 0; i < 5; ++i) t->AddLight(Vector(100.0f + i, 200, 1000), 2000, Vector(100, 200, 0));
         },
         4},
        {"the light listed in another cell",
         [](ShadowProjectorTest* t, Instance*) {
             t->AddLight(Vector(100, 200, 1000), 2000, Vector(100 + 4096, 200, 0));
         },
         0},
        {"a light of the grid without the shadow bit",
         [](ShadowProjectorTest* t, Instance*) { t->AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0), 0); },
         0},
        {"a light of another unit without bit 14",
         [](ShadowProjectorTest* t, Instance* p) {
             p->unitId = 5;
             t->AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0));
         },
         0},
        {"a light of another unit with bit 14",
         [](ShadowProjectorTest* t, Instance* p) {
             p->unitId = 5;
             t->AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0),
                         kLightGridShadowOnly | kLightGridOtherUnits);
         },
         1},
        {"a light switched off for projected shadows",
         [](ShadowProjectorTest* t, Instance*) {
             s_lights[t->AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0))].shape.flags = LIGHT_OFF;
         },
         0},
        {"a light with colour",
         [](ShadowProjectorTest* t, Instance*) {
             s_lights[t->AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0))].shape.colour[1] = 1;
         },
         0},
        {"a grid entry naming a light the unit lacks",
         [](ShadowProjectorTest* t, Instance*) {
             t->AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0));
             s_cellLists[(100 + 65536) / 4096 + (200 + 65536) / 4096 * 32][0] = kLightGridShadowOnly | 9;
         },
         0},
        {"the player hidden",
         [](ShadowProjectorTest* t, Instance* p) {
             p->flags |= INSTANCE_FLAG_HIDDEN;
             t->AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0));
         },
         0},
        {"the player fully faded",
         [](ShadowProjectorTest* t, Instance* p) {
             p->fade = 1.0f;
             t->AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0));
         },
         0},
        {"a shadow-throwing dynamic light",
         [](ShadowProjectorTest*, Instance* p) {
             DynamicLight* d = INSTANCE_AddDynamicLight(p, kLightFixed, 0, 0, 0, 3000, 0, -1, 0, 0, false);
             d->castsShadow = 1;
             d->position[0] = 100;
             d->position[1] = 200;
             d->position[2] = 800;
         },
         1},
        {"a dynamic light that throws none",
         [](ShadowProjectorTest*, Instance* p) {
             DynamicLight* d = INSTANCE_AddDynamicLight(p, kLightFixed, 0, 0, 0, 3000, 0, -1, 0, 0, false);
             d->position[0] = 100;
             d->position[1] = 200;
             d->position[2] = 800;
         },
         0},
        {"the sun",
         [](ShadowProjectorTest*, Instance*) {
             EVENT_SetLightDirection(0, 60);
             EVENT_SetLightIntensity(1);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_lighting.lightCount = 0;
        memset(&s_grid, 0, sizeof s_grid);
        LIGHT_InitAll();
        g_levelLight.intensity = 0;
        Instance* player = Player(at);
        c.arrange(this, player);
        SHADOW_ClearList(&list);
        SHADOW_CollectForInstance(player);
        EXPECT_EQ(list.count, c.expected);
        for (uint32_t i = 0; i < list.count; ++i) EXPECT_EQ(list.projectors[i].instance.Get(), player);
        INSTANCE_Kill(player);
    }
}

TEST_F(ShadowProjectorTest, OnlyThePlayerAndOnlyInsideTheGridGetProjectors) {
    Instance* player = Player(Vector(100, 200, 0));
    Instance* other = Born(object, Vector(100, 200, 0));
    Place(other, Vector(100, 200, 0));
    AddLight(Vector(100, 200, 1000), 2000, Vector(100, 200, 0));
    SHADOW_CollectForInstance(other);
    EXPECT_EQ(list.count, 0u);
    // Beyond 65535 from the unit's origin no cell is looked up, even though
    // the last column's lists would be read for it.
    AddLight(Vector(65600, 200, 1000), 2000, Vector(65535, 200, 0));
    Place(player, Vector(65600, 200, 0));
    SHADOW_CollectForInstance(player);
    EXPECT_EQ(list.count, 0u);
    Place(player, Vector(65535, 200, 0));
    SHADOW_CollectForInstance(player);
    EXPECT_EQ(list.count, 1u);
}

// dist is measured from the nearest approach, 50 units short of the shadow
// point: a light exactly that far away casts nothing, one a unit nearer does.
TEST_F(ShadowProjectorTest, ALightAsFarAsItsRadiusCastsNothing) {
    Instance* player = Player(Vector(0, 0, 0));
    SHADOW_AddProjector(&list, player, Vector(0, 0, 1050), 1000, nullptr, false);
    EXPECT_EQ(list.count, 0u);
    SHADOW_AddProjector(&list, player, Vector(0, 0, 1049), 1000, nullptr, false);
    EXPECT_EQ(list.count, 1u);
    SHADOW_AddProjector(&list, player, Vector(0, 0, 500), 0, nullptr, false);
    EXPECT_EQ(list.count, 1u);
}

TEST_F(ShadowProjectorTest, RangeOpacityAndTheSunsCap) {
    Instance* player = Player(Vector(0, 0, 0));
    // A light 1050 above: dist 1000, pushed back to 1750, radius 20750; the
    // range stops 4096 beyond the instance.
    SHADOW_AddProjector(&list, player, Vector(0, 0, 1050), 20000, nullptr, false);
    // The sun 22 direction lengths away: dist 22528 - 50 + 750 - 1200, its
    // range the radius 40750 (far below its own cap of dist + 128000).
    SHADOW_AddProjector(&list, player, Vector(0, 22528, 0), 40000, nullptr, true);
    // A light whose radius reaches less than 4096 past the instance.
    SHADOW_AddProjector(&list, player, Vector(0, 0, 1050), 3000, nullptr, false);
    ASSERT_EQ(list.count, 3u);
    const struct {
        float range;
        int16_t opacity;
    } expected[] = {
        {1750 + 4096, int16_t(255 - 1750 * 255 / 5846.0f)},
        {40750, int16_t(255 - 22028 * 255 / 40750.0f)},
        {3750, int16_t(255 - 1750 * 255 / 3750.0f)},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(list.projectors[i].range, expected[i].range, 0.01f) << i;
        EXPECT_EQ(list.projectors[i].opacity, expected[i].opacity) << i;
        EXPECT_EQ(list.projectors[i].zero284, 0u);
        EXPECT_EQ(list.projectors[i].minusOne292, -1);
    }
}

TEST_F(ShadowProjectorTest, SpotLimitsScaleTheIntensity) {
    Instance* player = Player(Vector(0, 0, 0));
    LightShape spot{};
    spot.flags = 1;
    spot.intensity = 2048;
    spot.direction[2] = -4096;  // straight down
    spot.innerCone = 4000;
    spot.outerCone = 3000;
    // Straight below: full strength.
    SHADOW_AddProjector(&list, player, Vector(0, 0, 1050), 2000, &spot, false);
    ASSERT_EQ(list.count, 1u);
    EXPECT_FLOAT_EQ(list.projectors[0].intensity, 1.0f);
    EXPECT_FLOAT_EQ(list.projectors[0].coneValue, 0.5f);
    // Off the axis: the cosine (in 1/4096, over the shortened distance)
    // between the limits.
    const Vector c(600, 0, 850);
    SHADOW_AddProjector(&list, player, c, 2000, &spot, false);
    const float dist = std::sqrt(600.0f * 600.0f + 850.0f * 850.0f) - 50.0f;
    const float cosine = 4096.0f * 850.0f / dist;
    ASSERT_EQ(list.count, 2u);
    EXPECT_NEAR(list.projectors[1].intensity, (cosine - 3000.0f) / 1000.0f, 1e-4f);
    // Outside the outer limit: none.
    SHADOW_AddProjector(&list, player, Vector(900, 0, 300), 2000, &spot, false);
    EXPECT_EQ(list.count, 2u);
}

TEST_F(ShadowProjectorTest, TheLightFrameLooksFromThePushedBackLightAtTheInstance) {
    const Vector h(300, -200, 40);
    Instance* player = Player(h);
    const Vector c(700, 100, 1240);
    SHADOW_AddProjector(&list, player, c, 5000, nullptr, false);
    ASSERT_EQ(list.count, 1u);
    const ShadowProjector& p = list.projectors[0];
    const Vector d(h.x - c.x, h.y - c.y, h.z - c.z);
    const float length = d.Length();
    const float dist = length - 50.0f;
    // The light moved 750 / dist of (h - c) further away.
    const float k = 1.0f + 750.0f / dist;
    const Vector light(h.x - k * d.x, h.y - k * d.y, h.z - k * d.z);
    ExpectNear(Apply(p.lightView, h), Vector(0, 0, k * length, 1), 0.05f);
    ExpectNear(Apply(p.lightView, light), Vector(0, 0, 0, 1), 0.05f);
    // The view keeps lengths and does not mirror.
    Vector x, y, z, cross;
    p.lightView.MulDirection(&x, Vector(1, 0, 0));
    p.lightView.MulDirection(&y, Vector(0, 1, 0));
    p.lightView.MulDirection(&z, Vector(0, 0, 1));
    MATH_CrossProduct(&cross, x, y);
    EXPECT_NEAR(x.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(MATH_DotProduct(cross, z), 1.0f, 1e-5f);
    // Plane 0 measures the depth along the light axis.
    const float depth = p.planes[0][0] * h.x + p.planes[1][0] * h.y + p.planes[2][0] * h.z + p.planes[3][0];
    EXPECT_NEAR(depth, k * length, 0.05f);
}

TEST_F(ShadowProjectorTest, ThePyramidHoldsTheBoundsAndTheTextureCoversThem) {
    Instance* player = Player(Vector(0, 0, 0));
    // The player's body spread over some of its fixed segments.
    SetSegment(player, 24, Vector(30, 0, 0));
    SetSegment(player, 53, Vector(-10, 25, 60));
    SetSegment(player, 80, Vector(0, -40, 150));
    const Vector c(0, 0, 3050);
    SHADOW_AddProjector(&list, player, c, 8000, nullptr, false);
    ASSERT_EQ(list.count, 1u);
    const ShadowProjector& p = list.projectors[0];
    Matrix back;
    MATH_InvertRigidMatrix(&back, p.lightView);
    const auto plane = [&](int i, const Vector& w) {
        if (i == 4) return p.fourthPlane[0] * w.x + p.fourthPlane[1] * w.y + p.fourthPlane[2] * w.z + p.fourthPlane[3];
        return p.planes[0][i] * w.x + p.planes[1][i] * w.y + p.planes[2][i] * w.z + p.planes[3][i];
    };
    // Every segment lies inside the four side planes and maps into the
    // shadow texture (0 to 1 after the divide; w' at most 128).
    for (const Vector& s : {Vector(0, 0, 0), Vector(30, 0, 0), Vector(-10, 25, 60), Vector(0, -40, 150)}) {
        for (int i = 1; i <= 4; ++i) EXPECT_GT(plane(i, s), 0.0f) << i;
        const Vector t = Apply(p.textureProjection, s);
        EXPECT_GT(t.w, 0.0f);
        EXPECT_LE(t.w, 128.0f);
        EXPECT_GT(t.x / t.w, 0.0f);
        EXPECT_LT(t.x / t.w, 1.0f);
        EXPECT_GT(t.y / t.w, 0.0f);
        EXPECT_LT(t.y / t.w, 1.0f);
    }
    // The pyramid's edges run through the corners of the box: the second
    // projection maps them to x / w and y / w of +-1. Each corner direction
    // lies on two side planes and inside the other two.
    const auto second = [&](const Vector& inLight) {
        const Vector s = Apply(p.secondProjection, Apply(back, inLight));
        return Vector(s.x / s.w, s.y / s.w, 0);
    };
    const Vector probe = second(Vector(1, 1, 100));
    const float exPerDepth = 1.0f / (probe.x * 100.0f), eyPerDepth = 1.0f / (probe.y * 100.0f);
    for (float z : {200.0f, 3000.0f})
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) {
                const Vector corner(sx * exPerDepth * z, sy * eyPerDepth * z, z);
                ExpectNear(second(corner), Vector(sx, sy, 0), 1e-3f);
                const Vector w = Apply(back, corner);
                int on = 0;
                for (int i = 1; i <= 4; ++i) {
                    const float v = plane(i, w);
                    EXPECT_GT(v, -0.01f * z) << i;
                    if (std::fabs(v) < 0.001f * z) ++on;
                }
                EXPECT_EQ(on, 2);
            }
}

class SmallPlayerTest : public ShadowProjectorTest {
public:
    SmallPlayerTest() : ShadowProjectorTest(60) {}
};

// A model of 60 segments has only three of the fixed segments (24, 53 and
// 59): the box is theirs, and nothing past its matrices is read.
TEST_F(SmallPlayerTest, APlayerOfSixtySegmentsUsesOnlyTheSegmentsItHas) {
    Instance* player = Player(Vector(0, 0, 0));
    SetSegment(player, 24, Vector(100, 0, 0));
    SetSegment(player, 53, Vector(0, -60, 0));
    SetSegment(player, 59, Vector(0, 0, 0));
    SetSegment(player, 0, Vector(-500, 0, 0));  // not in the list
    SHADOW_AddProjector(&list, player, Vector(0, 0, 2050), 8000, nullptr, false);
    ASSERT_EQ(list.count, 1u);
    const ShadowProjector& p = list.projectors[0];
    // Seen from straight above the light-space x and y axes are world axes
    // up to sign: ex = 100 + 24 + 8, ey = 60 + 24 + 8. The texture projection
    // scales x by dist / (2 ex) and y by dist / (2 ey), all times 128 / range,
    // dist being 2050 less the nearest approach (50) plus the push-back (750).
    const float scale = 128.0f / p.range;
    const float dist = 2050.0f - 50.0f + 750.0f;
    Vector xAxis, yAxis;
    p.textureProjection.MulDirection(&xAxis, Vector(1, 0, 0));
    p.textureProjection.MulDirection(&yAxis, Vector(0, 1, 0));
    const float sx = std::fabs(xAxis.x) + std::fabs(xAxis.y);
    const float sy = std::fabs(yAxis.x) + std::fabs(yAxis.y);
    EXPECT_NEAR(sx, dist / (2.0f * 132.0f) * scale, 1e-4f);
    EXPECT_NEAR(sy, dist / (2.0f * 92.0f) * scale, 1e-4f);
}

class TinyPlayerTest : public ShadowProjectorTest {
public:
    TinyPlayerTest() : ShadowProjectorTest(3) {}
};

// A player of three segments has none of the fixed segments: her box is
// her own segments' with the plain margin (8), as for any instance, not the
// empty box's negative extents.
TEST_F(TinyPlayerTest, APlayerWithNoneOfTheFixedSegmentsIsBoundedByHerOwn) {
    Instance* player = Player(Vector(0, 0, 0));
    SetSegment(player, 0, Vector(100, 0, 0));
    SetSegment(player, 1, Vector(0, -60, 0));
    SHADOW_AddProjector(&list, player, Vector(0, 0, 2050), 8000, nullptr, false);
    ASSERT_EQ(list.count, 1u);
    const ShadowProjector& p = list.projectors[0];
    const float scale = 128.0f / p.range;
    const float dist = 2050.0f - 50.0f + 750.0f;
    Vector xAxis, yAxis;
    p.textureProjection.MulDirection(&xAxis, Vector(1, 0, 0));
    p.textureProjection.MulDirection(&yAxis, Vector(0, 1, 0));
    const float expectX = dist / (2.0f * 108.0f) * scale, expectY = dist / (2.0f * 68.0f) * scale;
    EXPECT_NEAR(std::fabs(xAxis.x) + std::fabs(xAxis.y), expectX, 1e-3f * expectX);
    EXPECT_NEAR(std::fabs(yAxis.x) + std::fabs(yAxis.y), expectY, 1e-3f * expectY);
}

}  // namespace
