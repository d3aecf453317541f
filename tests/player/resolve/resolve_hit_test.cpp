// The resolver other instances use to stand on the ground: an action payload
// with its reaches and slope limit, on a kit slab.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/collision_mesh.h"
#include "player/player.h"
#include "player/resolve/resolve_hit.h"
#include "player/world/ground_probe.h"
#include "tests/physics/game_physics_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "world/messages/message_payloads.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr int32_t kSettle = 7;  // fill the outputs, post, move the instance

// A square slab 400 across about the origin at height 0, tilted by
// `degrees` about the x axis (rising toward +y).
CollisionMeshDesc Slab(float degrees) {
    const float rise = 200.0f * tanf(degrees * kRadiansPerDegree);
    CollisionMeshDesc d;
    KIT_AddQuadFaces(&d, {-200, -200, -rise}, {200, -200, -rise}, {200, 200, rise}, {-200, 200, rise});
    return d;
}

class ResolveHitTest : public GamePhysicsTest {
public:
    ResolveHitTest() : savedPlayer(gPlayer) { gPlayer = nullptr; }
    ~ResolveHitTest() override { gPlayer = savedPlayer; }
    PlayerData* savedPlayer;
};

// The object stands at (50, -50), `height` above the slab there; the
// payload's first reach looks up, the second down.
TEST_F(ResolveHitTest, ThePayloadsReachesDecideWhetherTheObjectStandsOnTheSlab) {
    struct Case {
        const char* what;
        float degrees, height;
        int32_t up, down;
        float slopeLimit;
        uint32_t result;
        float endHeight;
    } cases[] = {
        {"5 above, within the reach below", 0, 5, 10, 10, 0.70703125f, kGroundSupports, 0},
        {"5 below, within the reach above: lifted", 0, -5, 10, 10, 0.70703125f, kGroundSupports, 0},
        {"30 above, beyond the reach below", 0, 30, 10, 10, 0.70703125f, 0, 30},
        // 60 degrees: a normal z of 0.5, below the limit.
        {"steep", 60, 5, 10, 10, 0.70703125f, kGroundSupports | kGroundSteepOrPressed, 0},
        {"a slope within the limit", 30, 5, 10, 10, 0.70703125f, kGroundSupports, 0},
    };
    std::vector<std::unique_ptr<KitMesh>> meshes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_ClearWorld(g_gameWorld);
        meshes.push_back(std::make_unique<KitMesh>(Slab(c.degrees), true));
        Terrain({meshes.back().get()});
        Instance* object = NewInstance();
        const float slabZ = -50.0f * tanf(c.degrees * kRadiansPerDegree);
        object->position = Vector(50.0f, -50.0f, slabZ + c.height, 0.0f);
        auto* payload = static_cast<ActionPayload*>(MSG_PushAction(object, c.up, c.down, 0, 0, 0, c.slopeLimit));
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(PLAYER_ResolveHitOnObject(object, payload, kSettle, 0.0f, 0, 0), c.result);
        EXPECT_NEAR(object->position.z, slabZ + c.endHeight, 1e-3f);
        // The slab's normal, (0, -sin, cos) of its tilt, in the contact
        // words and the instance's ground normal; nothing without ground.
        const float a = c.degrees * kRadiansPerDegree;
        if (c.result & kGroundSupports) {
            EXPECT_NEAR(payload->contact.y, -sinf(a), 1e-4f);
            EXPECT_NEAR(payload->contact.z, cosf(a), 1e-4f);
            EXPECT_NEAR(object->groundNormal.z, cosf(a), 1e-4f);
        } else {
            EXPECT_EQ(payload->contact.z, 0.0f);
        }
        // Terrain belongs to no instance: the caller is not named back.
        EXPECT_EQ(payload->instance.Get(), nullptr);
    }
    PHYS_ClearWorld(g_gameWorld);
}

TEST_F(ResolveHitTest, WithoutAPayloadNothingIsResolved) {
    std::vector<std::unique_ptr<KitMesh>> meshes;
    meshes.push_back(std::make_unique<KitMesh>(Slab(0.0f), true));
    Terrain({meshes.back().get()});
    Instance* object = NewInstance();
    object->position = Vector(50.0f, -50.0f, 5.0f, 0.0f);
    EXPECT_EQ(PLAYER_ResolveHitOnObject(object, nullptr, kSettle, 0.0f, 0, 0), 0u);
    EXPECT_EQ(object->position.z, 5.0f);
    PHYS_ClearWorld(g_gameWorld);
}

}  // namespace
