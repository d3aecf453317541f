// Ragdolls: bones made into capsule bodies and joints, pushes, and a whole
// humanoid falling onto the ground.
#include "physics/ragdoll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "physics/coupled_joints.h"
#include "physics/joint_queries.h"
#include "physics/vector_ops.h"
#include "tests/physics/joint_test_kit.h"
#include "tools/physics/ragdoll_humanoid.h"

namespace {

const Vector kZero(0, 0, 0);

class RagdollTest : public PhysicsWorldTest {
public:
    RagdollTest() : PhysicsWorldTest(PhysicsLimits{16, 17, 15, 96, 16, 1, 1}) {
        RAGDOLL_Init(&ragdoll);
        RagdollParams params = ragdoll.params;
        params.world = world;
        params.geomClass = 3;
        RAGDOLL_Reset(&ragdoll, params);
    }

    // A bone of 40 units along x from start, of mass 10 and radius 5.
    static RagdollBone Bone(const Vector& start, int32_t parent, int32_t kind) {
        RagdollBone bone{};
        bone.start = start;
        bone.end = PHYS_Add(start, Vector(40, 0, 0));
        bone.anchor = start;
        bone.axis1 = Vector(0, 0, 1);
        bone.axis2 = Vector(0, 1, 0);
        bone.radius = 5.0f;
        bone.mass = 10.0f;
        bone.parent = parent;
        bone.jointKind = kind;
        bone.limit1Low = -0.5f;
        bone.limit1High = 0.5f;
        return bone;
    }

    Ragdoll ragdoll;
};

TEST_F(RagdollTest, BonesThatCannotBeMadeAreRefusedWithNothingLeft) {
    ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, Bone(kZero, -1, 0)), 0);
    const struct {
        const char* name;
        int32_t parent;
    } cases[] = {{"its own index", 1}, {"a later bone", 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(RAGDOLL_AddBone(&ragdoll, Bone(kZero, c.parent, 1)), -1) << c.name;
        EXPECT_EQ(ragdoll.boneCount, 1);
        EXPECT_EQ(world->bodyCount, 1);
        EXPECT_EQ(world->jointCount, 0);
    }
    for (int32_t i = 1; i < kRagdollBones; ++i) ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, Bone(kZero, i - 1, 0)), i);
    EXPECT_EQ(RAGDOLL_AddBone(&ragdoll, Bone(kZero, 0, 0)), -1);
    EXPECT_EQ(world->bodyCount, kRagdollBones);
    EXPECT_EQ(RAGDOLL_GetBone(&ragdoll, kRagdollBones), nullptr);
    EXPECT_EQ(RAGDOLL_GetBone(&ragdoll, -1), nullptr);
    Ragdoll unmade;
    RAGDOLL_Init(&unmade);
    EXPECT_EQ(RAGDOLL_AddBone(&unmade, Bone(kZero, -1, 0)), -1);
}

// A bone without a joint is a free capsule along its bone, heavier to turn
// across it than about it.
TEST_F(RagdollTest, ABoneOfNoJointKindIsAFreeCapsule) {
    RagdollBone record = Bone(Vector(10, 0, 0), -1, 0);
    record.end = Vector(10, 0, 40);
    record.friction = 0.25f;
    ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, record), 0);
    const RagdollBone* bone = RAGDOLL_GetBone(&ragdoll, 0);
    RigidBody* body = bone->body;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(bone->joint, nullptr);
    EXPECT_EQ(bone->ragdoll, &ragdoll);
    EXPECT_EQ(body->jointLinks, nullptr);
    ExpectVector(Vector(10, 0, 20), body->position);
    EXPECT_EQ(body->mass, 10.0f);
    EXPECT_GT(body->inertia.m[0][0], 2.0f * body->inertia.m[2][2]);
    EXPECT_STREQ(PHYS_GetBodyName(body), "ragdoll bone 0");
    EXPECT_EQ(body->dominance, 2);
    const CollisionGeometry* g = PHYS_GetBodyFirstGeom(body);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, kGeomCapsule);
    EXPECT_EQ(g->radius, 5.0f);
    EXPECT_EQ(g->length, 40.0f);
    EXPECT_EQ(g->friction, 0.25f);
    EXPECT_EQ(g->geomClass, 3);
    EXPECT_EQ(g->flags, kGeomHitsMeshes | kGeomHitsGeoms | kGeomSweepMeshes);
    // Along z already: the capsule is not turned.
    const Vector along = PHYS_Rotate(g->worldOrientation, Vector(0, 0, 1));
    ExpectVector(Vector(0, 0, 1), along, 1e-6f);
}

