#pragma once
#include <gtest/gtest.h>

#include "physics/collision_geometry.h"
#include "physics/coupled_joints.h"
#include "physics/joint_queries.h"
#include "physics/physics_joint.h"
#include "physics/mass.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"

// A world of the given limits for one test, with the warning state cleared
// so that every test sees its own warnings printed.
class PhysicsWorldTest : public testing::Test {
public:
    explicit PhysicsWorldTest(const PhysicsLimits& limits = PhysicsLimits{8, 16, 8, 8, 4, 2, 4}) {
        ForgetWarnings();
        world = PHYS_CreateWorld(limits);
    }
    ~PhysicsWorldTest() override { PHYS_DestroyWorld(world); }

    static void ForgetWarnings() {
        g_physicsWarningCounter = 0;
        g_physicsWarningText[0] = '\0';
    }

    // A static plane n·p = offset, solid below.
    CollisionGeometry* StaticPlane(const Vector& normal, float offset) {
        CollisionGeometry* g = PHYS_CreateGeom(world);
        g->type = kGeomPlane;
        g->shape = Vector(normal.x, normal.y, normal.z, offset);
        PHYS_RegisterGeom(g);
        return g;
    }

    // A static box, rotated by q.
    CollisionGeometry* StaticBox(const Vector& sides, const Vector& position,
                                 const Quaternion& q = Quaternion(0, 0, 0, 1)) {
        CollisionGeometry* g = PHYS_CreateGeom(world);
        PHYS_SetGeomPosition(g, position);
        PHYS_SetGeomLocalQuaternion(g, q);
        PHYS_SetGeomBox(g, sides);
        return g;
    }

    // A body of one box geometry with the box's mass properties.
    RigidBody* BoxBody(const Vector& sides, float mass, const Vector& position,
                       const Quaternion& q = Quaternion(0, 0, 0, 1)) {
        MassProperties m;
        MASS_SetBox(&m, mass, sides);
        CollisionGeometry* g;
        RigidBody* body = Body(m, position, q, &g);
        PHYS_SetGeomBox(g, sides);
        return body;
    }

    RigidBody* SphereBody(float radius, float mass, const Vector& position) {
        MassProperties m;
        MASS_SetSphere(&m, mass, radius);
        CollisionGeometry* g;
        RigidBody* body = Body(m, position, Quaternion(0, 0, 0, 1), &g);
        PHYS_SetGeomSphere(g, radius);
        return body;
    }

    // A placed body with one geometry attached, its shape still to be set.
    RigidBody* Body(const MassProperties& m, const Vector& position, const Quaternion& q, CollisionGeometry** g) {
        RigidBody* body = PHYS_CreateBody(world);
        PHYS_SetBodyMass(body, m);
        PHYS_SetBodyPosition(body, position);
        PHYS_SetBodyQuaternion(body, q);
        *g = PHYS_CreateGeom(world);
        PHYS_AttachGeom(body, *g);
        return body;
    }

    PhysicsWorld* world = nullptr;
};

inline void ExpectVector(const Vector& expected, const Vector& actual, float tolerance = 0.0f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Whether the joint stands within its limits plus the margin the rows
// leave it (0.035 rad; 0.01 on the cone's cosine).
inline void ExpectWithinLimits(PhysicsJoint* joint, int32_t bone) {
    SCOPED_TRACE(bone);
    const auto within = [](float value, float low, float high) {
        EXPECT_GE(value, low - 0.035f);
        EXPECT_LE(value, high + 0.035f);
    };
    switch (joint->type) {
        case kJointHinge:
            within(PHYS_GetHingeAngle(joint), joint->limits[0].low, joint->limits[0].high);
            break;
        case kJointUniversal:
            within(PHYS_GetUniversalAngle1(joint), joint->limits[0].low, joint->limits[0].high);
            within(PHYS_GetUniversalAngle2(joint), joint->limits[1].low, joint->limits[1].high);
            break;
        case kJointSwingTwist:
            PHYS_UpdateSwingTwistLimits(joint);
            EXPECT_GE(joint->limits[0].value, joint->limits[0].low - 0.01f);
            within(joint->limits[1].value, joint->limits[1].low, joint->limits[1].high);
            break;
        default:
            ADD_FAILURE() << "type " << int(joint->type);
    }
}
