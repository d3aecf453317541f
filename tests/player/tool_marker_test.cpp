// The grab tool's target marker: while category 2's best candidate stays
// the same, a marker is born at its point after the first delay and again
// after every repeat; a new candidate starts the first delay again, and
// while weapons are out of use nothing is remembered.
#include <gtest/gtest.h>

#include <vector>

#include "objects/physob_queries.h"
#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/player_object.h"
#include "player/targets/target_lists.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace playertest;

constexpr int32_t kCrate = 20, kMarker = 21;

class ToolMarkerTest : public PlayerTest {
public:
    // Her with category 2 looking as category 0 does (900 ahead, 50 degrees
    // wide), a crate kind offered to category 2 (object flag 28) and a
    // marker kind; the first marker after 5 frames, then every 3.
    void Start() {
        PlayerKitTuning tuning;
        tuning.targetConfigs.push_back(PLAYERKIT_AimTargets());
        tuning.targetConfigs.back().category = 2;
        tuning.toolMarkerDelays[0] = 5.0f;
        tuning.toolMarkerDelays[1] = 3.0f;
        kit.objects = {PLAYERKIT_Object("nyra", kNyra, tuning), worldtest::Object("crate", kCrate),
                       worldtest::Object("marker", kMarker)};
        kit.objects[1].flags2 = 1u << 28;
        Open();
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, 0.0f));
        ASSERT_NE(gPlayer, nullptr);
        marker = Load(kMarker);
        PLAYER_SetToolMarkerObject(marker);
        gPlayer->weaponsAllowed = 1;
        g_gameTracker.timeMult = 1.0f;
    }
    void TearDown() override { PLAYER_SetToolMarkerObject(nullptr); }
    Instance* Crate(Vector at) {
        Instance* crate = Born(Load(kCrate), at);
        if (crate) crate->queryHandler = PHYSOB_DefaultQuery;
        if (crate) crates.push_back(crate);
        return crate;
    }
    // One frame of the marker; answers how many markers stand.
    int32_t Frame() {
        PLAYER_ScanAllTargets(g_playerTargets, 1.0f);
        PLAYER_UpdateToolTargetMarker();
        return Markers();
    }
    int32_t Markers() const {
        int32_t n = 0;
        for (Instance* i = g_instanceActiveList; i; i = i->next) n += i->object == marker ? 1 : 0;
        return n;
    }
    ObjectData* marker = nullptr;
    std::vector<Instance*> crates;
};

TEST_F(ToolMarkerTest, AMarkerAfterTheFirstDelayThenEveryRepeat) {
    Start();
    Instance* crate = Crate(Vector(50.0f, -300.0f, 0.0f));
    ASSERT_NE(crate, nullptr);
    // Frame 1 finds the candidate; five frames on the first marker, three
    // more the second.
    const int32_t expected[] = {0, 0, 0, 0, 0, 1, 1, 1, 2};
    for (int32_t frame = 0; frame < 9; ++frame) EXPECT_EQ(Frame(), expected[frame]) << "frame " << frame + 1;
    // The marker stands at the candidate.
    for (Instance* i = g_instanceActiveList; i; i = i->next) {
        if (i->object != marker) continue;
        EXPECT_FLOAT_EQ(i->position.x, 50.0f);
        EXPECT_FLOAT_EQ(i->position.y, -300.0f);
        EXPECT_FLOAT_EQ(i->previousPosition.x, i->position.x);
    }

    // A nearer crate becomes the best: the first delay starts again.
    ASSERT_NE(Crate(Vector(-50.0f, -200.0f, 0.0f)), nullptr);
    EXPECT_EQ(Frame(), 2);
    EXPECT_FLOAT_EQ(gPlayer->toolMarkerTimer, 5.0f);

    // Weapons out of use: nothing counts and nothing is remembered.
    gPlayer->weaponsAllowed = 0;
    EXPECT_EQ(Frame(), 2);
    EXPECT_EQ(gPlayer->toolMarkerTimer, 0.0f);
    EXPECT_EQ(INSTANCE_RefGet(&gPlayer->toolMarkerTarget), nullptr);

    // No candidate: the timer stops.
    gPlayer->weaponsAllowed = 1;
    for (Instance* crate : crates) crate->position = Vector(0.0f, 1200.0f, 0.0f);
    EXPECT_EQ(Frame(), 2);
    EXPECT_EQ(gPlayer->toolMarkerTimer, 0.0f);
}

}  // namespace
