// The level's hold on the heroine: what each level event does to her while
// a script runs her, the walk to a point and its arrival radius at a slow
// frame, the item a script puts in her hand, and the weapon stance's
// answer to damage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "camera/camera.h"
#include "player/equipment/equipment.h"
#include "core/memory/ptr32.h"
#include "player/look/look_at.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/states/script_states.h"
#include "tests/player/player_test_kit.h"
#include "world/messages/message_guard.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

using namespace playertest;

constexpr int32_t kScript = 10, kScriptMove = 11, kStance = 30;

// Three floats in the message ring, as level code hands them.
uintptr_t Point(float x, float y, float z) {
    auto* v = static_cast<float*>(MSG_Alloc(3 * sizeof(float)));
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return MSG_Word(v);
}

class ScriptStatesTest : public PlayerTest {
public:
    ~ScriptStatesTest() override {
        g_gameTracker.timeMult = savedTimeMult;
        g_gameTracker.gameFlags = savedGameFlags;
    }
    void Prepare() {
        Birth();
        machine->localFactoryTable[kScript] = PLAYER_MakeState<PlayerStateLevelScript>;
        machine->localFactoryTable[kScriptMove] = PLAYER_MakeState<PlayerStateLevelScriptMove>;
        machine->localFactoryTable[kStance] = PLAYER_MakeState<PlayerStateWeaponIdle>;
        g_gameTracker.timeMult = 1.0f;
    }
    void Send(uint32_t code, uintptr_t data) {
        MSG_QueueAdd(&object->pending, code, data, 0);
        machine->Step();
    }
    float savedTimeMult = g_gameTracker.timeMult;
    uint32_t savedGameFlags = g_gameTracker.gameFlags;
};

