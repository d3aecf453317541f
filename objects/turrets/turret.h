#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/memory/ptr32.h"
#include "objects/breakables/staged_breakable.h"
#include "objects/interaction_record.h"
#include "world/instance/instance.h"

// Turrets (family 28): a mounted gun whose base turns about z (yaw) and
// whose barrel tilts (pitch), both within limits. An operator (the player
// in her turret state, or an AI giving it a target) works it, or it picks
// its own targets. It fires projectiles or instant shots along the barrel.
// Its record begins with the staged breakable's, whose set-up, process,
// query and state it reuses.

struct ContactDefList;

struct TurretData {
    StagedBreakableData base;
    int8_t muzzleSegment;  // 72: negative, the attachment point -n
    int8_t yawSegment;     // 73: 0 or less none
    int8_t pitchSegment;   // 74: equal to the yaw segment: one controller
    uint8_t spare75[9];
    uint8_t firingAnim;    // 84
    uint8_t spare85;
    uint8_t windUpAnim;    // 86
    uint8_t coolDownAnim;  // 87
    int16_t turnAnimHold;  // 88: frames
    int16_t windUpTime;    // 90
    int16_t coolDownTime;  // 92
    int16_t shotInterval;  // 94
    int32_t damage;        // 96
    uint16_t projectileObject;  // 100: 0 instant shots
    int16_t projectileSpeed;    // 102
    float projectileAccel;      // 104
    uint8_t spare108[8];
    // 116: minimum and maximum distance, maximum and minimum height, yaw
    // limits in degrees (also the target's heading limits).
    int16_t minDistance, maxDistance, maxHeight, minHeight, minYaw, maxYaw;
    // 128: the firing cone: range, heights, yaw offsets; maxRange is the
    // shot's range too.
    int16_t coneMinRange, coneMaxRange, coneMaxHeight, coneMinHeight, coneMinYaw, coneMaxYaw;
    Ptr32<const ContactDefList> yawSound;    // 140
    Ptr32<const ContactDefList> pitchSound;  // 144
    uint8_t spare148[2];
    int16_t pushStrength;   // 150: a shot's push, a projectile's reaction
    int16_t reactionAngle;  // 152
    uint8_t spare154;
    uint8_t turnAnim;  // 155: 255 the turning sounds instead
    uint8_t spare156[8];
    int16_t projectileRadius;  // 164
    int16_t swayInterval;      // 166: frames between sway draws
    // 168: tenths of a degree: yaw sway, target-speed range, yaw rate,
    // pitch sway, target-speed range, pitch rate (least, most each).
    int16_t yawSway[2], yawSpeedRange[2], yawRate[2];
    int16_t pitchSway[2], pitchSpeedRange[2], pitchRate[2];
    int16_t minPitch;  // 192: degrees
    int16_t maxPitch;  // 194
    uint8_t spare196[2];
    uint16_t charge;   // 198
    uint8_t spare200[4];
    float swayBlend;        // 204: 0 no sway
    float playerYawRate;    // 208
    float playerPitchRate;  // 212
    uint8_t spare216[76];
    uint8_t flags;        // 292 (kTurret*)
    uint8_t mode;         // 293
    uint16_t variable;    // 294: an event variable that arms it; 0 none
    InteractionRecord interaction;  // 296: query 72 answers its address
};
static_assert(sizeof(TurretData) == 324);
static_assert(offsetof(TurretData, muzzleSegment) == 72);
static_assert(offsetof(TurretData, firingAnim) == 84);
static_assert(offsetof(TurretData, damage) == 96);
static_assert(offsetof(TurretData, projectileAccel) == 104);
static_assert(offsetof(TurretData, minDistance) == 116);
static_assert(offsetof(TurretData, coneMinRange) == 128);
static_assert(offsetof(TurretData, yawSound) == 140);
static_assert(offsetof(TurretData, pushStrength) == 150);
static_assert(offsetof(TurretData, turnAnim) == 155);
static_assert(offsetof(TurretData, projectileRadius) == 164);
static_assert(offsetof(TurretData, yawSway) == 168);
static_assert(offsetof(TurretData, pitchRate) == 188);
static_assert(offsetof(TurretData, minPitch) == 192);
static_assert(offsetof(TurretData, charge) == 198);
static_assert(offsetof(TurretData, swayBlend) == 204);
static_assert(offsetof(TurretData, flags) == 292);
static_assert(offsetof(TurretData, variable) == 294);
static_assert(offsetof(TurretData, interaction) == 296);

constexpr uint8_t kTurretTargetsPlayerKind = 0x1;   // query-1 bit 0x1
constexpr uint8_t kTurretTargetsCarriers = 0x2;     // query-1 bits 0x300
constexpr uint8_t kTurretAutomatic = 0x4;
constexpr uint8_t kTurretModeStandard = 0, kTurretModeArmed = 1, kTurretModeRig = 3;

enum TurretFireState : uint8_t { TURRET_IDLE, TURRET_HELD, TURRET_WIND_UP, TURRET_FIRING, TURRET_COOL_DOWN };

struct TurretRecord {
    StagedBreakableRecord base;
    Vector aimPoint;
    Matrix baseFrame;
    float baseHeading;
    float yaw;    // (-pi, pi]
    float pitch;
    uint8_t fireState;
    uint8_t previousFireState;
    uint8_t targetFlags;
    uint16_t charge;
    float fireTimer;
    float shotTimer;
    float turnAnimTimer;
    InstanceRef target;
    InstanceRef operatorRef;
    int32_t markerKey;
    InstanceRef lockedTarget;
    uint8_t aimEnabled;
    uint8_t active;
    uint8_t yawTurning;
    uint8_t pitchTurning;
    uint8_t outerAimed[2];
    uint8_t innerAimed[2];
    float swayTimer;
    float yawSway;
    float pitchSway;
};

constexpr int16_t kFamilyTurret = 28;

TurretRecord* PHYSOB_Turret(const Instance* instance);
const TurretData* PHYSOB_TurretData(const Instance* instance);

void PHYSOB_TurretInit(Instance* instance, GameTracker* tracker);
void PHYSOB_TurretProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_QueryTurret(Instance* instance, uint32_t code);
MessagePair* PHYSOB_TurretState(Instance* instance, MessagePair* message);
void PHYSOB_SetTurretFireState(Instance* turret, int32_t state);
bool PHYSOB_TurretCanFire(Instance* turret);
void PHYSOB_TurretStartFiring(Instance* turret);
void PHYSOB_TurretStopFiring(Instance* turret);
void PHYSOB_ActivateTurret(Instance* turret);
Instance* PHYSOB_GetTurretOperator(Instance* turret);
void PHYSOB_SetTurretOperator(Instance* turret, Instance* user);
bool PHYSOB_IsTurretOperatedByPlayer(Instance* turret);
void PHYSOB_TurretTurnAnimTimer(Instance* turret);
void PHYSOB_TurretFireStep(Instance* turret);
void PHYSOB_TurretFire(Instance* turret);
// Where a shot leaves the barrel and the far point of its range.
void PHYSOB_TurretBarrel(Instance* turret, Vector* muzzle, Vector* far);

class SectionBounds;
struct ObjectData;
void PHYSOB_CheckTurretData(const SectionBounds& bounds, const ObjectData* object, const TurretData* data);
