#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct PhysicsJoint;
struct PhysicsWorld;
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
constexpr uint32_t kJointLimit0 = 0x2;   // limit on axis n: kJointLimit0 << n
constexpr uint32_t kJointMotor0 = 0x10;  // motor on axis n: kJointMotor0 << n
constexpr uint32_t kJointGearSliderA = 0x80;
constexpr uint32_t kJointGearSliderB = 0x100;
constexpr uint32_t kJointGearHingeA = 0x200;
constexpr uint32_t kJointGearHingeB = 0x400;
constexpr uint32_t kJointReportLimits = 0x800;
constexpr uint32_t kJointAnticipateLimits = 0x1000;

// Joint types.
constexpr uint8_t kJointHinge = 1;
constexpr uint8_t kJointSlider = 2;
constexpr uint8_t kJointPlanar = 3;
constexpr uint8_t kJointBall = 4;
constexpr uint8_t kJointRope = 5;
constexpr uint8_t kJointPulley = 6;
constexpr uint8_t kJointUniversal = 7;
constexpr uint8_t kJointSlidingUniversal = 8;
constexpr uint8_t kJointAngular = 9;
constexpr uint8_t kJointFixed = 10;
constexpr uint8_t kJointAnchorPair = 11;
constexpr uint8_t kJointGear = 12;
constexpr uint8_t kJointFriction = 13;
constexpr uint8_t kJointSoftContact = 14;
constexpr uint8_t kJointConeLimit = 15;
constexpr uint8_t kJointTarget = 16;
constexpr uint8_t kJointAngularMotor = 17;
constexpr uint8_t kJointSwingTwist = 18;

// The defaults of a joint the pool hands out: every field cleared, the
// motors' force bounds the largest float and warmStart 1.
void PHYS_InitJointRecord(PhysicsJoint* joint);
// Stores the bodies and puts the joint's links into their lists (body 1's
// only when there is one). Each joint is attached once.
void PHYS_AttachJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2);
// Takes both links out of the bodies' lists.
void PHYS_DetachJoint(PhysicsJoint* joint);
// A joint leaving the world: every gear of the world that couples it stops
// naming it (and builds no rows from then on).
void PHYS_ForgetGearEnd(PhysicsWorld* world, const PhysicsJoint* joint);

// Whether the type has a limit or a motor on axis 0 to 2.
bool PHYS_JointHasLimitAxis(const PhysicsJoint* joint, int32_t axis);
bool PHYS_JointHasMotorAxis(const PhysicsJoint* joint, int32_t axis);

uint8_t PHYS_GetJointType(const PhysicsJoint* joint);
RigidBody* PHYS_GetJointBody1(const PhysicsJoint* joint);  // null: the world
RigidBody* PHYS_GetJointBody2(const PhysicsJoint* joint);
// World anchors 1 and 2.
Vector PHYS_GetJointAnchor(const PhysicsJoint* joint);
Vector PHYS_GetJointAnchor2(const PhysicsJoint* joint);
// Only for a joint to the world; ignored otherwise.
void PHYS_SetJointWorldAnchor(PhysicsJoint* joint, const Vector& point);
// frame1.x and frame2.x as stored.
Vector PHYS_GetJointBody1Axis(const PhysicsJoint* joint);
Vector PHYS_GetJointLocalAxis(const PhysicsJoint* joint);
// In body coordinates: y and z of each frame, x = y × z.
void PHYS_SetJointFrames(PhysicsJoint* joint, const Vector& y1, const Vector& z1, const Vector& y2, const Vector& z2);
void PHYS_SetJointData(PhysicsJoint* joint, void* data);
void* PHYS_GetJointData(const PhysicsJoint* joint);
void PHYS_SetJointReleaseCallback(PhysicsJoint* joint, JointReleaseCallback callback);
void PHYS_SetJointCollision(PhysicsJoint* joint, bool on);
void PHYS_SetJointLimitEvents(PhysicsJoint* joint, bool on);
void PHYS_SetJointLimitAnticipation(PhysicsJoint* joint, bool on);
void PHYS_SetJointIterations(PhysicsJoint* joint, uint8_t count);
void PHYS_SetJointRowSoftness(PhysicsJoint* joint, const float softness[6]);
// Clamped to [0, 1]; NaN gives 0.
void PHYS_SetJointWarmStart(PhysicsJoint* joint, float factor);
// Row 0's impulse of the last solve.
float PHYS_GetJointImpulse(const PhysicsJoint* joint);

// Limit and motor switches refuse an axis the type lacks. The slot setters
// and getters ignore an axis outside 0 to 2 (the getters answer 0).
void PHYS_EnableJointLimit(PhysicsJoint* joint, int32_t axis, bool on);
bool PHYS_IsJointLimitEnabled(const PhysicsJoint* joint, int32_t axis);
void PHYS_SetJointLimits(PhysicsJoint* joint, int32_t axis, float low, float high);
void PHYS_GetJointLimits(const PhysicsJoint* joint, int32_t axis, float* low, float* high);
// A switched-on motor adds a row, except the rope's, whose motor replaces its
// row. The anchor-pair joint always drives all three axes: switching one of
// its motors off is refused with a warning.
void PHYS_EnableJointMotor(PhysicsJoint* joint, int32_t axis, bool on);
bool PHYS_IsJointMotorEnabled(const PhysicsJoint* joint, int32_t axis);
void PHYS_SetJointMotorTarget(PhysicsJoint* joint, int32_t axis, float value);
float PHYS_GetJointMotorTarget(const PhysicsJoint* joint, int32_t axis);
void PHYS_SetJointMotorMaxForce(PhysicsJoint* joint, int32_t axis, float value);
float PHYS_GetJointMotorMaxForce(const PhysicsJoint* joint, int32_t axis);
// The target joint's measured speed along its drive direction.
float PHYS_GetJointDriveTarget(const PhysicsJoint* joint);
void PHYS_GetGearReferences(const PhysicsJoint* joint, float* a, float* b);
// Each only for a hinge end.
void PHYS_SetGearReferences(PhysicsJoint* joint, float a, float b);
// A slider to the world whose body has gone more than 50000 units from the
// anchor moves the anchor 50000 units along the axis toward the body.
void PHYS_RecentreSliderAnchor(PhysicsJoint* joint);
