// The units' fog blended across portals, the under-water look, lightning,
// and the screen-effect blends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "fx/weather.h"
#include "fx/screen_effect_queue.h"
#include "render/port/port.h"
#include "core/trace/call_record.h"
#include "render/port/unit_instances.h"
#include "tests/render/recorded_manager.h"
#include "tests/world/units/world_test_kit.h"
#include "world/units/screen_effect_blends.h"
#include "world/units/unit_fog.h"

namespace {

using namespace worldtest;

struct Queued {
    const void* settings;
    float weight;
};

std::vector<Queued> Queue() {
    std::vector<Queued> queue;
    Queued q;
    for (int32_t i = 0; FX_GetQueuedScreenEffect(i, &q.settings, &q.weight); ++i) queue.push_back(q);
    return queue;
}

// "here" has a portal onto "there" in the plane x = 0 (y 0 to 100, z 0 to
// 200), blended over 100 units; the player is the camera's target.
class UnitFogTest : public WorldTest {
protected:
    void SetUp() override {
        UnitDesc here = Unit("here", 1);
        here.portals = {Portal("there", 9, 1, 1, {0.0f, 0.0f, 0.0f})};
        here.portals[0].blendDistance = 100.0f;
        here.signals = {Signal(1)};
        here.fog.colour[0] = here.fog.colour[1] = here.fog.colour[2] = 100;
        here.fog.waterColour[2] = 200;
        here.fog.waterTint = 40;
        here.fog.waterFar = 3000.0f;
        here.fog.waterFogNear = 500.0f;
        here.fog.waterScreenEffect = 77;
        here.settings = true;
        here.ambientColour[0] = 200;
        here.ambientColour[1] = 100;
        here.ambientScale = 0.5f;
        here.ambientGrey = 0.2f;
        UnitDesc there = Unit("there", 2);
        there.fog.fogNear = 500.0f;
        there.fog.fogFar = 4000.0f;
        there.fog.farDistance = 5000.0f;
        there.settings = true;
        there.ambientColour[2] = 100;
        there.ambientGrey = 0.6f;
        kit.units = {here, there};
        Open();
        a = LoadStart("here");
        b = STREAM_RequestUnit("there");
        PumpUntilIdle();
        a->data->geometry->portals[0].destSlot = b;
        player = Bare(1);
        g_gameTracker.playerInstance = player;
        g_camera.target = player;
        g_weather.flashLevels[0] = g_weather.flashLevels[1] = 0;
        STREAM_ClearScreenEffectBlends();
        FX_ClearScreenEffectQueue();
    }
    void TearDown() override {
        g_camera.viewKinds = 0;
        UnitFog fog;
        STREAM_GetUnitFog(a, &fog);  // leaves the under-water tint
        GFX_StartFade(0, 0, 0);
        g_weather.flashLevels[0] = g_weather.flashLevels[1] = 0;
        STREAM_ClearScreenEffectBlends();
        FX_ClearScreenEffectQueue();
    }

