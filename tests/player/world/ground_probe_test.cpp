// A character's ground probe on kit meshes and shapes, without a player:
// what it finds (the kind of ground, the result word), how far it moves the
// character, and the surface it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/angles.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_mesh.h"
#include "physics/line_probes.h"
#include "player/player.h"
#include "player/world/ground_probe.h"
#include "tests/physics/game_physics_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "world/game_tracker.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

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
        {"flat, 5 above, within reach", true, 0, 0, 5, 50, 10, 0, 0.7f, kMsgGroundPlain, kGroundSupports, 0},
        {"flat, 5 below: lifted", true, 0, 0, -5, 50, 10, 0, 0.7f, kMsgGroundPlain, kGroundSupports, 0},
        {"flat, 0.05 above: not moved", true, 0, 0, 0.05f, 50, 10, 0, 0.7f, kMsgGroundPlain, kGroundSupports,
         0.05f},
        {"flat, 30 below reach", true, 0, 0, 30, 50, 10, 40, 0.7f, kMsgGroundBelow, 0, 30},
        // 60 degrees: a normal z of 0.5, below a limit of 0.7.
        {"steep", true, 60, 0, 5, 50, 10, 0, 0.7f, kMsgGroundSteep, kGroundSupports | kGroundSteepOrPressed, 0},
        {"a slope within the limit", true, 30, 0, 5, 50, 10, 0, 0.7f, kMsgGroundPlain, kGroundSupports, 0},
        // A slide surface is steep within the limit too (no player: no band).
        {"a slide surface", true, 30, kSlideFace, 5, 50, 10, 0, 0.9f, kMsgGroundSteep,
         kGroundSupports | kGroundSteepOrPressed, 0},
        {"nothing below", false, 0, 0, 5, 50, 10, 0, 0.7f, kMsgNoGround, 0, 5},
        // The probe would start 20 below her and end 10 below: it casts nothing.
        {"up + depth below 0", true, 0, 0, 5, -20, 0, 10, 0.7f, kMsgNoGround, 0, 5},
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
        const bool onTerrain = c.found != kMsgNoGround;
        EXPECT_EQ(character->groundSurfaceCopy != nullptr, onTerrain);
        if (c.found == kMsgGroundPlain || c.found == kMsgGroundSteep) {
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
    EXPECT_EQ(r.found, kMsgNoGround);
    PHYS_ClearWorld(g_gameWorld);
}

// A carrier of one segment, moved by hand frame by frame: its matrix now
// and its matrix a frame ago.
struct Carrier {
    explicit Carrier(Instance* instance) : instance(instance) {
        instance->intro = &intro;
        instance->introId = 42;
        instance->matrixBuffers[0] = &segment[0];
        instance->matrixBuffers[1] = &segment[1];
        instance->matrixBufferIndex = 0;
        instance->matrices = &segment[0];
        instance->previousMatrices = &segment[1];
        segment[0] = segment[1] = MATH_IdentityMatrix;
    }
    // The next frame: the segment moved by `by` and turned to `heading`.
    void Step(const Vector& by, float heading) {
        segment[1] = segment[0];
        const Vector t(segment[0].m[3][0] + by.x, segment[0].m[3][1] + by.y, segment[0].m[3][2] + by.z, 0.0f);
        segment[0].FromEulerZYX(Vector(0.0f, 0.0f, heading, 0.0f));
        segment[0].SetTranslation(t);
    }
    Instance* instance;
    Intro intro{};
    Matrix segment[2];
};

// A box carrier moving at a constant velocity carries a character exactly:
// the first frame sets her onto its surface, each later frame moves her by
// its motion. The heroine's follow step moves her first by the motion it
// kept, and the carrier step adds only what changed since.
TEST_F(GroundProbeTest, ACarrierAtConstantVelocityCarriesHerExactly) {
    for (const bool heroine : {false, true}) {
        SCOPED_TRACE(heroine ? "the heroine" : "an enemy");
        PlayerData data{};
        Carrier carrier(NewInstance(0x80));
        Instance* character = NewInstance();
        character->position = Vector(10.0f, 20.0f, 5.0f, 0.0f);
        character->velocity.z = -3.0f;
        if (heroine) {
            gPlayer = &data;
            g_gameTracker.playerInstance = character;
            data.carrier = carrier.instance;
        }
        // Frame 0: she lands 5 above its top at z 0.
        const Vector surface(10.0f, 20.0f, 0.0f, 0.0f);
        EXPECT_EQ(CHAR_AttachToCarrier(carrier.instance, character, 0, surface, kGroundApplyDelta, nullptr, false),
                  kGroundCarried);
        EXPECT_EQ(character->position.z, 0.0f);
        EXPECT_EQ(character->velocity.z, 0.0f);
        EXPECT_EQ(character->carrierIntroId, 42);
        EXPECT_TRUE(carrier.instance->flags2 & 0x80) << "it carries someone";
        // Then 100 frames at (3, -2, 0.5) a frame.
        const Vector v(3.0f, -2.0f, 0.5f, 0.0f);
        for (int frame = 1; frame <= 100; ++frame) {
            carrier.Step(v, 0.0f);
            if (heroine) CHAR_FollowCarrier(character);
            CHAR_AttachToCarrier(carrier.instance, character, 0, character->position, kGroundApplyDelta, nullptr, false);
        }
        EXPECT_EQ(character->position.x, 10.0f + 300.0f);
        EXPECT_EQ(character->position.y, 20.0f - 200.0f);
        EXPECT_EQ(character->position.z, 50.0f);
        EXPECT_NEAR(MATH_AngleDifference(0.0f, character->rotation.z), 0.0f, 1e-6f);
        if (heroine) {
            EXPECT_EQ(data.carrierMotion.x, v.x);
            EXPECT_EQ(data.carrierMotion.y, v.y);
            g_gameTracker.playerInstance = nullptr;
            gPlayer = nullptr;
        }
    }
}

// A carrier that turns turns her with it, unless it turned more than a
// quarter turn in one frame (a jump, not a ride): then her heading stays.
TEST_F(GroundProbeTest, ATurnOfTheCarrierTurnsHerWithinAQuarterTurn) {
    const struct {
        float turn, expected;
    } cases[] = {{0.3f, 0.3f}, {-1.2f, -1.2f}, {1.5f, 1.5f}, {1.7f, 0.0f}, {-2.0f, 0.0f}, {3.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "turned " << c.turn);
        Carrier carrier(NewInstance(0x80));
        Instance* character = NewInstance();
        character->position = Vector(40.0f, 0.0f, 0.0f, 0.0f);
        character->rotation.z = character->previousRotation.z = 1.0f;
        const Vector top(40.0f, 0.0f, 0.0f, 0.0f);
        CHAR_AttachToCarrier(carrier.instance, character, 0, top, kGroundApplyDelta, nullptr, false);
        carrier.Step(Vector(0.0f, 0.0f, 0.0f, 0.0f), c.turn);
        CHAR_AttachToCarrier(carrier.instance, character, 0, character->position, kGroundApplyDelta, nullptr, false);
        EXPECT_NEAR(MATH_AngleDifference(1.0f, character->rotation.z), c.expected, 1e-4f);
    }
}

}  // namespace
