// The player record: a player instance holds it from its init to its
// de-init, and a player that goes leaves another's record alone.
#include <gtest/gtest.h>

#include "player/player.h"
#include "tests/world/instance/instance_test_kit.h"

namespace {

using namespace instancetest;
using namespace worldtest;

TEST_F(InstanceTest, APlayerHoldsTheRecordWhileSheIsUp) {
    kit.objects = {Object("crate", 1), Object("nyra", 2)};
    Open();
    ASSERT_EQ(gPlayer, nullptr);
    Born(Load(1));
    EXPECT_EQ(gPlayer, nullptr) << "only a player makes the record";

    Instance* first = Born(Load(2));
    PlayerData* firstRecord = gPlayer;
    ASSERT_NE(firstRecord, nullptr);
    firstRecord->levelByte = 7;  // the record is hers to write

    // A second player born before the first goes takes the record; the
    // first one's de-init leaves it to her.
    Instance* second = Born(Load(2));
    PlayerData* secondRecord = gPlayer;
    ASSERT_NE(secondRecord, nullptr);
    EXPECT_NE(secondRecord, firstRecord);
    INSTANCE_Remove(first, 0, 0);
    EXPECT_EQ(gPlayer, secondRecord);

    INSTANCE_Remove(second, 0, 0);
    EXPECT_EQ(gPlayer, nullptr) << "no record outlives its player";
}

}  // namespace
