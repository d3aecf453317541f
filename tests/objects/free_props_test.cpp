// Free props (family 32): the body their data names, the messages and
// queries that reach it, the rest line the framework prints when a body
// falls asleep, and the load check of the body description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "core/math/matrix.h"
#include "objects/families/free_props.h"
#include "objects/physob_services.h"
#include "physics/collision_geometry.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/mass.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/pc/fatal_error.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

constexpr int32_t kProp = 1, kNoFlag = 2, kNoData = 3;

std::vector<uint8_t> PropBlock() {
    KitPhysObData d = Block(kFamilyFreeProp);
    d.familyBytes.assign(4, 0);
    return PHYSOBKIT_DataBlock(d);
}

// A box of 40 and mass 20, with or without leave to build a body and a
// body description at +8.
ObjectDesc Prop(const std::string& name, int32_t id, bool mayBuild, bool withBody, const KitBody& body = {}) {
    ObjectDesc o = Object(name, id);
    o.flags = kObjectPhysical;
    o.flags2 = mayBuild ? kObjectMayBuildBody : 0;
    o.collision = {{0, 1, 0, 0}};
    KitBox box;
    box.sides[0] = box.sides[1] = box.sides[2] = 40.0f;
    box.mass = 20;
    o.boxes = {box};
    const std::vector<uint8_t> block = PropBlock();
    if (withBody)
        o.dataBlock = [block, body](SectionBuilder& b) { return PHYSOBKIT_PutDataBlockWithBodies(b, block, {{8, body}}); };
    else
        o.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    return o;
}

class FreePropTest : public PhysObTest {
public:
    FreePropTest() { PHYS_CreateGameWorld(); }
    ~FreePropTest() override {
        for (Instance* i = g_instanceActiveList; i; i = i->next) PHYS_FreeInstancePhysics(i);
        PHYS_DestroyGameWorld();
    }
    void Build(const KitBody& body = {}) {
        kit.objects = {Prop("prop", kProp, true, true, body), Prop("noflag", kNoFlag, false, true),
                       Prop("nodata", kNoData, true, false)};
        Open();
    }
    uint32_t Vec(float x, float y, float z) {
        auto* v = static_cast<float*>(MSG_Alloc(16));
        v[0] = x, v[1] = y, v[2] = z, v[3] = 0.0f;
        return MSG_Word(v);
    }
    uint32_t Words(int32_t a, int32_t b) {
        auto* w = static_cast<int32_t*>(MSG_Alloc(8));
        w[0] = a, w[1] = b;
        return MSG_Word(w);
    }
};

// Without leave to build one, or without a body description, a prop has no
// body: the body's messages do nothing and query 250 answers 0.
TEST_F(FreePropTest, APropWithoutFlagOrBodyDataHasNoBody) {
    Build();
    for (int32_t id : {kNoFlag, kNoData}) {
        SCOPED_TRACE(id);
        Instance* prop = Born(Load(id), Vector(0, 0, 100));
        ASSERT_NE(prop->classData, nullptr);
        EXPECT_EQ(prop->physicsBody, nullptr);
        const uint32_t flags = prop->flags, flags2 = prop->flags2;
        INSTANCE_Post(prop, 0x8000b0, Vec(30, 0, 0));
        INSTANCE_Post(prop, 0x8000b1, 0);
        MSG_Post<kMsgPhysicsImpulse>(prop, 0);
        EXPECT_EQ(prop->flags, flags);
        EXPECT_EQ(prop->flags2, flags2);
        EXPECT_EQ(INSTANCE_Query(prop, 250), 0u);
        EXPECT_EQ(INSTANCE_Query(prop, 1), 32u);
    }
    Instance* prop = Born(Load(kProp), Vector(0, 0, 100));
    EXPECT_NE(prop->physicsBody, nullptr);
}

