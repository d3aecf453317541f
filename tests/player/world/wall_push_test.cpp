// The heroine walked into a kit wall: the ring at the edge of her footprint
// finds it and pushes her straight out, to her footprint less its skin, no
// faster than her push-out speed; a wall within the skin leaves her be.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "player/blend/blend_graph.h"
#include "player/player.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/world/post_move.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/blend_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "world/game_tracker.h"
#include "world/instance/model_queries.h"

namespace {

using playertest::PlayerTest;

constexpr float kFootprint = 50.0f;   // her footprint's radius
constexpr float kRingRadius = 60.0f;  // where the ring's rays stand about her
constexpr float kStepHeight = 30.0f;
constexpr float kWallHeight = 50.0f;  // above her feet: more than a step

// A floor at her feet and, in front of her (her heading 0 faces -y), a block
// whose face stands `distance` from her and whose top is kWallHeight up.
CollisionMeshDesc Hall(float distance) {
    CollisionMeshDesc d;
    KIT_AddFloorFaces(&d, -200.0f, -200.0f, 0.0f, 100.0f, 4, 1);
    KIT_AddQuadFaces(&d, {-200, -distance, 0}, {-200, -distance, kWallHeight}, {200, -distance, kWallHeight},
                     {200, -distance, 0});
    KIT_AddQuadFaces(&d, {-200, -400, kWallHeight}, {200, -400, kWallHeight}, {200, -distance, kWallHeight},
                     {-200, -distance, kWallHeight});
    return d;
}

template <class T>
void Put(uint8_t* block, TuningField<T> field, float value) {
    const T v = T(value);
    memcpy(block + field.offset, &v, sizeof v);
}

class WallPushTest : public PlayerTest {
public:
    ~WallPushTest() override {
        if (ownWorld) PHYS_DestroyGameWorld();
    }

    // Born with her ring and one record that takes a rise of more than 45
    // (the block's top, not the floor) as a wall to be pushed out of.
    void BirthWithWalls(float pushSpeed) {
        PlayerKitTuning tuning;
        tuning.ringCounts[0] = 8;
        tuning.ringCounts[1] = 8;
        tuning.footprintRingRadius = kRingRadius;
        tuning.reachOutDistance = kFootprint;
        tuning.stepHeight = kStepHeight;
        tuning.wallPushSpeed = pushSpeed;
        ObstacleRecord wall{};
        // Her ring looks down from 10 above the highest rise a record asks
        // for: 45 lets it see the block's top at 50 from above.
        wall.minimumRise = kWallHeight - 5.0f;
        wall.priority = 1;
        wall.plain = 1;
        ObjectDesc nyra = PLAYERKIT_Object("nyra", playertest::kNyra, tuning);
        nyra.dataBlock = [tuning, wall](SectionBuilder& b) {
            const uint32_t block = PLAYERKIT_PutTuning(b, tuning);
            PLAYERKIT_PutObstacleRecords(b, block, {wall});
            return block;
        };
        kit.objects = {worldtest::Object("crate", playertest::kCrate), nyra};
        Open();
        player = Born(Load(playertest::kNyra));
        ASSERT_NE(player, nullptr);
        machine = g_playerStateMachine;
        ASSERT_NE(gPlayer, nullptr);
        // The unit of the kit brings no physics: a world of the hall alone.
        if (!g_gameWorld) {
            PHYS_CreateGameWorld();
            ownWorld = true;
        }
        ASSERT_NE(g_gameWorld, nullptr);
    }

