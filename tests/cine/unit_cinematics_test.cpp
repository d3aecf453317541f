// A unit's cinematic blocks, written into its settings record by the unit
// writer: registered when the unit loads (null entries skipped), stamped
// with its id, and dropped when it goes.
#include <gtest/gtest.h>

#include "cine/cine_data.h"
#include "tests/cine/cine_test_kit.h"
#include "tools/cine/cine_writer.h"
#include "tools/units/unit_writer.h"
#include "world/units/stream_units.h"

namespace {

using cinetest::CineTest;

class UnitCinematicsTest : public CineTest {};

std::vector<uint8_t> Block(const std::string& name, float keyTime) {
    CineKitBlock b;
    b.name = name;
    b.tracks.push_back(CINEKIT_EventTrack({{keyTime, {CINEKIT_Hide(true)}}}));
    return CINEKIT_Block(b);
}

TEST_F(UnitCinematicsTest, AUnitsBlocksComeAndGoWithIt) {
    UnitDesc unit = worldtest::Unit("hall", 5);
    // An odd-sized first block: the second must still start on a word.
    unit.cineBlocks = {Block("intro", 1.0f), {}, Block("outro_long_name", 2.5f)};
    kit.units.push_back(unit);
    Open();
    StreamUnit* slot = LoadStart("hall");
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->state, UNITSTATE_LOADED);

    ASSERT_EQ(CINE_GetCineList().size(), 2u);
    CineData* intro = CINE_FindCineData("INTRO");
    CineData* outro = CINE_FindCineData("outro_long_name");
    ASSERT_NE(intro, nullptr);
    ASSERT_NE(outro, nullptr);
    EXPECT_EQ(intro->unitId, 5);
    EXPECT_EQ(outro->unitId, 5);
    EXPECT_EQ(outro->tracks.size(), 1u);
    EXPECT_EQ(outro->tracks[0]->EndTime(), 2.5f);

    STREAM_DumpUnit(slot, false);
    EXPECT_TRUE(CINE_GetCineList().empty());
}

}  // namespace
