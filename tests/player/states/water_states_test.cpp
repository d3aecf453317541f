// The water states on the kit heroine in a kit pool: how each takes her
// air on entry, the plunge's steering after a rolled jump, drowning into
// the death state, the still camera under water, and water she cannot
// swim in.
#include <gtest/gtest.h>

#include <algorithm>

#include "camera/camera.h"
#include "core/game_variables.h"
#include "player/motion/motion.h"
#include "player/player_damage.h"
#include "player/player_object.h"
#include "player/states/water_states.h"
#include "player/swim_motion.h"
#include "player/world/water_level.h"
#include "tests/objects/physob_test_kit.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;

constexpr int32_t kPool = 5;

class WaterStateTest : public PlayerTest {
public:
    WaterStateTest() {
        savedTime = g_gameTracker.timeMult;
        savedFixed = g_gameTracker.timeMultFixed;
        savedCameraMode = g_camera.mode;
        savedFlags = g_gameTracker.gameFlags;
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.timeMultFixed = 4096.0f;
    }
    ~WaterStateTest() override {
        g_gameTracker.timeMult = savedTime;
        g_gameTracker.timeMultFixed = savedFixed;
        g_camera.mode = savedCameraMode;
        g_gameTracker.gameFlags = savedFlags;
    }
    void Start() {
        kit.objects = {worldtest::Object("crate", kCrate), PLAYERKIT_Object("nyra", kNyra, {}),
                       physobtest::Physical("pool", kPool, PHYSOBKIT_DataBlock(kPhysobWaterVolume))};
        Open();
        // Without a markup a water's surface lies 1 below where it is placed.
        pool = Born(Load(kPool), Vector(0.0f, 0.0f, -39.0f));
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, -300.0f));
        ASSERT_TRUE(pool && player && gPlayer);
        machine = g_playerStateMachine;
        ASSERT_NE(machine, nullptr);
        machine->Step();
        machine->Step();
        // The water states are real; every other local logs what it is told.
        for (int32_t i = 0; i < kPlayerLocalStates; ++i)
            if (i < 17 || i > 21) machine->localFactoryTable[i] = MakeLoggingState;
        object = machine->owner;
        d = gPlayer;
        d->waterVolume = pool;
        d->waterSurfaceHeight = -40.0f;
        d->hurtTimer = 0.0f;
        g_stateLog.clear();
    }
    int32_t Local() const { return machine->BaseIndex(); }

    Instance* pool = nullptr;
    PlayerData* d = nullptr;
    float savedTime;
    float savedFixed;
    int16_t savedCameraMode;
    uint32_t savedFlags;
};

TEST_F(WaterStateTest, EachWaterStateTakesHerAirOnEntryItsOwnWay) {
    Start();
    const struct {
        int32_t local;
        float before, after;
    } cases[] = {
        {17, -25.0f, 0.0f},  // after running out below: she starts from none
        {17, 200.0f, 200.0f},
        {18, -5.0f, 0.0f},
        {20, 900.0f, 600.0f},  // lowered to the kit's full air
        {20, -5.0f, -5.0f},
        {21, 900.0f, 600.0f},
        {19, 12.0f, 600.0f},  // climbing out fills her
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        Base(33);
        d->air = c.before;
        Base(c.local);
        EXPECT_EQ(d->air, c.after);
        EXPECT_FLOAT_EQ(GAMEVAR_Get(kGameVarAirShown), c.after / 6.0f);
    }
}

TEST_F(WaterStateTest, APlungeAfterARolledJumpAlwaysSteersByTheStick) {
    Start();
    const struct {
        int32_t jumpKind;
        uintptr_t argument;
        int32_t controlMode;
        uint8_t rises;
    } cases[] = {
        {1, 1, 0, 1},
        {19, 1, 2, 0},
        {23, 1, 2, 0},
        {1, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jumpKind);
        Base(33);
        d->jumpKind = c.jumpKind;
        Base(20, c.argument);
        EXPECT_EQ(d->controlMode, c.controlMode);
        EXPECT_EQ(d->riseToSurface, c.rises);
        EXPECT_EQ(d->waterFlags & kWaterMediumMask, kWaterMediumDeep);
        EXPECT_EQ(d->waterFlags & kWaterPhaseMask, kWaterPhasePlunge);
        EXPECT_EQ(d->contactFlags, 0x40000u);
    }
}

// The kit drowns her 10 of 100 every 60 frames past empty: from 30 health
// the third hit kills her, and she goes into the death state as drowned.
TEST_F(WaterStateTest, DrowningUnderWaterEndsInTheDeathStateAsDrowned) {
    Start();
    ASSERT_TRUE(g_gameTracker.gameFlags & kGameFlagHealthActive);
    Base(21);
    d->air = 0.0f;
    d->health = 30.0f;
    int32_t frames = 0;
    while (Local() == 21 && frames < 400) {
        machine->Step();
        PLAYER_DamageTick(player);
        ++frames;
    }
    EXPECT_EQ(frames, 180);
    EXPECT_EQ(Local(), 16);
    EXPECT_NE(std::find(g_stateLog.begin(), g_stateLog.end(), "enter 16 1"), g_stateLog.end());
    EXPECT_LE(d->health, 0.0f);
    EXPECT_EQ(d->swimSpeed, 0.0f);
}

TEST_F(WaterStateTest, TheStillCameraSavesHerAirBelowButNotInThePlunge) {
    Start();
    g_camera.mode = 4;
    const struct {
        int32_t local;
        float after;
    } cases[] = {{21, 100.0f}, {20, 99.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        Base(c.local);
        d->air = 100.0f;
        machine->Step();
        EXPECT_EQ(d->air, c.after);
    }
}

TEST_F(WaterStateTest, WithoutTheSwimAbilityTheWaterKillsHer) {
    Start();
    for (int32_t local : {17, 20, 21}) {
        SCOPED_TRACE(local);
        Base(local);
        d->health = 100.0f;
        d->abilityFlags = 0;
        PlayerWaterStatus status{};
        status.bodyDepth = -100.0f;
        status.surfaceHeight = -40.0f;
        StateMessage message{0x4020000, reinterpret_cast<uintptr_t>(&status)};
        machine->DispatchMessage(&message);
        EXPECT_EQ(d->health, 0.0f);
        d->abilityFlags = 0x2;
    }
}

}  // namespace
