#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "objects/part_sets.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"

struct ContactDefList;
struct GameTracker;
struct Instance;
struct ObjectData;
struct PhysicsJoint;
struct RigidBody;
struct SplineSet;
struct TargetPose;
class SectionBounds;

// Family 34: a contraption of rigid parts joined by physics joints (hinges,
// sliders, balls, gears...), each part a light-weight instance with its own
// body. Scripts switch motors and limits, break joints, push and hide parts
// and save the arrangement through messages.
constexpr int16_t kFamilyArticulated = 34;
constexpr int32_t kArticulatedMaxJoints = 32;

// One joint of the object data (104 bytes).
struct ArticulatedJointData {
    uint8_t kind;          // 0 to 10
    uint8_t part1;         // 255: the world
    uint8_t part2;
    int8_t anchorFrame;    // n >= 0 segment matrix n; n < 0 the world matrix of point -n
    float limits[3][2];    // low, high per axis
    float motors[3][2];    // target per second, force limit (<= 0 unlimited)
    uint32_t flags;
    float gearRatio;
    uint8_t gearJoints[2];
    uint8_t pad62[2];
    float splineSpeed;
    float splineForce;
    float splineRowLimits[2];
    uint8_t splineMode;
    uint8_t splineDirection;
    uint8_t pad82[2];
    float linearRowParam;
    float angularRowParam;
    float warmStart;
    uint8_t iterations;
    uint8_t soundParam;  // how the joint's motion sounds (its contact-sound row's mode)
    uint8_t pad98[2];
    Ptr32<const ContactDefList> sound;  // the joint's contact sounds; null none
};
static_assert(sizeof(ArticulatedJointData) == 104);
static_assert(offsetof(ArticulatedJointData, motors) == 28);
static_assert(offsetof(ArticulatedJointData, flags) == 52);
static_assert(offsetof(ArticulatedJointData, gearJoints) == 60);
static_assert(offsetof(ArticulatedJointData, splineMode) == 80);
static_assert(offsetof(ArticulatedJointData, linearRowParam) == 84);
static_assert(offsetof(ArticulatedJointData, iterations) == 96);
static_assert(offsetof(ArticulatedJointData, sound) == 100);

// Joint kinds.
enum ArticulatedJointKind : uint8_t {
    kArtHinge = 0,
    kArtSlider = 1,
    kArtPlanar = 2,
    kArtBall = 3,
    kArtUniversal = 4,
    kArtSlideTurn = 5,
    kArtAngular = 6,
    kArtFixed = 7,
    kArtAnchorPair = 8,
    kArtSplineDrive = 9,
    kArtGear = 10,
};
constexpr uint8_t kArtWorld = 255;

// Joint data flags.
constexpr uint32_t kArtJointLimit0 = 0x1;  // << axis
constexpr uint32_t kArtJointMotor0 = 0x8;  // << axis
constexpr uint32_t kArtJointActive = 0x40;
constexpr uint32_t kArtJointAnticipate = 0x80;
constexpr uint32_t kArtJointReanchor = 0x100;

// The object data block.
struct ArticulatedObjectData {
    PhysObData common;
    uint8_t startAnim;   // 255 none
    uint8_t brokenAnim;  // 255 none
    uint16_t behaviour;
    int32_t handleRadius;
    int32_t handleValue;
    Ptr32<uint8_t> partBody;  // body data of every part when there is no part list; null: no parts
    uint32_t unused24;
    Ptr32<PartDescriptor> partList;
    int32_t partCount;  // 0: one part per model
    uint32_t unused36;
    int32_t jointCount;
    // jointCount Ptr32<ArticulatedJointData> follow
};
static_assert(sizeof(ArticulatedObjectData) == 44);
static_assert(offsetof(ArticulatedObjectData, partBody) == 20);
static_assert(offsetof(ArticulatedObjectData, partList) == 28);
static_assert(offsetof(ArticulatedObjectData, jointCount) == 40);

