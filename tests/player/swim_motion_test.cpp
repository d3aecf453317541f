// What moves her through water: the stroke speed easing toward its target,
// the swim push from her stroke and pitch less what she already does, the
// momentum she leaves with, the swim blend request, and her air: the
// refill at the surface, the drain below it and the drowning hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "anim/anim_section.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "objects/families/water.h"
#include "player/blend/interpo_blend.h"
#include "player/motion/motion.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_object.h"
#include "player/swim_motion.h"
#include "tests/objects/physob_test_kit.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;

constexpr int32_t kPool = 5;
constexpr int32_t kTar = 6;

// The heroine of the kit with two waters in her world: a pool she swims in
// and one she may not swim in; she is in the pool.
class SwimTest : public PlayerTest {
public:
    SwimTest() {
        savedFlags = g_gameTracker.gameFlags;
        savedTime = g_gameTracker.timeMult;
        savedFixed = g_gameTracker.timeMultFixed;
        savedCameraMode = g_camera.mode;
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.timeMultFixed = 4096.0f;
    }
    ~SwimTest() override {
        GAMEVAR_Set(kGameVarAirFrozen, 0.0f, false);
        g_gameTracker.gameFlags = savedFlags;
        g_gameTracker.timeMult = savedTime;
        g_gameTracker.timeMultFixed = savedFixed;
        g_camera.mode = savedCameraMode;
    }
    void Start(const PlayerKitTuning& tuning = {}) {
        kit.objects = {worldtest::Object("crate", kCrate), PLAYERKIT_Object("nyra", kNyra, tuning),
                       physobtest::Physical("pool", kPool, PHYSOBKIT_DataBlock(kPhysobWaterVolume)),
                       physobtest::Physical("tar", kTar, PHYSOBKIT_DataBlock(kPhysobWaterVolume))};
        Open();
        // Without a markup a water's surface lies 1 below where it is placed.
        pool = Born(Load(kPool), Vector(0.0f, 0.0f, -39.0f));
        KitWaterPlacement noSwim;
        noSwim.noSwim = 1;
        tarPlacement = PHYSOBKIT_WaterPlacement(noSwim);
        tar = INSTANCE_BirthObject(1, Vector(0.0f, 0.0f, -39.0f), Vector(0.0f, 0.0f, 0.0f), tarPlacement.data(),
                                   Load(kTar), 0, 0);
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, -100.0f));
        ASSERT_TRUE(pool && tar && player && gPlayer);
        machine = g_playerStateMachine;
        ASSERT_NE(machine, nullptr);
        machine->Step();
        machine->Step();
        for (StateFactory& f : machine->localFactoryTable) f = MakeLoggingState;
        object = machine->owner;
        d = gPlayer;
        d->waterVolume = pool;
        d->hurtTimer = 0.0f;
        g_stateLog.clear();
    }
    // One frame of the drain below the surface as the underwater state runs
    // it: the drain, a drowning hit when due, and the frame's damage tick.
    bool UnderwaterFrame() {
        PLAYER_DrainAir(true);
        const bool hit = PLAYER_ApplyDrowning(player);
        PLAYER_DamageTick(player);
        return hit;
    }

    Instance* pool = nullptr;
    Instance* tar = nullptr;
    std::vector<uint8_t> tarPlacement;
    PlayerData* d = nullptr;
    uint32_t savedFlags;
    float savedTime;
    float savedFixed;
    int16_t savedCameraMode;
};