    StreamUnit* a = nullptr;
    StreamUnit* b = nullptr;
    Instance* player = nullptr;
};

TEST_F(UnitFogTest, TheUnitBehindAPortalIsBlendedInByDistance) {
    struct Case {
        const char* what;
        Vector at;
        float weight;  // of the unit behind
    };
    const Case cases[] = {
        {"at the portal's plane both count half", {0, 50, 100}, 1.0f},
        {"halfway to the blend distance", {50, 50, 100}, 0.5f},
        {"on the other side alike", {-50, 50, 100}, 0.5f},
        {"at the blend distance: weight 0", {100, 50, 100}, 0.0f},
        {"beside the portal: from its nearest edge", {50, 150, 100}, 1.0f - sqrtf(5000.0f) / 100.0f},
        {"outside the grown box", {0, 50, 301}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->position = c.at;
        STREAM_UpdateUnitFog();
        const float w = c.weight, total = 1.0f + c.weight;
        const PortColourState& port = GFX_GetColourState();
        EXPECT_NEAR(port.fog[0], 100.0f / total, 1e-3f);
        EXPECT_NEAR(port.clear[0] * 255.0f, 100.0f / total, 1e-3f);
        // The port keeps whole distances.
        EXPECT_EQ(port.fogNear, int32_t((1000.0f + 500.0f * w) / total));
        EXPECT_EQ(port.fogFar, int32_t((8000.0f + 4000.0f * w) / total));
        EXPECT_NEAR(g_camera.farDistance, (9000.0f + 5000.0f * w) / total, 1e-2f);
        const Vector ambient = GFX_GetUnitBlendColor();
        EXPECT_NEAR(ambient.x, 100.0f / total, 1e-3f);
        EXPECT_NEAR(ambient.z, 100.0f * w / total, 1e-3f);
        EXPECT_NEAR(GFX_GetUnitBlendLevel()->y, (0.2f + 0.6f * w) / total, 1e-5f);
    }
    // A portal whose unit is not ready adds nothing.
    b->flags &= ~UNITFLAG_READY;
    player->position = Vector(0, 50, 100);
    STREAM_UpdateUnitFog();
    EXPECT_EQ(GFX_GetColourState().fog[0], 100.0f);
}

TEST_F(UnitFogTest, UnderWaterTheUnitsWaterFogTintAndEffectTakeOver) {
    player->position = Vector(500, 50, 100);
    STREAM_TriggerUnitLink(5, 1, -1.0f);
    g_camera.viewKinds = 0x10;
    STREAM_UpdateUnitFog();
    const PortColourState& port = GFX_GetColourState();
    EXPECT_EQ(port.fog[2], 200.0f);
    EXPECT_EQ(port.fogNear, 500);
    EXPECT_EQ(port.fogFar, 3000);  // no fog far: the far distance
    // The screen is tinted the first time only.
    EXPECT_EQ(GFX_GetFade().target, 76);
    GFX_StartFade(0, 0, 0);
    STREAM_UpdateUnitFog();
    EXPECT_EQ(GFX_GetFade().active, 0);
    // Only the under-water effect is queued, with weight 1; the blends go on.
    const std::vector<Queued> queue = Queue();
    ASSERT_EQ(queue.size(), 2u);  // one per frame
    EXPECT_EQ(queue[1].weight, 1.0f);
    EXPECT_EQ(STREAM_GetScreenEffectBlend(0).share, 1.0f);

    // Back above the water the tint ends.
    g_camera.viewKinds = 0;
    FX_ClearScreenEffectQueue();
    STREAM_UpdateUnitFog();
    EXPECT_EQ(GFX_GetFade().target, 128);
    EXPECT_EQ(GFX_GetColourState().fog[2], 100.0f);
    EXPECT_EQ(Queue().size(), 1u);
}

TEST_F(UnitFogTest, OneUnitsFogTakesTheSlotOverrideAndKeepsNearBelowFar) {
    UnitFog fog;
    a->fogOverride = 1;
    a->fogColor[0] = 9;
    a->fogNear = 7000.0f;
    a->fogAltFar = 0.0f;
    a->fogFar = 6000.0f;
    STREAM_GetUnitFog(a, &fog);
    EXPECT_EQ(fog.colour[0], 9.0f);
    EXPECT_EQ(fog.fogFar, 6000.0f);
    EXPECT_EQ(fog.farDistance, 6000.0f);
    EXPECT_EQ(fog.fogNear, 5999.0f);
    a->fogAltFar = 7500.0f;
    STREAM_GetUnitFog(a, &fog);
    EXPECT_EQ(fog.fogFar, 7500.0f);
    EXPECT_EQ(fog.fogNear, 7000.0f);
}

TEST_F(UnitFogTest, TheAlternativePathTakesTheSettingsFogOverride) {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    adapter.caps.pixelShaderVersion = HOST_PixelShaderVersion(3, 0);
    adapter.caps.vertexShaderVersion = HOST_VertexShaderVersion(3, 0);
    RecordedManager manager({adapter});
    GraphicsSettings settings = UsableSettings();
    settings.useShader20 = 1;
    ASSERT_TRUE(manager->ApplySettings(nullptr, settings));
    // The unit's instance records are not drawn on this path.
    static int s_drawn;
    s_drawn = 0;
    g_callRecorder = [](const char* line) { s_drawn += strncmp(line, "GFX_DrawUnitRecords", 19) == 0; };
    GFX_DrawUnitRecords(a->data->geometry, &g_camera);
    g_callRecorder = nullptr;
    EXPECT_EQ(s_drawn, 0);
    UnitRenderSettings* record = a->data->settings;
    record->fogOverride = 1;
    record->overrideFogColour[1] = 33;
    record->overrideFogNear = 10.0f;
    record->overrideFogFar = 20.0f;
    UnitFog fog;
    STREAM_GetUnitFog(a, &fog);
    EXPECT_EQ(fog.colour[1], 33.0f);
    EXPECT_EQ(fog.fogNear, 10.0f);
    EXPECT_EQ(fog.fogFar, 20.0f);
    EXPECT_EQ(fog.farDistance, 9000.0f);  // far stays
    // Under water the override does not apply.
    g_camera.viewKinds = 0x80;
    STREAM_GetUnitFog(a, &fog);
    EXPECT_EQ(fog.fogFar, 3000.0f);
}

TEST_F(UnitFogTest, LightningBrightensTheFogUnlessTheUnitSaysOtherwise) {
    player->position = Vector(500, 50, 100);
    struct Case {
        const char* what;
        uint32_t flags;
        float fogFar;
        float clear, fog, fogNear, flashedFar;
    };
    // Flash level 2048 toward white (255), fog level 1024.
    const Case cases[] = {
        {"fog far at most 32700 stays", 0, 8000.0f, 177.5f, 177.5f, -274.0f, 8000.0f},
        {"a far fog is pulled in", 0, 40000.0f, 177.5f, 177.5f, -274.0f, 41750.0f},
        {"clear colour only", kUnitFlashesClearOnly, 8000.0f, 177.5f, 100.0f, 1000.0f, 8000.0f},
        {"left alone", kUnitFlashesLeaveFog, 8000.0f, 100.0f, 100.0f, 1000.0f, 8000.0f},
    };
    g_weather.flashLevels[0] = 2048;  // the flash level
    g_weather.flashLevels[1] = 1024;  // the fog level
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->data->flags = c.flags;
        a->data->fogFarDistance = c.fogFar;
        STREAM_UpdateUnitFog();
        const PortColourState& port = GFX_GetColourState();
        EXPECT_NEAR(port.clear[1] * 255.0f, c.clear, 1e-3f);
        EXPECT_FLOAT_EQ(port.fog[1], c.fog);
        EXPECT_EQ(port.fogNear, int32_t(c.fogNear));
        EXPECT_EQ(port.fogFar, int32_t(c.flashedFar));
    }
}

TEST_F(UnitFogTest, AUnitsEnabledScreenEffectsAreQueuedScaled) {
    UnitScreenEffect effects[3] = {{1, 0.5f, 1, {}}, {2, 1.0f, 0, {}}, {3, 0.25f, 1, {}}};
    a->data->settings->effects = effects;
    a->data->settings->effectCount = 3;
    STREAM_QueueUnitScreenEffects(a, 2.0f);
    const std::vector<Queued> queue = Queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].weight, 1.0f);
    EXPECT_EQ(queue[1].weight, 0.5f);
    a->data->settings->effectCount = 0;
    a->data->settings->effects = nullptr;
}

