// A character's ground probe on kit meshes and shapes, without a player:
// what it finds (the kind of ground, the result word), how far it moves the
// character, and the surface it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_mesh.h"
#include "physics/line_probes.h"
#include "player/player.h"
#include "player/world/ground_probe.h"
#include "tests/physics/game_physics_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "world/game_tracker.h"

namespace {

// A square floor 400 across about the origin at height z, tilted by
// `degrees` about the x axis (rising toward +y), with the face flags given.
// Its two faces meet on the diagonal through the origin; the probes run at
// (50, -50), inside the face whose third edge is that shared diagonal.
CollisionMeshDesc Slab(float z, float degrees, uint8_t faceFlags = 0) {
    const float rise = 200.0f * tanf(degrees * 0.017453292f);
    CollisionMeshDesc d;
    KIT_AddQuadFaces(&d, {-200, -200, z - rise}, {200, -200, z - rise}, {200, 200, z + rise}, {-200, 200, z + rise});
    if (faceFlags) KIT_AddFaceFlags(&d, -300, -300, 300, 300, faceFlags);
    return d;
}

class GroundProbeTest : public GamePhysicsTest {
public:
    GroundProbeTest() : savedPlayer(gPlayer) { gPlayer = nullptr; }
    ~GroundProbeTest() override { gPlayer = savedPlayer; }

    GroundProbeRequest Request(float up, float reach, float depth, float slopeLimit) {
        GroundProbeRequest r{};
        r.up = up;
        r.reach = reach;
        r.depth = depth;
        r.slopeLimit = slopeLimit;
        return r;
    }

    PlayerData* savedPlayer;
};

constexpr uint8_t kSlideFace = 0x04;

// The character stands at (50, -50), `height` above the slab there.
TEST_F(GroundProbeTest, WhatTheProbeFindsOnKitMeshes) {
    std::vector<std::unique_ptr<KitMesh>> meshes;
    struct Case {
        const char* what;
        bool mesh;
        float degrees;
        uint8_t faceFlags;
        float height;  // of the character above the slab
        float up, reach, depth, slopeLimit;
        uint32_t found;
        uint32_t result;
        float endZ;  // the character's height after the call
    } cases[] = {
        {"flat, 5 above, within reach", true, 0, 0, 5, 50, 10, 0, 0.7f, kMessageGroundPlain, kGroundSupports, 0},
        {"flat, 5 below: lifted", true, 0, 0, -5, 50, 10, 0, 0.7f, kMessageGroundPlain, kGroundSupports, 0},
        {"flat, 0.05 above: not moved", true, 0, 0, 0.05f, 50, 10, 0, 0.7f, kMessageGroundPlain, kGroundSupports,
         0.05f},
        {"flat, 30 below reach", true, 0, 0, 30, 50, 10, 40, 0.7f, kMessageGroundBelow, 0, 30},
        // 60 degrees: a normal z of 0.5, below a limit of 0.7.
        {"steep", true, 60, 0, 5, 50, 10, 0, 0.7f, kMessageGroundSteep, kGroundSupports | kGroundSteepOrPressed, 0},
        {"a slope within the limit", true, 30, 0, 5, 50, 10, 0, 0.7f, kMessageGroundPlain, kGroundSupports, 0},
        // A slide surface is steep within the limit too (no player: no band).
        {"a slide surface", true, 30, kSlideFace, 5, 50, 10, 0, 0.9f, kMessageGroundSteep,
         kGroundSupports | kGroundSteepOrPressed, 0},
        {"nothing below", false, 0, 0, 5, 50, 10, 0, 0.7f, kMessageNoGround, 0, 5},
        // The probe would start 20 below her and end 10 below: it casts nothing.
        {"up + depth below 0", true, 0, 0, 5, -20, 0, 10, 0.7f, kMessageNoGround, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_ClearWorld(g_gameWorld);
        if (c.mesh) {
            meshes.push_back(std::make_unique<KitMesh>(Slab(0.0f, c.degrees, c.faceFlags), true));
            Terrain({meshes.back().get()});
        } else {
            Terrain({});
        }
        Instance* character = NewInstance();
        const float slabZ = -50.0f * tanf(c.degrees * 0.017453292f);
        character->position = Vector(50.0f, -50.0f, slabZ + c.height, 0.0f);
        GroundProbeRequest r = Request(c.up, c.reach, c.depth, c.slopeLimit);
        const uint32_t result = CHAR_ProbeGround(character, &r, kGroundPostMessages | kGroundApplyDelta, 0.0f, 0);
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(result, c.result);
        EXPECT_NEAR(character->position.z, slabZ + c.endZ, 1e-3f);
        EXPECT_EQ(character->position.x, 50.0f);
        EXPECT_EQ(character->position.y, -50.0f);
        // The face kept: while it stands on terrain, the face stood on.
        const bool onTerrain = c.found != kMessageNoGround;
        EXPECT_EQ(character->groundSurfaceCopy != nullptr, onTerrain);
        if (c.found == kMessageGroundPlain || c.found == kMessageGroundSteep) {
            EXPECT_EQ(character->groundSurface, character->groundSurfaceCopy);
            // The slab's normal: (0, -sin, cos) of its tilt.
            const float a = c.degrees * 0.017453292f;
            EXPECT_NEAR(character->groundNormal.z, cosf(a), 1e-4f);
            EXPECT_NEAR(character->groundNormal.y, -sinf(a), 1e-4f);
        }
    }
    PHYS_ClearWorld(g_gameWorld);
}

// An enemy over the side of a round shape slides off it, away from its
// axis, 5.72443 across and down each call; a round shape is no ground to
// stand on. (A character's plain probe takes no spheres: an upright
// capsule is the round shape it meets.)
TEST_F(GroundProbeTest, AnEnemySlidesOffARoundShape) {
    PHYS_ClearWorld(g_gameWorld);
    Terrain({});
    Instance* ball = NewInstance(0x4);  // what characters stand on
    CollisionGeometry* g = Geometry(kClassProp, kGeomCapsule, Vector(6.0f, 8.0f, -5.0f), NewOwner(ball), true);
    PHYS_SetGeomCapsule(g, 20.0f, 20.0f);
    Instance* enemy = NewInstance();
    objects.back()->flags2 = 0x100000;
    enemy->position = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    GroundProbeRequest r = Request(50.0f, 30.0f, 0.0f, 0.7f);
    CHAR_ProbeGround(enemy, &r, kGroundPostMessages, 0.0f, 0);
    // Away from the axis at (6, 8): the direction (-0.6, -0.8).
    EXPECT_NEAR(enemy->position.x, -0.6f * kGroundSlideStep, 1e-3f);
    EXPECT_NEAR(enemy->position.y, -0.8f * kGroundSlideStep, 1e-3f);
    EXPECT_NEAR(enemy->position.z, -kGroundSlideStep, 1e-4f);
    EXPECT_EQ(r.found, kMessageNoGround);
    PHYS_ClearWorld(g_gameWorld);
}

}  // namespace