TEST_F(SwimTest, TheSpeedEasesTowardItsTargetAndStopsOnIt) {
    Start();
    const struct {
        const char* what;
        float speed, target, rate, frameTime, after;
    } cases[] = {
        {"rate 0 keeps it", 2.0f, 10.0f, 0.0f, 1.0f, 2.0f},
        {"a step up", 2.0f, 10.0f, 3.0f, 1.0f, 5.0f},
        {"a negative rate steps by its size", 2.0f, 10.0f, -3.0f, 1.0f, 5.0f},
        {"a step past the target lands on it", 9.0f, 10.0f, 3.0f, 1.0f, 10.0f},
        {"a half frame down", 10.0f, 4.0f, 2.0f, 0.5f, 9.0f},
        {"down onto a target below", 5.0f, 4.0f, 2.0f, 1.0f, 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_gameTracker.timeMult = c.frameTime;
        d->swimSpeed = c.speed;
        d->swimSpeedTarget = c.target;
        d->swimSpeedRate = c.rate;
        PLAYER_UpdateSwimSpeed();
        EXPECT_EQ(d->swimSpeed, c.after);
    }
    // Out of water, or in water she may not swim in, it stays.
    for (Instance* water : {static_cast<Instance*>(nullptr), tar}) {
        d->waterVolume = water;
        d->swimSpeed = 2.0f;
        PLAYER_UpdateSwimSpeed();
        EXPECT_EQ(d->swimSpeed, 2.0f);
    }
}

TEST_F(SwimTest, TheTargetScalesWithHerAnimationsRateAndStopsHerAcceleration) {
    Start();
    AnimSection* section = PLAYER_BaseSection(player);
    ASSERT_NE(section, nullptr);
    player->acceleration = Vector(1.0f, 2.0f, 3.0f, 0.0f);
    const float rate = section->layerCount > 0 ? section->layers[section->currentLayer].rate : 1.0f;
    PLAYER_SetSwimSpeedTarget(player, 6.0f, -0.5f);
    EXPECT_EQ(d->swimSpeedTarget, 6.0f * rate);
    EXPECT_EQ(d->swimSpeedRate, -0.5f);
    EXPECT_TRUE(player->acceleration.IsNearZero());
    if (section->layerCount > 0) {
        section->SetPlaybackRate(2.0f);
        PLAYER_SetSwimSpeedTarget(player, 6.0f, 0.5f);
        EXPECT_EQ(d->swimSpeedTarget, 12.0f);
    }
}

// Her segment stands unturned: her stroke of speed s at pitch θ pushes
// along (0, -cos θ, -sin θ) × s, plus b upward, a quarter of it a frame
// (the kit's gain).
TEST_F(SwimTest, TheStrokeFollowsHerPitchAndTheSurfaceSendsHerUnderWhenSheDivesSteeply) {
    Start();
    const MotionRequest& push = g_playerMotionRequests[2];
    const struct {
        const char* what;
        float pitch, speed, b;
        uint32_t medium;
        Vector request;
        bool dives;
    } cases[] = {
        {"level, at the surface", 0.0f, 8.0f, 0.0f, kWaterMediumSurface, Vector(0.0f, -2.0f, 0.0f), false},
        {"level, rising", 0.0f, 8.0f, 4.0f, kWaterMediumDeep, Vector(0.0f, -2.0f, 1.0f), false},
        {"nose down below", 1.5707964f, 8.0f, 0.0f, kWaterMediumDeep, Vector(0.0f, 0.0f, -2.0f), false},
        {"nose down at the surface", 1.5707964f, 8.0f, 0.0f, kWaterMediumSurface, Vector(0.0f, 0.0f, -2.0f),
         true},
        // Wanting 5 down is not below the rise speed and its extra.
        {"gently down at the surface", 1.5707964f, 5.0f, 0.0f, kWaterMediumSurface, Vector(0.0f, 0.0f, -1.25f),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_stateLog.clear();
        player->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        d->pitchRotation.x = c.pitch;
        d->swimSpeed = c.speed;
        d->waterFlags = c.medium;
        g_playerMotionRequests[0].kind = kMotionRequestWorld;
        PLAYER_ApplySwimMotion(object, 1.0f, c.b);
        EXPECT_NEAR(push.vector.x, c.request.x, 1e-5f);
        EXPECT_NEAR(push.vector.y, c.request.y, 1e-5f);
        EXPECT_NEAR(push.vector.z, c.request.z, 1e-5f);
        EXPECT_EQ(push.kind, kMotionRequestWorld);
        EXPECT_FLOAT_EQ(push.strength, 0.75f);
        EXPECT_EQ(g_playerMotionRequests[0].kind, kMotionRequestOff);  // water holds her up
        const bool entered = std::find(g_stateLog.begin(), g_stateLog.end(), "enter 21 0") != g_stateLog.end();
        EXPECT_EQ(entered, c.dives);
        EXPECT_FALSE(d->waterFlags & kWaterInCurrent);  // still water
    }
}

// Sinking at 3 a frame while wanting to hold still: in water she swims in
// the push makes up the sinking; in water she may not swim in it does not.
TEST_F(SwimTest, OnlyWaterSheSwimsInMakesUpWhatSheAlreadyDoes) {
    Start();
    for (Instance* water : {pool, tar}) {
        d->waterVolume = water;
        d->waterFlags = kWaterMediumDeep;
        d->pitchRotation.x = 0.0f;
        d->swimSpeed = 0.0f;
        player->velocity = Vector(0.0f, 0.0f, -3.0f, 0.0f);
        PLAYER_SetMotionRequest(&g_playerMotionRequests[2], 9.0f, 9.0f, 9.0f, kMotionRequestLocal, 0.0f);
        PLAYER_ApplySwimMotion(object, 1.0f, 0.0f);
        if (water == pool) {
            EXPECT_NEAR(g_playerMotionRequests[2].vector.z, 0.75f, 1e-5f);
        } else {
            // Nothing wanted: the last push stands.
            EXPECT_EQ(g_playerMotionRequests[2].vector.z, 9.0f);
            EXPECT_EQ(g_playerMotionRequests[2].kind, kMotionRequestLocal);
        }
    }
    // Out of water nothing is pushed and the current is forgotten.
    d->waterVolume = nullptr;
    d->waterFlags = kWaterInCurrent | kWaterMediumDeep;
    g_playerMotionRequests[0].kind = kMotionRequestWorld;
    PLAYER_ApplySwimMotion(object, 1.0f, 4.0f);
    EXPECT_EQ(d->waterFlags, kWaterMediumDeep);
    EXPECT_EQ(g_playerMotionRequests[0].kind, kMotionRequestWorld);
}

TEST_F(SwimTest, SheLeavesWithHerLastMoveAsMomentum) {
    Start();
    const struct {
        const char* what;
        Vector move;
        float frameTime;
        bool neverUp;
        Vector push;
        float decay;
    } cases[] = {
        // 400/4096 of the kit's surfacing momentum.
        {"a half frame's move", Vector(2.0f, 0.0f, 1.0f), 0.5f, false, Vector(4.0f, 0.0f, 2.0f), 0.09765625f},
        {"never up", Vector(2.0f, 0.0f, 1.0f), 0.5f, true, Vector(4.0f, 0.0f, 0.0f), 0.09765625f},
        {"down is kept", Vector(0.0f, 3.0f, -1.0f), 1.0f, true, Vector(0.0f, 3.0f, -1.0f), 0.09765625f},
        {"still", Vector(0.0f, 0.0f, 0.0f), 1.0f, false, Vector(0.0f, 0.0f, 0.0f), 0.0f},
        {"a frame of no time", Vector(2.0f, 0.0f, 1.0f), 0.0f, false, Vector(0.0f, 0.0f, 0.0f), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_gameTracker.timeMult = c.frameTime;
        d->pushDecay = 0.0f;
        player->previousPosition = player->position;
        player->position.x += c.move.x;
        player->position.y += c.move.y;
        player->position.z += c.move.z;
        PLAYER_CarrySwimMomentum(object, c.neverUp);
        EXPECT_FLOAT_EQ(d->pushVelocity.x, c.push.x);
        EXPECT_FLOAT_EQ(d->pushVelocity.y, c.push.y);
        EXPECT_FLOAT_EQ(d->pushVelocity.z, c.push.z);
        EXPECT_FLOAT_EQ(d->pushDecay, c.decay);
    }
    // A decay already under way is kept.
    g_gameTracker.timeMult = 1.0f;
    d->pushDecay = 0.5f;
    player->previousPosition = player->position;
    player->position.x += 1.0f;
    PLAYER_CarrySwimMomentum(object, false);
    EXPECT_EQ(d->pushDecay, 0.5f);
}

TEST_F(SwimTest, OnlyOneSwimPhaseWithAFastStrokeAskedForRaisesTheBlendRequest) {
    Start();
    InterpoBlend* saved = d->blend;
    InterpoBlend blend(player, nullptr, 0);
    d->blend = &blend;
    const struct {
        uint32_t flags;
        bool requested;
    } cases[] = {
        {kWaterPhaseRest | kWaterFastRequested, true},
        {kWaterPhasePlunge | kWaterFastRequested | kWaterMediumDeep, true},
        {kWaterPhaseRest | kWaterPhaseSlow | kWaterFastRequested, false},  // two phases mid-change
        {kWaterPhaseRest, false},
        {kWaterFastRequested, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        blend.requestedVariant = -1;
        d->waterFlags = c.flags;
        PLAYER_RequestWaterBlend();
        EXPECT_EQ(blend.requestedVariant, c.requested ? 13 : -1);
    }
    // Setting the fast phase drops the request it answers.
    d->waterFlags = kWaterMediumDeep | kWaterPhaseSlow | kWaterFastRequested;
    PLAYER_SetWaterPhase(kWaterPhaseFast);
    EXPECT_EQ(d->waterFlags, kWaterMediumDeep | kWaterPhaseFast);
    d->blend = saved;
}

// The kit's air: 600 frames full, refilled from empty in 90.
TEST_F(SwimTest, AirRefillsOverItsFramesAndAStepPastFullIsTakenBackNextFrame) {
    Start();
    d->air = 0.0f;
    for (int32_t frame = 0; frame < 45; ++frame) PLAYER_RefillAir();
    EXPECT_NEAR(d->air, 300.0f, 0.01f);  // half the frames, half the air
    d->air = 595.0f;
    PLAYER_RefillAir();
    EXPECT_NEAR(d->air, 595.0f + 600.0f / 90.0f, 1e-3f);
    PLAYER_ShowAir();
    EXPECT_NEAR(GAMEVAR_Get(kGameVarAirShown), (595.0f + 600.0f / 90.0f) / 6.0f, 1e-3f);
    PLAYER_RefillAir();
    EXPECT_EQ(d->air, 600.0f);
    PLAYER_ShowAir();
    EXPECT_EQ(GAMEVAR_Get(kGameVarAirShown), 100.0f);
    // Variable 43 freezes it both ways.
    GAMEVAR_Set(kGameVarAirFrozen, 1.0f, false);
    d->air = 10.0f;
    PLAYER_RefillAir();
    PLAYER_DrainAir(false);
    EXPECT_EQ(d->air, 10.0f);
}

// Air values of 0 divide nothing: no refill frames fill her at once, no
// full air shows none.
void CheckAirWithout(SwimTest* test, int16_t full, int16_t refill, float airAfter, float shown) {
    PlayerKitTuning tuning;
    tuning.air[0] = full;
    tuning.air[1] = refill;
    test->Start(tuning);
    PlayerData* d = gPlayer;
    ASSERT_NE(d, nullptr);
    d->air = 10.0f;
    PLAYER_RefillAir();
    EXPECT_EQ(d->air, airAfter);
    PLAYER_ShowAir();
    EXPECT_EQ(GAMEVAR_Get(kGameVarAirShown), shown);
}

TEST_F(SwimTest, WithoutRefillFramesAirFillsAtOnce) {
    CheckAirWithout(this, 600, 0, 600.0f, 100.0f);
}

TEST_F(SwimTest, WithoutFullAirNoneIsShown) {
    CheckAirWithout(this, 0, 90, 0.0f, 0.0f);
}

// Drowning: 10 of her 100 health every 60 frames once the air is gone.
TEST_F(SwimTest, DrowningHitsEveryIntervalWhileTheAirStaysGone) {
    Start();
    ASSERT_TRUE(g_gameTracker.gameFlags & kGameFlagHealthActive);
    d->air = 0.0f;
    std::vector<int32_t> hitFrames;
    for (int32_t frame = 1; frame <= 180; ++frame) {
        if (UnderwaterFrame()) hitFrames.push_back(frame);
        EXPECT_GT(d->air, -60.0f);
        EXPECT_LE(d->air, 0.0f);
    }
    EXPECT_EQ(hitFrames, (std::vector<int32_t>{60, 120, 180}));
    EXPECT_FLOAT_EQ(d->health, 70.0f);
}

TEST_F(SwimTest, TheStillCameraStopsTheDrainBelowButNotInThePlunge) {
    Start();
    g_camera.mode = 4;
    d->air = 50.0f;
    PLAYER_DrainAir(true);
    EXPECT_EQ(d->air, 50.0f);
    PLAYER_DrainAir(false);
    EXPECT_EQ(d->air, 49.0f);
    g_camera.mode = 2;
    PLAYER_DrainAir(true);
    EXPECT_EQ(d->air, 48.0f);
}

// The air line: a value reaching a tenth prints it, leaving one does not,
// and a frame passing several names the one it stopped nearest.
TEST(SwimAirLineTest, ATenthReachedPrintsItsLineOnce) {
    struct Case {
        float before, after;
        const char* line;
    } cases[] = {
        {100.0f, 99.8f, ""},                    // leaves 100: no tenth reached
        {90.1f, 89.9f, "Player air: 90%\n"},   // falls past 90
        {80.2f, 80.0f, "Player air: 80%\n"},   // lands on 80
        {80.0f, 79.9f, ""},                     // already shown at 80
        {75.0f, 0.0f, "Player air: 0%\n"},     // emptied at once: the lowest
        {99.9f, 100.0f, "Player air: 100%\n"}, // the refill reaches full
        {0.0f, 100.0f, "Player air: 100%\n"},  // set full at once
        {99.9f, 100.4f, "Player air: 100%\n"}, // the refill steps past full
        {100.4f, 100.0f, ""},                   // and is brought back to it
        {33.0f, 36.0f, ""},
        {50.0f, 50.0f, ""},
        {0.0f, -5.0f, ""},                      // below empty stays at 0
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        PLAYER_NoteAirTenth(c.before, c.after);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.before << " -> " << c.after;
    }
}

}  // namespace
