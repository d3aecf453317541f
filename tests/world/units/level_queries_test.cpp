// Ground heights over the units' height tiles.
#include <gtest/gtest.h>

#include "tests/world/units/world_test_kit.h"
#include "world/units/level_queries.h"

namespace {

using namespace worldtest;

using LevelQueriesTest = WorldTest;

constexpr int32_t kRow20 = 20 * kHeightTileRow;

// Tiles of 2048 units, cells of 256, the grid centred on the origin: the
// point at the origin lies in tile (20, 20), cell (0, 0).
TEST_F(LevelQueriesTest, GroundHeightComesFromTheCellUnderThePoint) {
    UnitDesc unit = Unit("ground", 1, {1000.0f, 2000.0f, 50.7f});
    unit.heightTiles = {
        {kRow20 + 20, {100, 101}},
        {kRow20 + 19, {0, 0, 0, 0, 0, 0, 0, 70}},
        {kRow20 + 0, {kNoGround, 5}},
        {kRow20 + 39, {0, 0, 0, 0, 0, 0, 0, 39}},
    };
    kit.units = {unit};
    Open();
    const StreamUnitData* data = LoadStart("ground")->data;
    struct Case {
        const char* what;
        float dx, dy;
        int32_t height;
    };
    // Heights are relative to the origin's z taken as an integer (50).
    const Case cases[] = {
        {"at the origin", 0.0f, 0.0f, 150},
        {"-0.5 truncates to the same cell as 0.5", -0.5f, 0.0f, 150},
        {"0.5", 0.5f, 0.0f, 150},
        {"-1.0 falls into the cell before", -1.0f, 0.0f, 120},
        {"the next cell of the tile", 256.0f, 0.0f, 151},
        {"40960 below the origin is column 0 (no ground there)", -40960.0f, 0.0f, kNoGround},
        {"the cell after it", -40960.0f + 256.0f, 0.0f, 55},
        {"the last column", 40959.0f, 0.0f, 89},
        {"40960 above the origin lies outside", 40960.0f, 0.0f, kNoGround},
        {"outside along y", 0.0f, -40961.0f, kNoGround},
        {"a tile without ground", -20000.0f, 0.0f, kNoGround},
        {"far outside", 1.0e30f, 0.0f, kNoGround},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector p(1000.0f + c.dx, 2000.0f + c.dy, 0.0f);
        EXPECT_EQ(STREAM_GetUnitGroundHeight(data, p), c.height);
    }
}

TEST_F(LevelQueriesTest, TheFirstSeenUnitWithGroundAnswersAndTheGivenUnitAlways) {
    // Each unit has one flat tile at the origin, at its own height.
    const int16_t heights[] = {10, 500, 900};
    const char* names[] = {"low", "high", "unseen"};
    for (int i = 0; i < 3; ++i) {
        UnitDesc unit = Unit(names[i], i + 1);
        unit.heightTiles = {{kRow20 + 20, {heights[i]}}};
        kit.units.push_back(unit);
    }
    UnitDesc bare = Unit("bare", 4);
    bare.heightTable = true;
    kit.units.push_back(bare);
    Open();
    StreamUnit* bareSlot = STREAM_RequestUnit("bare");
    StreamUnit* low = STREAM_RequestUnit("low");
    StreamUnit* high = STREAM_RequestUnit("high");
    StreamUnit* unseen = STREAM_RequestUnit("unseen");
    PumpUntilIdle();
    bareSlot->visibility = 1;
    low->visibility = 1;
    high->visibility = 2;
    unseen->visibility = 0;
    const Vector p(10.0f, 10.0f, 0.0f);
    // The unit without ground there is passed over; the first that has
    // ground wins although a later one is higher.
    EXPECT_EQ(STREAM_GetGroundHeight(nullptr, p), 10);
    EXPECT_EQ(STREAM_GetGroundHeight(high->data, p), 500);
    EXPECT_EQ(STREAM_GetGroundHeight(unseen->data, p), 900);
    EXPECT_EQ(STREAM_GetGroundHeight(nullptr, Vector(50000.0f, 0.0f, 0.0f)), kNoGround);
    low->visibility = 0;
    EXPECT_EQ(STREAM_GetGroundHeight(nullptr, p), 500);
    EXPECT_EQ(STREAM_GetUnitGroundHeight(bareSlot->data, p), kNoGround);
}

}  // namespace
