// Pushing, pulling and rolling on the physics world's own bodies and
// joints: the face a box contact picks, the refusals, the push law and its
// sideways bands, the release keys, an empty joint pool and a joint the
// world removes, the overrides of a body with many geometries, and the
// ball that loses its ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "physics/collision_geometry.h"
#include "physics/game_world.h"
#include "physics/mass.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/states/player_state_registry.h"
#include "player/states/push_roll_states.h"
#include "tests/player/hold_key.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/push_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace playertest;

constexpr int32_t kPush = 60, kRoll = 61;
constexpr int32_t kRollWork = 95, kRollWalk = 96, kRollLetGo = 97, kPushWork = 98, kPushTake = 99, kPushLetGo = 100;
constexpr uint32_t kAnimEnd = 0x8000000, kPushLetGoMessage = 0x2004000;
constexpr int32_t kHandledCrate = 9;
constexpr uint32_t kGrabMarkerKind = 0x20000;
constexpr uint8_t kActionSlide = 189;

template <class T>
void Put(uint8_t* block, TuningField<T> field, float value) {
    const T v = T(value);
    memcpy(block + field.offset, &v, sizeof v);
}

size_t Largest() {
    return std::max({sizeof(LoggingState), sizeof(PlayerStatePhysicsRoll), sizeof(PlayerStatePhysicsRollStart),
                     sizeof(PlayerStateAnimToMoveA), sizeof(PlayerStatePushPull), sizeof(PlayerStatePushPullStart),
                     sizeof(PlayerStateAnimToMoveB)});
}

class PushRollTest : public PlayerTest {
public:
    PushRollTest() {
        // The real pushed states, in blocks that fit them.
        auto& e = g_playerGlobalRegistry.entries;
        e[kRollWork - 64] = PLAYER_MakeState<PlayerStatePhysicsRoll>;
        e[kRollWalk - 64] = PLAYER_MakeState<PlayerStatePhysicsRollStart>;
        e[kRollLetGo - 64] = PLAYER_MakeState<PlayerStateAnimToMoveA>;
        e[kPushWork - 64] = PLAYER_MakeState<PlayerStatePushPull>;
        e[kPushTake - 64] = PLAYER_MakeState<PlayerStatePushPullStart>;
        e[kPushLetGo - 64] = PLAYER_MakeState<PlayerStateAnimToMoveB>;
        g_playerGlobalRegistry.largestSize = uint32_t(Largest());
    }
    ~PushRollTest() override {
        // Her states leave before the world that holds their bodies goes.
        if (machine && object) PLAYER_SetState(machine, kGroundMove, 0);
        if (crate && crate->object) crate->object->flags = savedCrateFlags;
        // The crate's body is the test's, and goes with the world.
        if (crate) crate->physicsBody = nullptr;
        if (ownWorld) PHYS_DestroyGameWorld();
        g_gameTracker.timeMult = savedTimeMult;
    }

