// The water she is in: each frame of hers takes the water volume the markup
// pick found around her, and the depth probe then reads its surface. Out of
// reach of every water box she is in none.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "objects/families/water.h"
#include "player/markup/markup_search.h"
#include "player/markup_slots.h"
#include "player/player.h"
#include "player/player_tuning.h"
#include "player/world/water_level.h"
#include "tests/objects/physob_test_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"
#include "world/markup/markup.h"
#include "world/save/saved_memory.h"

namespace {

using namespace playertest;

constexpr int32_t kPool = 5;

class PlayerWaterVolumeTest : public PlayerTest {
public:
    PlayerWaterVolumeTest() {
        saved = g_markupManager;
        savedTime = g_gameTracker.timeMult;
        g_markupManager = nullptr;
        manager = MARKUP_Create(2, 200);
        g_gameTracker.timeMult = 1.0f;
    }
    ~PlayerWaterVolumeTest() override {
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        MARKUP_Destroy(manager);
        g_markupManager = saved;
        g_gameTracker.timeMult = savedTime;
    }
    // Her, and a pool whose water box spans x in [0, 1000], y in [-500,
    // 500], z in [-400, 0], its surface at -30; with a rim, the pool's
    // intro owns a ledge along its west side (x = 0, at 0) too, given
    // before its box.
    void Start(bool rim = false) {
        Birth({}, Vector(0.0f, 0.0f, 0.0f),
              {physobtest::Physical("pool", kPool, PHYSOBKIT_DataBlock(kPhysobWaterVolume))});
        tuning = std::make_unique<markuptest::TuningPatch>();
        tuning->Set(kTuningProximityAcross, 100.0f);
        tuning->Set(kTuningProximityAlong, 100.0f);
        tuning->Set(kTuningProximityUp, 100.0f);
        const int16_t intro = int16_t(SAVE_TakeDynamicIntroId() + 1);
        if (rim) {
            // Wound toward +y, so that its normal points east into the water.
            MarkupRecord& r = rims.Line(kMarkupKindLedge, {Vector(0, -500, 0), Vector(0, 500, 0)});
            r.ownerIntroId = intro;
            MARKUP_AddRecords(manager, &r, 1, kMarkupAllKinds, nullptr);
        }
        record = MarkupRecord{};
        record.flags = kMarkupFamily33;
        record.ownerIntroId = intro;
        record.position[2] = -400.0f;
        const int16_t offsets[6] = {0, -500, 0, 1000, 500, 400};
        memcpy(record.boxOffsets, offsets, sizeof offsets);
        MARKUP_AddRecords(manager, &record, 1, kMarkupAllKinds, nullptr);
        placement = PHYSOBKIT_WaterPlacement({});
        pool = INSTANCE_BirthObject(1, Vector(0.0f, 0.0f, -400.0f), Vector(0.0f, 0.0f, 0.0f), placement.data(),
                                    Load(kPool), 0, 0);
        ASSERT_NE(pool, nullptr);
        auto* w = const_cast<WaterRecord*>(PHYSOB_WaterRecordOf(pool));
        ASSERT_NE(w, nullptr);
        w->level = -30.0f;
    }
    // One frame of hers standing at (x, 0, z).
    void FrameAt(float x, float z) {
        player->position = Vector(x, 0.0f, z);
        PLAYER_Process(player, &g_gameTracker);
    }

    MarkupManager* manager = nullptr;
    MarkupManager* saved = nullptr;
    float savedTime = 1.0f;
    std::unique_ptr<markuptest::TuningPatch> tuning;
    markuptest::Records rims;
    MarkupRecord record{};
    std::vector<uint8_t> placement;
    Instance* pool = nullptr;
};

TEST_F(PlayerWaterVolumeTest, HerFrameTakesTheWaterThePickFoundAndTheProbeReadsItsSurface) {
    Start();
    if (HasFatalFailure()) return;
    const struct {
        float x, z;
        bool inVolume;
        float surface;  // what the depth probe stores after the frame
    } cases[] = {
        {500.0f, -200.0f, true, -30.0f},        // in the water
        {1050.0f, 20.0f, true, -30.0f},         // beside the box, within her reach of it
        {1200.0f, 0.0f, false, -16384000.0f},   // beyond it: no water, no surface
        {300.0f, -350.0f, true, -30.0f},        // back in, near the bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        FrameAt(c.x, c.z);
        EXPECT_EQ(gPlayer->waterVolume, c.inVolume ? pool : nullptr);
        PlayerWaterStatus status{};
        PLAYER_ProbeWaterLevel(player, &status, 0);
        EXPECT_EQ(gPlayer->waterSurfaceHeight, c.surface);
    }
}

// From the water her swimming rule (the kit's: a ledge within 150 of her)
// scans the links of the water the pick found around her: the pool's rim
// is found near it, not across the pool, and nothing once she is beyond
// every water box. The pool still holds its water's box, from its bottom.
TEST_F(PlayerWaterVolumeTest, HerRulesSearchTheMarkupOfTheWaterSheIsIn) {
    Start(true);
    if (HasFatalFailure()) return;
    const struct {
        const char* what;
        float x, z;
        bool holder;   // the pool is the search's holder
        bool found;    // the rim is found, 0 up from the surface
    } cases[] = {
        {"at the surface by the rim", 60.0f, -30.0f, true, true},
        {"across the pool", 900.0f, -30.0f, true, false},
        {"beside the pool on its west", -60.0f, 0.0f, true, true},
        {"beyond every water box", 1200.0f, 0.0f, false, false},
        {"back by the rim", 100.0f, -30.0f, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameAt(c.x, c.z);
        EXPECT_EQ(INSTANCE_RefGet(&gMarkupSearchHolder), c.holder ? pool : nullptr);
        gPlayer->grabMarkup = nullptr;
        EXPECT_EQ(PLAYER_FindLedgeFromWater(object), c.found ? int32_t(kMarkupKindLedge) : 0);
        if (!c.found) {
            EXPECT_EQ(gPlayer->grabMarkup, nullptr);
            continue;
        }
        ASSERT_NE(gPlayer->grabMarkup, nullptr);
        EXPECT_EQ(gPlayer->grabMarkup->record, &rims.records[0]);
        EXPECT_NEAR(gPlayer->grabPoint.x, 0.0f, 0.01f);
        EXPECT_NEAR(gPlayer->grabPoint.y, 0.0f, 0.01f);
        EXPECT_NEAR(gPlayer->grabPoint.z, 0.0f, 0.01f);
    }
    const WaterRecord* water = PHYSOB_WaterRecordOf(pool);
    ASSERT_NE(water, nullptr);
    ASSERT_NE(water->markup, nullptr);
    EXPECT_EQ(water->markup->record, &record) << "the pool holds its box, not its rim";
    EXPECT_EQ(water->base, -400.0f);
}

}  // namespace
