// Switching the aim target by flicking the aim stick: the flick's direction
// is stored once the stick passes the flick length; targeting mode 0
// switches at once, modes 1 and 2 wait for a hard flick while the flick
// timer runs; one flick switches once, until the stick rests again.
#include <gtest/gtest.h>

#include <string>

#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"

namespace {

using namespace playertest;

constexpr int32_t kGunObject = 60;
constexpr uint32_t kPending = WEAPONCTRL_FLICK_PENDING, kUsed = WEAPONCTRL_FLICK_USED;

class StickFlickTest : public PlayerTest {
public:
    // Flick length 0.5, hard flick 0.9, 10 frames pending; a gun in slot 2,
    // aiming in the given targeting mode.
    void Start(int8_t mode, bool whileArmed = false) {
        PlayerKitTuning tuning;
        tuning.flickTime = 10.0f;
        tuning.flickLength = 0.5f;
        tuning.hardFlickLength = 0.9f;
        tuning.flickWhileArmed = whileArmed ? 1 : 0;
        kit.objects = {PLAYERKIT_Object("nyra", kNyra, tuning),
                       PLAYERKIT_EquipmentObject("gun", kGunObject, equiptest::Weapon(2, 0, 6))};
        Open();
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, 0.0f));
        ASSERT_NE(gPlayer, nullptr);
        PLAYER_SetSlotInstance(2, 0, equiptest::MakeEquipment(Born(Load(kGunObject)), true, 0, 6));
        gPlayer->weaponSlot = gPlayer->hudSlot = 2;
        gPlayer->targetingMode = mode;
        gPlayer->controlFlags = PLAYERCTRL_AIMING;
        gPlayer->flickTimer = -1.0f;
        g_gameTracker.timeMult = 1.0f;
    }
    static uint32_t Flags() { return gPlayer->controlFlags & (kPending | kUsed); }
};

// Frame by frame in mode 1: what the flags and the timer read after each
// stick position.
TEST_F(StickFlickTest, ModeOneWaitsForAHardFlick) {
    Start(1);
    struct Frame {
        float x, y;
        uint32_t flags;
        float timer;
        const char* what;
    } frames[] = {
        {0.3f, 0.0f, 0, 10.0f, "a small deflection starts the timer only"},
        {0.0f, -0.6f, kPending, 9.0f, "past the flick length: pending, the timer runs on"},
        {0.0f, -0.7f, kPending, 8.0f, "still short of a hard flick"},
        {0.0f, -0.95f, kUsed, 7.0f, "a hard flick switches"},
        {0.0f, -0.95f, kUsed, 6.0f, "held: no second switch"},
        {0.2f, 0.0f, kUsed, 5.0f, "not yet at rest"},
        {0.0f, 0.0f, 0, -1.0f, "at rest: re-armed"},
    };
    for (const Frame& f : frames) {
        PLAYER_UpdateStickFlick(Vector(f.x, f.y, 0.0f));
        EXPECT_EQ(Flags(), f.flags) << f.what;
        EXPECT_EQ(gPlayer->flickTimer, f.timer) << f.what;
    }
    // The stored direction is the stick's, made unit length.
    EXPECT_FLOAT_EQ(gPlayer->flickDirection.x, 0.0f);
    EXPECT_FLOAT_EQ(gPlayer->flickDirection.y, -1.0f);
}

TEST_F(StickFlickTest, APendingFlickLapsesWhenTheTimerRunsOut) {
    Start(2);
    PLAYER_UpdateStickFlick(Vector(0.6f, 0.0f, 0.0f));
    ASSERT_EQ(Flags(), kPending);
    // Ten frames of the flick timer: pending through the ninth, dropped at
    // the tenth.
    for (int frame = 1; frame < 10; ++frame) {
        PLAYER_UpdateStickFlick(Vector(0.6f, 0.0f, 0.0f));
        EXPECT_EQ(Flags(), kPending) << frame;
    }
    PLAYER_UpdateStickFlick(Vector(0.6f, 0.0f, 0.0f));
    EXPECT_EQ(Flags(), 0u);
    EXPECT_EQ(gPlayer->flickTimer, 0.0f);
}

// Mode 0 switches as soon as the direction is stored; a manual target in use
// is given up; an armed aim begins (with the switch while armed on).
TEST_F(StickFlickTest, ModeZeroSwitchesAtOnce) {
    Start(0, true);
    gPlayer->manualTargetTime = 5.0f;
    PLAYER_UpdateStickFlick(Vector(-0.6f, 0.0f, 0.0f));
    EXPECT_EQ(Flags(), kUsed);
    EXPECT_EQ(gPlayer->manualTargetTime, -1.0f);
    EXPECT_FLOAT_EQ(gPlayer->flickDirection.x, -1.0f);

    gPlayer->controlFlags = PLAYERCTRL_AIM_ARMED;
    gPlayer->flickTimer = -1.0f;
    PLAYER_UpdateStickFlick(Vector(0.6f, 0.0f, 0.0f));
    EXPECT_EQ(Flags(), kUsed);
    EXPECT_TRUE(gPlayer->controlFlags & PLAYERCTRL_AIMING) << "the armed aim began";
}

// While only armed, a deflection holds category 0's target for the flick's
// time.
TEST_F(StickFlickTest, AnArmedDeflectionHoldsTheTarget) {
    Start(1, true);
    gPlayer->controlFlags = PLAYERCTRL_AIM_ARMED;
    PlayerTargetCategory* category = PLAYER_GetTargetCategory(0);
    ASSERT_NE(category, nullptr);
    category->holdTimer = -1.0f;
    PLAYER_UpdateStickFlick(Vector(0.3f, 0.0f, 0.0f));
    EXPECT_EQ(Flags(), 0u);
    EXPECT_EQ(category->holdTimer, 10.0f);
}

// Outside the flick's conditions a deflected stick forgets any flick.
TEST_F(StickFlickTest, NoFlickOutsideItsConditions) {
    struct Case {
        int8_t mode;
        uint32_t aimFlags;
        const char* what;
    } cases[] = {
        {3, PLAYERCTRL_AIMING, "targeting mode 3"},
        {1, 0, "neither aiming nor armed"},
        {1, PLAYERCTRL_AIM_ARMED, "armed without the switch"},
    };
    Start(1, false);
    for (const Case& c : cases) {
        gPlayer->targetingMode = c.mode;
        gPlayer->controlFlags = c.aimFlags | kPending | kUsed;
        gPlayer->flickTimer = 4.0f;
        PLAYER_UpdateStickFlick(Vector(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(Flags(), kPending | kUsed) << c.what << ": a resting stick leaves them";
        PLAYER_UpdateStickFlick(Vector(0.95f, 0.0f, 0.0f));
        EXPECT_EQ(Flags(), 0u) << c.what;
        EXPECT_EQ(gPlayer->flickTimer, -1.0f) << c.what;
    }
}

}  // namespace
