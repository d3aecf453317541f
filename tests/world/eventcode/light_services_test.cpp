// The level light that level code aims and switches, and the extra light it
// gives each lit instance.
#include "world/eventcode/light_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/world/eventcode/slot_caller.h"

namespace {

using slotcall::Path;
using slotcall::SlotCaller;

class LightServicesTest : public testing::Test {
protected:
    ~LightServicesTest() override { g_levelLight = LevelLight{}; }
};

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
    g_levelLight = LevelLight{};
    call(172, EVENT_SetLightDirection, 30, -20);
    call(400, EVENT_SetLightIntensity, 77);
    call(218, EVENT_SetLightRamp, 1, 2, 3);
    EXPECT_EQ(g_levelLight.direction.x, native.x);
    EXPECT_EQ(g_levelLight.direction.y, native.y);
    EXPECT_EQ(g_levelLight.direction.z, native.z);
    EXPECT_EQ(g_levelLight.intensity, 77);
}

}  // namespace
