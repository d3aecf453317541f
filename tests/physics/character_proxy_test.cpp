// Character proxies: requests followed within their rates, the drive over
// long frames, the kinematic move along walls and its probes, gathered
// contacts, and a proxy walking on a floor in the game world.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "physics/character_proxy.h"
#include "physics/collision_classes.h"
#include "physics/contact.h"
#include "physics/physics_joint.h"
#include "tests/physics/game_physics_kit.h"
#include "world/game_tracker.h"

namespace {

constexpr float kLargest = 3.4028235e38f;

class CharacterProxyTest : public GamePhysicsTest {
public:
    CharacterProxyTest() : savedFactor(g_gameTracker.timeMult) {
        g_gameTracker.timeMult = 1.0f;
        owner = NewInstance();
        proxy = std::make_unique<CharacterProxy>();
        PHYS_InitCharacterProxy(proxy.get());
    }
    ~CharacterProxyTest() override { g_gameTracker.timeMult = savedFactor; }

    // A capsule of radius 20 and length 60 standing at the base.
    CharacterProxy* Make(const Vector& base, float force = 1000.0f) {
        PHYS_CreateCharacterProxy(proxy.get(), owner, 20.0f, 60.0f, 10.0f, 5.0f, force, force, kClassPlayer, 1);
        EXPECT_NE(proxy->body, nullptr);
        PHYS_SetCharacterProxyBase(proxy.get(), base);
        PHYS_SyncCharacterProxy(proxy.get());
        return proxy.get();
    }

    // A wall across the x axis at x, facing -x, 400 high and wide.
    static CollisionMeshDesc Wall(float x) {
        CollisionMeshDesc desc;
        const MeshKitPoint a{x, -200.0f, -200.0f}, b{x, 200.0f, -200.0f}, c{x, 200.0f, 200.0f}, d{x, -200.0f, 200.0f};
        KIT_AddQuadFaces(&desc, a, d, c, b);
        return desc;
    }

    float savedFactor;
    Instance* owner;
    std::unique_ptr<CharacterProxy> proxy;
};

float AngleBetween(const Quaternion& a, const Quaternion& b) {
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::fmin(dot, 1.0f));
}

