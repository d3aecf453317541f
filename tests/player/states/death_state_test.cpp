// The death state: how long each death kind runs and fades, the second
// death that changes nothing, and the finish once the screen is black.
#include <gtest/gtest.h>

#include <string>

#include "core/fade_channels.h"
#include "core/loop/game_frame.h"
#include "world/game_tracker.h"
#include "player/player.h"
#include "player/player_object.h"
#include "player/states/damage_states.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;

constexpr int32_t kDeath = 16;

class DeathTest : public PlayerTest {
public:
    DeathTest() { g_gameTracker.timeMult = 1.0f; }
    ~DeathTest() override {
        g_playerGlobalFlags = 0;
        GAMELOOP_ClearFadeChannels();
    }
    void Start() {
        Birth();
        ASSERT_NE(machine, nullptr);
        machine->localFactoryTable[kDeath] = PLAYER_MakeState<PlayerStateDeath>;
        GAMELOOP_ClearFadeChannels();
        g_playerGlobalFlags = 0;
    }
};

// An encoded kind: bit 31, the overlay bit 30, frames n in bits 16 to 27,
// the animation in the low 16 bits.
constexpr int32_t Encoded(bool overlay, uint32_t n, uint32_t anim) {
    return int32_t(0x80000000u | (overlay ? 0x40000000u : 0u) | (n << 16) | anim);
}

TEST(DeathTiming, EachKindRunsAndFadesForItsOwnTime) {
    const struct {
        const char* what;
        int32_t kind;
        float countdown;
        int32_t fade;
    } cases[] = {
        {"overlay of no frames: at once", Encoded(true, 0, 5), 0.0f, 0},
        {"overlay of 45 frames", Encoded(true, 45, 7), 45.0f, 45},
        {"blended in on the body", Encoded(false, 45, 7), 1800.0f, 90},
        {"the largest frame count", Encoded(true, 0xfff, 0xffff), 4095.0f, 4095},
        {"drowned", 1, 210.0f, 210},
        {"nothing more to show", 2, 1800.0f, 90},
        {"ragdoll", 3, 90.0f, 90},
        {"her death animation", 7, 1800.0f, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PlayerDeathTiming t = PLAYER_DeathTiming(c.kind);
        EXPECT_EQ(t.countdown, c.countdown);
        EXPECT_EQ(t.fadeFrames, c.fade);
    }
}

TEST_F(DeathTest, ASecondDeathIsSwallowedAndChangesNothing) {
    Start();
    Base(kDeath, kDeathKindQuiet);
    ASSERT_EQ(machine->BaseIndex(), kDeath);
    const float countdown = object->data.stateScalar;
    EXPECT_EQ(countdown, 1800.0f);
    for (uint32_t code : {0x40017u, 0x40043u, 0x1000000u, 0x200007u}) {
        SCOPED_TRACE(code);
        StateMessage message{code, 1};
        EXPECT_EQ(machine->DispatchMessage(&message), nullptr);
        EXPECT_EQ(machine->BaseIndex(), kDeath);
        EXPECT_EQ(object->data.stateScalar, countdown);
    }
}

// A death of no frames fades at once: the first frame finishes it.
TEST_F(DeathTest, ItFinishesOnceTheCountdownIsOutAndTheScreenIsBlack) {
    Start();
    object->data.health = 10.0f;
    Base(kDeath, uintptr_t(intptr_t(Encoded(true, 0, 0))));
    EXPECT_EQ(g_playerGlobalFlags & 0x80000u, 0u);
    machine->Step();
    EXPECT_EQ(g_playerGlobalFlags & 0x80000u, 0x80000u);
    EXPECT_EQ(object->data.health, 0.0f);
    EXPECT_TRUE(object->data.contactFlags & 0x8000u);
}

// While the fade to black runs nothing finishes, however long the
// countdown has been out.
TEST_F(DeathTest, ItWaitsForTheFadeToBlack) {
    Start();
    Base(kDeath, uintptr_t(intptr_t(Encoded(true, 2, 0))));
    ASSERT_FALSE(GAMELOOP_IsFadeChannelDone(FADE_BLACK));
    for (int32_t frame = 0; frame < 10; ++frame) machine->Step();
    EXPECT_EQ(g_playerGlobalFlags & 0x80000u, 0u);
    // The death animation's end finishes it at once.
    StateMessage end{0x8000000, 0};
    machine->DispatchMessage(&end);
    EXPECT_EQ(g_playerGlobalFlags & 0x80000u, 0x80000u);
}

// A finished death ends play once with the restart from the save; until
// the next death nothing more happens.
TEST_F(DeathTest, AFinishedDeathRestartsPlayFromTheSaveOnce) {
    Start();
    GameTracker& t = g_gameTracker;
    const int8_t savedExit = t.exitRequest;
    const uint8_t savedPending = t.exitPending;
    const uint32_t savedFlags = t.gameFlags;
    t.exitRequest = EXIT_NONE;
    EXPECT_FALSE(PLAYER_EndPlayOnDeath());  // alive: nothing
    EXPECT_EQ(t.exitRequest, EXIT_NONE);
    PLAYER_DeathFinished();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PLAYER_EndPlayOnDeath());
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.exitRequest, EXIT_RESTART_FROM_SAVE);
    EXPECT_NE(lines.find("Player death finished: restart at checkpoint\n"), std::string::npos) << lines;
    EXPECT_FALSE(PLAYER_EndPlayOnDeath());
    // A death while another exit is under way leaves that exit alone.
    t.exitRequest = EXIT_LEVEL_CHANGE;
    PLAYER_DeathFinished();
    EXPECT_FALSE(PLAYER_EndPlayOnDeath());
    EXPECT_EQ(t.exitRequest, EXIT_LEVEL_CHANGE);
    t.exitRequest = savedExit;
    t.exitPending = savedPending;
    t.gameFlags = savedFlags;
}

}  // namespace