// A root of kind 1 is hinged to the world at its anchor, limited, with a
// motor of target 0 as its friction; a child of kind 2 is held to its
// parent by a limited universal joint.
TEST_F(RagdollTest, JointsHoldRootsToTheWorldAndChildrenToTheirParents) {
    RagdollBone root = Bone(Vector(0, 0, 100), -1, 1);
    root.jointFriction = 0.0f;
    ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, root), 0);
    RagdollBone child = Bone(Vector(40, 0, 100), 0, 2);
    child.axis1 = Vector(0, 0, 1);
    child.axis2 = Vector(0, 1, 0);
    child.jointFriction = 20.0f;
    ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, child), 1);
    const PhysicsJoint* hinge = ragdoll.bones[0].joint;
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->type, kJointHinge);
    EXPECT_EQ(hinge->body1, nullptr);
    ExpectVector(Vector(0, 0, 100), PHYS_GetJointAnchor(hinge));
    EXPECT_TRUE(PHYS_IsJointLimitEnabled(hinge, 0));
    EXPECT_TRUE(PHYS_IsJointMotorEnabled(hinge, 0));
    EXPECT_FLOAT_EQ(hinge->motors[0].maxForce, 0.01f);
    EXPECT_EQ(hinge->limits[0].low, -0.5f);
    EXPECT_EQ(hinge->iterations, 5);
    const PhysicsJoint* universal = ragdoll.bones[1].joint;
    ASSERT_NE(universal, nullptr);
    EXPECT_EQ(universal->type, kJointUniversal);
    EXPECT_EQ(universal->body1, ragdoll.bones[0].body);
    EXPECT_EQ(universal->rowCount, 6);
    EXPECT_TRUE(PHYS_IsJointLimitEnabled(universal, 1));
    EXPECT_EQ(universal->motors[1].maxForce, 20.0f);
    // The pose's bones point along +x: the hinge axis stays as given.
    ExpectVector(Vector(0, 0, 1), PHYS_Rotate(ragdoll.bones[0].body->orientation, hinge->frame2[2]), 1e-6f);
    RAGDOLL_DestroyBones(&ragdoll);
    EXPECT_EQ(world->bodyCount, 0);
    EXPECT_EQ(world->jointCount, 0);
    EXPECT_EQ(ragdoll.boneCount, 2);
    EXPECT_EQ(ragdoll.bones[1].body, nullptr);
}

// A push from a centre lifts as it pushes, weakens with distance and is
// capped at 600; a bone at the very centre goes straight up.
TEST_F(RagdollTest, ARadialPushLiftsTheBonesNearItsCentre) {
    const Vector centre(0, 0, 0);
    const struct {
        Vector at;  // of the bone's body
        float radius, strength;
        Vector velocity;  // impulse / mass 10
    } cases[] = {
        {Vector(0, 0, 0), 100.0f, 1000.0f, Vector(0, 0, 60)},
        {Vector(30, 0, 0), 100.0f, 100.0f, PHYS_Scale(Vector(30, 0, 3), 7.0f / std::sqrt(909.0f))},
        {Vector(120, 0, 0), 100.0f, 1000.0f, kZero},
        {Vector(0, 0, 0), 0.0f, 1000.0f, kZero},
    };
    for (const auto& c : cases) {
        RagdollBone bone = Bone(PHYS_Sub(c.at, Vector(20, 0, 0)), -1, 0);
        ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, bone), 0);
        RigidBody* body = ragdoll.bones[0].body;
        PHYS_DisableBody(body);
        RAGDOLL_RadialPush(&ragdoll, centre, c.radius, c.strength);
        ExpectVector(c.velocity, body->linearVelocity, 1e-4f);
        EXPECT_EQ(PHYS_IsBodyDisabled(body), c.velocity.IsNearZero());
        RAGDOLL_Reset(&ragdoll, ragdoll.params);
    }
}

// The nearest bone wakes and takes the impulse at the point; a zero force
// and torque add nothing.
TEST_F(RagdollTest, AnImpulseGoesToTheNearestBone) {
    ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, Bone(Vector(0, 0, 0), -1, 0)), 0);
    ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, Bone(Vector(100, 0, 0), -1, 0)), 1);
    RigidBody* near = ragdoll.bones[1].body;
    RigidBody* far = ragdoll.bones[0].body;
    PHYS_DisableBody(near);
    RAGDOLL_ApplyImpulseNearest(&ragdoll, Vector(125, 0, 0), Vector(0, 0, 50), kZero, kZero);
    EXPECT_FALSE(PHYS_IsBodyDisabled(near));
    ExpectVector(Vector(0, 0, 5), near->linearVelocity, 1e-5f);
    // Five units off its centre along the bone: a turn about y.
    EXPECT_LT(near->angularVelocity.y, 0.0f);
    ExpectVector(kZero, near->forceAccumulator);
    ExpectVector(kZero, near->torqueAccumulator);
    ExpectVector(kZero, far->linearVelocity);
    RAGDOLL_ApplyImpulseNearest(&ragdoll, Vector(-5, 0, 0), kZero, Vector(0, 0, 7), Vector(1, 0, 0));
    ExpectVector(Vector(0, 0, 7), far->forceAccumulator);
    EXPECT_EQ(far->torqueAccumulator.x, 1.0f);
    ExpectVector(kZero, far->linearVelocity);
}

