// The physics world: its pools and their locks during a step, destruction
// with the callbacks it owes, clearing, the origin shift, the class-pair
// table, mesh lists, the contact array and the warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "physics/contact_cache.h"
#include "physics/physics_joint.h"
#include "physics/rigid_body.h"
#include "physics/sweep_and_prune.h"
#include "tests/physics/physics_test_kit.h"

namespace {

class SmallWorldTest : public PhysicsWorldTest {
public:
    SmallWorldTest() : PhysicsWorldTest(PhysicsLimits{1, 1, 1, 1, 0, 0, 0}) {}
};

// Every kind: the second record of a pool of one is refused with the
// kind's warning; the record that goes back is handed out again.
TEST_F(SmallWorldTest, APoolOfOneRefusesTheSecondAndHandsTheFirstOutAgain) {
    struct Case {
        const char* warning;
        void* (*create)(PhysicsWorld*);
        void (*destroy)(PhysicsWorld*, void*);
    };
    const Case cases[] = {
        {"WARNING: Out of space for Bodies!\n", [](PhysicsWorld* w) -> void* { return PHYS_CreateBody(w); },
         [](PhysicsWorld* w, void* r) { PHYS_DestroyBody(w, static_cast<RigidBody*>(r)); }},
        {"WARNING: Out of space for Geometries!\n", [](PhysicsWorld* w) -> void* { return PHYS_CreateGeom(w); },
         [](PhysicsWorld* w, void* r) { PHYS_DestroyGeom(w, static_cast<CollisionGeometry*>(r)); }},
        {"WARNING: Out of space for Joints!\n", [](PhysicsWorld* w) -> void* { return PHYS_CreateJoint(w); },
         [](PhysicsWorld* w, void* r) { PHYS_DestroyJoint(w, static_cast<PhysicsJoint*>(r)); }},
    };
    for (const Case& c : cases) {
        ForgetWarnings();
        void* first = c.create(world);
        ASSERT_NE(first, nullptr) << c.warning;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.create(world), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        EXPECT_STREQ(g_physicsWarningText, c.warning);
        EXPECT_EQ(g_physicsWarningCounter, 1);
        c.destroy(world, first);
        EXPECT_EQ(c.create(world), first) << c.warning;
    }
    EXPECT_EQ(world->bodyCount + world->geomCount + world->jointCount, 3);
}

// While the world steps it refuses to make or free the kinds it has locked;
// a full body or geometry pool still says so, a full joint pool does not
// (joints are locked before the pool is looked at).
TEST_F(SmallWorldTest, AStepLocksTheKindsItWorksOn) {
    RigidBody* body = PHYS_CreateBody(world);
    CollisionGeometry* g = PHYS_CreateGeom(world);
    PhysicsJoint* joint = PHYS_CreateJoint(world);
    world->lockFlags = kPhysicsLockBodies | kPhysicsLockGeoms | kPhysicsLockJoints;  // the solver stage
    EXPECT_EQ(PHYS_CreateBody(world), nullptr);
    EXPECT_STREQ(g_physicsWarningText, "WARNING: Out of space for Bodies!\n");
    ForgetWarnings();
    EXPECT_EQ(PHYS_CreateGeom(world), nullptr);
    EXPECT_STREQ(g_physicsWarningText, "WARNING: Out of space for Geometries!\n");
    ForgetWarnings();
    EXPECT_EQ(PHYS_CreateJoint(world), nullptr);
    EXPECT_EQ(g_physicsWarningCounter, 0);
    EXPECT_EQ(PHYS_DestroyBody(world, body), 0);
    EXPECT_EQ(PHYS_DestroyGeom(world, g), 0);
    PHYS_DestroyJoint(world, joint);
    EXPECT_EQ(world->bodyCount + world->geomCount + world->jointCount, 3) << "nothing was freed";
    // With room in the pools the locks refuse silently.
    world->lockFlags = 0;
    PHYS_DestroyGeom(world, g);
    PHYS_DestroyJoint(world, joint);
    EXPECT_EQ(PHYS_DestroyBody(world, body), 0) << "the new count";
    world->lockFlags = kPhysicsLockBodies | kPhysicsLockGeoms | kPhysicsLockJoints;
    EXPECT_EQ(PHYS_CreateBody(world), nullptr);
    EXPECT_EQ(PHYS_CreateGeom(world), nullptr);
    EXPECT_EQ(PHYS_CreateJoint(world), nullptr);
    EXPECT_EQ(g_physicsWarningCounter, 0);
    world->lockFlags = 0;
}

// A pair filter runs inside the step's first stage: the filter sees bodies
// and geometries locked and joints free.
uint32_t s_locksSeen;
PhysicsWorld* s_world;
int32_t SeeLocks(const CollisionMesh*, CollisionGeometry*, CollisionGeometry*) {
    s_locksSeen = s_world->lockFlags;
    return 0;
}

TEST_F(PhysicsWorldTest, TheStepsStagesRunUnderTheirLocksAndLeaveNoContact) {
    CollisionGeometry* sensor = PHYS_CreateGeom(world);
    PHYS_SetGeomFlags(sensor, kGeomHitsGeoms | kGeomMoving);
    PHYS_SetGeomSphere(sensor, 5.0f);
    CollisionGeometry* wall = PHYS_CreateGeom(world);
    PHYS_SetGeomBox(wall, Vector(10, 10, 10));
    PHYS_SetPairFilter(world, 1, 1, SeeLocks);
    s_world = world;
    s_locksSeen = 0xFFFFFFFFu;
    // Two contacts handed out as a contact pass would, linked to a body.
    RigidBody* body = PHYS_CreateBody(world);
    for (int i = 0; i < 2; ++i) {
        PhysicsContact* contact = PHYS_AllocContact(world);
        ASSERT_NE(contact, nullptr);
        contact->firstBody = nullptr;
        contact->secondBody = body;
        contact->secondLink = ContactLink{contact, nullptr, body->contactLinks};
        body->contactLinks = &contact->secondLink;
    }
    PHYS_SetBodyLinearVel(body, Vector(5, 0, 0));
    EXPECT_EQ(PHYS_StepWorld(world, 0.0f, 0), 2);
    EXPECT_EQ(s_locksSeen, kPhysicsLockBodies | kPhysicsLockGeoms);
    EXPECT_EQ(world->lockFlags, 0u);
    EXPECT_EQ(world->contactCount, 0);
    EXPECT_EQ(world->contactHighWater, 2);
    EXPECT_EQ(body->contactLinks, nullptr);
    ExpectVector(Vector(0, 0, 0), PHYS_GetBodyPosition(body));
    EXPECT_EQ(PHYS_StepWorld(world, 1.0f, 0), 0);
    EXPECT_EQ(world->contactHighWater, 2);
}

TEST_F(SmallWorldTest, TheContactArrayRunsOutWithAWarning) {
    ASSERT_NE(PHYS_AllocContact(world), nullptr);
    EXPECT_EQ(PHYS_AllocContact(world), nullptr);
    EXPECT_STREQ(g_physicsWarningText, "WARNING: Out of space for Contacts!\n");
    PHYS_ResetContacts(world);
    EXPECT_EQ(PHYS_AllocContact(world), &world->contacts[0]);
}

struct Calls {
    std::vector<std::string> said;
};
Calls s_calls;

void GeomGone(void* data, CollisionGeometry*) {
    s_calls.said.push_back(std::string("geometry ") + static_cast<const char*>(data));
}
void JointReleased(void* data, PhysicsJoint*) {
    s_calls.said.push_back(std::string("joint ") + static_cast<const char*>(data));
}
void JointRemoved(PhysicsJoint* joint) {
    s_calls.said.push_back(std::string("removed ") + static_cast<const char*>(joint->userData));
}

class DestroyTest : public PhysicsWorldTest {
public:
    DestroyTest() {
        s_calls.said.clear();
        PHYS_SetJointRemovedCallback(world, JointRemoved);
        a = PHYS_CreateBody(world);
        b = PHYS_CreateBody(world);
        for (const char* name : {"g1", "g2"}) {
            CollisionGeometry* g = PHYS_CreateGeom(world);
            PHYS_SetGeomBox(g, Vector(2, 2, 2));
            PHYS_AttachGeom(a, g);
            g->userData = const_cast<char*>(name);
            g->releaseCallback = GeomGone;
        }
        CollisionGeometry* g = PHYS_CreateGeom(world);
        PHYS_AttachGeom(b, g);
        g->userData = const_cast<char*>("b's");
        g->releaseCallback = GeomGone;
        between = Joint("between", a, b);
        toWorld = Joint("to the world", nullptr, a);
        other = Joint("b's own", nullptr, b);
    }
    PhysicsJoint* Joint(const char* name, RigidBody* one, RigidBody* two) {
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        PHYS_AttachJoint(joint, one, two);
        joint->userData = const_cast<char*>(name);
        joint->releaseCallback = JointReleased;
        return joint;
    }
    std::vector<PhysicsJoint*> JointsOf(const RigidBody* body) {
        std::vector<PhysicsJoint*> joints;
        for (JointLink* link = body->jointLinks; link; link = link->next) joints.push_back(link->joint);
        return joints;
    }
    RigidBody *a, *b;
    PhysicsJoint *between, *toWorld, *other;
};

TEST_F(DestroyTest, ABodyTakesItsGeometriesAndJointsWithItCallingEachCallbackOnce) {
    EXPECT_EQ(JointsOf(b), (std::vector<PhysicsJoint*>{other, between}));
    PHYS_DisableBody(b);
    EXPECT_EQ(PHYS_DestroyBody(world, a), 1);
    const std::vector<std::string> expected = {
        "geometry g2",        "geometry g1",  // newest first, as the body lists them
        "joint to the world", "removed to the world", "joint between", "removed between",
    };
    EXPECT_EQ(s_calls.said, expected);
    EXPECT_EQ(JointsOf(b), (std::vector<PhysicsJoint*>{other}));
    EXPECT_EQ(world->geomCount, 1);
    EXPECT_EQ(world->jointCount, 1);
    EXPECT_TRUE(PHYS_IsBodyDisabled(b)) << "a destroyed body wakes nobody";
    EXPECT_EQ(world->broadPhase->BoxesInUse(), 0) << "b's geometry has no shape";
    // The freed records are the next ones handed out.
    EXPECT_EQ(PHYS_CreateJoint(world), between);
}

TEST_F(DestroyTest, AJointOrGeometryAloneGoesWithoutItsReleaseCallback) {
    PHYS_DisableBody(a);
    PHYS_DisableBody(b);
    PHYS_DestroyJoint(world, between);
    EXPECT_EQ(s_calls.said, (std::vector<std::string>{"removed between"}));
    EXPECT_FALSE(PHYS_IsBodyDisabled(a));
    EXPECT_FALSE(PHYS_IsBodyDisabled(b));
    EXPECT_EQ(b->sleepTimer, world->sleepTime);
    EXPECT_EQ(JointsOf(a), (std::vector<PhysicsJoint*>{toWorld}));
    EXPECT_EQ(JointsOf(b), (std::vector<PhysicsJoint*>{other}));
    CollisionGeometry* g = a->geometries;
    EXPECT_EQ(PHYS_DestroyGeom(world, g), 2);
    EXPECT_EQ(s_calls.said.size(), 1u);
    EXPECT_NE(a->geometries, g);
    EXPECT_EQ(world->broadPhase->BoxesInUse(), 1);
    EXPECT_EQ(PHYS_DestroyGeom(world, nullptr), 0);
    PHYS_DestroyJoint(world, nullptr);
}

TEST_F(PhysicsWorldTest, ClearingForgetsEverythingAndStartsThePoolsAgainFromIndexZero) {
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < 3; ++i) bodies.push_back(PHYS_CreateBody(world));
    PHYS_DestroyBody(world, bodies[0]);
    CollisionGeometry* g = PHYS_CreateGeom(world);
    PHYS_SetGeomSphere(g, 3.0f);
    PHYS_CreateJoint(world);
    CollisionMesh* meshes[2] = {reinterpret_cast<CollisionMesh*>(world), reinterpret_cast<CollisionMesh*>(g)};
    PHYS_SetMeshList(world, 1, meshes, 2);
    world->cacheStamp = 40;
    PHYS_ClearWorld(world);
    EXPECT_EQ(world->bodyCount + world->geomCount + world->jointCount, 0);
    EXPECT_EQ(world->bodies, nullptr);
    EXPECT_EQ(world->meshLists[1].count, 0);
    EXPECT_EQ(world->meshLists[1].meshes[0], nullptr);
    EXPECT_EQ(world->cacheStamp, 1u);
    EXPECT_EQ(world->broadPhase->BoxesInUse(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PHYS_GetBodyIndex(world, PHYS_CreateBody(world)), i);
    EXPECT_EQ(PHYS_GetJointIndex(world, PHYS_CreateJoint(world)), 0);
    CollisionGeometry* first = PHYS_CreateGeom(world);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(first->box, nullptr) << "the box of before is forgotten, not removed again";
    PHYS_ClearWorld(nullptr);
}

// A shift moves every placement by exactly the offset: integral values
// carry no rounding.
TEST_F(PhysicsWorldTest, AShiftMovesBodiesGeometriesBoxesAnchorsAndTheCache) {
    RigidBody* body = PHYS_CreateBody(world);
    PHYS_SetBodyPosition(body, Vector(10, 20, 30));
    Quaternion turned;
    turned.FromAxisAngle(Vector(0, 0, 1), 1.5707964f);  // x onto y
    PHYS_SetBodyQuaternion(body, turned);
    CollisionGeometry* onBody = PHYS_CreateGeom(world);
    PHYS_SetGeomBox(onBody, Vector(4, 4, 4));
    PHYS_AttachGeom(body, onBody);
    CollisionGeometry* ground = PHYS_CreateGeom(world);
    PHYS_SetGeomPosition(ground, Vector(-50, 0, 0));
    PHYS_SetGeomSphere(ground, 7.0f);
    const Vector boxMin = onBody->box->min, groundMax = ground->box->max;
    PhysicsJoint* anchored = PHYS_CreateJoint(world);
    PHYS_AttachJoint(anchored, nullptr, body);
    anchored->anchor1 = Vector(1, 2, 3);
    RigidBody* partner = PHYS_CreateBody(world);
    PhysicsJoint* jointed = PHYS_CreateJoint(world);
    PHYS_AttachJoint(jointed, body, partner);
    jointed->anchor1 = Vector(1, 2, 3);
    // A pulley's fixed points, and a gear whose first end slides along x in
    // the body's frame (y in the world's).
    PhysicsJoint* pulley = PHYS_CreateJoint(world);
    PHYS_AttachJoint(pulley, body, partner);
    pulley->type = kJointPulley;
    pulley->frame1[0] = Vector(5, 5, 5);
    pulley->frame2[0] = Vector(-5, 0, 0);
    PhysicsJoint* gear = PHYS_CreateJoint(world);
    PHYS_AttachJoint(gear, body, partner);
    gear->type = kJointGear;
    gear->flags = kJointGearSliderA;
    gear->frame1[2] = Vector(1, 0, 0);
    gear->param1 = gear->param2 = 2.0f;
    world->cacheEntries[0].position = Vector(1, 1, 1);
    world->cacheEntryCount = 1;

    const Vector offset(100, 0, 0);
    PHYS_ShiftWorld(world, offset);
    ExpectVector(Vector(110, 20, 30), PHYS_GetBodyPosition(body));
    ExpectVector(Vector(110, 20, 30), onBody->worldPosition);
    ExpectVector(Vector(50, 0, 0), ground->worldPosition);
    ExpectVector(Vector(50, 0, 0), ground->localPosition);
    ExpectVector(Vector(boxMin.x + 100, boxMin.y, boxMin.z), onBody->box->min);
    ExpectVector(Vector(groundMax.x + 100, groundMax.y, groundMax.z), ground->box->max);
    ExpectVector(Vector(101, 2, 3), anchored->anchor1);
    ExpectVector(Vector(1, 2, 3), jointed->anchor1);
    ExpectVector(Vector(105, 5, 5), pulley->frame1[0]);
    ExpectVector(Vector(95, 0, 0), pulley->frame2[0]);
    EXPECT_NEAR(gear->param1, 2.0f, 1e-4f) << "its axis lies along y";
    EXPECT_EQ(gear->param2, 2.0f);
    ExpectVector(Vector(101, 1, 1), world->cacheEntries[0].position);
    PHYS_ShiftWorld(world, Vector(0, 10, 0));
    EXPECT_NEAR(gear->param1, 12.0f, 1e-4f);
    // Inside a step the shift would move what the step is working on.
    world->lockFlags = kPhysicsLockBodies | kPhysicsLockGeoms;
    PHYS_ShiftWorld(world, offset);
    world->lockFlags = 0;
    ExpectVector(Vector(110, 30, 30), PHYS_GetBodyPosition(body));
    EXPECT_STREQ(g_physicsWarningText, "WARNING: The physics world cannot shift while it steps!\n");
}

int32_t FilterA(const CollisionMesh*, CollisionGeometry*, CollisionGeometry*) {
    return 1;
}
int32_t HandlerA(ContactPoint*, int32_t) {
    return 1;
}

TEST_F(PhysicsWorldTest, PairEntriesAreSymmetricAndIterationsAtLeastOne) {
    PHYS_SetPairFilter(world, 3, 7, FilterA);
    PHYS_SetPairHandler(world, 31, 0, HandlerA);
    EXPECT_EQ(world->pairTable[3][7].filter, FilterA);
    EXPECT_EQ(world->pairTable[7][3].filter, FilterA);
    EXPECT_EQ(world->pairTable[7][3].handler, nullptr);
    EXPECT_EQ(world->pairTable[0][31].handler, HandlerA);
    EXPECT_EQ(world->pairTable[31][0].handler, HandlerA);
    for (auto [asked, stored] : {std::pair{0, 1}, {1, 1}, {2, 2}, {7, 7}, {255, 255}}) {
        PHYS_SetIterations(world, uint8_t(asked));
        EXPECT_EQ(world->iterations, stored) << asked;
    }
    PHYS_SetGravity(world, Vector(0, 3, -4));
    EXPECT_EQ(world->gravityLength, 5.0f);
}

// Classes index the 32 by 32 pair table everywhere: one beyond it is
// refused with a warning where it is set, and nothing outside the table is
// written.
TEST_F(PhysicsWorldTest, ClassesBeyondThePairTableAreRefused) {
    CollisionGeometry* g = PHYS_CreateGeom(world);
    PHYS_SetGeomClass(g, 5);
    const PhysicsWorld before = *world;
    testing::internal::CaptureStderr();
    for (uint8_t bad : {uint8_t(32), uint8_t(200), uint8_t(255)}) {
        PHYS_SetGeomClass(g, bad);
        EXPECT_EQ(g->geomClass, 5) << int(bad);
        PHYS_SetPairFilter(world, bad, 3, FilterA);
        PHYS_SetPairHandler(world, 0, bad, HandlerA);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Collision class 200 is not below 32"), std::string::npos) << said;
    EXPECT_EQ(memcmp(&before.pairTable, &world->pairTable, sizeof world->pairTable), 0);
    EXPECT_EQ(world->iterations, before.iterations);
}

TEST_F(PhysicsWorldTest, AMeshListKeepsWhatFitsAndSaysWhenMoreWereGiven) {
    CollisionMesh* meshes[6];
    for (int i = 0; i < 6; ++i) meshes[i] = reinterpret_cast<CollisionMesh*>(uintptr_t(0x1000 * (i + 1)));
    PHYS_SetMeshList(world, 0, meshes, 3);
    EXPECT_EQ(world->meshLists[0].count, 3);
    EXPECT_EQ(g_physicsWarningCounter, 0);
    testing::internal::CaptureStderr();
    PHYS_SetMeshList(world, 1, meshes, 6);  // the lists hold 4
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(world->meshLists[1].count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(world->meshLists[1].meshes[i], meshes[i]);
    EXPECT_EQ(world->meshLists[0].count, 3) << "the next list is untouched";
    PHYS_ClearMeshList(world, 1);
    EXPECT_EQ(world->meshLists[1].count, 0);
    EXPECT_EQ(world->meshLists[1].meshes[3], nullptr);
}

// The text and counter are kept for the game; the debug output does not
// repeat the warning that is still current.
TEST_F(PhysicsWorldTest, WarningsArePrintedOnceWhileTheyAreCurrent) {
    testing::internal::CaptureStderr();
    PHYS_Warning("WARNING: first %d\n", 1);
    PHYS_Warning("WARNING: first %d\n", 1);
    PHYS_Warning("WARNING: second\n");
    PHYS_Warning("WARNING: first %d\n", 1);
    g_physicsWarningCounter = 0;  // aged out
    PHYS_Warning("WARNING: first %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: first 1\nWARNING: second\nWARNING: first 1\nWARNING: first 1\n");
    EXPECT_EQ(g_physicsWarningCounter, 1);
    const std::string longName(600, 'x');
    testing::internal::CaptureStderr();
    PHYS_Warning("%s", longName.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(g_physicsWarningText), longName.substr(0, 511));
}

// A destroyed geometry's remembered contacts go stale, in its own row and
// in its partners' rows, so no later user of the records finds them.
TEST_F(PhysicsWorldTest, ADestroyedGeometrysCacheSlotsGoStale) {
    CollisionGeometry* g[3];
    for (CollisionGeometry*& each : g) each = PHYS_CreateGeom(world);
    const int32_t k = world->limits.cacheSlots;
    auto slot = [&](CollisionGeometry* owner, int i) -> CacheSlot& { return world->cacheSlots[owner->index * k + i]; };
    world->cacheStamp = 9;
    slot(g[0], 0) = CacheSlot{g[1], nullptr, 9};
    slot(g[0], 1) = CacheSlot{g[2], nullptr, 9};
    slot(g[1], 2) = CacheSlot{g[0], nullptr, 9};
    slot(g[1], 0) = CacheSlot{g[2], nullptr, 9};
    slot(g[2], 3) = CacheSlot{g[0], nullptr, 9};
    PHYS_DestroyGeom(world, g[0]);
    EXPECT_EQ(slot(g[0], 0).stamp, 8u);
    EXPECT_EQ(slot(g[0], 1).stamp, 8u);
    EXPECT_EQ(slot(g[1], 2).stamp, 8u);
    EXPECT_EQ(slot(g[2], 3).stamp, 8u);
    EXPECT_EQ(slot(g[1], 0).stamp, 9u) << "a pair without it stays";
}

TEST(PhysicsWorldCreation, BadLimitsGiveNoWorld) {
    EXPECT_EQ(PHYS_CreateWorld(PhysicsLimits{-1, 1, 1, 1, 1, 1, 1}), nullptr);
    EXPECT_EQ(PHYS_CreateWorld(PhysicsLimits{1, 1, 1, 1, 1, 1, -5}), nullptr);
    EXPECT_EQ(PHYS_CreateWorld(PhysicsLimits{1, 0x7FFFFFFF, 1, 1, 1, 1, 1}), nullptr);
    PhysicsWorld* empty = PHYS_CreateWorld(PhysicsLimits{0, 0, 0, 0, 0, 0, 0});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(PHYS_StepWorld(empty, 1.0f, 0), 0);
    PHYS_DestroyWorld(empty);
    PHYS_DestroyWorld(nullptr);
}

// The row arrays are what vector loads read: 64-byte aligned.
TEST_F(PhysicsWorldTest, TheRowArraysAreAlignedAndSizedForEveryRow) {
    EXPECT_EQ(uintptr_t(world->rows.jacobian) % 64, 0u);
    EXPECT_EQ(uintptr_t(world->rows.invMassJacobian) % 64, 0u);
    EXPECT_EQ(world->rowCapacity, 8 * 8 + 6 * 8);
}

}  // namespace
