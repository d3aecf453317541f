// What level code asks of the player and the large enemy, natively and from
// level code: state words, the mark point, where she stands, her states and
// requests, paired enemies and the enemy's moving part.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/enemy_records.h"
#include "core/trace/call_record.h"
#include "physics/physics_world.h"
#include "physics/ragdoll.h"
#include "physics/rigid_body.h"
#include "player/player.h"
#include "player/states/player_state_registry.h"
#include "player/states/state_routines.h"
#include "tests/player/player_machine_stub.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/player_services.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"

namespace {

using slotcall::BothWays;
using slotcall::InGameMemory;
using slotcall::SlotCaller;
using namespace worldtest;

struct Heard {
    uint32_t code, payload;
};
std::vector<Heard> s_heard;
// Records every message, whatever its code, and keeps the payload as a bare number without reading
// through it. Counts are therefore exact only from the last clear of s_heard, which NewPlayer()
// does at its end.
uint64_t Listen(Instance*, uint32_t code, uint32_t payload) {
    s_heard.push_back({code, payload});
    return 0;
}

std::vector<std::string> s_noted;
// A plain function, as g_callRecorder takes one. The name is copied into a string, so it need not
// outlive the call.
void Note(const char* name) {
    s_noted.push_back(name);
}

class PlayerServicesTest : public WorldTest {
public:
    PlayerServicesTest() {
        // The global points into the fixture. NewPlayer() later assigns a fresh value to data in
        // place, so the address stays good for the whole test.
        gPlayer = &data;
        // A copy, so that the enemy flag does not reach the bare object other instances are made
        // from; those must stay plain for PairedEnemies.
        enemyObject = *BareObject();
        enemyObject.flags2 |= kObjectEnemy;
    }
    // These globals outlive the fixture, and gPlayer would be left pointing at a destroyed member.
    // The recorder and the grab flag are reset too, in case a test left early.
    ~PlayerServicesTest() override {
        gPlayer = nullptr;
        g_playerGrabbedTargetable = false;
        g_callRecorder = nullptr;
        g_gameTracker.playerInstance = nullptr;
        g_enemyPair[0] = g_enemyPair[1] = InstanceRef{};
    }

    // A new player standing at the position, nothing heard.
    Instance* NewPlayer(Vector at = Vector(0.0f, 0.0f, 0.0f)) {
        // Everything a pass may have changed goes back to its start, so both passes begin alike.
        // The list is cleared last, after the handler is in place.
        data = PlayerData{};
        machine.SetBase(0);
        machine.machine.returnState = -1;
        Instance* player = Bare(1, at);
        player->messageHandler = Listen;
        g_gameTracker.playerInstance = player;
        s_heard.clear();
        return player;
    }
    // An enemy whose record's type-10 data names its companion.
    Instance* Enemy(EnemyRecord* record, EnemyType10Data* type10, Instance* companion) {
        // The caller owns the record and the type-10 data; the enemy only points at them, so both
        // must live as long as the enemy is used. The companion may be null.
        Instance* enemy = Bare(1, Vector(0.0f, 0.0f, 0.0f), &enemyObject);
        *type10 = EnemyType10Data{{}, companion};
        *record = EnemyRecord{Vector(0.0f, 0.0f, 0.0f), type10, 0, 0, Vector(0.0f, 0.0f, 0.0f)};
        enemy->classData = record;
        return enemy;
    }