// The game's part set owns its bones' bodies and is freed with them.
TEST_F(RagdollTest, DestroyingThePartSetDestroysTheBones) {
    auto* set = static_cast<RagdollPartSet*>(MEM_Alloc(sizeof(RagdollPartSet)));
    ASSERT_NE(set, nullptr);
    memset(static_cast<void*>(set), 0, sizeof(RagdollPartSet));
    RAGDOLL_Init(&set->ragdoll);
    RAGDOLL_Reset(&set->ragdoll, ragdoll.params);
    ASSERT_EQ(RAGDOLL_AddBone(&set->ragdoll, Bone(kZero, -1, 0)), 0);
    ASSERT_EQ(RAGDOLL_AddBone(&set->ragdoll, Bone(Vector(40, 0, 0), 0, 3)), 1);
    EXPECT_EQ(world->jointCount, 1);
    RAGDOLL_DestroyParts(set);
    EXPECT_EQ(world->bodyCount, 0);
    EXPECT_EQ(world->jointCount, 0);
    EXPECT_EQ(world->geomCount, 0);
    RAGDOLL_DestroyParts(nullptr);
}

// The humanoid dropped from 200 units onto the ground comes to rest and
// sleeps, every joint within its limits, no body too fast. (The ground
// meets up to 15 bones at once: its contact cache has room for them.)
TEST_F(RagdollTest, AHumanoidDroppedOntoTheGroundComesToRest) {
    StaticPlane(Vector(0, 0, 1), 0.0f);
    RagdollBone bones[kHumanoidBones];
    RAGDOLLKIT_Humanoid(Vector(0, 0, 200), bones);
    for (int32_t i = 0; i < kHumanoidBones; ++i) ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, bones[i]), i);
    int32_t asleep = -1;
    for (int32_t frame = 1; frame <= 300 && asleep < 0; ++frame) {
        PHYS_StepWorld(world, 1.0f, 0);
        bool all = true;
        for (int32_t i = 0; i < kHumanoidBones; ++i) all = all && PHYS_IsBodyDisabled(ragdoll.bones[i].body);
        if (all) asleep = frame;
    }
    EXPECT_GT(asleep, 0);
    EXPECT_EQ(g_physicsWarningCounter, 0) << g_physicsWarningText;
    for (int32_t i = 0; i < kHumanoidBones; ++i) {
        const RagdollBone& bone = ragdoll.bones[i];
        EXPECT_LT(bone.body->position.z, 40.0f) << i;
        EXPECT_GT(bone.body->position.z, 0.0f) << i;
        if (bone.joint) ExpectWithinLimits(bone.joint, i);
    }
}

// A ragdoll stands where a character stands on its feet: under its first
// body, at the lowest point any bone's capsule reaches, however the bones
// lie. Two bones of 40 along x, radius 5: the first around (20, 0, 100),
// the second around (20, 0, 30).
TEST_F(RagdollTest, ItsFootPointIsUnderItsFirstBodyAtItsLowestSkin) {
    Vector feet;
    EXPECT_FALSE(RAGDOLL_GetFootPoint(&ragdoll, &feet)) << "no bones";
    ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, Bone(Vector(0, 0, 100), -1, 0)), 0);
    ASSERT_EQ(RAGDOLL_AddBone(&ragdoll, Bone(Vector(0, 0, 30), 0, 0)), 1);
    Quaternion flat(0.0f, 0.0f, 0.0f, 1.0f), upright;
    upright.FromAxisAngle(Vector(0, 1, 0), 1.5707963f);  // the first bone's axis along z
    struct Case {
        const char* what;
        float secondZ;
        Quaternion firstTurn;
        float feetZ;
    };
    const Case cases[] = {
        {"both lying, the second lower", 30.0f, flat, 25.0f},
        {"both lying, the second higher", 200.0f, flat, 95.0f},
        {"the first standing on its end", 200.0f, upright, 100.0f - 20.0f - 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector positions[2] = {Vector(20, 0, 100), Vector(20, 0, c.secondZ)};
        const Quaternion turns[2] = {c.firstTurn, flat};
        RAGDOLL_SetBonePoses(&ragdoll, positions, turns);
        ASSERT_TRUE(RAGDOLL_GetFootPoint(&ragdoll, &feet));
        EXPECT_NEAR(feet.x, 20.0f, 1e-3f);
        EXPECT_NEAR(feet.y, 0.0f, 1e-3f);
        EXPECT_NEAR(feet.z, c.feetZ, 1e-3f);
    }
}

}  // namespace
