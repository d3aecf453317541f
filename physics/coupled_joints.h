#pragma once
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "physics/joint_rows.h"
#include "physics/physics_joint.h"

// The joint types 9 to 18, which tie bodies by more than shared anchors and
// axes: angular, fixed, anchor pair, gear, friction, soft contact, cone
// limit, target, angular motor and swing-twist. Types 13, 14, 15 and 17 have
// no initialiser: whoever sets such a type fills its fields by hand.

// What a target joint's callback gives every step.
struct TargetPose {
    Vector point;            // where anchor 2 is pulled to
    Quaternion orientation;  // where body 2 is turned to
    Vector direction;        // the drive direction; near zero: none
    float speed;             // of anchor 2 along the direction
    float lowForce, highForce;
    float forceLimit;   // of the other linear rows
    float torqueLimit;  // of the angular rows
};

struct SwingTwistParams {
    Vector anchor;
    Vector axis1;  // the twist axis as seen from body 1 (the parent)
    Vector axis2;  // as seen from body 2
    RigidBody* body1;
    RigidBody* body2;
    float cone;  // the swing cone's half-angle, clamped to 0 to 85 degrees
    float twistLow, twistHigh;
    float friction;  // force bound of the free rows
};

// Both hold the relative orientation the bodies have when they are made.
void PHYS_InitAngularJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor);
void PHYS_InitFixedJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor);
// Its three motors drive anchor 2's velocity relative to anchor 1 along the
// world axes; they are on from the start and stay on.
void PHYS_InitAnchorPairJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& point1,
                              const Vector& point2);
// Holds joint B's angle or travel at ratio times joint A's; each end is a
// hinge or a slider.
void PHYS_InitGearJoint(PhysicsJoint* joint, PhysicsJoint* jointA, PhysicsJoint* jointB, float ratio);
void PHYS_InitTargetJoint(PhysicsJoint* joint, RigidBody* body, const Vector& point, JointTargetCallback callback);
void PHYS_InitSwingTwistJoint(PhysicsJoint* joint, const SwingTwistParams& params);

int32_t PHYS_BuildAngularRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildFixedRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildAnchorPairRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildGearRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildFrictionRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildSoftContactRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t,
                                  const StepInfo&);
int32_t PHYS_BuildConeLimitRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
// Calls the joint's callback, inside the solver stage.
int32_t PHYS_BuildTargetRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildAngularMotorRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t,
                                   const StepInfo&);
int32_t PHYS_BuildSwingTwistRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);

// The swing-twist joint's limit pass: the cone's cosine and the twist angle
// with their states, every step without memory.
void PHYS_UpdateSwingTwistLimits(PhysicsJoint* joint);
