// The level light that level code aims and switches, the extra light it
// gives each lit instance, and the scene lights of units it looks up.
#include "world/eventcode/light_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/instance/instance_lighting.h"
#include "world/units/light_format.h"

namespace {

using slotcall::Path;
using slotcall::SlotCaller;

// The services write to the global g_levelLight, so whatever one test leaves there would be seen
// by the next.
class LightServicesTest : public testing::Test {
protected:
    // Restores a default light even when a failed ASSERT ends the test early. The intensity test
    // relies on this, as it first expects no placement.
    ~LightServicesTest() override { g_levelLight = LevelLight{}; }
};

// Heading turns from +x toward +y, pitch lifts toward +z, and the vector stays 1024 long. For
// heading -90 and pitch 60 the flat part is 1024 * cos 60 = 512 along -y and the height 1024 * sin
// 60 = 886.81. A heading of 405 acts as 45 and gives 1024 * 0.7071 = 724.08 on x and y.
TEST_F(LightServicesTest, TheDirectionIsAimedInDegrees) {
    const struct {
        int32_t heading, pitch;
        Vector direction;
    } cases[] = {
        {0, 0, Vector(1024.0f, 0.0f, 0.0f)},          {90, 0, Vector(0.0f, 1024.0f, 0.0f)},
        {0, 90, Vector(0.0f, 0.0f, 1024.0f)},  // straight up
        {180, -90, Vector(0.0f, 0.0f, -1024.0f)},     {-90, 60, Vector(0.0f, -512.0f, 886.8100f)},
        {405, 0, Vector(724.0773f, 724.0773f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heading << ", " << c.pitch);
        EVENT_SetLightDirection(c.heading, c.pitch);
        const Vector& d = g_levelLight.direction;
        EXPECT_NEAR(d.x, c.direction.x, 0.01f);
        EXPECT_NEAR(d.y, c.direction.y, 0.01f);
        EXPECT_NEAR(d.z, c.direction.z, 0.01f);
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1024.0f, 0.01f);
    }
}

TEST_F(LightServicesTest, AnIntensityGivesEveryInstanceAnExtraLight) {
    LevelLightPlacement placed{};
    EVENT_SetLightDirection(0, 90);
    EXPECT_FALSE(EVENT_PlaceLevelLight(Vector(1.0f, 2.0f, 3.0f), &placed));
    EVENT_SetLightIntensity(300);
    ASSERT_TRUE(EVENT_PlaceLevelLight(Vector(1.0f, 2.0f, 3.0f), &placed));
    EXPECT_NEAR(placed.position.x, 1.0f, 0.01f);
    EXPECT_NEAR(placed.position.y, 2.0f, 0.01f);
    // The light stands 22 direction vectors away from the lit point: aimed straight up, 22 * 1024
    // = 22528 above z 3.
    EXPECT_NEAR(placed.position.z, 3.0f + 22.0f * 1024.0f, 0.01f);
    EXPECT_EQ(placed.intensity, 300);
    EXPECT_EQ(placed.range, 40000.0f);
    // The ramp changes nothing; an intensity of 0 switches the light off.
    const LevelLight before = g_levelLight;
    EVENT_SetLightRamp(1, 2, 3);
    EXPECT_EQ(memcmp(&before, &g_levelLight, sizeof before), 0);
    EVENT_SetLightIntensity(0);
    EXPECT_FALSE(EVENT_PlaceLevelLight(Vector(1.0f, 2.0f, 3.0f), &placed));
}

TEST_F(LightServicesTest, LevelCodeAimsTheSameLightThroughTheTable) {
    SlotCaller call(Path::Module);
    EVENT_SetLightDirection(30, -20);
    const Vector native = g_levelLight.direction;
    // Without this reset the native call's values would still be there, and the comparisons would
    // pass even if the slots did nothing.
    g_levelLight = LevelLight{};
    call(172, EVENT_SetLightDirection, 30, -20);
    call(400, EVENT_SetLightIntensity, 77);
    call(218, EVENT_SetLightRamp, 1, 2, 3);
    // Exact equality is right here, because the same function gets the same whole degrees both
    // times.
    EXPECT_EQ(g_levelLight.direction.x, native.x);
    EXPECT_EQ(g_levelLight.direction.y, native.y);
    EXPECT_EQ(g_levelLight.direction.z, native.z);
    EXPECT_EQ(g_levelLight.intensity, 77);
}

// Scene lights of units by id, as level code finds them: first in the unit
// it names, then in the player's unit. The hall (unit 1) has lights 5 and 6,
// the yard (unit 2) lights 6 and 7.
class SceneLightServicesTest : public worldtest::WorldTest {
public:
    // The hall is loaded as the start and the yard is requested on top of it, so both units'
    // lights can be looked up at once.
    SceneLightServicesTest() {
        kit.units = {LitUnit("hall", 1, {5, 6}), LitUnit("yard", 2, {6, 7})};
        Open();
        LoadStart("hall");
        STREAM_RequestUnit("yard");
        PumpUntilIdle();
    }

    static UnitDesc LitUnit(const char* name, int32_t id, std::vector<int16_t> lightIds) {
        UnitDesc unit = worldtest::Unit(name, id);
        UnitLightingDesc lighting;
        for (int16_t lightId : lightIds) {
            UnitSceneLight light{};
            light.radius = 100.0f;
            light.shape.id = lightId;
            lighting.lights.push_back(light);
            // Grows in step with the lights, one entry for each.
            lighting.gridBits.push_back(0);
        }
        unit.lighting = lighting;
        return unit;
    }
    // The expected pointer is looked up in the unit's own data. A missing light is reported here,
    // so that a null is not taken for a valid expectation.
    static const UnitSceneLight* Light(int32_t unitId, int32_t lightId) {
        const UnitSceneLight* light = UNIT_FindSceneLight(STREAM_GetUnitData(unitId), lightId);
        EXPECT_NE(light, nullptr) << unitId << ", " << lightId;
        return light;
    }
};

TEST_F(SceneLightServicesTest, ALightIsLookedForInTheUnitAndThenInThePlayers) {
    ASSERT_NE(STREAM_GetUnitData(2), nullptr);
    slotcall::BothWays([&](SlotCaller& c) {
        Instance* player = worldtest::Bare(2);
        const struct {
            const char* what;
            Instance* player;
            int32_t unitId, lightId;
            const UnitSceneLight* found;
        } cases[] = {
            {"in the unit", nullptr, 1, 6, Light(1, 6)},
            {"in another loaded unit, without a player", nullptr, 1, 7, nullptr},
            {"in a unit not loaded", nullptr, 3, 5, nullptr},
            {"the unit's own first", player, 1, 6, Light(1, 6)},
            {"then the player's", player, 1, 7, Light(2, 7)},
            {"the player's for a unit not loaded", player, 3, 6, Light(2, 6)},
            {"in neither", player, 3, 5, nullptr},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            g_gameTracker.playerInstance = k.player;
            // Pointers are compared because light 6 exists in both units; an equal id would not
            // show which unit answered.
            EXPECT_EQ(c(345, UNIT_FindSceneLightNearPlayer, k.unitId, k.lightId), k.found);
        }
        // Cleared before the record goes, so the global does not point at a removed instance when
        // the next pass starts.
        g_gameTracker.playerInstance = nullptr;
        INSTANCE_Remove(player, 0, 1);
    });
}

}  // namespace
