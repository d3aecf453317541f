#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "world/instance/instance.h"

class FixedBlock;
struct ContactDefList;
struct ContactPoint;
struct JointLimitEvent;
struct PhysicsJoint;
struct RigidBody;

// Impact, slide and roll sounds of what the physics step reports: contact
// points between bodies, the motion of joints, joint limits and forced
// impacts. Each frame the physics adds records; after the step they are
// merged by body pair, matched with the last frame's so that a sliding
// sound plays on instead of restarting, and their definitions' curves turn
// the speeds into the volume and pitch of sounds.

// The capacity record: {spare, contact records a frame, joint rows, debug
// overview}.
struct ContactSoundLimits {
    void* spare0;
    int32_t records;
    int32_t jointRows;
    int32_t debug;
};

constexpr int32_t kContactSoundsPerRecord = 8;
constexpr uint32_t kContactKeyNoBody = 0x3FFF;
constexpr uint32_t kContactKeyJoint = 0x80000000u;
constexpr uint32_t kContactKeyForced = 0x40000000u;
// Events raised at the instance hit, at most once every 2000 ms.
constexpr uint32_t kContactEventImpact = 50;
constexpr uint32_t kContactEventSlide = 60;
constexpr uint32_t kContactEventForced = 80;
constexpr uint64_t kContactEventInterval = 2000;

struct ContactSoundRecord {
    uint32_t key;  // first body (bits 0-13), second body (14-27), kind bits
    const ContactDefList* defs;
    float impactSpeed, slideSpeed, rollSpeed;  // roll in degrees per second
    float spare[2];
    float impactWeight, slideWeight, rollWeight;  // how many samples were summed
    struct Sound {
        int32_t def;  // index in the definition list
        int32_t handle;
    } sounds[kContactSoundsPerRecord];
    int32_t soundCount;
    InstanceRef instance;
    uint64_t lastEventMs;
    Vector impactPosition;
    Vector slidePosition;
    uint8_t hasImpact, hasSlide, forced;
};

// A joint's row, by the joint's index: its definitions, how its motion is
// read, and the speed range of a rope's slide.
struct ContactSoundRow {
    PhysicsJoint* joint;
    const ContactDefList* defs;
    int32_t mode;
    float minSpeed;
    float scale;  // 100 / (max - min); 0 for an empty range
};

// One axis of a turning device in a frame: its rate (angle change per
// frame factor), whether it has just reached a limit (0 none, 1 its
// minimum, 2 its maximum) and which axis it is (channel 0 or 1).
struct TurnSample {
    Instance* instance;
    float rate;
    int32_t limitState;
    uint32_t channel;
};
// A body in water this frame: where, how fast the water runs past it, and
// the instance that hears it.
struct WaterContact {
    Vector position;
    float speed;
    Instance* instance;
};

// The key of a turning sound's record: the device's intro id and the axis,
// apart from bodies, joints and forced impacts.
constexpr uint32_t kContactKeyTurn = kContactKeyJoint | kContactKeyForced;

struct ContactSounds {
    ContactSoundRow* rows;
    int32_t rowCount;
    int32_t recordCapacity;
    ContactSoundRecord** current;
    ContactSoundRecord** previous;
    int32_t currentCount;
    int32_t previousCount;
    FixedBlock* pool;
    bool debug;

    // Sizes the arrays, the pool and the rows once; later calls do nothing.
    static void Init(ContactSounds* c, const ContactSoundLimits& limits);
    static void Release(ContactSounds* c);
    // False when the joint has no row (no tables, or its index lies beyond
    // the rows).
    static bool SetBodyEntry(ContactSounds* c, PhysicsJoint* joint, const ContactDefList* defs, int32_t mode);
    static void SetBodySpeedRange(ContactSounds* c, PhysicsJoint* joint, float minSpeed, float maxSpeed);
    // Row of a joint index; outside the rows, nothing.
    static void ClearBodyEntry(ContactSounds* c, int32_t joint);
    // Every row back to {null, null, its mode, 0, 1.0}; the records of the
    // last frame are dropped (their looping sounds stop).
    static void ResetRows(ContactSounds* c);

    // A new record of the pair, or null (the frame's array full, the pool
    // empty, no definitions). Without definitions given they come from the
    // objects of the bodies.
    static ContactSoundRecord* AddContact(ContactSounds* c, RigidBody* first, RigidBody* second,
                                          const ContactDefList* defs);
    static const ContactDefList* FindDefinitions(RigidBody* first, RigidBody* second, Instance** owner);
    // The definitions a body sounds with in that instance's water (the
    // body's own: water has none of its contacts); null for none.
    static const ContactDefList* FindPairEntry(RigidBody* body, Instance* water);
    // A water contact: its speed sounds as a slide at its position, heard
    // by its instance.
    static void SetSplash(ContactSoundRecord* record, const WaterContact& contact);
    // Fillers: an impact from a point at 5 or more along its normal, else a
    // slide with the bodies' spin as roll.
    static void FromContactPoint(ContactSoundRecord* record, const ContactPoint* point);
    // A joint reaching its limit, as an impact at its anchors by its row's
    // mode; false when the joint has no row or its type makes none.
    static bool FromJoint(ContactSounds* c, const JointLimitEvent* event);
    // A joint's motion as a slide and a roll, by its type.
    static void FromJointMotion(ContactSounds* c, int32_t row);
    static bool FromForcedImpact(ContactSounds* c, Instance* instance, const Vector& position, float speed);
    // A turning axis with its sound description: reaching a limit plays as
    // an impact of its rate, turning as a slide of its rate, which the
    // frame's matching keeps looping while the axis turns on. False when no
    // record could be made.
    static bool DriveSound(ContactSounds* c, const TurnSample& sample, const ContactDefList* description);
    // The frame's pass after the physics step.
    static void Update(ContactSounds* c);
};

extern ContactSounds g_contactSounds;
