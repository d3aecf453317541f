#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"
#include "physics/instance_physics.h"

// Breakable objects (families 11, 15 and the turrets of 28): health that
// comes back with time, a filter saying who may hurt them, a last-hit id so
// one blow is not counted twice, and a break that hits what stands around
// them. Family 11 can also be lifted, hover and be thrown at a target along
// a ballistic arc; it breaks on what it strikes.

// The fields every breakable's data block starts with.
struct BreakableData {
    PhysObData head;
    uint32_t hitFilter;    // 8: who may hurt it (kHitFilter*)
    uint8_t spare12[4];
    uint8_t flags;         // 16: bit 0 an impact breaks it at once
    uint8_t spare17;
    uint16_t maxHealth;    // 18
    uint16_t regenRate;    // 20: health a second
    uint16_t recoil[3];    // 22: the hit sent back to what struck it
    uint16_t impactDamage;  // 28
    uint16_t breakCentre;  // 30: the break's area hit
    uint16_t breakAmount2;  // 32
    uint16_t breakAmount3;  // 34
    uint16_t breakRadius;  // 36
    int16_t breakPush;     // 38 (family 15)
    int16_t breakPushAngle;  // 40, degrees (family 15)
    uint8_t spare42;
    uint8_t query194;      // 43
};
static_assert(sizeof(BreakableData) == 44);
static_assert(offsetof(BreakableData, hitFilter) == 8);
static_assert(offsetof(BreakableData, maxHealth) == 18);
static_assert(offsetof(BreakableData, recoil) == 22);
static_assert(offsetof(BreakableData, breakRadius) == 36);
static_assert(offsetof(BreakableData, query194) == 43);

constexpr uint32_t kHitFilterPlayer = 0x1;
constexpr uint32_t kHitFilterProjectiles = 0x2;
constexpr uint32_t kHitFilterCarriers = 0x20000000;  // query 1 has a bit of 0x300
constexpr uint32_t kHitFilterThrownProps = 0x40000000;
constexpr uint32_t kHitFilterQuery106 = 0x80000000;
constexpr uint8_t kBreakableImpactBreaks = 0x1;

// Family 11, the throwable.
struct ThrowableData {
    BreakableData common;
    uint16_t strike[3];       // 44: the hit dealt to what it strikes in flight
    uint16_t hoverLift;       // 50
    uint16_t riseTimeMs;      // 52
    uint16_t returnTimeMs;    // 54
    uint16_t bobAmplitude;    // 56
    uint16_t bobFrequency;    // 58: a millisecond
    uint16_t turnRate;        // 60: degrees a second
    uint16_t turnRadius;      // 62
    uint16_t mass;            // 64
    uint8_t idleAnim;         // 66
    uint8_t damagedAnim;      // 67
    uint8_t refusedAnim;      // 68
    uint8_t breakAnim;        // 69
    uint8_t flightBreakAnim;  // 70
    int8_t hoverSegment;      // 71: negative, the named point -1 - value
};
static_assert(sizeof(ThrowableData) == 72);
static_assert(offsetof(ThrowableData, strike) == 44);
static_assert(offsetof(ThrowableData, mass) == 64);
static_assert(offsetof(ThrowableData, hoverSegment) == 71);

enum ThrowableState : int16_t {
    THROWABLE_RESTING,
    THROWABLE_FLYING,
    THROWABLE_RISING,
    THROWABLE_HOVERING,
    THROWABLE_RETURNING,
    THROWABLE_BROKEN,
    THROWABLE_SPENT
};

// Result bits of the current frame (queries 115 to 118).
constexpr uint32_t kBreakResultBroken = 0x1;
constexpr uint32_t kBreakResultHit = 0x4;
constexpr uint32_t kBreakResultRefused = 0x8;
// Header bit: the object's own impact has been answered with its recoil.
constexpr uint32_t kBreakableRecoilSent = 0x40000000;
// The marker (the hit's extra word) of an impact the object dealt itself.
constexpr int32_t kSelfImpactMarker = 666;

// What families 11, 15 and 28 keep first, in this order, so that the shared
// helpers read any of them.
struct BreakableRecord {
    PhysObHeader header;
    int16_t state;
    uint32_t results;
    float health;
    int32_t lastHitId;
    int32_t regenClock;  // game milliseconds
    PhysObHitRecord hit;
};

