// The locomotion variants: the turn-around's choice against a surface, the
// aiming states' upper-body turn in whole degrees, getting up with room
// (and without it under a ceiling), and the close-aim stance's movement
// profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "player/blend/interpo_blend.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/locomotion_variants.h"
#include "player/states/player_state_registry.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/collision_mesh_writer.h"

namespace {

using namespace playertest;

constexpr float kPi = 3.14159274f;
constexpr float kHalfPi = 1.5707964f;

// With the surface's normal heading c, her heading h, the difference d from
// her back (h + pi) to c picks the turn; a quarter turn needs |d| from the
// tuning's angle (30 degrees here) to a right angle.
TEST(PlayerTurnChoiceTest, AQuarterTurnEitherWayOrAHalfTurnByTheAngleFromHerBack) {
    const float a = 30.0f;
    const float c = 0.0f;
    struct Case {
        const char* what;
        float d;
        int32_t animation;
        float target;
    } cases[] = {
        {"exactly a right angle one way", -kHalfPi, 149, c - kHalfPi},
        {"between the tuning angle and a right angle", -0.6f, 149, c - kHalfPi},
        {"the other way", 0.6f, 147, c + kHalfPi},
        {"just under the tuning angle", 0.5f, 7, c + kPi},
        {"just under it the other way", -0.5f, 7, c + kPi},
        {"past a right angle", kHalfPi + 0.01f, 7, c + kPi},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const float h = c - k.d - kPi;
        const PlayerTurnChoice turn = PLAYER_ChooseTurn(h, c, a);
        EXPECT_EQ(turn.animation, k.animation);
        EXPECT_EQ(turn.halfTurn, k.animation == 7);
        EXPECT_NEAR(turn.target, k.target, 1e-5f);
    }
}

// A point at heading t from her (heading 0) turns her upper body by t in
// whole degrees, truncated toward zero either way.
TEST(PlayerAimTurnTest, TheTurnIsInWholeDegreesTruncatedTowardZero) {
    Instance her{};
    her.position = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    her.rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    struct Case {
        float degrees;
        int32_t turn;
    } cases[] = {{10.7f, 10}, {-10.7f, -10}, {0.4f, 0}, {-0.4f, 0}, {89.9f, 89}};
    for (const Case& c : cases) {
        const float t = c.degrees * kPi / 180.0f;
        const Vector point(100.0f * sinf(t), -100.0f * cosf(t), 0.0f, 0.0f);
        EXPECT_EQ(PLAYER_AimTurnDegrees(&her, point), c.turn) << c.degrees;
    }
}

class VariantStateTest : public PlayerTest {
public:
    void Ready(std::initializer_list<int32_t> real) {
        Birth();
        ASSERT_NE(machine, nullptr);
        for (int32_t n : real) machine->localFactoryTable[n] = g_playerLocalFactories[n];
    }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    bool Entered(int32_t n) {
        bool found = false;
        for (const std::string& line : Take()) found = found || line.rfind("enter " + std::to_string(n) + " ", 0) == 0;
        return found;
    }
};

TEST_F(VariantStateTest, GettingUpWithRoomAboveStandsAgain) {
    Ready({27});
    Base(27);
    EXPECT_TRUE(Tell(0x8000005));
    EXPECT_TRUE(Entered(33)) << "nothing above her in an empty world";
}

// Getting up under a ceiling: she stands again only when nothing lies
// within her full height above her feet (the kit's 300); a ceiling lower
// than that, even by a unit, keeps her in the low stance. The ceiling is a
// slab of the world's terrain over her, its underside `height` up.
TEST_F(VariantStateTest, GettingUpUnderACeilingLowerThanHerHeightKeepsHerLow) {
    Ready({27});
    ASSERT_EQ(player->position.z, 0.0f);
    const bool ownWorld = !g_gameWorld;
    if (ownWorld) PHYS_CreateGameWorld();
    ASSERT_NE(g_gameWorld, nullptr);
    auto ceiling = [](float height) {
        CollisionMeshDesc d;
        KIT_AddQuadFaces(&d, {-200, -200, height}, {-200, 200, height}, {200, 200, height}, {200, -200, height});
        return d;
    };
    struct Case {
        const char* what;
        float height;  // of the ceiling's underside; 0: none
        int32_t next;
    } cases[] = {
        {"no ceiling", 0.0f, 33},
        {"a ceiling a unit above her height", 301.0f, 33},
        {"a ceiling a unit below her height", 299.0f, 23},
        {"a ceiling at her shoulders", 200.0f, 23},
    };
    std::vector<std::unique_ptr<KitMesh>> meshes;  // the world's while it lasts
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
        if (c.height > 0.0f) {
            meshes.push_back(std::make_unique<KitMesh>(ceiling(player->position.z + c.height), true));
            CollisionMesh* list[] = {meshes.back()->mesh};
            PHYS_SetMeshList(g_gameWorld, 0, list, 1);
        }
        Base(27);
        EXPECT_TRUE(Tell(0x8000005));
        EXPECT_TRUE(Entered(c.next));
    }
    PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
    if (ownWorld) PHYS_DestroyGameWorld();
}

