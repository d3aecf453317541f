// The markup near her: two probes of her tuning's box follow her, and of
// the markup the second overlaps only water volumes are picked, the one she
// stands in before one she is only near, the deeper before the shallower.
// Leaving every box clears the pick.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "objects/families/water.h"
#include "player/markup_slots.h"
#include "player/player_tuning.h"
#include "tests/objects/physob_test_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/save/saved_memory.h"

namespace {

using markuptest::TuningPatch;
using namespace playertest;

constexpr int32_t kPool = 5;

class MarkupProximityTest : public PlayerTest {
public:
    MarkupProximityTest() {
        saved = g_markupManager;
        g_markupManager = nullptr;
        manager = MARKUP_Create(2, 200);
    }
    ~MarkupProximityTest() override {
        // The patch gives back the block it found, her object's: before she
        // and her object go, or the block would be left pointing at them.
        tuning.reset();
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        MARKUP_Destroy(manager);
        g_markupManager = saved;
    }
    void Start() {
        Birth({}, Vector(0.0f, 0.0f, 0.0f),
              {physobtest::Physical("pool", kPool, PHYSOBKIT_DataBlock(kPhysobWaterVolume))});
        // Her birth made her object's tuning the block: patch it after.
        tuning = std::make_unique<TuningPatch>();
        tuning->Set(kTuningProximityAcross, 100.0f);
        tuning->Set(kTuningProximityAlong, 100.0f);
        tuning->Set(kTuningProximityUp, 100.0f);
    }
    // A water volume whose markup box spans x, y in [x0, x1] and z in
    // [bottom, top], its surface at level.
    Instance* Pool(float x0, float x1, float bottom, float top, float level) {
        MarkupRecord& r = records.emplace_back();
        r = MarkupRecord{};
        r.flags = kMarkupFamily33;
        r.ownerIntroId = int16_t(SAVE_TakeDynamicIntroId() + 1);
        r.position[0] = x0;
        r.position[2] = bottom;
        const int16_t offsets[6] = {0, -500, 0, int16_t(x1 - x0), 500, int16_t(top - bottom)};
        memcpy(r.boxOffsets, offsets, sizeof offsets);
        MARKUP_AddRecords(manager, &r, 1, kMarkupAllKinds, nullptr);
        placements.push_back(PHYSOBKIT_WaterPlacement({}));
        Instance* pool = INSTANCE_BirthObject(1, Vector(x0, 0.0f, bottom), Vector(0.0f, 0.0f, 0.0f),
                                              placements.back().data(), Load(kPool), 0, 0);
        EXPECT_NE(pool, nullptr);
        if (auto* w = const_cast<WaterRecord*>(PHYSOB_WaterRecordOf(pool))) w->level = level;
        return pool;
    }
    // A static record of the filter's other bit, owned by no instance.
    void Ledge(float x0, float x1) {
        MarkupRecord& r = records.emplace_back();
        r = MarkupRecord{};
        r.flags = 0x2;
        r.position[0] = x0;
        const int16_t offsets[6] = {0, -50, -50, int16_t(x1 - x0), 50, 50};
        memcpy(r.boxOffsets, offsets, sizeof offsets);
        MARKUP_AddRecords(manager, &r, 1, kMarkupAllKinds, nullptr);
    }
    void At(float x, float z) {
        player->position = Vector(x, 0.0f, z);
        PLAYER_UpdateMarkupProximity();
    }

    MarkupManager* manager = nullptr;
    MarkupManager* saved = nullptr;
    std::unique_ptr<TuningPatch> tuning;
    std::deque<MarkupRecord> records;
    std::vector<std::vector<uint8_t>> placements;
};

TEST_F(MarkupProximityTest, ThePickPrefersTheWaterSheIsInThenTheDeeper) {
    Start();
    // Shallow: x in [0, 1000], z in [-200, 0], surface at -20. Deep: x in
    // [800, 2000], z in [-600, 0], surface at -10. A ledge record lies
    // between x 2050 and 2300.
    Instance* shallow = Pool(0.0f, 1000.0f, -200.0f, 0.0f, -20.0f);
    Instance* deep = Pool(800.0f, 2000.0f, -600.0f, 0.0f, -10.0f);
    Ledge(2050.0f, 2300.0f);
    ASSERT_TRUE(shallow && deep);
    struct Case {
        float x, z;
        Instance* water;
        float depth;  // under the winner's surface
    } cases[] = {
        {500.0f, -100.0f, shallow, 80.0f},  // inside the shallow one only
        {900.0f, -100.0f, deep, 90.0f},     // inside both: the deeper surface above her wins
        {1050.0f, -100.0f, deep, 90.0f},    // inside the deep one, the shallow one's box 50 away
        // 50 above both boxes, near both: the higher surface (less far
        // below her) wins.
        {950.0f, 50.0f, deep, -60.0f},
        {2080.0f, 0.0f, deep, -10.0f},      // near the deep one and on the ledge: the ledge is no water
        {2350.0f, 0.0f, nullptr, 0.0f},     // near the ledge only
        {5000.0f, 0.0f, nullptr, 0.0f},     // nothing near
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        At(c.x, c.z);
        EXPECT_EQ(PLAYER_GetProximityWater(), c.water);
        EXPECT_EQ(INSTANCE_RefGet(&gPlayer->proximityInstance), c.water);
        if (c.water) {
            ASSERT_NE(gPlayer->proximityMarkup, nullptr);
            EXPECT_EQ(INSTANCE_RefGet(&gPlayer->proximityMarkup->instance), c.water);
            EXPECT_FLOAT_EQ(gPlayer->proximityScore, c.depth);
        } else {
            EXPECT_EQ(gPlayer->proximityMarkup, nullptr);
        }
    }
}

TEST_F(MarkupProximityTest, LeavingEveryBoxClearsThePickAndTheCurrentMarkup) {
    Start();
    Instance* pool = Pool(0.0f, 1000.0f, -400.0f, 0.0f, -30.0f);
    At(500.0f, -200.0f);
    ASSERT_EQ(PLAYER_GetProximityWater(), pool);
    EXPECT_EQ(PLAYER_GetCurrentMarkup(), gPlayer->proximityMarkup);
    // 120 beyond the box's edge: the probe's 100 no longer reaches.
    At(1120.0f, -200.0f);
    EXPECT_EQ(PLAYER_GetProximityWater(), nullptr);
    EXPECT_EQ(PLAYER_GetCurrentMarkup(), nullptr);
    // A pool attached to an owner counts only while the owner is shown.
    Instance* owner = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));
    ASSERT_NE(owner, nullptr);
    pool->parent = owner;
    owner->flags |= INSTANCE_FLAG_HIDDEN;
    At(500.0f, -200.0f);
    EXPECT_EQ(PLAYER_GetProximityWater(), nullptr);
    owner->flags &= ~INSTANCE_FLAG_HIDDEN;
    At(500.0f, -200.0f);
    EXPECT_EQ(PLAYER_GetProximityWater(), pool);
    pool->parent = nullptr;
}

}  // namespace