// Behaviour flags.
constexpr uint16_t kArtPlayAtInit = 0x1;
constexpr uint16_t kArtBrokenOnAnyBreak = 0x2;
constexpr uint16_t kArtBrokenOnAllBroken = 0x4;
constexpr uint16_t kArtPlayOnMotorOn = 0x8;
constexpr uint16_t kArtStopOnMotorOff = 0x10;

// The handle each physics joint carries back to its object.
struct ArticulatedJointUser {
    Instance* instance;
    int32_t index;
};

struct ArticulatedRecord {
    PhysObHeader header;
    ArticulatedJointUser jointUsers[kArticulatedMaxJoints];
    float driveSpeed;  // per physics step
    float driveForce;
    float measuredSpeed;
    float jointValue;
    int8_t endState;    // 0 between the ends, 1 at the start, 2 at the end
    int8_t driveJoint;  // -1 none
    uint8_t playMode;
    uint8_t direction;  // 0 forward, 1 backward, 2 no drive joint, 3 follow the body
    PartSet parts;
    PhysicsJoint* joints[kArticulatedMaxJoints];
    uint32_t brokenMask;  // all ones until the joints are built
    uint8_t flags;
    PhysObHitRecord hit;  // its spare half holds the index of the part hit
    PartDescriptor* defaultParts;
    Vector origin;
    uint32_t limitsTraced;  // a bit per joint standing at a limit it was traced at
};
constexpr uint8_t kArtAnimRunning = 0x1;

// The object's data and record, or null.
const ArticulatedObjectData* PHYSOB_ArticulatedData(const Instance* instance);
ArticulatedRecord* PHYSOB_Articulated(const Instance* instance);
// The data's joint record n, or null.
const ArticulatedJointData* PHYSOB_ArticulatedJoint(const ArticulatedObjectData* data, int32_t n);
// The part descriptors in use: the data's list or the record's default one.
const PartDescriptor* PHYSOB_ArticulatedParts(const Instance* instance);

void PHYSOB_ArticulatedSetup(Instance* instance, GameTracker* tracker);
void PHYSOB_ArticulatedInit(Instance* instance);
void PHYSOB_ArticulatedUninit(Instance* instance);
void PHYSOB_ArticulatedBuildJoints(Instance* instance);
void PHYSOB_ArticulatedBuildJoint(const ArticulatedObjectData* data, int32_t index, Instance* instance,
                                  ArticulatedRecord* record);
void PHYSOB_ArticulatedBuildGear(ArticulatedRecord* record, int32_t index, Instance* instance,
                                 const ArticulatedObjectData* data);
void PHYSOB_ArticulatedJointRemoved(void* user, PhysicsJoint* joint);

// The spline drive (joint kind 9): the joint pulls the part along the
// instance's key-track spline. Set-up answers false (and the joint is not
// kept) when the spline or the part's body is missing.
bool PHYSOB_ArticulatedSetupSplineDrive(Instance* instance, ArticulatedRecord* record,
                                        const ArticulatedJointData& data, PhysicsJoint* joint, RigidBody* body,
                                        int32_t index);
// Play mode 0 ping-pong, 1 clamp, 2 wrap (the tracks' own mode bits);
// 3 and above leave the tracks' modes clear.
void PHYSOB_ArticulatedSetSplineMode(Instance* instance, uint8_t mode);
// The drive joint's callback: where its part is pulled to this step.
void PHYSOB_ArticulatedSplineRows(TargetPose* out, PhysicsJoint* joint, float step);
// The position track's tangent at the spline's time; zero without one.
Vector PHYSOB_ArticulatedSplineTangent(const SplineSet* set);

// Degrees to radians, and per second to per physics step of 1/30 s.
constexpr float kDegreesPerSecondToStep = 0.00058177643f;
constexpr float kPerSecondToStep = 0.033333335f;

// The load check of a family-34 block.
void PHYSOB_CheckArticulatedData(const SectionBounds& bounds, const ObjectData* object,
                                 const ArticulatedObjectData* data);
