// Lights from object rows: a plain light with its row's values, and a light
// beam whose colour, radius, cone and position follow its probe.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/kinds/light_beam.h"
#include "tests/fx/fx_rows.h"
#include "tests/fx/fx_test_kit.h"
#include "world/instance/lights.h"

namespace {

class LightRowTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        LIGHT_InitAll();
        fx.host.position = Vector(5.0f, 6.0f, 7.0f);
    }
    void TearDown() override {
        FxTest::TearDown();
        LIGHT_InitAll();
    }
    // A beam from segment 0 (the origin) toward segment 1 (1000 up): near
    // colour (200, 100, 0) radius 100, far colour (0, 100, 200) radius 300.
    LightBeam* StartBeam() {
        fx.GiveSegments({Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1000.0f)});
        uint8_t* row = fx.Row(6, 0);
        row[0] = 1;
        row[4] = 0;
        row[5] = 1;
        row[6] = 5;
        row[8] = 200, row[9] = 100, row[10] = 0;
        row[12] = 0, row[13] = 100, row[14] = 200;
        fx.Put<int16_t>(6, 0, 16, 100);
        fx.Put<int16_t>(6, 0, 18, 300);
        return FX_StartLight(&fx.host, &fx.object, 0, 99, false);
    }
    DynamicLight* LightOf(const LightBeam* beam) {
        for (DynamicLight& slot : g_dynamicLights)
            if (slot.owner && slot.serial == beam->lightId) return &slot;
        return nullptr;
    }

    FxRowObject fx{{0, 0, 0, 0, 0, 0, 2}};
};

TEST_F(LightRowTest, APlainLightTakesItsRowsValues) {
    uint8_t* row = fx.Row(6, 0);
    row[4] = uint8_t(kLightFixed);
    row[6] = 3;  // priority
    row[7] = 9;  // renderer byte
    row[8] = 10, row[9] = 20, row[10] = 30;
    fx.Put<int16_t>(6, 0, 16, 250);
    fx.Put<int16_t>(6, 0, 20, 90);  // life
    fx.Put<int16_t>(6, 0, 22, 7);
    fx.Put<int16_t>(6, 0, 24, -8);
    row[27] = 2;  // kind
    EXPECT_EQ(FX_StartLight(&fx.host, &fx.object, 0, 0, false), nullptr);
    EXPECT_EQ(g_effectPrimitives, nullptr);
    const DynamicLight& light = g_dynamicLights[0];
    ASSERT_EQ(light.owner.Get(), &fx.host);
    EXPECT_EQ(light.segment, kLightFixed);
    EXPECT_EQ(light.baseColour[0], 10.0f);
    EXPECT_EQ(light.baseColour[2], 30.0f);
    EXPECT_EQ(light.radius, 250.0f);
    EXPECT_EQ(light.priority, 3);
    EXPECT_EQ(light.life, 90);
    EXPECT_EQ(light.kind, 2);
    EXPECT_EQ(g_dynamicLightBytes[0], 9);
    EXPECT_EQ(light.basePosition[2], 7.0f);
    EXPECT_EQ(g_dynamicLightShapes[0].shape[0], 7);
    EXPECT_EQ(g_dynamicLightShapes[0].shape[1], -8);
    EXPECT_EQ(g_dynamicLightShapes[0].record, nullptr);  // no record of id 0
}

TEST_F(LightRowTest, StartsAreRefusedForBadRowsBirthAndLightInstances) {
    fx.Row(6, 0)[0] = 1;
    EXPECT_EQ(FX_StartLight(&fx.host, &fx.object, 2, 0, false), nullptr);
    EXPECT_EQ(FX_StartLight(&fx.host, &fx.object, 0, 0, true), nullptr);  // no birth flag
    fx.host.flags = INSTANCE_FLAG_LITE;
    EXPECT_EQ(FX_StartLight(&fx.host, &fx.object, 0, 0, false), nullptr);
    EXPECT_EQ(g_dynamicLights[0].owner.Get(), nullptr);
    fx.host.flags = 0;
    fx.Row(6, 0)[15] = 1;
    EXPECT_NE(FX_StartLight(&fx.host, &fx.object, 0, 0, true), nullptr);
}

TEST_F(LightRowTest, ABeamBlendsColourAndRadiusByTheHitDistance) {
    LightBeam* beam = StartBeam();
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->Kind(), FXK_LIGHT);
    DynamicLight* light = LightOf(beam);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->segment, kLightFixed);
    EXPECT_EQ(g_dynamicLightBytes[light->slotIndex], 1);
    struct Case {
        bool hit;
        float at;  // height of the hit
        float colour[3];
        float radius;
    };
    const Case cases[] = {
        {true, 500.0f, {100, 100, 100}, 200},
        {true, 0.0f, {200, 100, 0}, 100},
        {true, 1000.0f, {0, 100, 200}, 300},
        {false, 0.0f, {0, 100, 200}, 300},  // nothing hit: the far end
    };
    for (const Case& c : cases) {
        ScriptedProbe::answers = {{c.hit, Vector(0.0f, 0.0f, c.at), Vector(0.0f, 0.0f, -1.0f)}};
        FX_UpdateLightBeam(beam, &m);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(light->baseColour[k], c.colour[k]) << c.at;
        EXPECT_FLOAT_EQ(light->radius, c.radius) << c.at;
        EXPECT_FLOAT_EQ(light->basePosition[2], c.hit ? c.at : 1000.0f) << c.at;
        EXPECT_EQ(light->cone[2], 4096);
    }
    // The cone was set once, by the first hit 500 away: v = atan2(150, 500)
    // x 4096 = 1193.8.
    EXPECT_EQ(light->cone[3], 3797);
    EXPECT_EQ(light->cone[4], 2902);
    EXPECT_EQ(g_dynamicLightShapes[light->slotIndex].origin[2], 0.0f);
    // The probe ran from the segment to the second one, leaving the
    // instance out.
    ASSERT_FALSE(ScriptedProbe::calls.empty());
    EXPECT_EQ(ScriptedProbe::calls[0].end.z, 1000.0f);
}

TEST_F(LightRowTest, ABeamWhoseLightWasTakenOverEnds) {
    LightBeam* beam = StartBeam();
    ASSERT_NE(beam, nullptr);
    for (int i = 1; i < kDynamicLightCount; ++i)
        ASSERT_NE(INSTANCE_AddDynamicLight(&fx.host, kLightFixed, 1, 1, 1, 10.0f, 0, -1, 0, 0, false), nullptr);
    // A more urgent light takes the beam's slot.
    DynamicLight* other = INSTANCE_AddDynamicLight(&fx.host, kLightFixed, 9, 9, 9, 10.0f, 1, -1, 0, 0, false);
    ASSERT_NE(other, nullptr);
    FX_UpdateLightBeam(beam, &m);
    EXPECT_TRUE(beam->Dead());
    EXPECT_EQ(other->owner.Get(), &fx.host);  // left to its new owner
    EXPECT_EQ(other->baseColour[0], 9.0f);
}

TEST_F(LightRowTest, EndingABeamRemovesItsLight) {
    LightBeam* beam = StartBeam();
    DynamicLight* light = LightOf(beam);
    FX_EndPrimitive(beam);
    EXPECT_EQ(light->owner.Get(), nullptr);
}

}  // namespace
