// The kit heroine where the floor ends: over a hole in a kit floor her
// ground probe finds nothing, she goes airborne under the kit tuning's
// gravity and, once she is falling fast enough, the fall state follows; on
// the floor beside the hole she stays on her feet. The floor is all the
// world there is: a body's height under it her fall can never land, and
// ends as a deadly fall does, or, when she cannot be hurt, where she last
// stood.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/player_object.h"
#include "player/world/post_move.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"

namespace {

using playertest::PlayerTest;

constexpr float kHole = 100.0f;   // the hole spans -100 to 100 in x and y
constexpr float kEdge = 400.0f;   // the floor reaches out to here

// A floor at height 0 with a square hole in its middle: four quads round it.
CollisionMeshDesc FloorWithHole() {
    CollisionMeshDesc d;
    auto quad = [&d](float x0, float y0, float x1, float y1) {
        KIT_AddQuadFaces(&d, {x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
    };
    quad(-kEdge, -kEdge, kEdge, -kHole);
    quad(-kEdge, kHole, kEdge, kEdge);
    quad(-kEdge, -kHole, -kHole, kHole);
    quad(kHole, -kHole, kEdge, kHole);
    return d;
}

class LostFloorTest : public PlayerTest {
public:
    ~LostFloorTest() override {
        gPlayerMotionMode = 3;
        if (g_gameWorld) PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
        if (ownWorld) PHYS_DestroyGameWorld();
    }

    // She is born in a world whose only collision mesh is the floor.
    void BornOverTheFloor() {
        Birth();
        if (HasFatalFailure() || !player) return;
        if (!g_gameWorld) {
            PHYS_CreateGameWorld();
            ownWorld = true;
        }
        ASSERT_NE(g_gameWorld, nullptr);
        CollisionMesh* meshes[] = {floor.mesh};
        PHYS_SetMeshList(g_gameWorld, 0, meshes, 1);
    }

    // She stands still at the place, her segments with her.
    void PlaceAt(const Vector& at) {
        INSTANCE_TranslateSegments(player, Vector(at.x - player->position.x, at.y - player->position.y,
                                                  at.z - player->position.z, 0.0f));
        player->position = at;
        player->previousPosition = at;
        player->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    }

    KitMesh floor{FloorWithHole(), true};
    bool ownWorld = false;
};

TEST_F(LostFloorTest, OverAHoleSheFallsAndOnTheFloorSheStands) {
    BornOverTheFloor();
    if (HasFatalFailure() || !player) return;
    constexpr int kFrames = 30;
    struct Case {
        const char* what;
        float x, y;
        bool falls;
    } cases[] = {
        {"in the middle of the hole", 0.0f, 0.0f, true},
        {"just inside the hole's edge", 90.0f, 0.0f, true},
        {"on the floor beside the hole", 250.0f, 0.0f, false},
    };
    g_gameTracker.timeMult = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Base(playertest::kGroundMove);
        PlaceAt(Vector(c.x, c.y, 0.0f, 0.0f));
        gPlayerMotionMode = 3;
        gPlayerMoveFlags = PLAYERMOVE_GROUND;
        bool fell = false;
        for (int frame = 0; frame < kFrames && !fell; ++frame) {
            PLAYER_CorrectGround(player);
            PLAYER_UpdateInputAndStates(player);
            const std::vector<std::string> log = Take();
            fell = std::find(log.begin(), log.end(), "enter 2 0") != log.end();
        }
        EXPECT_EQ(fell, c.falls);
        if (c.falls) {
            EXPECT_LT(player->position.z, 0.0f);
        } else {
            EXPECT_EQ(player->position.z, 0.0f);
        }
        gPlayerMoveFlags = 0;
    }
}

TEST_F(LostFloorTest, AFallBelowTheWorldEndsAsADeadlyFallOrWhereSheLastStood) {
    BornOverTheFloor();
    if (HasFatalFailure() || !player) return;
    const float height = PlayerKitTuning{}.height;
    struct Case {
        const char* what;
        uint32_t moveFlags;
        bool dies;
    } cases[] = {
        {"she can be hurt", PLAYERMOVE_GROUND, true},
        {"nothing hurts her", PLAYERMOVE_GROUND | PLAYERMOVE_INVULNERABLE, false},
    };
    g_gameTracker.timeMult = 1.0f;
    g_gameTracker.gameFlags |= kGameFlagHealthActive;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPlayer->health = PLAYER_GetMaxHealth();
        Base(playertest::kGroundMove);
        gPlayerMotionMode = 3;
        gPlayerMoveFlags = c.moveFlags;
        // A frame on the floor beside the hole, then into the hole.
        const Vector stood(250.0f, 0.0f, 0.0f, 0.0f);
        PlaceAt(stood);
        PLAYER_CorrectGround(player);
        PLAYER_EndFallBelowWorld(player);
        PlaceAt(Vector(0.0f, 0.0f, 0.0f, 0.0f));
        Take();
        float deepest = 0.0f;
        bool ended = false;
        for (int frame = 0; frame < 120 && !ended; ++frame) {
            PLAYER_CorrectGround(player);
            PLAYER_UpdateInputAndStates(player);
            deepest = std::min(deepest, player->position.z);
            PLAYER_EndFallBelowWorld(player);
            ended = gPlayer->health <= 0.0f || player->position.x == stood.x;
        }
        ASSERT_TRUE(ended) << "she fell to " << player->position.z;
        EXPECT_LT(deepest, -height) << "it ended before she was a body's height under the floor";
        if (c.dies) {
            // Dead down there, she falls no further.
            const float at = player->position.z;
            for (int frame = 0; frame < 10; ++frame) {
                PLAYER_UpdateInputAndStates(player);
                PLAYER_EndFallBelowWorld(player);
            }
            EXPECT_NEAR(player->position.z, at, 10.0f);
            EXPECT_GT(deepest, -2.0f * height) << "she fell on long after leaving the world";
        } else {
            EXPECT_GT(gPlayer->health, 0.0f);
            EXPECT_EQ(player->position.x, stood.x);
            EXPECT_EQ(player->position.y, stood.y);
            const std::vector<std::string> log = Take();
            EXPECT_NE(std::find(log.begin(), log.end(), "enter 2 0"), log.end()) << "she falls from there";
        }
        gPlayerMoveFlags = 0;
    }
}

}  // namespace
