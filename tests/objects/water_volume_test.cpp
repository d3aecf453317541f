// Water volumes: the surface height and the swim switch come from the data
// block, the water is still and harmless, and a surface that is no number
// is refused where the object loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "objects/families/water_volume.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace physobtest;

TEST_F(PhysObTest, AWaterVolumeTellsItsSurfaceAndWhetherSheMaySwim) {
    kit.objects = {Physical("pool", 1, PHYSOBKIT_WaterVolumeBlock(-40.0f, false)),
                   Physical("tar", 2, PHYSOBKIT_WaterVolumeBlock(120.5f, true)), Object("crate", 3)};
    Open();
    Instance* pool = Born(Load(1), Vector(600.0f, 0.0f, -300.0f));
    Instance* tar = Born(Load(2));
    Instance* crate = Born(Load(3));
    ASSERT_TRUE(pool && tar && crate);
    EXPECT_EQ(PHYSOB_GetWaterSurfaceHeight(pool), -40.0f);
    EXPECT_EQ(PHYSOB_GetWaterSurfaceHeight(tar), 120.5f);
    EXPECT_FALSE(WATER_IsNoSwim(pool));
    EXPECT_TRUE(WATER_IsNoSwim(tar));
    // Anything that is not a water volume is no water she swims in.
    EXPECT_FALSE(WATER_IsNoSwim(crate));
    EXPECT_EQ(WATER_GetRecord(crate), nullptr);
    // Still water: no pull, no waves, no harm, wherever asked.
    for (const Vector& at : {Vector(600.0f, 0.0f, -40.0f), Vector(-1e6f, 3.0f, 1e6f)}) {
        EXPECT_TRUE(WATER_GetCurrentAt(pool, at).IsNearZero());
        EXPECT_EQ(WATER_GetWaveOffsetAt(pool, at), 0.0f);
    }
    EXPECT_EQ(INSTANCE_Query(pool, kQueryWaterDamage), 0u);
    // Its class data is its own record, never taken for a header.
    EXPECT_EQ(PHYSOB_Header(pool), nullptr);
    pool->processHandler(pool, &g_gameTracker);
    EXPECT_EQ(PHYSOB_GetWaterSurfaceHeight(pool), -40.0f);
}

TEST_F(PhysObTest, AWaterVolumesBlockIsCheckedWhereItLoads) {
    const struct {
        const char* what;
        std::vector<uint8_t> block;
        const char* message;
    } cases[] = {
        {"a plain surface", PHYSOBKIT_WaterVolumeBlock(-40.0f, false), nullptr},
        {"a surface of no number", PHYSOBKIT_WaterVolumeBlock(std::nanf(""), false),
         "object pool: water volume's surface height"},
        {"an endless surface", PHYSOBKIT_WaterVolumeBlock(1.0f / 0.0f, false),
         "object pool: water volume's surface height"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                kit.objects = {Physical("pool", 1, c.block)};
                Open();
                exit(Load(1) ? 0 : 1);
            },
            testing::ExitedWithCode(c.message ? 3 : 0), c.message ? c.message : "");
    }
}

}  // namespace
