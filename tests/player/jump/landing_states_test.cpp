// The landing (local 5) and the two action-animation states (13, 14) on
// the kit's heroine: how hard she lands, the damage of a dodge landing and
// the blend transition it asks for, the jump press while landing, and
// where each action animation ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "player/blend/interpo_blend.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/states/landing_states.h"
#include "tests/player/jump/jump_markup_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

using namespace jumptest;

constexpr int32_t kJumpLand = 5;
constexpr int32_t kActionA = 13;
constexpr int32_t kActionB = 14;

class LandingStatesTest : public LedgeSweepTest {
public:
    void Ready() {
        Start();
        patch.emplace();
        for (int32_t n : {kJumpLand, kActionA, kActionB}) machine->localFactoryTable[n] = g_playerLocalFactories[n];
        patch->Set(TuningField<float>{176}, 200.0f);
        patch->Set(TuningField<float>{180}, 400.0f);
        patch->Set(TuningField<float>{184}, 700.0f);
        patch->Set(TuningField<float>{188}, 0.5f);
        patch->Set(TuningField<float>{192}, 10.0f);
        GAMEVAR_Set(42, 0.0f, false);
    }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    int32_t EnteredState(uintptr_t* argument = nullptr) {
        int32_t entered = -1;
        for (const std::string& line : Take()) {
            unsigned long long data = 0;
            int n = -1;
            if (sscanf(line.c_str(), "enter %d %llu", &n, &data) == 2) {
                entered = n;
                if (argument) *argument = uintptr_t(data);
            }
        }
        return entered;
    }
    // Lands her after a fall of `drop` with the jump kind, the time since
    // the dodge press and her horizontal speed.
    void Land(float drop, int32_t kind, float dodgeTime, float speed = 5.0f) {
        Base(33);
        gPlayer->health = PLAYER_GetMaxHealth();
        player->position = Vector(0, 0, 0);
        player->velocity = Vector(0, -speed, -20);
        gPlayer->fallStartHeight = drop;
        gPlayer->jumpKind = kind;
        gPlayer->stateScalar = dodgeTime;
        if (gPlayer->blend) gPlayer->blend->requestedVariant = -1;
        Base(kJumpLand, 0);
    }

    std::optional<markuptest::TuningPatch> patch;  // over the tuning her birth loaded
};

// How hard she lands is a thousandth of the drop, held to [0, 1]: a drop
// of 1000 or more lands at full weight, landing at or above where the fall
// began at none.
TEST_F(LandingStatesTest, TheLandingValueIsAThousandthOfTheDrop) {
    struct Case {
        float drop, value;
    } cases[] = {{-50, 0}, {0, 0}, {150, 0.15f}, {999, 0.999f}, {1000, 1}, {2500, 1}};
    for (const Case& c : cases) EXPECT_NEAR(c.value, PLAYER_LandingValue(c.drop), 1e-6f) << c.drop;
    Ready();
    patch->Set(TuningField<float>{184}, 100000.0f);  // no fall here is deadly
    Land(150.0f, 1, 0.0f);
    AnimSection* section = PLAYER_BaseSection(player);
    ASSERT_NE(nullptr, section);
    EXPECT_NEAR(0.15f, section->weightParams[0], 1e-6f);
    // Each frame reads it again from where she is now.
    player->position.z = -850.0f;
    StateRunning running(object->top);
    object->top->Process(object, 0);
    EXPECT_NEAR(1.0f, section->weightParams[0], 1e-6f);
}

// A dodge landing (the press came 0 to 10 frames before it) takes half the
// fall damage and asks the blend for transition 53; a roll or a dodge jump
// asks for its own transition instead, and a standing jump that did not
// move gets no dodge. A drop of 300 costs a quarter of her health
// (halfway through the first band, whose top costs half).
TEST_F(LandingStatesTest, ADodgeLandingHalvesTheDamage) {
    Ready();
    ASSERT_NE(nullptr, gPlayer->blend);
    const float full = PLAYER_GetMaxHealth();
    struct Case {
        int32_t kind;
        float dodgeTime;
        float speed;
        float damageShare;
        int32_t transition;
    } cases[] = {
        {1, 5.0f, 5.0f, 0.125f, 53}, {1, 10.0f, 5.0f, 0.125f, 53}, {1, 10.5f, 5.0f, 0.25f, -1},
        {1, 0.0f, 5.0f, 0.25f, -1},  {19, 5.0f, 5.0f, 0.125f, 50}, {20, 5.0f, 5.0f, 0.125f, 51},
        {2, 5.0f, 0.0f, 0.25f, -1},  {2, 5.0f, 5.0f, 0.125f, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " dodge " << c.dodgeTime << " speed " << c.speed);
        Land(300.0f, c.kind, c.dodgeTime, c.speed);
        EXPECT_NEAR(full * (1.0f - c.damageShare), gPlayer->health, 1e-3f);
        EXPECT_EQ(c.transition, gPlayer->blend->requestedVariant);
    }
    gPlayer->health = full;
}

// The jump key while she lands chooses the next jump: running with a
// direction held, standing without.
TEST_F(LandingStatesTest, TheJumpPressWhileLandingChoosesTheKind) {
    Ready();
    patch->Set(TuningField<float>{184}, 100000.0f);
    Land(0.0f, 7, 0.0f);
    EXPECT_TRUE(Tell(0x80000055));
    EXPECT_EQ(2, gPlayer->jumpKind) << "no direction held";
}

// The first action animation plays its second state for argument 1 and
// ends in the ground states; the second falls once its animation ends and
// drops (local 48, argument 1) when it lands after the apex.
TEST_F(LandingStatesTest, TheActionAnimationsEndWhereTheyShould) {
    Ready();
    patch->Set(TuningField<int16_t>{2612}, int16_t(3));
    patch->Set(TuningField<int16_t>{2614}, int16_t(4));
    patch->Set(TuningField<int16_t>{2616}, int16_t(5));
    patch->Set(TuningField<int16_t>{2618}, int16_t(6));
    AnimSection* section = PLAYER_BaseSection(player);
    ASSERT_NE(nullptr, section);
    for (uintptr_t argument : {uintptr_t(0), uintptr_t(1)}) {
        Base(33);
        Base(kActionA, argument);
        EXPECT_TRUE(Tell(0x8000005));
        EXPECT_EQ(33, EnteredState());
    }

    Base(33);
    gPlayerMoveFlags = 0;
    player->velocity = Vector(3, 4, 5);
    Base(kActionB, 0);
    EXPECT_EQ(0.0f, player->velocity.x) << "she stops where she is";
    EXPECT_EQ(0x408u, gPlayerMoveFlags & 0x408u);
    EXPECT_EQ(0, gPlayer->statePhase);
    EXPECT_TRUE(Tell(0x8000005));
    EXPECT_EQ(1, gPlayer->statePhase);
    EXPECT_EQ(10, gPlayerMotionMode);
    EXPECT_NEAR(-5.72443f, g_playerMotionRequests[0].vector.z, 1e-6f);
    gPlayerMoveFlags &= ~0x8u;
    EXPECT_TRUE(Tell(0x4010008));
    EXPECT_EQ(-1, EnteredState()) << "not before the apex";
    gPlayerMoveFlags |= 0x8u;
    uintptr_t argument = 0;
    EXPECT_TRUE(Tell(0x4010008));
    EXPECT_EQ(48, EnteredState(&argument));
    EXPECT_EQ(1u, argument);
    EXPECT_EQ(0u, gPlayerMoveFlags & 0x400u) << "the drop bit goes with the state";
}

}  // namespace