// A velocity per second becomes one per physics step of a thirtieth of a
// second: 30 a second is 1 a step.
TEST_F(FreePropTest, AVelocityPerSecondIsSetPerStep) {
    Build();
    Instance* prop = Born(Load(kProp), Vector(0, 0, 100));
    ASSERT_NE(prop->physicsBody, nullptr);
    INSTANCE_Post(prop, 0x8000b0, Vec(30, 0, -60));
    const Vector v = prop->physicsBody->linearVelocity;
    EXPECT_NEAR(v.x, 1.0f, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    EXPECT_NEAR(v.z, -2.0f, 1e-5f);
}

// Query 12 answers one shared matrix: a second call overwrites the first
// answer with the body's new place.
TEST_F(FreePropTest, TheBodyMatrixIsOneScratchMatrix) {
    Build();
    Instance* prop = Born(Load(kProp), Vector(10, 20, 100));
    ASSERT_NE(prop->physicsBody, nullptr);
    const uint64_t first = INSTANCE_Query(prop, 12);
    ASSERT_NE(first, 0u);
    PHYS_SetBodyPosition(prop->physicsBody, Vector(-5, 7, 300));
    const uint64_t second = INSTANCE_Query(prop, 12);
    EXPECT_EQ(first, second);
    const Matrix* m = reinterpret_cast<const Matrix*>(uintptr_t(second));
    EXPECT_FLOAT_EQ(m->m[3][0], -5.0f);
    EXPECT_FLOAT_EQ(m->m[3][1], 7.0f);
    EXPECT_FLOAT_EQ(m->m[3][2], 300.0f);
}

// Hidden, the prop leaves its body's geometries out of every collision;
// shown, they meet everything again. Sleep and wake by payload.
TEST_F(FreePropTest, HideSleepAndWakeReachTheBody) {
    Build();
    Instance* prop = Born(Load(kProp), Vector(0, 0, 100));
    RigidBody* body = prop->physicsBody;
    ASSERT_NE(body, nullptr);
    INSTANCE_Post(prop, 0x400a0, Words(0, 1));
    EXPECT_TRUE(prop->flags2 & 0x20000000u);
    EXPECT_EQ(PHYS_GetGeomFlags(PHYS_GetBodyFirstGeom(body)), 0);
    INSTANCE_Post(prop, 0x40013, Words(0, 0));
    EXPECT_FALSE(prop->flags2 & 0x20000000u);
    EXPECT_EQ(PHYS_GetGeomFlags(PHYS_GetBodyFirstGeom(body)), 15);
    INSTANCE_Post(prop, 0x8000b1, 0);
    EXPECT_EQ(INSTANCE_Query(prop, 250), 1u);
    INSTANCE_Post(prop, 0x8000b1, Words(0, 0));
    EXPECT_EQ(INSTANCE_Query(prop, 250), 0u);
}

// A body that stays still falls asleep after the world's sleep time, and
// the framework says where once; a push wakes it and it says so again when
// it has settled.
TEST_F(FreePropTest, ABodyThatFallsAsleepIsReportedOnce) {
    KitBody body;
    body.sleepSpeed = 0.5f;
    body.sleepSpin = 0.01f;
    body.flags = kBodyAutoSleep;
    Build(body);
    PHYS_SetGravity(g_gameWorld, Vector(0, 0, 0));
    Instance* prop = Born(Load(kProp), Vector(100, -200, 50));
    ASSERT_NE(prop->physicsBody, nullptr);
    auto run = [&](int32_t steps) {
        HOST_FlushDebugOutput();
        testing::internal::CaptureStderr();
        for (int32_t i = 0; i < steps; ++i) PHYS_StepGameWorld(1.0f);
        HOST_FlushDebugOutput();
        return testing::internal::GetCapturedStderr();
    };
    const float sleepFrames = g_gameWorld->sleepTime;
    const std::string first = run(int32_t(sleepFrames) + 5);
    EXPECT_EQ(first, "Physics rest: prop at (100.0, -200.0, 50.0)\n");
    EXPECT_EQ(run(10), "");
    // Something of higher dominance that keeps still against it (her
    // character proxy standing at its side) wakes it by the touch at every
    // step; nothing moves it, so it was at rest all along and says nothing.
    RigidBody* leaning = PHYS_CreateBody(g_gameWorld);
    MassProperties mass;
    MASS_SetSphere(&mass, 20.0f, 10.0f);
    PHYS_SetBodyMass(leaning, mass);
    PHYS_SetBodyPosition(leaning, Vector(100, -200 + 20 + 10 - 0.05f, 50));
    PHYS_SetBodySleepParams(leaning, BodySleepParams{0.5f, 0.01f, 0});
    PHYS_SetBodyDominance(leaning, 1);
    CollisionGeometry* touch = PHYS_CreateGeom(g_gameWorld);
    PHYS_SetGeomSphere(touch, 10.0f);
    PHYS_AttachGeom(leaning, touch);
    EXPECT_EQ(run(10), "");
    EXPECT_TRUE(PHYS_IsBodyDisabled(prop->physicsBody));
    PHYS_EnableBody(prop->physicsBody);
    PHYS_SetBodyPosition(prop->physicsBody, Vector(0, 0, 75));
    EXPECT_EQ(run(int32_t(sleepFrames) + 5), "Physics rest: prop at (0.0, 0.0, 75.0)\n");
}

// The body description must lie whole in the file and hold finite values.
TEST_F(FreePropTest, ABadBodyDescriptionRefusesTheObject) {
    struct Case {
        const char* what;
        std::function<void(ObjectDesc*)> change;
        const char* message;
    };
    const Case cases[] = {
        {"a body outside the file",
         [](ObjectDesc* o) {
             std::vector<uint8_t> block = PropBlock();
             block[8] = 0x10;
             o->dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
         },
         "object prop: prop body lies outside the file's sections"},
        {"an endless friction",
         [](ObjectDesc* o) {
             KitBody body;
             body.friction = INFINITY;
             *o = Prop("prop", kProp, true, true, body);
         },
         "object prop: prop body holds a value that is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                ObjectDesc o = Prop("prop", kProp, true, true);
                c.change(&o);
                kit.objects = {o};
                Open();
                Load(kProp);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace
