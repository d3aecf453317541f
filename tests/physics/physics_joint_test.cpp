// The joint record as the pool hands it out and as it ties itself to its
// bodies' lists.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "physics/physics_joint.h"
#include "physics/rigid_body.h"
#include "tests/physics/physics_test_kit.h"

namespace {

std::vector<const JointLink*> LinksOf(const RigidBody* body) {
    std::vector<const JointLink*> links;
    for (const JointLink* link = body->jointLinks; link; link = link->next) links.push_back(link);
    return links;
}

// A record back from the pool loses its bodies, callbacks, flags and
// solver state, and keeps what every typed initialiser writes anew.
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
    joint->rowCount = 6;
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
    EXPECT_EQ(joint->motors[1].target, 0.0f);
    EXPECT_EQ(joint->motors[1].maxForce, FLT_MAX);
    ExpectVector(Vector(0, 0, 0), joint->anchor2);
    EXPECT_EQ(joint->body1, nullptr);
    EXPECT_EQ(joint->body2, nullptr);
    // Kept for the initialiser to overwrite.
    EXPECT_EQ(joint->limits[2].value, 0.5f);
    EXPECT_EQ(joint->limits[2].state, 2);
    EXPECT_EQ(joint->frame1[1].y, 1.0f);
    EXPECT_EQ(joint->param1, 7.0f);
    EXPECT_EQ(joint->ratio, -2.0f);
    EXPECT_EQ(joint->length, 300.0f);
    EXPECT_EQ(joint->rowCount, 6);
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

}  // namespace