    // Her with the push and roll bases real, a world, and a crate body of
    // mass 10 whose box is 400 by 100 by 100, its centre at (0, 300, 50);
    // with a handle, the crate is one whose model carries a grab marker
    // along its -y face, from (-100, -50, 0) to (100, -50, 0).
    void Prepare(bool handle = false) {
        ObjectDesc handled = worldtest::Object("handled", kHandledCrate);
        ObjectDesc::Marker grip;
        grip.point[0] = -100.0f;
        grip.point[1] = grip.second[1] = -50.0f;
        grip.second[0] = 100.0f;
        grip.key = kGrabMarkerKind;
        handled.markers = {grip};
        Birth({}, Vector(0.0f, 0.0f, 0.0f), {handled});
        ASSERT_NE(machine, nullptr);
        machine->localFactoryTable[kPush] = PLAYER_MakeState<PlayerStatePhysicsPushA>;
        machine->localFactoryTable[kRoll] = PLAYER_MakeState<PlayerStatePhysicsPushB>;
        if (!g_gameWorld) {
            PHYS_CreateGameWorld();
            ownWorld = true;
        }
        ASSERT_NE(g_gameWorld, nullptr);
        g_gameTracker.timeMult = 1.0f;
        crate = Born(Load(handle ? kHandledCrate : kCrate), Vector(0.0f, 300.0f, 50.0f));
        ASSERT_NE(crate, nullptr);
        savedCrateFlags = crate->object->flags;
        uint8_t* t = player->object->dataBlock.Get();
        Put(t, kTuningHangDistance, 60.0f);
        Put(t, kTuningPushForce, 10.0f);
        Put(t, kTuningPushForceLimit, 2.0f);
        Put(t, kTuningPushSectorFront, 90.0f);
        Put(t, kTuningPushSectorBack, 90.0f);
        Put(t, kTuningPushProxyRadius, 20.0f);
        Put(t, kTuningPushProxyMass, 0.5f);
        Put(t, kTuningPushIterations, 4.0f);
        Put(t, kTuningPushReachHorizontal, 1000.0f);
        Put(t, kTuningPushReachVertical, 1000.0f);
        for (auto f : {kTuningPushTiltForward, kTuningPushTiltBack, kTuningPushTiltSide}) Put(t, f, 30.0f);
        for (auto f : {kTuningPushSpeedLimit, kTuningPushRiseLimit, kTuningPushSpinLimit, kTuningPushProxySpeedLimit,
                       kTuningPushProxySpinLimit, kTuningRollSpeedLimit, kTuningRollRiseLimit})
            Put(t, f, 1000.0f);
        Put(t, kTuningRollProxyRadius, 20.0f);
        Put(t, kTuningRollBodyMass, 0.5f);
        Put(t, kTuningRollGap, 30.0f);
        Put(t, kTuningRollForce, 10.0f);
        Put(t, kTuningRollSectorFront, 90.0f);
        Put(t, kTuningRollSectorBack, 90.0f);
    }

    RigidBody* Body(uint8_t geomType, const Vector& shape, float mass) {
        RigidBody* body = PHYS_CreateBody(g_gameWorld);
        CollisionGeometry* g = PHYS_CreateGeom(g_gameWorld);
        if (!body || !g) return nullptr;
        MassProperties m;
        if (geomType == kGeomBox) {
            PHYS_SetGeomBox(g, shape);
            MASS_SetBox(&m, mass, shape);
        } else {
            PHYS_SetGeomSphere(g, shape.x);
            MASS_SetSphere(&m, mass, shape.x);
        }
        PHYS_SetBodyMass(body, m);
        PHYS_AttachGeom(body, g);
        PHYS_SetBodyPosition(body, crate->position);
        PHYS_SetBodyData(body, crate);
        crate->physicsBody = body;
        return body;
    }

    // The contact her scan would leave in the slot.
    void Offer(int32_t slot, const Vector& point, const Vector& normal) {
        ReachSlot& s = object->data.interactionSlots[slot];
        s = ReachSlot{};
        s.contactPoint = point;
        s.contactNormal = normal;
        s.instance = crate;
        s.geometry = crate->physicsBody->geometries;
        object->data.interactionMask |= 1u << slot;
    }

    void Send(uint32_t code, uintptr_t data = 0) {
        MSG_QueueAdd(&object->pending, code, data, 0);
        machine->Step();
    }

    // Her at the crate's -y face, holding it, the crate welded to its proxy.
    void HoldCrate() {
        Body(kGeomBox, Vector(400.0f, 100.0f, 100.0f), 10.0f);
        Offer(27, Vector(0.0f, 250.0f, 50.0f), Vector(0.0f, -1.0f, 0.0f));
        PLAYER_SetState(machine, kPush, 0);
        ASSERT_EQ(PLAYER_TopStateIndex(), kPushTake);
        Send(kAnimEnd);
        ASSERT_EQ(PLAYER_TopStateIndex(), kPushWork);
    }

    Instance* crate = nullptr;
    uint32_t savedCrateFlags = 0;
    bool ownWorld = false;
    float savedTimeMult = g_gameTracker.timeMult;
};

