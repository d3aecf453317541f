// The water she is in: each frame of hers takes the water volume the markup
// pick found around her, and the depth probe then reads its surface. Out of
// reach of every water box she is in none.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "objects/families/water.h"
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
    // 500], z in [-400, 0], its surface at -30.
    void Start() {
        Birth({}, Vector(0.0f, 0.0f, 0.0f),
              {physobtest::Physical("pool", kPool, PHYSOBKIT_DataBlock(kPhysobWaterVolume))});
        tuning = std::make_unique<markuptest::TuningPatch>();
        tuning->Set(kTuningProximityAcross, 100.0f);
        tuning->Set(kTuningProximityAlong, 100.0f);
        tuning->Set(kTuningProximityUp, 100.0f);
        record = MarkupRecord{};
        record.flags = kMarkupFamily33;
        record.ownerIntroId = int16_t(SAVE_TakeDynamicIntroId() + 1);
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

}  // namespace