TEST_F(CharacterProxyTest, RequestsAreFollowedWithinTheirRates) {
    Quaternion turned;
    turned.FromAxisAngle(Vector(1.0f, 0.0f, 0.0f), 1.0f);
    struct Case {
        const char* what;
        std::function<void(CharacterProxy*)> request;
        std::function<bool(const CharacterProxy*)> reached;
        int32_t updates;
    };
    const Case cases[] = {
        {"radius +100 at 20 a frame", [](CharacterProxy* p) { PHYS_SetCharacterProxySize(p, 120.0f, 60.0f); },
         [](const CharacterProxy* p) { return PHYS_GetGeomRadius(p->geometry) == 120.0f; }, 5},
        {"radius -15 in one", [](CharacterProxy* p) { PHYS_SetCharacterProxySize(p, 5.0f, 60.0f); },
         [](const CharacterProxy* p) { return PHYS_GetGeomRadius(p->geometry) == 5.0f; }, 1},
        {"length +100 at 40 a frame", [](CharacterProxy* p) { PHYS_SetCharacterProxySize(p, 20.0f, 160.0f); },
         [](const CharacterProxy* p) { return PHYS_GetGeomCapsuleLength(p->geometry) == 160.0f; }, 3},
        {"yaw at once", [](CharacterProxy* p) { PHYS_SetCharacterProxyYaw(p, 2.5f); },
         [](const CharacterProxy* p) { return p->yaw == 2.5f; }, 1},
        {"offset 50 away at 20 a frame",
         [](CharacterProxy* p) { PHYS_SetCharacterProxyOffset(p, Vector(30.0f, 40.0f, 0.0f)); },
         [](const CharacterProxy* p) { return p->offset.x == 30.0f && p->offset.y == 40.0f; }, 3},
        {"orientation 1 rad at 0.2 a frame",
         [&turned](CharacterProxy* p) { PHYS_SetCharacterProxyRotation(p, turned); },
         [&turned](const CharacterProxy* p) { return AngleBetween(p->orientation, turned) < 1e-4f; }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterProxy* p = Make(Vector(0.0f, 0.0f, 100.0f));
        c.request(p);
        int32_t updates = 0;
        while (!c.reached(p) && updates < 20) {
            PHYS_UpdateCharacterProxy(p);
            ++updates;
        }
        EXPECT_EQ(updates, c.updates);
    }
}

TEST_F(CharacterProxyTest, TheDriveAimsAtTheTargetOverAtMostTwoFrames) {
    struct Case {
        float factor;
        float motorX;  // body at x 0, target at x 40
        float velocityScale;
    };
    for (const Case& c : {Case{1.0f, 40.0f, 1.0f}, Case{1.5f, 40.0f / 1.5f, 1.0f}, Case{4.0f, 20.0f, 0.5f}}) {
        SCOPED_TRACE(c.factor);
        CharacterProxy* p = Make(Vector(0.0f, 0.0f, 0.0f));
        g_gameTracker.timeMult = c.factor;
        PHYS_SetCharacterProxyBase(p, Vector(40.0f, 0.0f, 0.0f));
        PHYS_UpdateCharacterProxy(p);
        EXPECT_FLOAT_EQ(PHYS_GetJointMotorTarget(p->joint, 0), c.motorX);
        EXPECT_FLOAT_EQ(PHYS_GetJointMotorTarget(p->joint, 1), 0.0f);
        EXPECT_FLOAT_EQ(p->velocityScale, c.velocityScale);
        PHYS_SetBodyLinearVel(p->body, Vector(8.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(PHYS_GetCharacterProxyVelocity(p).x, 8.0f * c.velocityScale);
        g_gameTracker.timeMult = 1.0f;
    }
}

TEST_F(CharacterProxyTest, AKinematicMoveIntoAWallSlidesOnItsPlaneAndLosesTheWallwardSpeed) {
    KitMesh wall(Wall(100.0f));
    Terrain({&wall});
    CharacterProxy* p = Make(Vector(0.0f, 0.0f, 0.0f));
    PHYS_UpdateCharacterProxy(p);  // the move starts where the drive found the body
    PHYS_SetCharacterProxyBase(p, Vector(150.0f, 30.0f, 0.0f));
    PHYS_UpdateCharacterProxy(p);
    Vector v(10.0f, 5.0f, 0.0f);
    PHYS_MoveCharacterProxy(p, &v, 0.5f, 0.25f);

    // The probe stops the first pass short of the wall; the second finds the
    // wall's plane and puts the capsule's side 2 units (the skin) into it,
    // so that the next step still touches it. Along the wall it goes on.
    const Vector at = PHYS_GetBodyPosition(p->body);
    EXPECT_NEAR(at.x + 20.0f, 102.0f, 0.01f);
    EXPECT_NEAR(at.y, 30.0f, 0.01f);
    ASSERT_EQ(p->contactCount, 1);
    EXPECT_NEAR(p->contacts[0].normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(p->contacts[0].other, nullptr);
    EXPECT_NEAR(p->contacts[0].separation, -2.0f, 0.01f);
    EXPECT_NEAR(p->closest, -2.0f, 0.01f);
    // s = 1 − (1 − 0.5)¹ = 0.5: the wall-ward 10 loses (0.5 + 0.25) of itself.
    EXPECT_NEAR(v.x, 2.5f, 1e-4f);
    EXPECT_NEAR(v.y, 5.0f, 1e-4f);
    const Vector moved = PHYS_GetBodyLinearVel(p->body);
    EXPECT_NEAR(moved.x, at.x, 1e-3f);
}

TEST_F(CharacterProxyTest, AMoveWhoseProbesKeepHittingStaysWhereItBegan) {
    // Two thin boxes 10 apart that rays hit but contacts ignore: every
    // pulled-back end point lies behind the other box.
    for (float x : {-6.0f, 6.0f}) {
        CollisionGeometry* g = PHYS_CreateGeom(g_gameWorld);
        PHYS_SetGeomBox(g, Vector(2.0f, 400.0f, 400.0f));
        PHYS_SetGeomPosition(g, Vector(x, 0.0f, 0.0f));
        PHYS_SetGeomFlags(g, kGeomHitByRays);
    }
    PHYS_CreateCharacterProxy(proxy.get(), owner, 30.0f, 60.0f, 10.0f, 0.0f, 1000.0f, 1000.0f, kClassPlayer, 1);
    CharacterProxy* p = proxy.get();
    PHYS_SyncCharacterProxy(p);
    PHYS_UpdateCharacterProxy(p);
    PHYS_SetCharacterProxyBase(p, Vector(50.0f, 0.0f, 0.0f));
    PHYS_UpdateCharacterProxy(p);
    Vector v(3.0f, 0.0f, 0.0f);
    PHYS_MoveCharacterProxy(p, &v, 0.5f, 0.5f);
    const Vector at = PHYS_GetBodyPosition(p->body);
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(PHYS_GetBodyLinearVel(p->body).x, 0.0f);
    EXPECT_EQ(v.x, 3.0f);

    // Suspended, the move does nothing at all.
    PHYS_SuspendCharacterProxy(p);
    PHYS_SetBodyPosition(p->body, Vector(-1.0f, 0.0f, 0.0f));
    PHYS_MoveCharacterProxy(p, &v, 0.5f, 0.5f);
    EXPECT_EQ(PHYS_GetBodyPosition(p->body).x, -1.0f);
}

TEST_F(CharacterProxyTest, GatheringKeepsTwentyContactsTurnedTowardTheProxy) {
    CharacterProxy* p = Make(Vector(0.0f, 0.0f, 0.0f), 10.0f);
    p->contactForce = 99.0f;
    CollisionGeometry* other = PHYS_CreateGeom(g_gameWorld);
    ContactPoint points[25] = {};
    for (int32_t i = 0; i < 25; ++i) {
        ContactPoint& c = points[i];
        const bool proxyFirst = i < 15;
        c.firstGeometry = proxyFirst ? p->geometry : other;
        c.secondGeometry = proxyFirst ? other : p->geometry;
        c.normal = Vector(0.0f, 0.0f, 1.0f);
        c.relativeVelocity = Vector(1.0f, 0.0f, 0.0f);
        c.depth = i == 20 ? -50.0f : -float(i) * 0.1f;
        c.face = -1;
        c.meshList = -1;
    }
    PHYS_GatherCharacterProxyContacts(p, points, 15);
    PHYS_GatherCharacterProxyContacts(p, points + 15, 10);
    EXPECT_EQ(p->contactCount, 20);
    EXPECT_EQ(p->contacts[14].normal.z, -1.0f) << "the proxy was the first geometry";
    EXPECT_EQ(p->contacts[14].velocity.x, -1.0f);
    EXPECT_EQ(p->contacts[14].other, other);
    EXPECT_EQ(p->contacts[15].normal.z, 1.0f);
    EXPECT_NEAR(p->closest, -1.9f, 1e-5f) << "the 21st point, deepest of all, is dropped";
    EXPECT_FLOAT_EQ(PHYS_GetJointMotorMaxForce(p->joint, 2), 99.0f);
    // The next drive forgets them and uses the contact force once more.
    PHYS_UpdateCharacterProxy(p);
    EXPECT_EQ(p->contactCount, 0);
    EXPECT_FLOAT_EQ(PHYS_GetJointMotorMaxForce(p->joint, 0), 99.0f);
    PHYS_UpdateCharacterProxy(p);
    EXPECT_FLOAT_EQ(PHYS_GetJointMotorMaxForce(p->joint, 0), 10.0f);
}

TEST_F(CharacterProxyTest, TheStepsHandlersGatherAPropsContactsIntoThePlayersProxy) {
    CharacterProxy* p = Make(Vector(0.0f, 0.0f, 0.0f));
    Instance* crate = NewInstance(0x4);
    // A box whose side reaches 5 into the capsule from +x.
    Geometry(kClassProp, kGeomBox, Vector(25.0f, 0.0f, 0.0f), NewOwner(crate), true);
    PHYS_UpdateCharacterProxy(p);
    PHYS_StepGameWorld(1.0f);
    ASSERT_GE(p->contactCount, 1);
    for (int32_t i = 0; i < p->contactCount; ++i) {
        EXPECT_LT(p->contacts[i].normal.x, -0.9f) << "from the box toward the proxy";
        EXPECT_NE(p->contacts[i].other, nullptr);
        EXPECT_EQ(p->contacts[i].meshList, -1);
    }
    EXPECT_LT(p->closest, 0.0f);
    EXPECT_FALSE(HeardOf(kMessageProxyContact).empty());
}

TEST_F(CharacterProxyTest, OnAFloorAProxyKeepsItsHeightAndFollowsAMovingBase) {
    KitMesh floor(GAMETEST_Floor(0.0f));
    Terrain({&floor});
    CharacterProxy* p = Make(Vector(-150.0f, 0.0f, 50.0f), kLargest);
    Vector base(-150.0f, 0.0f, 50.0f);
    for (int32_t frame = 0; frame < 25; ++frame) {
        base.x += 10.0f;
        PHYS_SetCharacterProxyBase(p, base);
        PHYS_UpdateCharacterProxy(p);
        PHYS_StepGameWorld(1.0f);
        const Vector at = PHYS_GetBodyPosition(p->body);
        EXPECT_NEAR(at.z, 50.0f, 0.1f) << frame;
        EXPECT_NEAR(at.x, base.x, 0.1f) << frame;
        EXPECT_NEAR(PHYS_GetCharacterProxyBase(p).x, base.x, 0.1f) << frame;
    }
}

TEST_F(CharacterProxyTest, WithoutAWorldNothingIsBuiltAndNothingBreaks) {
    PHYS_DestroyGameWorld();
    CharacterProxy* p = proxy.get();
    PHYS_CreateCharacterProxy(p, owner, 20.0f, 60.0f, 10.0f, 0.0f, 1.0f, 1.0f, kClassEnemy, 1);
    EXPECT_EQ(p->body, nullptr);
    EXPECT_EQ(p->geometry, nullptr);
    PHYS_SyncCharacterProxy(p);
    PHYS_UpdateCharacterProxy(p);
    Vector v(1.0f, 0.0f, 0.0f);
    PHYS_MoveCharacterProxy(p, &v, 0.5f, 0.5f);
    PHYS_SuspendCharacterProxy(p);
    PHYS_DestroyCharacterProxyBody(p);
    EXPECT_EQ(PHYS_GetCharacterProxyBase(p).x, 0.0f);
    EXPECT_EQ(PHYS_GetCharacterProxyDominance(p), 0);
    PHYS_CreateGameWorld();
}

// The heroine's proxy: a capsule of radius 100 and length 36 around her
// hips, 150 above her feet, so that its bottom floats 32 over them.
constexpr float kHerRadius = 100.0f, kHerLength = 36.0f, kHerHips = 150.0f;
// How far the move leaves a capsule in what it touches, and what its solve
// may leave of a plane's push once its pushes change by less than a unit.
constexpr float kSkin = 2.0f, kSettle = 1.0f;

CharacterProxy* MakeHers(CharacterProxy* p, Instance* owner, const Vector& feet) {
    PHYS_CreateCharacterProxy(p, owner, kHerRadius, kHerLength, 28.82383f, 0.0f, kLargest, kLargest, kClassPlayer, 1);
    PHYS_SetCharacterProxyBase(p, PHYS_Add(feet, Vector(0.0f, 0.0f, kHerHips)));
    PHYS_SyncCharacterProxy(p);
    return p;
}

// A corner of a room 400 high: the floor at 0, an east wall at x 500 facing
// west and a south wall at y -400 facing north.
CollisionMeshDesc Corner() {
    CollisionMeshDesc d;
    KIT_AddFloorFaces(&d, -500.0f, -500.0f, 0.0f, 100.0f, 10);
    KIT_AddQuadFaces(&d, {500, 500, 0}, {500, -500, 0}, {500, -500, 400}, {500, 500, 400});
    KIT_AddQuadFaces(&d, {500, -400, 0}, {-500, -400, 0}, {-500, -400, 400}, {500, -400, 400});
    return d;
}

// How far the capsule keeps from the corner's three faces: its side from
// each wall, its bottom from the floor (negative: inside).
struct Clearance {
    float east, south, floor;
};
Clearance ClearanceOf(const CharacterProxy* p) {
    const Vector c = PHYS_GetBodyPosition(p->body);
    return {500.0f - c.x - kHerRadius, c.y - kHerRadius + 400.0f, c.z - 0.5f * kHerLength - kHerRadius};
}

// A frame as the game runs it for her: the base moved, the drive, the
// world's step (two half steps past 1.15), the kinematic move.
void Frame(CharacterProxy* p, const Vector& base, float factor) {
    g_gameTracker.timeMult = factor;
    PHYS_SetCharacterProxyBase(p, base);
    PHYS_UpdateCharacterProxy(p);
    PHYS_StepGameWorld(factor);
    Vector velocity(0.0f, 0.0f, 0.0f);
    PHYS_MoveCharacterProxy(p, &velocity, 0.5f, 0.0f);
}

// Whatever a frame asks of her, up to moves three times her radius and the
// longest frame, the capsule ends no deeper in a wall or the floor than the
// skin: the move probes the line it travels, so a capsule driven past a
// wall's plane in one frame is caught there.
TEST_F(CharacterProxyTest, AtLongStepsTheMoveKeepsHerCapsuleOutOfWallsAndFloor) {
    KitMesh room(Corner());
    Terrain({&room});
    struct Case {
        float step;  // how far the base is asked to go a frame
        float factor;
    };
    for (const Case& c :
         {Case{30.0f, 1.0f}, Case{150.0f, 1.0f}, Case{300.0f, 1.0f}, Case{150.0f, 2.0f}, Case{300.0f, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " factor " << c.factor);
        CharacterProxy* p = MakeHers(proxy.get(), owner, Vector(0.0f, 0.0f, 0.0f));
        // Down into the floor and on into the corner.
        Vector base(0.0f, 0.0f, kHerHips);
        const Vector way = PHYS_Scale(PHYS_Unit(Vector(0.7f, -0.7f, -0.3f)), c.step);
        const int32_t frames = 4 + int32_t(900.0f / c.step);
        for (int32_t frame = 0; frame < frames; ++frame) {
            Frame(p, PHYS_Add(base, way), c.factor);
            const Clearance left = ClearanceOf(p);
            EXPECT_GE(left.east, -kSkin - kSettle) << frame;
            EXPECT_GE(left.south, -kSkin - kSettle) << frame;
            EXPECT_GE(left.floor, -kSkin - kSettle) << frame;
            base = PHYS_GetCharacterProxyBase(p);
        }
        // She got there: pressed into the corner and onto the floor.
        const Clearance left = ClearanceOf(p);
        EXPECT_LT(left.east, 1.0f);
        EXPECT_LT(left.south, 1.0f);
        EXPECT_LT(left.floor, 1.0f);
    }
    g_gameTracker.timeMult = 1.0f;
}

// A slope under the target turns the move toward a wall the capsule does
// not touch where the slope met it: the move looks again where the slope
// sent it, and the wall holds the capsule there too.
TEST_F(CharacterProxyTest, AMoveTheSlopeTurnsTowardAnUnseenWallStopsAtThatWall) {
    // The slope rises westward (its normal (0.6, 0, 0.8)) and ends 10 short
    // of a wall at x 300 facing west.
    CollisionMeshDesc d;
    const auto slopeZ = [](float x) { return (209.6f - 0.6f * x) / 0.8f; };
    KIT_AddQuadFaces(&d, {-200, 300, slopeZ(-200)}, {-200, -300, slopeZ(-200)}, {290, -300, slopeZ(290)},
                     {290, 300, slopeZ(290)});
    KIT_AddQuadFaces(&d, {300, 300, 0}, {300, -300, 0}, {300, -300, 600}, {300, 300, 600});
    KitMesh mesh(d);
    Terrain({&mesh});
    CharacterProxy* p = MakeHers(proxy.get(), owner, Vector(190.0f, 0.0f, 450.0f));
    // Down to hips at (190, 0, 200): 110 from the wall, the capsule's low
    // end 50 into the slope.
    Frame(p, Vector(190.0f, 0.0f, 200.0f), 1.0f);
    const Vector c = PHYS_GetBodyPosition(p->body);
    EXPECT_LE(c.x + kHerRadius, 300.0f + kSkin + kSettle) << "into the wall the slope pushed it toward";
    const Vector low(c.x, c.y, c.z - 0.5f * kHerLength);
    EXPECT_GE(0.6f * low.x + 0.8f * low.z - 209.6f, kHerRadius - kSkin - kSettle) << "into the slope";
}

// A prop or an enemy pressing on her cannot press her capsule into the
// level: where its plane and a wall's disagree, the wall has the last word.
TEST_F(CharacterProxyTest, WhatPressesOnHerCannotPushHerCapsuleIntoAWall) {
    KitMesh room(Corner());
    Terrain({&room});
    Instance* crate = NewInstance(0x4);
    // She stands against the east wall (her hips at x 402, the skin's 2 in
    // it) and steps south; a crate's face, a broad wall of its own, stands
    // west of her and reaches into her capsule.
    struct Case {
        const char* what;
        float face;  // the crate's east face
    };
    const Case cases[] = {
        {"a little more than the room left her", 307.5f},
        {"far more than the room left her", 340.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CollisionGeometry* box =
            Geometry(kClassProp, kGeomBox, Vector(c.face - 10.0f, 0.0f, 150.0f), NewOwner(crate), false);
        PHYS_SetGeomBox(box, Vector(20.0f, 300.0f, 300.0f));
        CharacterProxy* p = MakeHers(proxy.get(), owner, Vector(402.0f, 0.0f, 0.0f));
        Frame(p, Vector(402.0f, -10.0f, kHerHips), 1.0f);
        EXPECT_GE(ClearanceOf(p).east, -kSkin - kSettle);
        PHYS_DestroyGeom(g_gameWorld, box);
    }
}

}  // namespace