// Each event sent while the script holds her: the state she is in after it
// and what it changed.
TEST_F(ScriptStatesTest, LevelEventsUnderScriptControl) {
    Prepare();
    struct Case {
        const char* what;
        uint32_t code;
        std::function<uintptr_t()> data;
        int32_t state;
        std::function<bool(const Instance*, const PlayerData&)> effect;
    } cases[] = {
        {"turn rate", 0x40021, [] { return uintptr_t(12); }, kScript,
         [](const Instance*, const PlayerData& d) { return d.turnRate == 12.0f; }},
        {"face heading", 0x4000D, [] { return Point(0.0f, 0.0f, 1.25f); }, kScript,
         [](const Instance*, const PlayerData& d) { return d.turnPoint.z == 1.25f; }},
        {"face point", 0x40018, [] { return Point(5.0f, 6.0f, 7.0f); }, kScript,
         [](const Instance*, const PlayerData& d) { return d.turnPoint.x == 5.0f && d.turnPoint.y == 6.0f; }},
        {"set heading", 0x4000B, [] { return Point(9.0f, 9.0f, 2.5f); }, kScript,
         [](const Instance* p, const PlayerData&) { return std::fabs(p->rotation.z - 2.5f) < 1e-5f; }},
        // 7 units a frame at two frames' time: 14.
        {"slide along x", 0x40053, [] { return uintptr_t(7); }, kScript,
         [](const Instance* p, const PlayerData&) { return std::fabs(p->position.x - 114.0f) < 1e-4f; }},
        {"float", 0x40035, [] { return uintptr_t(0); }, kScript,
         [](const Instance*, const PlayerData&) { return gPlayerMotionMode == 0 && (gPlayerMoveFlags & 8); }},
        {"hit while scripted", 0x1000000, [] { return uintptr_t(0); }, kScript,
         [](const Instance*, const PlayerData&) { return true; }},
        {"a bad payload is ignored", 0x40018, [] { return uintptr_t(0x20); }, kScript,
         [](const Instance*, const PlayerData& d) { return d.turnPoint.x == 0.0f; }},
        {"move to", 0x4000C, [] { return Point(90000.0f, 0.0f, 0.0f); }, kScriptMove,
         [](const Instance*, const PlayerData& d) { return d.scriptMoveTarget.x == 90000.0f; }},
        {"take over again", 0x4000E, [] { return Point(0.0f, 0.0f, 0.0f); }, kScript,
         [](const Instance*, const PlayerData&) { return g_playerStateMachine->returnState == 10; }},
        {"hand back", 0x4000E, [] { return uintptr_t(0); }, kGroundMove,
         [](const Instance*, const PlayerData& d) { return g_playerStateMachine->returnState == 33 && d.hurtTimer == 30.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Base(kScript);
        player->position = Vector(100.0f, 0.0f, 0.0f);
        gPlayer->turnPoint = Vector(0.0f, 0.0f, 0.0f);
        g_gameTracker.timeMult = std::string(c.what) == "slide along x" ? 2.0f : 1.0f;
        testing::internal::CaptureStderr();
        if (c.data() == 0x20) {
            // A wild word from level code meets the guard where it enters.
            const OutsideMessage from(c.code, 0x20, player, "level event");
            if (from.Accepted()) Send(c.code, from.Word());
        } else {
            Send(c.code, c.data());
        }
        const std::string lines = testing::internal::GetCapturedStderr();
        g_gameTracker.timeMult = 1.0f;
        EXPECT_EQ(machine->BaseIndex(), c.state);
        EXPECT_TRUE(c.effect(player, *gPlayer));
        if (c.data() == 0x20) EXPECT_NE(lines.find("level event (message 0x40018"), std::string::npos) << lines;
    }
}

// Her stride is how far her root segment lies from her position; the
// arrival radius is four strides, and a frame of twice the time halves the
// stride. With the root 10 to the side, a point 30 away is reached at the
// normal rate (radius 40) but not at half rate (radius 20).
TEST_F(ScriptStatesTest, TheArrivalRadiusScalesWithTheFrameFactor) {
    Prepare();
    struct Case {
        float factor;
        float distance;
        bool arrives;
    } cases[] = {{1.0f, 30.0f, true}, {2.0f, 30.0f, false}, {2.0f, 15.0f, true}, {1.0f, 45.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " " << c.distance);
        Base(kScript);
        player->position = Vector(0.0f, 0.0f, 0.0f);
        Matrix* root = INSTANCE_SegmentMatrixAt(player, 0, nullptr);
        ASSERT_NE(root, nullptr);
        root->m[3][0] = 10.0f;
        root->m[3][1] = 0.0f;
        root->m[3][2] = 0.0f;
        // The walk starts and is tested in the same frame.
        g_gameTracker.timeMult = c.factor;
        Send(0x4000C, Point(0.0f, c.distance, 0.0f));
        g_gameTracker.timeMult = 1.0f;
        EXPECT_EQ(machine->BaseIndex(), c.arrives ? kScript : kScriptMove);
    }
}

// An item a script put in her hand stays while the script moves her
// between its two states and goes when she leaves them.
TEST_F(ScriptStatesTest, TheScriptsHeldItemOutlastsMovesButNotTheEnd) {
    Prepare();
    Base(kScript);
    Send(0x4003E, 0);
    EXPECT_EQ(gPlayer->forcedDraw, 1);
    Send(0x4000C, Point(500.0f, 0.0f, 0.0f));
    ASSERT_EQ(machine->BaseIndex(), kScriptMove);
    EXPECT_EQ(gPlayer->forcedDraw, 1);
    Send(0x100000, 0);
    ASSERT_EQ(machine->BaseIndex(), kScript);
    EXPECT_EQ(gPlayer->forcedDraw, 1);
    Send(0x4000E, 0);
    EXPECT_EQ(machine->BaseIndex(), kGroundMove);
    EXPECT_EQ(gPlayer->forcedDraw, 0);
}

// The stance takes a hurt from the world (no attacker) only while health
// counts, and then leaves; a blow from an attacker is swallowed either way.
TEST_F(ScriptStatesTest, TheWeaponStanceTakesOnlyAHurtWithoutAttacker) {
    Prepare();
    struct Case {
        bool attacker;
        bool healthActive;
        bool applied;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attacker << c.healthActive);
        Base(kStance);
        machine->returnState = -1;
        gPlayer->health = 100.0f;
        gPlayer->hurtTimer = 0.0f;
        g_gameTracker.gameFlags = c.healthActive ? (savedGameFlags | kGameFlagHealthActive)
                                                 : (savedGameFlags & ~kGameFlagHealthActive);
        HitPayload* hit = MSG_NewHit(c.attacker ? player : nullptr, nullptr, 0, 10.0f, 0, 0, 0, 0, 1, 0, 0, 0,
                                     nullptr, nullptr, 0, 0, 0, nullptr, 0, 1.0f);
        Send(0x1000000, MSG_Word(hit));
        EXPECT_EQ(machine->BaseIndex(), c.applied ? kGroundMove : kStance);
        EXPECT_EQ(gPlayer->health < 100.0f, c.applied);
    }
}

// The walk turns her to its point as it starts: heading 0 looks along -y
// and a quarter turn looks along +x.
TEST_F(ScriptStatesTest, TheWalkTurnsHerTowardsItsPoint) {
    Prepare();
    const float pi = 3.14159265f;
    struct Case {
        float x, y;
        float heading;
    } cases[] = {{0.0f, -300.0f, 0.0f}, {300.0f, 0.0f, pi / 2}, {0.0f, 300.0f, pi}, {-300.0f, 0.0f, 3 * pi / 2},
                 {300.0f, 300.0f, 3 * pi / 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        Base(kScript);
        player->position = Vector(50.0f, 50.0f, 0.0f);
        player->rotation.z = 1.0f;
        // Her root where she stands: no stride, so she never arrives.
        Matrix* root = INSTANCE_SegmentMatrixAt(player, 0, nullptr);
        ASSERT_NE(root, nullptr);
        root->m[3][0] = root->m[3][1] = 50.0f;
        root->m[3][2] = 0.0f;
        Send(0x4000C, Point(50.0f + c.x, 50.0f + c.y, 0.0f));
        ASSERT_EQ(machine->BaseIndex(), kScriptMove);
        EXPECT_NEAR(std::remainder(player->rotation.z - c.heading, 2 * pi), 0.0f, 1e-4f);
    }
}

// A level script takes her out of a slow-motion focus at once: normal time,
// nothing left to run out.
TEST_F(ScriptStatesTest, TheScriptEndsAFocusUnderWay) {
    Prepare();
    const float savedScale = g_gameTracker.timeScale;
    gPlayer->controlFlags |= PLAYERCTRL_FOCUS;
    gPlayer->focus.remaining = 12.0f;
    g_gameTracker.timeScale = 0.3f;
    Base(kScript);
    EXPECT_EQ(gPlayer->controlFlags & PLAYERCTRL_FOCUS, 0u);
    EXPECT_EQ(g_gameTracker.timeScale, 1.0f);
    EXPECT_EQ(gPlayer->focus.remaining, 0.0f);
    g_gameTracker.timeScale = savedScale;
}

// The item of her item slot goes into her hand on the level's word and
// back to its holster on the next, though the script states keep other
// code from drawing or holstering.
TEST_F(ScriptStatesTest, ALevelEventPutsHerItemInHerHandAndBack) {
    Prepare();
    constexpr int32_t kItemSlot = 5;
    Instance* item = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));
    ASSERT_NE(item, nullptr);
    PLAYER_SetSlotInstance(kItemSlot, 0, item);
    gPlayer->itemSlot = gPlayer->heldSlot = kItemSlot;
    Base(kScript);
    PLAYER_DrawWeaponsToHands(kItemSlot);
    EXPECT_EQ(gPlayer->controlFlags & PLAYERCTRL_IN_HANDS, 0u);
    Send(0x4003E, 0);
    EXPECT_NE(gPlayer->controlFlags & PLAYERCTRL_IN_HANDS, 0u);
    EXPECT_EQ(PLAYER_GetHeldWeaponObject(0), item);
    Send(0x4003F, 0);
    EXPECT_EQ(gPlayer->controlFlags & PLAYERCTRL_IN_HANDS, 0u);
    PLAYER_SetSlotInstance(kItemSlot, 0, nullptr);
}