// Blends fade in with the player's distance from where they were triggered
// and fade the one before out.
TEST_F(UnitFogTest, ScreenEffectBlendsCrossFadeWithThePlayersDistance) {
    auto update = [&](float x) {
        FX_ClearScreenEffectQueue();
        player->position = Vector(x, 0, 0);
        STREAM_UpdateScreenEffectBlends();
        return Queue();
    };
    const ScreenEffectBlend& first = STREAM_GetScreenEffectBlend(0);
    const ScreenEffectBlend& second = STREAM_GetScreenEffectBlend(1);
    STREAM_TriggerUnitLink(0, 1, 100.0f);  // id 0: nothing
    EXPECT_EQ(first.effectId, 0u);
    STREAM_TriggerUnitLink(10, 1, 100.0f);
    EXPECT_EQ(first.weight, 0.0f);
    std::vector<Queued> q = update(50);
    EXPECT_EQ(first.weight, 0.5f);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].weight, 0.5f);
    // The same effect and owner again while incoming: nothing.
    STREAM_TriggerUnitLink(10, 1, 300.0f);
    EXPECT_EQ(first.distance, 100.0f);
    EXPECT_FLOAT_EQ(first.position.x, 0.0f);

    // A second blend from x = 50: the first goes out as the second comes in.
    STREAM_TriggerUnitLink(20, 2, 100.0f);
    EXPECT_EQ(first.distance, 0.0f);
    q = update(75);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].weight, 0.75f);
    EXPECT_EQ(q[1].weight, 0.25f);
    // Full: the outgoing blend is queued one last time and freed.
    q = update(150);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].weight, 0.0f);
    EXPECT_EQ(q[1].weight, 1.0f);
    EXPECT_EQ(first.effectId, 0u);
    EXPECT_EQ(second.distance, -1.0f);
    EXPECT_EQ(update(150).size(), 1u);

    // A full blend's weight can be set; retriggered after going out, it
    // comes back from the share it kept.
    STREAM_SetScreenEffectBlendWeight(20, 2, 0.4f);
    update(150);
    EXPECT_EQ(second.share, 0.4f);
    STREAM_TriggerUnitLink(10, 1, 100.0f);  // takes the free first slot
    STREAM_TriggerUnitLink(20, 2, 100.0f);
    EXPECT_EQ(second.startShare, 0.4f);
    update(200);
    EXPECT_FLOAT_EQ(second.weight, 0.7f);

    // Distance -1 is full at once; shifts move only incoming blends.
    STREAM_ClearScreenEffectBlends();
    STREAM_TriggerUnitLink(30, 3, -1.0f);
    EXPECT_EQ(first.weight, 1.0f);
    STREAM_TriggerUnitLink(31, 3, 100.0f);
    STREAM_ShiftScreenEffectBlends(Vector(5, 0, 0));
    EXPECT_EQ(first.position.x, 200.0f);
    EXPECT_EQ(second.position.x, 205.0f);
    STREAM_StopScreenEffectBlend(31, 3);
    EXPECT_EQ(second.effectId, 0u);
    EXPECT_EQ(second.distance, 100.0f);
}

}  // namespace
