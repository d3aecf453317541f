// The joint record as the pool hands it out and as it ties itself to its
// bodies' lists.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "physics/coupled_joints.h"
#include "physics/joint_rows.h"
#include "physics/physics_joint.h"
#include "physics/rigid_body.h"
#include "tests/physics/joint_test_kit.h"

namespace {

std::vector<const JointLink*> LinksOf(const RigidBody* body) {
    std::vector<const JointLink*> links;
    for (const JointLink* link = body->jointLinks; link; link = link->next) links.push_back(link);
    return links;
}

// A record back from the pool keeps nothing of its previous joint: not
// its bodies, callbacks, flags and solver state, and not the frames,
// parameters, limit states and row counts a type might leave unwritten.
TEST_F(PhysicsWorldTest, AJointFromThePoolStartsFromItsDefaults) {
    PhysicsJoint* joint = PHYS_CreateJoint(world);
    joint->flags = 0x1FFF;
    joint->type = 9;
    joint->iterations = 12;
    joint->warmStart = 0.25f;
    joint->rowImpulse[5] = joint->rowSoftness[0] = 3.0f;
    joint->limits[2] = JointLimitSlot{-1.0f, 1.0f, 0.5f, 2};
    joint->motors[1] = JointMotorSlot{4.0f, 10.0f};
    joint->frame1[1] = Vector(0, 1, 0);
    joint->param1 = 7.0f;
    joint->ratio = -2.0f;
    joint->length = 300.0f;
    joint->rowCount = joint->activeRows = 6;
    joint->anchor2 = Vector(1, 2, 3);
    PHYS_DestroyJoint(world, joint);
    ASSERT_EQ(PHYS_CreateJoint(world), joint);
    EXPECT_EQ(joint->type, 0);
    EXPECT_EQ(joint->flags, 0u);
    EXPECT_EQ(joint->iterations, 0);
    EXPECT_EQ(joint->warmStart, 1.0f);
    EXPECT_EQ(joint->rowImpulse[5], 0.0f);
    EXPECT_EQ(joint->rowSoftness[0], 0.0f);
    EXPECT_EQ(joint->limits[2].low, 0.0f);
    EXPECT_EQ(joint->limits[2].high, 0.0f);
    EXPECT_EQ(joint->limits[2].value, 0.0f);
    EXPECT_EQ(joint->limits[2].state, 0);
    EXPECT_EQ(joint->motors[1].target, 0.0f);
    EXPECT_EQ(joint->motors[1].maxForce, FLT_MAX);
    ExpectVector(Vector(0, 0, 0), joint->anchor2);
    ExpectVector(Vector(0, 0, 0), joint->frame1[1]);
    EXPECT_EQ(joint->body1, nullptr);
    EXPECT_EQ(joint->body2, nullptr);
    EXPECT_EQ(joint->param1, 0.0f);
    EXPECT_EQ(joint->ratio, 0.0f);
    EXPECT_EQ(joint->length, 0.0f);
    EXPECT_EQ(joint->rowCount, 0);
    EXPECT_EQ(joint->activeRows, 0);
}

// Each body lists one link per joint, the newest first; a joint to the world
// has only its second body's link in a list, its first still naming body 2.
TEST_F(PhysicsWorldTest, AttachedJointsSitInTheirBodiesListsUntilDetached) {
    RigidBody* a = PHYS_CreateBody(world);
    RigidBody* b = PHYS_CreateBody(world);
    PhysicsJoint* between = PHYS_CreateJoint(world);
    PHYS_AttachJoint(between, a, b);
    PhysicsJoint* held = PHYS_CreateJoint(world);
    PHYS_AttachJoint(held, nullptr, b);
    EXPECT_EQ(LinksOf(a), (std::vector<const JointLink*>{&between->link1}));
    EXPECT_EQ(LinksOf(b), (std::vector<const JointLink*>{&held->link2, &between->link2}));
    EXPECT_EQ(between->link1.other, b);
    EXPECT_EQ(between->link2.other, a);
    EXPECT_EQ(held->link1.other, b);
    EXPECT_EQ(held->link2.other, nullptr);
    EXPECT_EQ(held->body1, nullptr);
    EXPECT_EQ(held->body2, b);
    PHYS_DetachJoint(between);
    EXPECT_TRUE(LinksOf(a).empty());
    EXPECT_EQ(LinksOf(b), (std::vector<const JointLink*>{&held->link2}));
    PHYS_DetachJoint(held);
    EXPECT_TRUE(LinksOf(b).empty());
}

// A motor adds a row once however often it is switched on, and takes it
// back once; the rope's motor replaces its only row; the anchor pair's
// motors cannot be switched off, for its builder always writes three rows.
TEST_F(PhysicsWorldTest, MotorSwitchesCountTheirRowsOnce) {
    struct Step {
        int32_t axis;
        bool on;
        int32_t rowCount;
        bool enabled;
        bool warned;
    };
    struct Case {
        const char* name;
        void (*make)(PhysicsJoint*, RigidBody*);
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"hinge",
         [](PhysicsJoint* j, RigidBody* b) { PHYS_InitHingeJoint(j, nullptr, b, Vector(0, 0, 0), Vector(0, 0, 1)); },
         {{0, true, 6, true, false},
          {0, true, 6, true, false},
          {0, false, 5, false, false},
          {1, true, 5, false, false}}},
        {"rope",
         [](PhysicsJoint* j, RigidBody* b) {
             PHYS_InitRopeJoint(j, nullptr, b, Vector(0, 0, 0), Vector(1, 0, 0), 10.0f);
         },
         {{0, true, 1, true, false}, {0, false, 1, false, false}}},
        {"anchor pair",
         [](PhysicsJoint* j, RigidBody* b) {
             PHYS_InitAnchorPairJoint(j, nullptr, b, Vector(0, 0, 0), Vector(0, 0, 0));
         },
         {{1, false, 3, true, true}, {1, true, 3, true, false}}},
        {"ball",
         [](PhysicsJoint* j, RigidBody* b) { PHYS_InitBallJoint(j, nullptr, b, Vector(0, 0, 0)); },
         {{0, true, 3, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigidBody* body = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        c.make(joint, body);
        for (const Step& step : c.steps) {
            ForgetWarnings();
            PHYS_EnableJointMotor(joint, step.axis, step.on);
            EXPECT_EQ(joint->rowCount, step.rowCount);
            EXPECT_EQ(PHYS_IsJointMotorEnabled(joint, step.axis), step.enabled);
            EXPECT_EQ(g_physicsWarningCounter != 0, step.warned);
        }
        PHYS_DestroyBody(world, body);
    }
}

// An axis the type lacks is refused by the switches and answered false;
// the slot setters and getters ignore axes outside 0 to 2.
TEST_F(PhysicsWorldTest, LimitsOnAnAxisTheTypeLacksAreRefused) {
    RigidBody* body = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
    PhysicsJoint* hinge = PHYS_CreateJoint(world);
    PHYS_InitHingeJoint(hinge, nullptr, body, Vector(0, 0, 0), Vector(0, 0, 1));
    PhysicsJoint* universal = PHYS_CreateJoint(world);
    PHYS_InitUniversalJoint(universal, nullptr, body, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
    PhysicsJoint* rope = PHYS_CreateJoint(world);
    PHYS_InitRopeJoint(rope, nullptr, body, Vector(0, 0, 10), Vector(0, 0, 0), 0.0f);
    const struct {
        PhysicsJoint* joint;
        int32_t axis;
        bool taken;
    } cases[] = {{hinge, 0, true}, {hinge, 1, false},  {universal, 1, true}, {universal, 2, false},
                 {rope, 0, false}, {hinge, -1, false}, {hinge, 3, false}};
    for (const auto& c : cases) {
        const uint32_t before = c.joint->flags;
        PHYS_EnableJointLimit(c.joint, c.axis, true);
        EXPECT_EQ(PHYS_IsJointLimitEnabled(c.joint, c.axis), c.taken) << int(c.joint->type) << " axis " << c.axis;
        if (!c.taken) {
            EXPECT_EQ(c.joint->flags, before);
        }
    }
    const JointLimitSlot limitsBefore[3] = {hinge->limits[0], hinge->limits[1], hinge->limits[2]};
    PHYS_SetJointLimits(hinge, 3, -1.0f, 1.0f);
    PHYS_SetJointMotorTarget(hinge, -1, 5.0f);
    PHYS_SetJointMotorMaxForce(hinge, 3, 5.0f);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(hinge->limits[axis].low, limitsBefore[axis].low);
        EXPECT_EQ(hinge->limits[axis].high, limitsBefore[axis].high);
        EXPECT_EQ(hinge->motors[axis].target, 0.0f);
        EXPECT_EQ(hinge->motors[axis].maxForce, FLT_MAX);
    }
    float low = 9, high = 9;
    PHYS_GetJointLimits(hinge, 3, &low, &high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
    EXPECT_EQ(PHYS_GetJointMotorTarget(hinge, -1), 0.0f);
    EXPECT_EQ(PHYS_GetJointMotorMaxForce(hinge, 3), 0.0f);
}

TEST_F(PhysicsWorldTest, WarmStartIsClampedToTheUnitRange) {
    const struct {
        float given, stored;
    } cases[] = {{1.5f, 1.0f}, {-2.0f, 0.0f}, {NAN, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
    PhysicsJoint* joint = PHYS_CreateJoint(world);
    for (const auto& c : cases) {
        PHYS_SetJointWarmStart(joint, c.given);
        EXPECT_EQ(joint->warmStart, c.stored) << c.given;
    }
}

int g_released;
void* g_releasedData;
PhysicsJoint* g_releasedJoint;

void NoteRelease(void* data, PhysicsJoint* joint) {
    ++g_released;
    g_releasedData = data;
    g_releasedJoint = joint;
}

// The release callback tells the joint's owner that a body took the joint
// away; destroying the joint itself is the owner's own act.
TEST_F(PhysicsWorldTest, DestroyingABodyRunsItsJointsReleaseCallback) {
    g_released = 0;
    int owner = 0;
    RigidBody* a = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
    RigidBody* b = SphereBody(1.0f, 1.0f, Vector(5, 0, 0));
    PhysicsJoint* kept = PHYS_CreateJoint(world);
    PHYS_InitBallJoint(kept, a, b, Vector(2, 0, 0));
    PHYS_SetJointData(kept, &owner);
    PHYS_SetJointReleaseCallback(kept, NoteRelease);
    PhysicsJoint* dropped = PHYS_CreateJoint(world);
    PHYS_InitBallJoint(dropped, a, b, Vector(3, 0, 0));
    PHYS_SetJointReleaseCallback(dropped, NoteRelease);
    PHYS_DestroyJoint(world, dropped);
    EXPECT_EQ(g_released, 0);
    PHYS_DestroyBody(world, b);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(g_releasedData, &owner);
    EXPECT_EQ(g_releasedJoint, kept);
    EXPECT_EQ(world->jointCount, 0);
    EXPECT_TRUE(LinksOf(a).empty());
}

// A joint is initialised once: a second initialiser would put its links
// into the body lists twice.
TEST_F(PhysicsWorldTest, ASecondInitialiserIsRefused) {
    RigidBody* a = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
    RigidBody* b = SphereBody(1.0f, 1.0f, Vector(5, 0, 0));
    PhysicsJoint* joint = PHYS_CreateJoint(world);
    PHYS_InitHingeJoint(joint, a, b, Vector(2, 0, 0), Vector(0, 0, 1));
    ForgetWarnings();
    PHYS_InitBallJoint(joint, nullptr, a, Vector(0, 0, 0));
    EXPECT_NE(g_physicsWarningCounter, 0);
    EXPECT_EQ(joint->type, kJointHinge);
    EXPECT_EQ(joint->rowCount, 5);
    EXPECT_EQ(joint->body1, a);
    EXPECT_EQ(LinksOf(a), (std::vector<const JointLink*>{&joint->link1}));
    EXPECT_EQ(LinksOf(b), (std::vector<const JointLink*>{&joint->link2}));
}

// A gear whose hinge leaves the world forgets it and builds nothing more,
// where it would otherwise read the record's next joint.
TEST_F(PhysicsWorldTest, AGearForgetsAHingeThatLeavesTheWorld) {
    RigidBody* a = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
    RigidBody* b = SphereBody(1.0f, 1.0f, Vector(50, 0, 0));
    PHYS_SetGravity(world, Vector(0, 0, 0));
    PhysicsJoint* hingeA = PHYS_CreateJoint(world);
    PHYS_InitHingeJoint(hingeA, nullptr, a, Vector(0, 0, 0), Vector(0, 0, 1));
    PhysicsJoint* hingeB = PHYS_CreateJoint(world);
    PHYS_InitHingeJoint(hingeB, nullptr, b, Vector(50, 0, 0), Vector(0, 0, 1));
    PhysicsJoint* gear = PHYS_CreateJoint(world);
    PHYS_InitGearJoint(gear, hingeA, hingeB, 2.0f);
    PHYS_StepWorld(world, 1.0f, 0);
    EXPECT_EQ(gear->activeRows, 1);
    PHYS_DestroyJoint(world, hingeA);
    EXPECT_EQ(gear->jointA, nullptr);
    EXPECT_EQ(gear->jointB, hingeB);
    PhysicsJoint* reused = PHYS_CreateJoint(world);
    ASSERT_EQ(reused, hingeA);
    PHYS_InitBallJoint(reused, nullptr, a, Vector(0, 0, 0));
    PHYS_SetBodyAngularVel(a, Vector(0, 0, 0.1f));
    PHYS_StepWorld(world, 1.0f, 0);
    EXPECT_EQ(gear->activeRows, 0);
    PHYS_DestroyBody(world, b);
    EXPECT_EQ(world->jointCount, 1);
}

// A slider to the world keeps its anchor within 50000 units of its body by
// whole jumps of 50000 along the axis.
TEST_F(PhysicsWorldTest, ASliderAnchorFollowsAFarBody) {
    const struct {
        Vector body;
        float anchorX;
    } cases[] = {{Vector(60000, 0, 0), 50000.0f}, {Vector(-60000, 0, 0), -50000.0f}, {Vector(40000, 0, 0), 0.0f}};
    for (const auto& c : cases) {
        RigidBody* body = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
        PhysicsJoint* slider = PHYS_CreateJoint(world);
        PHYS_InitSliderJoint(slider, nullptr, body, Vector(0, 0, 0), Vector(1, 0, 0));
        PHYS_SetBodyPosition(body, c.body);
        PHYS_RecentreSliderAnchor(slider);
        ExpectVector(Vector(c.anchorX, 0, 0), slider->anchor1);
        PHYS_DestroyBody(world, body);
    }
    RigidBody* body = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
    PhysicsJoint* hinge = PHYS_CreateJoint(world);
    PHYS_InitHingeJoint(hinge, nullptr, body, Vector(0, 0, 0), Vector(1, 0, 0));
    PHYS_SetBodyPosition(body, Vector(60000, 0, 0));
    PHYS_RecentreSliderAnchor(hinge);
    ExpectVector(Vector(0, 0, 0), hinge->anchor1);
}

}  // namespace