// The stance holds the camera in its aim view while she stands in it and
// lets it go when she leaves.
TEST_F(ScriptStatesTest, TheStanceHoldsTheCameraAimWhileItRuns) {
    Prepare();
    g_camera.holdWords[1] = 0;
    Base(kStance);
    EXPECT_EQ(g_camera.holdWords[1], 1);
    PLAYER_SetState(machine, kGroundMove, 0);
    EXPECT_EQ(g_camera.holdWords[1], 0);
}

// Her object's tuning as loaded, written by the test.
template <class T>
void PutInBlock(Instance* player, uint32_t offset, T value) {
    auto* block = const_cast<uint8_t*>(player->object->dataBlock.Get());
    memcpy(block + offset, &value, sizeof value);
}

// The script hands her own movement profile back to her (a stance she left
// it in may have swapped it): both the current and the default become the
// one her tuning names.
TEST_F(ScriptStatesTest, TheScriptTakesHerOwnMovementProfile) {
    Prepare();
    // Two profiles in game memory; her tuning names the second.
    auto* profiles = static_cast<uint8_t*>(MSG_Alloc(64));
    ASSERT_NE(profiles, nullptr);
    PutInBlock<uint32_t>(player, 20, PTR32_Address(profiles));
    PutInBlock<uint32_t>(player, 24, PTR32_Address(profiles + 32));
    gPlayer->moveProfile = gPlayer->activeMoveProfile = profiles;
    Base(kScript);
    EXPECT_EQ(gPlayer->moveProfile, profiles + 32);
    EXPECT_EQ(gPlayer->activeMoveProfile, profiles + 32);
}

// While her full-body animation is one of the two walking ones its root
// drive sets her stride (the drive speed her tuning gives it), not her
// root segment: the arrival radius is four of them, per frame. Her root
// lies where she stands, so without the drive she never arrives.
TEST_F(ScriptStatesTest, TheWalksStrideIsTheRootDriveOfAWalkingAnimation) {
    Prepare();
    PutInBlock<float>(player, 56, 10.0f);  // animation 135
    PutInBlock<float>(player, 60, 5.0f);   // animation 73
    struct Case {
        int32_t animation;
        float factor;
        float distance;
        bool arrives;
    } cases[] = {{135, 1.0f, 39.0f, true}, {135, 1.0f, 41.0f, false}, {73, 1.0f, 19.0f, true},
                 {73, 1.0f, 21.0f, false}, {135, 2.0f, 21.0f, false}, {135, 2.0f, 19.0f, true},
                 {68, 1.0f, 5.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.animation << " " << c.factor << " " << c.distance);
        Base(kScript);
        player->position = Vector(0.0f, 0.0f, 0.0f);
        Matrix* root = INSTANCE_SegmentMatrixAt(player, 0, nullptr);
        ASSERT_NE(root, nullptr);
        root->m[3][0] = root->m[3][1] = root->m[3][2] = 0.0f;
        gPlayer->animLayers.fullBodyIndex = c.animation;
        g_gameTracker.timeMult = c.factor;
        Send(0x4000C, Point(0.0f, c.distance, 0.0f));
        g_gameTracker.timeMult = 1.0f;
        EXPECT_EQ(machine->BaseIndex(), c.arrives ? kScript : kScriptMove);
        gPlayer->animLayers.fullBodyIndex = -1;
    }
}

// The head look waits while a script holds her: a running look stops as
// the script starts and nothing starts it while she stands under the
// script (a walk hands the look back to its owner); when the script hands
// her back the look is off but free to start again.
TEST_F(ScriptStatesTest, TheHeadLookWaitsForTheScriptsEnd) {
    Prepare();
    PlayerHeadLook saved = g_playerHeadLook;
    g_playerHeadLook = PlayerHeadLook{};
    PLAYER_StartHeadLook(&g_playerHeadLook, false);
    ASSERT_EQ(g_playerHeadLook.active, 1);
    Base(kScript);
    EXPECT_EQ(g_playerHeadLook.active, 0);
    PLAYER_StartHeadLook(&g_playerHeadLook, false);
    EXPECT_EQ(g_playerHeadLook.active, 0) << "held off while the script runs";
    Send(0x4000C, Point(500.0f, 0.0f, 0.0f));
    ASSERT_EQ(machine->BaseIndex(), kScriptMove);
    Send(0x4000E, 0);
    ASSERT_EQ(machine->BaseIndex(), kGroundMove);
    EXPECT_EQ(g_playerHeadLook.active, 0);
    PLAYER_StartHeadLook(&g_playerHeadLook, false);
    EXPECT_EQ(g_playerHeadLook.active, 1);
    g_playerHeadLook = saved;
}

}  // namespace