void ExpectNear(const Vector& got, const Vector& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// A box 400 by 100 by 60 (half 200, 50, 30). The face is the one the point
// lies farthest out on for its half extent, not the largest coordinate.
TEST_F(PushRollTest, ABoxContactPicksItsFaceByRatioNotCoordinate) {
    Prepare();
    if (HasFatalFailure()) return;
    RigidBody* body = Body(kGeomBox, Vector(400.0f, 100.0f, 60.0f), 10.0f);
    ASSERT_NE(body, nullptr);
    CollisionGeometry* g = body->geometries;
    const Vector c = crate->position;
    struct Case {
        const char* what;
        Vector offset;  // from the centre, world axes
        float turn;     // the box's turn about z
        Vector normal;
    } cases[] = {
        {"150 along x is 0.75 of x, 45 along y is 0.9 of y", Vector(150, 45, 0), 0.0f, Vector(0, 1, 0)},
        {"190 along x is 0.95 of x", Vector(190, 45, 0), 0.0f, Vector(1, 0, 0)},
        {"the negative side", Vector(-150, -48, 10), 0.0f, Vector(0, -1, 0)},
        {"the top at 29 of 30", Vector(150, 40, 29), 0.0f, Vector(0, 0, 1)},
        {"a tie of x and y goes to y", Vector(100, 25, 0), 0.0f, Vector(0, 1, 0)},
        // Turned a quarter: its long side lies along world y.
        {"turned: 150 along world y is its long side", Vector(-45, 150, 0), 1.5707964f, Vector(-1, 0, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Quaternion q;
        q.FromAxisAngle(Vector(0, 0, 1), k.turn);
        PHYS_SetBodyQuaternion(body, q);
        PHYS_UpdateGeomTransform(g);
        ExpectNear(PLAYER_BoxFaceNormal(g, Vector(c.x + k.offset.x, c.y + k.offset.y, c.z + k.offset.z)), k.normal,
                   1e-4f);
    }
    // A flat box (no height) answers by its two other axes.
    PHYS_SetBodyQuaternion(body, Quaternion(0, 0, 0, 1));
    PHYS_SetGeomBox(g, Vector(400.0f, 100.0f, 0.0f));
    PHYS_UpdateGeomTransform(g);
    ExpectNear(PLAYER_BoxFaceNormal(g, Vector(c.x + 150, c.y + 45, c.z)), Vector(0, 1, 0), 1e-4f);
}

// The push base takes the box's face for the contact's own normal, then
// refuses a face whose normal stands within 0.05 of vertical.
TEST_F(PushRollTest, TheBaseTakesHoldOfASideFaceAndRefusesAVerticalOne) {
    Prepare();
    if (HasFatalFailure()) return;
    Body(kGeomBox, Vector(400.0f, 100.0f, 100.0f), 10.0f);
    struct Case {
        const char* what;
        Vector point, slotNormal;
        int32_t top;
        Vector direction;
    } cases[] = {
        {"the -y face though the contact says +x", Vector(150, 250, 40), Vector(1, 0, 0), kPushTake, Vector(0, -1, 0)},
        {"the top", Vector(0, 300, 99), Vector(0, 0, 1), kGroundMove, Vector()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PLAYER_SetState(machine, kGroundMove, 0);
        Offer(27, k.point, k.slotNormal);
        PLAYER_SetState(machine, kPush, 0);
        EXPECT_EQ(PLAYER_TopStateIndex(), k.top);
        if (k.top != kPushTake) continue;
        ExpectNear(PLAYER_PushDirection(object->data.heldBody), k.direction, 1e-4f);
        // The anchor slides along the face to line up with the centre.
        ExpectNear(PLAYER_PushAnchor(object->data.heldBody), Vector(0, 250, 40), 1e-3f);
        EXPECT_EQ(g_playerPushRecord.pushedBody, crate->physicsBody);
    }
}

// Sphere contacts keep their own normal: the refusal is the normal's
// horizontal length against 0.05.
TEST_F(PushRollTest, ANearVerticalNormalRefusesThePush) {
    Prepare();
    if (HasFatalFailure()) return;
    Body(kGeomSphere, Vector(60.0f, 0.0f, 0.0f), 10.0f);
    struct Case {
        const char* what;
        float horizontal;
        int32_t top;
    } cases[] = {
        {"0.04 off vertical", 0.04f, kGroundMove},
        {"0.06 off vertical", 0.06f, kPushTake},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PLAYER_SetState(machine, kGroundMove, 0);
        Offer(27, Vector(0, 240, 50), Vector(0, -k.horizontal, std::sqrt(1.0f - k.horizontal * k.horizontal)));
        PLAYER_SetState(machine, kPush, 0);
        EXPECT_EQ(PLAYER_TopStateIndex(), k.top);
    }
}

// With the stick full on, the push law's sideways sectors turn the push
// into the pull across their own width: at each band's edge the force is
// that of the neighbouring sector, in its middle it stands across the
// direction. Widths 90 and 90: push within ±45, pull beyond ±135.
TEST_F(PushRollTest, TheSidewaysBandsTurnThePushIntoThePullAcrossTheirWidth) {
    Prepare();
    if (HasFatalFailure()) return;
    object->data.stickMagnitude = 4096.0f;
    const Vector n(1.0f, 0.0f, 0.0f, 0.0f);
    const Vector push(-10.0f, 0.0f, 0.0f), pull(10.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        float angle;
        Vector force;
    } cases[] = {
        {"straight push", 0.0f, push},
        {"right past the push", 45.01f, push},
        {"right, short of the pull", 134.99f, pull},
        {"left past the push", -45.01f, push},
        {"left, short of the pull", -134.99f, pull},
        {"straight pull", 180.0f, pull},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ExpectNear(PLAYER_PushForceForAngle(k.angle, 10.0f, 90.0f, 90.0f, n), k.force, 0.01f);
    }
    // Half-way across either band: full force, across the direction, to
    // opposite sides.
    const Vector right = PLAYER_PushForceForAngle(90.0f, 10.0f, 90.0f, 90.0f, n);
    const Vector left = PLAYER_PushForceForAngle(-90.0f, 10.0f, 90.0f, 90.0f, n);
    EXPECT_NEAR(right.x, 0.0f, 1e-3f);
    EXPECT_NEAR(left.x, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(right.y), 10.0f, 1e-3f);
    EXPECT_NEAR(right.y, -left.y, 1e-3f);
}

// The force law on a body of mass 10 (limit 2 a unit of mass: 20), its
// centre at (0, 300, 50), the anchor 50 before it and 30 up: a quarter of
// mass times (wanted - the anchor's velocity), flat, bounded, applied at
// the anchor; slide mode applies it at the centre and stops the spin.
TEST_F(PushRollTest, ThePushForceBringsTheAnchorTowardsTheWantedVelocity) {
    Prepare();
    if (HasFatalFailure()) return;
    RigidBody* body = Body(kGeomBox, Vector(100.0f, 100.0f, 100.0f), 10.0f);
    const Vector anchor(0.0f, 250.0f, 80.0f);
    struct Case {
        const char* what;
        Vector velocity, spin, wanted;
        bool slide;
        Vector force, torque;
    } cases[] = {
        // (0, -50, 30) x (0, 10, 0) = (-300, 0, 0).
        {"at rest", Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 4, 0), false, Vector(0, 10, 0), Vector(-300, 0, 0)},
        {"its height dropped", Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 4, 7), false, Vector(0, 10, 0),
         Vector(-300, 0, 0)},
        {"already moving at 2", Vector(0, 2, 0), Vector(0, 0, 0), Vector(0, 4, 0), false, Vector(0, 5, 0),
         Vector(-150, 0, 0)},
        {"(75, 100) bounded to 20", Vector(0, 0, 0), Vector(0, 0, 0), Vector(30, 40, 0), false, Vector(12, 16, 0),
         Vector(-480, 360, 600)},
        // Spin 0.02 about z moves the anchor at (1, 0, 0).
        {"slide mode", Vector(0, 0, 0), Vector(0, 0, 0.02f), Vector(0, 4, 0), true, Vector(-2.5f, 10, 0),
         Vector(0, 0, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        body->forceAccumulator = body->torqueAccumulator = Vector(0, 0, 0, 0);
        body->linearVelocity = k.velocity;
        body->angularVelocity = k.spin;
        PLAYER_ApplyPushForce(body, anchor, k.wanted, k.slide);
        ExpectNear(body->forceAccumulator, k.force, 1e-3f);
        ExpectNear(body->torqueAccumulator, k.torque, 1e-2f);
        if (k.slide) ExpectNear(body->angularVelocity, Vector(0, 0, 0), 0.0f);
    }
}

// Letting go takes the release key let go once after taking hold, then
// pressed; a press alone does nothing, and the let-go ends in ground
// movement.
TEST_F(PushRollTest, ReleaseNeedsTheKeyReleasedThenPressed) {
    Prepare();
    if (HasFatalFailure()) return;
    HoldCrate();
    if (HasFatalFailure()) return;
    const int32_t bodies = g_gameWorld->bodyCount, joints = g_gameWorld->jointCount;
    Send(MSG_ActionPressed(206));
    EXPECT_EQ(PLAYER_TopStateIndex(), kPushWork);
    Send(MSG_ActionReleased(205));
    EXPECT_EQ(PLAYER_TopStateIndex(), kPushWork);
    Send(MSG_ActionPressed(206));
    EXPECT_EQ(PLAYER_TopStateIndex(), kPushLetGo);
    // The proxy and its weld went with the push.
    EXPECT_EQ(g_gameWorld->bodyCount, bodies - 1);
    EXPECT_EQ(g_gameWorld->jointCount, joints - 1);
    Send(kAnimEnd);
    EXPECT_EQ(PLAYER_TopStateIndex(), kGroundMove);
}

// The world removing the weld (its crate destroyed) tells her at once; the
// next frame lets go. With the joint pool empty the push never welds and
// lets go at its first frame; nothing it made stays.
TEST_F(PushRollTest, AMissingWeldLetsGoWithNothingLeftBehind) {
    Prepare();
    if (HasFatalFailure()) return;
    HoldCrate();
    if (HasFatalFailure()) return;
    const int32_t bodies = g_gameWorld->bodyCount;
    RigidBody* gone = crate->physicsBody;
    crate->physicsBody = nullptr;
    PHYS_DestroyBody(g_gameWorld, gone);
    EXPECT_EQ(object->data.heldBody.body, nullptr);
    machine->Step();
    EXPECT_EQ(PLAYER_TopStateIndex(), kPushLetGo);
    EXPECT_EQ(g_gameWorld->bodyCount, bodies - 2);

    PLAYER_SetState(machine, kGroundMove, 0);
    const int32_t before = g_gameWorld->bodyCount;
    Body(kGeomBox, Vector(400.0f, 100.0f, 100.0f), 10.0f);
    std::vector<PhysicsJoint*> taken;
    while (PhysicsJoint* j = PHYS_CreateJoint(g_gameWorld)) taken.push_back(j);
    Offer(27, Vector(0.0f, 250.0f, 50.0f), Vector(0.0f, -1.0f, 0.0f));
    PLAYER_SetState(machine, kPush, 0);
    // Taking hold ends in the push, whose first frame lets go.
    Send(kAnimEnd);
    EXPECT_EQ(PLAYER_TopStateIndex(), kPushLetGo);
    EXPECT_EQ(g_gameWorld->bodyCount, before + 1);  // the crate alone
    for (PhysicsJoint* j : taken) PHYS_DestroyJoint(g_gameWorld, j);
}

// With the joint pool empty the roll makes no joint: its first frame lets
// go, and the pivot and proxy it made go with it. A pool with room for two
// joints fails half-way the same. (The ball's object needs no ground, so
// only the joints can end the roll.)
TEST_F(PushRollTest, AnEmptyJointPoolEndsTheRollWithNothingLeftBehind) {
    Prepare();
    if (HasFatalFailure()) return;
    crate->object->flags = savedCrateFlags | 0x100000;
    for (int32_t room : {0, 2}) {
        SCOPED_TRACE(room);
        PLAYER_SetState(machine, kGroundMove, 0);
        PHYS_ClearWorld(g_gameWorld);
        crate->physicsBody = nullptr;
        Body(kGeomSphere, Vector(60.0f, 0.0f, 0.0f), 10.0f);
        const int32_t bodies = g_gameWorld->bodyCount, geoms = g_gameWorld->geomCount;
        std::vector<PhysicsJoint*> taken;
        while (PhysicsJoint* j = PHYS_CreateJoint(g_gameWorld)) taken.push_back(j);
        for (int32_t i = 0; i < room && !taken.empty(); ++i) {
            PHYS_DestroyJoint(g_gameWorld, taken.back());
            taken.pop_back();
        }
        const int32_t joints = g_gameWorld->jointCount;
        Offer(28, Vector(0.0f, 240.0f, 50.0f), Vector(0.0f, -1.0f, 0.0f));
        PLAYER_SetState(machine, kRoll, 0);
        ASSERT_EQ(PLAYER_TopStateIndex(), kRollWalk);
        Send(kAnimEnd);
        machine->Step();
        EXPECT_EQ(PLAYER_TopStateIndex(), kRollLetGo);
        EXPECT_EQ(g_gameWorld->bodyCount, bodies);
        EXPECT_EQ(g_gameWorld->geomCount, geoms);
        EXPECT_EQ(g_gameWorld->jointCount, joints);
        for (PhysicsJoint* j : taken) PHYS_DestroyJoint(g_gameWorld, j);
    }
    PLAYER_SetState(machine, kGroundMove, 0);
    crate->physicsBody = nullptr;
    PHYS_ClearWorld(g_gameWorld);
}

// A hurt from the world or a knock-back ends the push at the next frame;
// a blow from someone else passes to the states below.
TEST_F(PushRollTest, AHurtOrAKnockBackEndsThePush) {
    Prepare();
    if (HasFatalFailure()) return;
    Instance someone{};
    struct Case {
        const char* what;
        uint32_t code;
        Instance* source;
        float amount;
        int32_t top;
    } cases[] = {
        {"a hurt from the world", 0x1000000, nullptr, 5.0f, kGroundMove},
        {"a hurt of nothing", 0x1000000, nullptr, 0.0f, kPushWork},
        {"a blow from someone", 0x1000000, &someone, 5.0f, kPushWork},
        {"a knock-back", 0x200007, nullptr, 0.0f, kGroundMove},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PLAYER_SetState(machine, kGroundMove, 0);
        if (crate->physicsBody) {
            PHYS_DestroyBody(g_gameWorld, crate->physicsBody);
            crate->physicsBody = nullptr;
        }
        HoldCrate();
        if (HasFatalFailure()) return;
        object->data.hurtTimer = 0.0f;
        HitPayload hit{};
        hit.source = k.source;
        hit.amount = k.amount;
        Send(k.code, reinterpret_cast<uintptr_t>(&hit));
        machine->Step();
        EXPECT_EQ(PLAYER_TopStateIndex(), k.top);
    }
}

// With the kit's push animations her take-hold and let-go play out by
// themselves: taking hold ends in the working push, letting go back on the
// ground, each within a second of frames (nobody posts their ends).
TEST_F(PushRollTest, TheKitsTakeHoldAndLetGoEndByThemselves) {
    dressHer = [](ObjectDesc* o) { PLAYERKIT_AddPush(o, 940, PlayerKitPushTuning{}, 300.0f); };
    Prepare();
    if (HasFatalFailure()) return;
    ASSERT_NE(player->anim, nullptr);
    Body(kGeomBox, Vector(400.0f, 100.0f, 100.0f), 10.0f);
    Offer(27, Vector(0.0f, 250.0f, 50.0f), Vector(0.0f, -1.0f, 0.0f));
    PLAYER_SetState(machine, kPush, 0);
    ASSERT_EQ(PLAYER_TopStateIndex(), kPushTake);
    const auto framesUntil = [&](int32_t top) {
        for (int32_t frame = 1; frame <= 30; ++frame) {
            player->anim->AdvanceAll();
            machine->Step();
            if (PLAYER_TopStateIndex() == top) return frame;
        }
        return -1;
    };
    const int32_t taken = framesUntil(kPushWork);
    EXPECT_GT(taken, 1) << "the take-hold plays before she pushes";
    ASSERT_EQ(PLAYER_TopStateIndex(), kPushWork);
    Send(kPushLetGoMessage);
    ASSERT_EQ(PLAYER_TopStateIndex(), kPushLetGo);
    EXPECT_GT(framesUntil(kGroundMove), 1) << "the let-go plays before she stands";
    EXPECT_EQ(PLAYER_TopStateIndex(), kGroundMove);
}

// A crate with a handle: the hold is the handle's middle, pushed across
// it, whatever the contact said; she takes it only with the handle's end
// nearer than the reach (300: 187 from (0, 100, 0), 463 from (0, -200, 0)).
TEST_F(PushRollTest, AHandleSetsTheHoldAndOneOutOfReachRefuses) {
    Prepare(true);
    if (HasFatalFailure()) return;
    Put(player->object->dataBlock.Get(), kTuningGrabMarkerReach, 300.0f);
    Body(kGeomBox, Vector(400.0f, 100.0f, 100.0f), 10.0f);
    struct Case {
        const char* what;
        Vector her;
        int32_t top;
    } cases[] = {
        {"within reach", Vector(0.0f, 100.0f, 0.0f), kPushTake},
        {"out of reach", Vector(0.0f, -200.0f, 0.0f), kGroundMove},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PLAYER_SetState(machine, kGroundMove, 0);
        player->position = k.her;
        // The contact lies off the middle, with a normal along +x.
        Offer(27, Vector(150.0f, 250.0f, 40.0f), Vector(1.0f, 0.0f, 0.0f));
        PLAYER_SetState(machine, kPush, 0);
        EXPECT_EQ(PLAYER_TopStateIndex(), k.top);
        if (k.top != kPushTake) continue;
        EXPECT_NE(g_playerPushRecord.marker, nullptr);
        ExpectNear(PLAYER_PushAnchor(object->data.heldBody), Vector(0.0f, 250.0f, 50.0f), 1e-3f);
        ExpectNear(PLAYER_PushDirection(object->data.heldBody), Vector(0.0f, -1.0f, 0.0f), 1e-4f);
    }
}

// Holding the slide key with a handle pushes at the crate's centre and
// stops its spin; a crate without a handle turns under the same key. The
// stick rests, so the push only brakes the anchor's motion (the spin moves
// the anchor, 50 before the centre, sideways).
class SlideKeyTest : public PushRollTest {
public:
    void SpinOneFrame(bool handle) {
        HoldKey slide(kActionSlide);
        Prepare(handle);
        if (HasFatalFailure()) return;
        player->position = Vector(0.0f, 100.0f, 0.0f);
        Put(player->object->dataBlock.Get(), kTuningGrabMarkerReach, 300.0f);
        HoldCrate();
        if (HasFatalFailure()) return;
        slide.Key(true);
        ASSERT_TRUE(PLAYER_IsActionDown(kActionSlide));
        body = crate->physicsBody;
        body->angularVelocity = Vector(0.0f, 0.0f, 0.05f, 0.0f);
        body->forceAccumulator = body->torqueAccumulator = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        machine->Step();
        ASSERT_EQ(PLAYER_TopStateIndex(), kPushWork);
    }
    RigidBody* body = nullptr;
};

TEST_F(SlideKeyTest, WithAHandleThePushGoesToTheCentreAndTheSpinStops) {
    SpinOneFrame(true);
    if (HasFatalFailure()) return;
    ExpectNear(body->angularVelocity, Vector(0.0f, 0.0f, 0.0f), 0.0f);
    ExpectNear(body->torqueAccumulator, Vector(0.0f, 0.0f, 0.0f), 1e-4f);
    EXPECT_GT(std::fabs(body->forceAccumulator.x), 0.1f);  // the anchor's sideways motion is braked
}

TEST_F(SlideKeyTest, WithoutAHandleTheSameKeyLeavesThePushAtTheAnchor) {
    SpinOneFrame(false);
    if (HasFatalFailure()) return;
    EXPECT_FLOAT_EQ(body->angularVelocity.z, 0.05f);
    EXPECT_GT(std::fabs(body->torqueAccumulator.z), 1.0f);
}

// The stick full ahead pushes a crate away from her across its face; a
// crate whose class allows only sideways moves takes the same stick as a
// push along the face. The crate rests, so the push is the law's bound:
// mass 10 times 2.
TEST_F(PushRollTest, ASidewaysOnlyCrateTurnsAStraightPushAlongItsFace) {
    Prepare();
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        uint32_t flags;
        Vector force;
    } cases[] = {
        {"a plain crate", 0, Vector(0.0f, 20.0f, 0.0f)},
        {"sideways only", 0x4000000, Vector(20.0f, 0.0f, 0.0f)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PLAYER_SetState(machine, kGroundMove, 0);
        if (crate->physicsBody) {
            PHYS_DestroyBody(g_gameWorld, crate->physicsBody);
            crate->physicsBody = nullptr;
        }
        crate->object->flags = savedCrateFlags | k.flags;
        HoldCrate();
        if (HasFatalFailure()) return;
        machine->stick.angle = machine->stick.extraAngle = 0.0f;
        object->data.stickMagnitude = 4096.0f;
        RigidBody* body = crate->physicsBody;
        body->forceAccumulator = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        machine->Step();
        ASSERT_EQ(PLAYER_TopStateIndex(), kPushWork);
        // Either side of the face will do for the sideways push.
        EXPECT_NEAR(std::fabs(body->forceAccumulator.x), k.force.x, 1e-2f);
        EXPECT_NEAR(body->forceAccumulator.y, k.force.y, 1e-2f);
        object->data.stickMagnitude = 0.0f;
    }
}

// The first 16 geometries of a body of 20 take the override and get their
// own values back; the others are never touched.
TEST_F(PushRollTest, ABodyOfTwentyGeometriesHasItsFirstSixteenRestored) {
    Prepare();
    if (HasFatalFailure()) return;
    RigidBody* body = PHYS_CreateBody(g_gameWorld);
    ASSERT_NE(body, nullptr);
    std::vector<CollisionGeometry*> geoms;
    for (int32_t i = 0; i < 20; ++i) {
        CollisionGeometry* g = PHYS_CreateGeom(g_gameWorld);
        ASSERT_NE(g, nullptr);
        PHYS_SetGeomSphere(g, 10.0f);
        PHYS_AttachGeom(body, g);
    }
    for (CollisionGeometry* g = body->geometries; g; g = g->nextInBody) geoms.push_back(g);
    ASSERT_EQ(geoms.size(), 20u);
    for (size_t i = 0; i < geoms.size(); ++i) PHYS_SetGeomFriction(geoms[i], 0.01f * float(i + 1));
    PushOverrides saved{};
    PLAYER_OverridePushedBody(&saved, body, kPushOverrideGeomValue, 0.0f, 0.0f, 0.9f);
    for (size_t i = 0; i < geoms.size(); ++i)
        EXPECT_FLOAT_EQ(PHYS_GetGeomFriction(geoms[i]), i < 16 ? 0.9f : 0.01f * float(i + 1)) << i;
    PLAYER_RestorePushedBody(&saved, body, kPushOverrideGeomValue);
    for (size_t i = 0; i < geoms.size(); ++i) EXPECT_FLOAT_EQ(PHYS_GetGeomFriction(geoms[i]), 0.01f * float(i + 1)) << i;
}

// A ball of radius 60 on nothing ends the roll at the first frame of
// rolling, unless its object carries 0x100000 or ground lies within 512
// below it.
TEST_F(PushRollTest, ABallWithNoGroundBelowEndsTheRoll) {
    Prepare();
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        uint32_t objectFlags;
        float groundDepth;  // below the ball's centre; 0 none
        int32_t top;
    } cases[] = {
        {"nothing below", 0, 0.0f, kRollLetGo},
        {"nothing below, a steady object", 0x100000, 0.0f, kRollWork},
        {"ground 400 below", 0, 400.0f, kRollWork},
        {"ground 600 below", 0, 600.0f, kRollLetGo},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PLAYER_SetState(machine, kGroundMove, 0);
        PHYS_ClearWorld(g_gameWorld);
        crate->object->flags = savedCrateFlags | k.objectFlags;
        Body(kGeomSphere, Vector(60.0f, 0.0f, 0.0f), 10.0f);
        if (k.groundDepth > 0.0f) {
            CollisionGeometry* floor = PHYS_CreateGeom(g_gameWorld);
            PHYS_SetGeomBox(floor, Vector(2000.0f, 2000.0f, 20.0f));
            PHYS_SetGeomPosition(floor, Vector(0.0f, 300.0f, 50.0f - k.groundDepth - 10.0f));
            PHYS_RegisterGeom(floor);
        }
        Offer(28, Vector(0.0f, 240.0f, 50.0f), Vector(0.0f, -1.0f, 0.0f));
        PLAYER_SetState(machine, kRoll, 0);
        ASSERT_EQ(PLAYER_TopStateIndex(), kRollWalk);
        // The walk-up ends in the roll, whose first frame probes below.
        Send(kAnimEnd);
        EXPECT_EQ(PLAYER_TopStateIndex(), k.top);
        machine->Step();
        EXPECT_EQ(PLAYER_TopStateIndex(), k.top);
    }
    PLAYER_SetState(machine, kGroundMove, 0);
    crate->physicsBody = nullptr;
    PHYS_ClearWorld(g_gameWorld);
}

}  // namespace