    bool ownWorld = false;
};

// The expected push is the wall's depth into her footprint less the skin,
// a tenth of the footprint: at 40 from the face, 50 - 40 - 5 = 5. The rays
// at 45 degrees either side meet the face at 40 / cos 45 = 56.6, beyond her
// footprint, and the walls between neighbouring hits give the same 5.
TEST_F(WallPushTest, SheIsPushedOutOfTheWallToHerFootprintLessTheSkin) {
    BirthWithWalls(10.0f);
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        float distance;
        float pushSpeed;
        float pushed;  // along +y, away from the face
    } cases[] = {
        {"40 from the face", 40.0f, 10.0f, 50.0f - 40.0f - 5.0f},
        {"38 from the face", 38.0f, 10.0f, 50.0f - 38.0f - 5.0f},
        {"within the footprint, not past the skin", 47.0f, 10.0f, 0.0f},
        {"beyond the footprint", 55.0f, 10.0f, 0.0f},
        // Her push-out speed of 3 a frame (one frame's time here) holds it.
        {"a slow push-out", 40.0f, 3.0f, 3.0f},
    };
    g_gameTracker.timeMult = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The push-out speed of the tuning her object carries.
        Put(player->object->dataBlock.Get(), kTuningWallPushSpeed, c.pushSpeed);
        KitMesh hall(Hall(c.distance), true);
        CollisionMesh* meshes[] = {hall.mesh};
        PHYS_SetMeshList(g_gameWorld, 0, meshes, 1);
        PlayerData& d = *gPlayer;
        d.wallPush = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        // She has no blend graph here; these are what a walking record
        // whose flags leave the wall probe free would set.
        d.probePermission[0] = d.probePermission[1] = d.probePermission[2] = 0;
        const Vector start(0.0f, 0.0f, 0.0f, 0.0f);
        const Vector offset(start.x - player->position.x, start.y - player->position.y, 0.0f, 0.0f);
        player->position = start;
        player->previousPosition = start;
        INSTANCE_TranslateSegments(player, offset);
        player->rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        gPlayerMoveFlags = PLAYERMOVE_WALLS_AND_STEPS;

        PLAYER_ProbeWallsAfterMove(player);

        EXPECT_NEAR(player->position.x, 0.0f, 1e-3f);
        EXPECT_NEAR(player->position.y, c.pushed, 1e-3f);
        EXPECT_EQ(player->position.z, 0.0f);
        EXPECT_NEAR(d.wallPush.y, c.pushed, 1e-3f);
        PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
    }
    gPlayerMoveFlags = 0;
}

// Her head-high ring alone, low enough to meet the block's face 40 before
// her, finds a wall there and pushes nothing; nor may her speed toward a
// wall she met before (its normal still kept) push her: she came 5 closer
// to the block this frame and stays where she is.
TEST_F(WallPushTest, AWallFoundWithNothingPushedLeavesHerWhereSheIs) {
    BirthWithWalls(10.0f);
    if (HasFatalFailure()) return;
    Put(player->object->dataBlock.Get(), kTuningLowestRingLevel, 20.0f);
    g_gameTracker.timeMult = 1.0f;
    KitMesh hall(Hall(40.0f), true);
    CollisionMesh* meshes[] = {hall.mesh};
    PHYS_SetMeshList(g_gameWorld, 0, meshes, 1);
    PlayerData& d = *gPlayer;
    d.wallPush = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    d.wallNormal = Vector(0.0f, 1.0f, 0.0f, 0.0f);
    d.probePermission[0] = d.probePermission[1] = d.probePermission[2] = 0;
    const Vector start(0.0f, 0.0f, 0.0f, 0.0f);
    INSTANCE_TranslateSegments(player, Vector(-player->position.x, -player->position.y, 0.0f, 0.0f));
    player->position = start;
    player->previousPosition = Vector(0.0f, 5.0f, 0.0f, 0.0f);
    player->rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    gPlayerMoveFlags = PLAYERMOVE_WALLS;

    PLAYER_ProbeWallsAfterMove(player);

    EXPECT_EQ(player->position.x, 0.0f);
    EXPECT_EQ(player->position.y, 0.0f);
    EXPECT_EQ(d.wallPush.x, 0.0f);
    EXPECT_EQ(d.wallPush.y, 0.0f);
    PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
    gPlayerMoveFlags = 0;
}

}  // namespace
