// The obstacle record the wall probe takes for a surface it met: by the
// surface's flags, the rise or drop from her feet and its slope, then by
// priority and, between equals, the larger rise or drop.
#include <gtest/gtest.h>

#include <vector>

#include "player/blend/blend_graph.h"
#include "player/world/wall_probe.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/blend_kit.h"

namespace {

using namespace playertest;

ObstacleRecord Step(float rise, uint16_t surface, int16_t priority) {
    ObstacleRecord r{};
    r.minimumRise = rise;
    r.surfaceFlags = surface;
    r.priority = priority;
    return r;
}

ObstacleRecord Drop(float depth, float slope, int16_t priority) {
    ObstacleRecord r{};
    r.dropDepth = depth;
    r.dropSlope = slope;
    r.priority = priority;
    return r;
}

using ObstacleChoiceTest = PlayerTest;

TEST_F(ObstacleChoiceTest, TheBestMatchingRecordIsTaken) {
    // 0: a step above 30; 1: a step above 80; 2: a drop deeper than 50 of
    // any slope; 3: a step above 30 on the first mark, preferred; 4: a drop
    // deeper than 50 at 30 degrees or more; 5: a step above 10 on water
    // (its equal bit must match), preferred most.
    const std::vector<ObstacleRecord> records = {
        Step(30, 0, 1), Step(80, 0, 1), Drop(50, 0, 1), Step(30, kObstacleFirstMark, 2), Drop(50, 30, 1),
        Step(10, 0x4000 | kObstacleWater, 5)};
    ObjectDesc nyra = PLAYERKIT_Object("nyra", kNyra);
    nyra.dataBlock = [records](SectionBuilder& b) {
        const uint32_t block = PLAYERKIT_PutTuning(b, PlayerKitTuning{});
        PLAYERKIT_PutObstacleRecords(b, block, records);
        return block;
    };
    kit.objects = {worldtest::Object("crate", kCrate), nyra};
    Open();
    Instance* she = Born(Load(kNyra), Vector(0.0f, 0.0f, 100.0f));
    ASSERT_NE(she, nullptr);
    const uint8_t* block = she->object->dataBlock.Get();
    const Ptr32<ObstacleRecord>* table = reinterpret_cast<const Ptr32<ObstacleRecord>*>(
        static_cast<uintptr_t>(PLAYER_TuningOf(block).Get(kTuningObstacleTable)));
    ASSERT_NE(table, nullptr);
    const float cos20 = 0.9396926f, cos40 = 0.7660444f;
    struct Case {
        const char* what;
        uint32_t surface;
        float hitHeight;  // she stands at 100
        float normalZ;
        int32_t record;  // -1 none
    } cases[] = {
        {"a rise of 50", 0, 150, 1, 0},
        {"a rise of exactly 30 is no step", 0, 130, 1, -1},
        {"a rise of 100: the higher step of equal priority", 0, 200, 1, 1},
        {"a rise of 50 on the first mark: the preferred record", kObstacleFirstMark, 150, 1, 3},
        {"a drop of 60, flat", 0, 40, 1, 2},
        {"a drop of 60 sloping 40 degrees: the steeper record of equal depth", 0, 40, cos40, 4},
        {"a drop of 60 sloping 20 degrees", 0, 40, cos20, 2},
        {"a drop of 40 is no drop", 0, 60, 1, -1},
        {"on water the equal bit shuts out all but its record", 0x4000 | kObstacleWater, 150, 1, 5},
        {"water's record wants its bits", 0x4000, 150, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObstacleRecord* found = PLAYER_FindObstacleRecord(c.surface, she, c.hitHeight, c.normalZ);
        const ObstacleRecord* expected = c.record < 0 ? nullptr : table[c.record].Get();
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