struct ThrowableRecord {
    BreakableRecord common;
    Vector target;
    Vector launch;
    float speed;       // horizontal, along the line
    float flightTime;  // frames
    float verticalSpeed;
    float verticalAccel;
    int32_t launchTime;  // game milliseconds
    int32_t targetKind;  // 4 an instance, 0 an angle
    float mass;
    Vector hoverStart;
    Vector hoverPoint;
    Vector startRotation;
    Vector hoverRotation;
    int32_t hoverClock;  // game milliseconds
    float restHeight;
};

constexpr int16_t kFamilyThrowable = 11;
constexpr uint32_t kEventDamaged = 180;
constexpr uint32_t kEventBroken = 182;

// Families 11, 15 and 28.
bool PHYSOB_IsBreakable(const Instance* instance);
// The record of a breakable, or null.
BreakableRecord* PHYSOB_Breakable(const Instance* instance);

// Whether a hit (code 0x1000000) from the payload's source passes the filter.
bool PHYSOB_AcceptsHit(uint32_t code, uint32_t filter, const HitPayload* hit);
// Applies a hit: 4 a repeat of the last hit id, 3 refused, 2 damaged, 0
// health gone. full costs 1.0 whatever the amount.
int32_t PHYSOB_ApplyBreakDamage(Instance* instance, const HitPayload* hit, uint32_t code, bool force, bool full);
void PHYSOB_RegenerateHealth(Instance* instance);
void PHYSOB_SetBreakPartsIntact(Instance* instance);
void PHYSOB_SetBreakPartsBroken(Instance* instance);
void PHYSOB_SetBreakPartsOff(Instance* instance);
// The messages both families hand on; answers null when handled.
MessagePair* PHYSOB_BreakableCommonMessage(Instance* instance, MessagePair* message);
uint64_t PHYSOB_BreakableQuery(Instance* instance, uint32_t code);
// The recoil both families send back to what struck them: the data's three
// amounts, kind 3, hit id 0.
void PHYSOB_SendRecoil(Instance* instance, Instance* target);
// Clears the frame's result bits, keeping the high byte moved up by one.
void PHYSOB_AgeBreakResults(BreakableRecord* record);

// Family 11.
void PHYSOB_ThrowableInit(Instance* instance, GameTracker* tracker);
void PHYSOB_ThrowableProcess(Instance* instance, GameTracker* tracker);
void PHYSOB_ThrowableCollide(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_ThrowableQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_ThrowableState(Instance* instance, MessagePair* message);
void PHYSOB_ExplodeThrowable(Instance* instance);
void PHYSOB_BreakableOnHit(Instance* instance, const HitPayload* hit, uint32_t code);
// Puts a resting throwable into a held state (2 rising, 4 returning): the
// family runs those states once someone sets them.
void PHYSOB_SetThrowableState(Instance* instance, int16_t state);

// Throwing, in frames of 33 ms under half the world's gravity (2.862215 a
// frame squared).
constexpr float kThrowGravity = -0.5f * kPhysGravity;
constexpr float kThrowFramesPerMs = 0.030303031f;
bool PHYSOB_FindThrowTarget(Instance* instance, float heading, float tolerance, float energy, float pitch);
void PHYSOB_AimAtAngle(Instance* instance, float heading, float energy, float pitch);
// A throw at a named target: the best one ahead, else along the heading.
void PHYSOB_AimThrow(Instance* instance, float heading, float energy, float pitch);
// The flight from start to target: T frames in [minTime, maxTime], the speed
// along the line, the vertical acceleration (at most maxAccel) and speed.
struct BallisticSolution {
    float time;
    float lineSpeed;
    float verticalAccel;
    float verticalSpeed;
};
BallisticSolution PHYSOB_SolveBallistic(const Vector& start, const Vector& target, float minTime, float maxTime,
                                        float maxAccel, float speed, float mass, float gravity);
void PHYSOB_StartFlight(Instance* instance);
void PHYSOB_FlightStep(Instance* instance);
void PHYSOB_HeldMotion(Instance* instance);
// Places a held throwable: the offset taken through the holder's reference
// segment when it hangs on one, else as a world position; the rotation as
// given.
void PHYSOB_PlaceFromSegment(Instance* instance, const Vector& offset, const Vector& rotation);

class SectionBounds;
// The load check of a family-11 or 15 block beyond its length.
void PHYSOB_CheckBreakableData(const SectionBounds& bounds, const PhysObData* data);
