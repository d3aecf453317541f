#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct PhysicsJoint;
struct RigidBody;
struct TargetPose;

// A joint between two bodies, or between a body and the fixed world: the
// same record for every joint type (1 to 18), which decides how its fields
// are read. Joints come from the world's pool (PHYS_CreateJoint).

// An entry of a body's joint list; each joint owns one per body.
struct JointLink {
    PhysicsJoint* joint;
    RigidBody* other;  // null for the world
    JointLink* next;
};

struct JointLimitSlot {
    float low, high;
    float value;    // the axis's current angle or offset
    int32_t state;  // 0 inside, 1 at or below low, 2 at or above high
};

struct JointMotorSlot {
    float target;  // velocity along or about the axis, per frame
    float maxForce;
};

// What a joint reaching a limit reports to the world's limit callback.
struct JointLimitEvent {
    PhysicsJoint* joint;
    float rate;
    int32_t axis;  // 0 to 2
    int32_t side;  // 0 the low limit, 1 the high one
};

using JointTargetCallback = void (*)(TargetPose* out, PhysicsJoint* joint, float dt);
using JointReleaseCallback = void (*)(void* userData, PhysicsJoint* joint);

struct PhysicsJoint {
    Vector anchor1;    // body-1 coordinates, or a world point without body 1
    Vector anchor2;    // body-2 coordinates
    Vector frame1[3];  // x, y, z axes fixed in body 1 (world without it)
    Vector frame2[3];
    float param1, param2;  // gear references; soft contact stiffness and damping
    float ratio;           // gear and pulley
    float length;          // rope and pulley maximum, soft contact depth
    JointTargetCallback targetCallback;
    Vector force;     // applied to body 2 in the last solve
    Vector torque;    // on body 2 about its world anchor
    JointLink link1;  // in body 1's list; other = body 2
    JointLink link2;  // in body 2's list; other = body 1
    JointLimitSlot limits[3];
    JointMotorSlot motors[3];
    float rowSoftness[6];
    float rowImpulse[6];  // the last solve's, to warm-start the next
    float warmStart;      // in [0, 1], applied to rowImpulse every step
    PhysicsJoint* prev;
    PhysicsJoint* next;  // also the free-list link
    RigidBody* body1;    // null: the world
    RigidBody* body2;
    PhysicsJoint* jointA;  // the two joints a gear couples
    PhysicsJoint* jointB;
    void* userData;
    JointReleaseCallback releaseCallback;  // when one of its bodies is destroyed
    uint32_t flags;
    uint8_t type;  // 0 until a typed initialiser ran
    uint8_t rowCount;
    uint8_t activeRows;
    uint8_t iterations;
};

// Joint flags.
constexpr uint32_t kJointCollide = 0x1;  // the joined bodies collide with each other
constexpr uint32_t kJointGearSliderA = 0x80;
constexpr uint32_t kJointGearSliderB = 0x100;
constexpr uint32_t kJointGearHingeA = 0x200;
constexpr uint32_t kJointGearHingeB = 0x400;
constexpr uint32_t kJointReportLimits = 0x800;
constexpr uint32_t kJointAnticipateLimits = 0x1000;

// Joint types the world itself reads.
constexpr uint8_t kJointPulley = 6;
constexpr uint8_t kJointGear = 12;

// The defaults of a joint the pool hands out. Frames, parameters, ratio,
// length, the limits' values and states and the row counts keep what the
// record held: every typed initialiser writes what its type reads.
void PHYS_InitJointRecord(PhysicsJoint* joint);
// Stores the bodies and puts the joint's links into their lists (body 1's
// only when there is one). Each joint is attached once.
void PHYS_AttachJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2);
// Takes both links out of the bodies' lists.
void PHYS_DetachJoint(PhysicsJoint* joint);