TEST_F(VariantStateTest, TheCloseAimStanceHandsOutItsProfileAndTakesTheUsualOneBack) {
    Ready({42});
    Base(42);
    PlayerData& d = object->data;
    EXPECT_EQ(d.moveProfile, g_playerTuningBlock.Get(kTuningMoveProfileAim).Get());
    EXPECT_EQ(d.activeMoveProfile, d.moveProfile);
    EXPECT_EQ(d.weaponsAllowed, 1);
    EXPECT_EQ(d.weaponsAllowedB, 1);
    EXPECT_TRUE(Tell(0x10000000));
    EXPECT_TRUE(Tell(0x80000057));
    d.touchFlags = 0x200 | 0x4;
    PLAYER_SetState(machine, 63, 0);
    EXPECT_EQ(d.moveProfile, g_playerTuningBlock.Get(kTuningMoveProfileUsual).Get());
    EXPECT_EQ(d.touchFlags, 0x4u) << "only the close-aim touch bit goes";
    EXPECT_EQ(d.weaponsAllowed + d.weaponsAllowedB + d.viewAllowed + d.weaponInputAllowed, 0);
}

// Without a strike target each animation event of the targeted walk asks
// the blend for the next step of the combo: 71, 72, 73 ...
TEST_F(VariantStateTest, TheComboWithoutATargetRequestsItsStepsInTurn) {
    Ready({24});
    InterpoBlend* blend = object->data.blend;
    ASSERT_NE(blend, nullptr);
    Base(24);
    EXPECT_EQ(blend->requestedVariant, 70) << "the targeted walk's own";
    EXPECT_EQ(object->data.jumpKind, 6);
    for (int32_t expected : {71, 72, 73, 74}) {
        EXPECT_TRUE(Tell(0x8000000));
        EXPECT_EQ(blend->requestedVariant, expected);
    }
    EXPECT_EQ(object->data.statePhase, 4);
    PLAYER_SetState(machine, 63, 0);
    EXPECT_EQ(object->data.jumpKind, 0);
}

// A landing before the first step was no leap: her health stays; after the
// leap a long fall hurts.
TEST_F(VariantStateTest, ALandingBeforeTheFirstStepAppliesNoFallDamage) {
    Ready({24});
    g_gameTracker.gameFlags |= 0x800;  // damage on
    Base(24);
    object->data.fallStartHeight = player->position.z + 5000.0f;
    const float before = object->data.health;
    EXPECT_TRUE(Tell(0x4010008));
    EXPECT_EQ(object->data.health, before);
    object->data.statePhase = 1;
    object->data.fallStartHeight = player->position.z + 5000.0f;
    EXPECT_TRUE(Tell(0x4010008));
    EXPECT_LT(object->data.health, before);
    g_gameTracker.gameFlags &= ~0x800u;
}

}  // namespace