    PlayerData data{};
    PlayerMachineStub machine;
    ObjectData enemyObject{};
};

TEST_F(PlayerServicesTest, StateWordsAndStates) {
    BothWays([&](SlotCaller& c) {
        NewPlayer();
        // The words share no bit, so a service that read the wrong word would fail: 0x10 is only
        // in the first and 0x4 only in the second.
        data.stateWords[0] = 0x80000010;
        data.stateWords[1] = 0x4;
        EXPECT_TRUE(c(395, EVENT_IsPlayerFlagSet, 0x10));
        EXPECT_TRUE(c(395, EVENT_IsPlayerFlagSet, int32_t(0x80000000)));
        EXPECT_FALSE(c(395, EVENT_IsPlayerFlagSet, 0x4));
        // One shared bit is enough: the mask 0x6 matches through 0x4 although 0x2 is not set.
        EXPECT_TRUE(c(396, EVENT_IsPlayerFlag2Set, 0x6));
        EXPECT_FALSE(c(396, EVENT_IsPlayerFlag2Set, 0x10));

        // Type 16: the seventeenth registered global class, 80.
        PLAYER_RegisterGlobalStates();
        machine.SetBase(53);
        machine.Push(80);
        // The base state is still reported with 80 pushed on top of it, so this service and the
        // state-53 test look at the base, and only the type-16 test at what is pushed.
        EXPECT_EQ(c(412, EVENT_GetPlayerStateId), 53);
        EXPECT_TRUE(c(430, EVENT_IsPlayerState53));
        EXPECT_TRUE(c(413, EVENT_IsPlayerPushedType16));
        // The last push counts: 80 is still underneath, but 79 now lies over it.
        machine.Push(79);
        EXPECT_FALSE(c(413, EVENT_IsPlayerPushedType16));
        machine.SetBase(52);
        // A return state of 16 must not be mistaken for a pushed state of type 16.
        machine.machine.returnState = 16;
        EXPECT_FALSE(c(430, EVENT_IsPlayerState53));
        EXPECT_FALSE(c(413, EVENT_IsPlayerPushedType16)) << "nothing pushed";

        // Only the low eight bits are stored: 0x1AB becomes 0xAB.
        c(411, EVENT_SetPlayerByte, 0x1AB);
        EXPECT_EQ(data.levelByte, 0xAB);
    });
}

TEST_F(PlayerServicesTest, AMarkPointIsTouchedOnce) {
    BothWays([&](SlotCaller& c) {
        NewPlayer();
        Instance* post = Bare(1, Vector(100.0f, 0.0f, 0.0f));
        EXPECT_FALSE(c(397, EVENT_TouchPlayerMarkPoint, 1000, post)) << "no mark";
        data.markPoint = Vector(130.0f, 40.0f, 0.0f);  // 50 away
        // The distance runs from the post, not from the player at the origin: (30, 40) gives 50.
        // The limit is inclusive, so 49 misses and 50 touches.
        EXPECT_FALSE(c(397, EVENT_TouchPlayerMarkPoint, 49, post));
        EXPECT_TRUE(c(397, EVENT_TouchPlayerMarkPoint, 50, post));
        // The touch itself unsets the mark through its z, which is why the same call fails the
        // second time.
        EXPECT_EQ(data.markPoint.z, kPlayerMarkUnset);
        EXPECT_FALSE(c(397, EVENT_TouchPlayerMarkPoint, 50, post));
    });
}

// Heading 0 faces -y, 90 degrees +x.
TEST_F(PlayerServicesTest, ThePlayerAheadOfAnInstance) {
    // The player must be more than 10 ahead: 11 passes and exactly 10 does not. Height plays no
    // part, as the last case stands 500 up and still counts.
    const struct {
        Vector player;
        int32_t heading;
        bool ahead;
    } cases[] = {
        {Vector(0.0f, -11.0f, 0.0f), 0, true},   {Vector(0.0f, -10.0f, 0.0f), 0, false},
        {Vector(0.0f, 11.0f, 0.0f), 0, false},   {Vector(11.0f, 0.0f, 0.0f), 90, true},
        {Vector(11.0f, 0.0f, 0.0f), -90, false}, {Vector(0.0f, 11.0f, 500.0f), 180, true},
    };
    BothWays([&](SlotCaller& c) {
        Instance* instance = Bare(1, Vector(0.0f, 0.0f, 0.0f));
        for (const auto& k : cases) {
            NewPlayer(k.player);
            EXPECT_EQ(c(369, EVENT_IsPlayerAhead, instance, k.heading), k.ahead)
                << k.player.x << "," << k.player.y << " heading " << k.heading;
        }
        g_gameTracker.playerInstance = nullptr;
        EXPECT_FALSE(c(369, EVENT_IsPlayerAhead, instance, 0));
    });
}

TEST_F(PlayerServicesTest, RequestsToThePlayer) {
    BothWays([&](SlotCaller& c) {
        Instance* player = NewPlayer();
        c(414, EVENT_RequestPlayerGlobalState2);
        EXPECT_TRUE(s_heard.empty()) << "no target and nothing held";
        Instance* target = Bare(1);
        INSTANCE_RefSet(&data.currentTarget, target);
        c(414, EVENT_RequestPlayerGlobalState2);
        // With the current target gone, only the grab tool can justify the next request.
        data.currentTarget = InstanceRef{};
        // Her grab tool holds the target: it hangs on her.
        INSTANCE_RefSet(&data.grabToolTarget, target);
        target->parent = player;
        g_playerGrabbedTargetable = true;
        c(414, EVENT_RequestPlayerGlobalState2);
        g_playerGrabbedTargetable = false;
        c(414, EVENT_RequestPlayerGlobalState2);
        // The target was never attached: it hangs on her no longer.
        target->parent = nullptr;
        data.grabToolTarget = InstanceRef{};
        // Of the four requests two go through: the one with a current target and the one with a
        // held target while the grab flag is set. The last, with the flag cleared, sends nothing
        // although the target still hangs on her.
        ASSERT_EQ(s_heard.size(), 2u);
        for (const Heard& h : s_heard) {
            EXPECT_EQ(h.code, 0x40091u);
            EXPECT_EQ(h.payload, 2u);
        }
        s_heard.clear();
        c(415, EVENT_PostPlayerRestoreState);
        ASSERT_EQ(s_heard.size(), 1u);
        EXPECT_EQ(s_heard[0].code, 0x2004000u);

        s_noted.clear();
        // The recorder is set only around this one call. Other functions may be noted as well, so
        // the name is searched for and not compared with the whole list.
        g_callRecorder = Note;
        c(431, EVENT_ReleaseWeaponTarget);
        g_callRecorder = nullptr;
        EXPECT_NE(std::find(s_noted.begin(), s_noted.end(), "PLAYER_ReleaseWeaponTarget"), s_noted.end());
        EXPECT_EQ(player->flags & INSTANCE_FLAG_DEAD, 0u);
    });
}

TEST_F(PlayerServicesTest, PairedEnemies) {
    BothWays([&](SlotCaller& c) {
        EnemyRecord ra, rb;
        EnemyType10Data ta, tb;
        Instance* a = Enemy(&ra, &ta, nullptr);
        Instance* b = Enemy(&rb, &tb, nullptr);
        Instance* plain = Bare(1);
        EXPECT_FALSE(c(361, EVENT_PairEnemies, a, plain));
        rb.type10 = nullptr;
        EXPECT_FALSE(c(361, EVENT_PairEnemies, a, b)) << "without type-10 data";
        // A refused pairing changes neither side: b's missing data has to be noticed before a's
        // partner is written.
        EXPECT_EQ(INSTANCE_RefGet(&ta.partner), nullptr);
        rb.type10 = &tb;
        EXPECT_TRUE(c(361, EVENT_PairEnemies, a, b));
        EXPECT_EQ(INSTANCE_RefGet(&ta.partner), b);
        EXPECT_EQ(INSTANCE_RefGet(&tb.partner), a);
        EXPECT_EQ(INSTANCE_RefGet(&g_enemyPair[0]), a);
        EXPECT_EQ(INSTANCE_RefGet(&g_enemyPair[1]), b);
        // The pair is held by reference, so it reads as null once the enemy is removed, with no
        // need to clear it.
        INSTANCE_Remove(a, 0, 1);
        INSTANCE_Remove(b, 0, 1);
        EXPECT_EQ(INSTANCE_RefGet(&g_enemyPair[0]), nullptr);
    });
}

TEST_F(PlayerServicesTest, TheEnemysMovingPart) {
    BothWays([&](SlotCaller& c) {
        EnemyRecord record;
        EnemyType10Data type10;
        Instance* part = Bare(1, Vector(0.0f, 0.0f, 0.0f));
        Instance* enemy = Enemy(&record, &type10, part);
        c(424, EVENT_MoveEnemyPart, enemy, 10, -20, 30);
        EXPECT_EQ(part->position.y, -20.0f);
        PhysicsWorld* world = PHYS_CreateWorld(PhysicsLimits{1, 0, 0, 0, 0, 0, 0});
        part->physicsBody = PHYS_CreateBody(world);
        // With a body the move goes to the body; without one, as above, it goes to the part's
        // position.
        c(424, EVENT_MoveEnemyPart, enemy, 1, 2, 3);
        EXPECT_EQ(PHYS_GetBodyPosition(part->physicsBody).y, 2.0f);
        EXPECT_EQ(PHYS_GetBodyPosition(part->physicsBody).z, 3.0f);
        // The part lets go of the body before the world that holds it is destroyed.
        part->physicsBody = nullptr;
        PHYS_DestroyWorld(world);
        // Chosen to show that fractions are cut towards zero: -7.9 gives -7, where rounding down
        // would give -8, and 8.9 gives 8.
        part->position = Vector(-7.9f, 8.9f, 0.5f);
        int32_t& x = *InGameMemory(1);
        int32_t& y = *InGameMemory(1);
        int32_t& z = *InGameMemory(1);
        c(425, EVENT_GetEnemyPartPosition, enemy, &x, &y, &z);
        EXPECT_EQ(std::vector<int32_t>({x, y, z}), std::vector<int32_t>({-7, 8, 0}));

        // Without type-10 data nothing moves and nothing is written.
        record.type10 = nullptr;
        c(424, EVENT_MoveEnemyPart, enemy, 99, 99, 99);
        x = 5;
        c(425, EVENT_GetEnemyPartPosition, enemy, &x, &y, &z);
        EXPECT_EQ(x, 5);
        EXPECT_EQ(part->position.x, -7.9f);
    });
}

// x and y ease in (all the way at value = maximum); z rises from a quarter
// on, capped at the whole way.
TEST_F(PlayerServicesTest, TheEnemysPartIsBlendedBetweenTwoPoints) {
    // Takes and returns percent. At 50 it gives (25 × 0.37037)² − 90, about −4.3, so z lies below
    // its start there; at 100 the square alone is about 771.6 and the cap applies.
    auto expectedZ = [](float r) {
        return std::min(((r - 25.0f) * 0.37037036f) * ((r - 25.0f) * 0.37037036f) - 90.0f, 100.0f);
    };
    const struct {
        int32_t value, maximum;
        float x, z;  // shares of the way, in percent
    } cases[] = {
        {10, 10, 100.0f, expectedZ(100.0f)},
        {5, 10, 75.0f, expectedZ(50.0f)},
        {0, 10, 0.0f, expectedZ(0.0f)},
        {-10, -10, 100.0f, 100.0f},
    };
    BothWays([&](SlotCaller& c) {
        EnemyRecord record;
        EnemyType10Data type10;
        Instance* part = Bare(1);
        Instance* enemy = Enemy(&record, &type10, part);
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << k.value << "/" << k.maximum);
            c(429, EVENT_BlendEnemyPart, enemy,
              InGameMemory(EnemyBlendRecord{k.value, k.maximum, 100, 200, 300, 300, 0, 1300}));
            // The way is +200 in x, −200 in y and +1000 in z, hence 2, −2 and 10 per percent. At 5
            // of 10 the share is 75 percent, so x is 250 and y is 50. For −10 of −10 the signs
            // cancel and the part arrives fully.
            EXPECT_NEAR(part->position.x, 100.0f + 2.0f * k.x, 1e-3f);
            EXPECT_NEAR(part->position.y, 200.0f - 2.0f * k.x, 1e-3f);
            EXPECT_NEAR(part->position.z, 300.0f + 10.0f * k.z, 1e-2f);
        }
        EXPECT_FLOAT_EQ(expectedZ(100.0f), 100.0f);
        // A maximum of 0 leaves the part where it is.
        part->position = Vector(1.0f, 2.0f, 3.0f);
        testing::internal::CaptureStderr();
        c(429, EVENT_BlendEnemyPart, enemy, InGameMemory(EnemyBlendRecord{1, 0, 0, 0, 0, 10, 10, 10}));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("maximum of 0"), std::string::npos);
        EXPECT_EQ(part->position.x, 1.0f);
    });
}

}  // namespace
