#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "objects/physical_objects.h"
#include "world/instance/instance.h"

struct BodySettings;
struct FlammableConfig;
class SectionBounds;

// Projectiles (family 21): everything launched, thrown or fired that then
// flies on its own. The data block says how it flies, what it does when it
// strikes an instance, the world or a blocking player, how it bounces and
// what it leaves behind.

constexpr int16_t kFamilyProjectile = 21;

// Data flags (+8).
constexpr uint32_t kProjWarnOnLine = 0x1;
constexpr uint32_t kProjStayReady = 0x2;
constexpr uint32_t kProjBombEachStep = 0x4;
constexpr uint32_t kProjBombOnExpiry = 0x8;
constexpr uint32_t kProjOnePerLauncher = 0x10;
constexpr uint32_t kProjInertAtEnd = 0x20;
constexpr uint32_t kProjBombOnSpent = 0x40;
constexpr uint32_t kProjIgnoresPlayer = 0x80;
constexpr uint32_t kProjBlockable = 0x100;
constexpr uint32_t kProjStopsDead = 0x200;
constexpr uint32_t kProjFacesVelocity = 0x400;
constexpr uint32_t kProjWarnWhenSlow = 0x800;
constexpr uint32_t kProjScatter = 0x1000;
constexpr uint32_t kProjVerticalArc = 0x2000;
// A bomb deals no contact damage, runs no rest lifetime and is announced
// when it lands.
constexpr uint32_t kProjBomb = kProjBombOnExpiry | kProjBombOnSpent;
// Damage survives the first impact.
constexpr uint32_t kProjKeepsDamage = 0x4c;

// Kinds (+136).
constexpr uint8_t kProjKindPlain = 0;
constexpr uint8_t kProjKindArea = 1;
constexpr uint8_t kProjKindArc = 2;

struct ProjectileData {
    PhysObData header;
    uint32_t flags;            // 8
    uint8_t instanceCode;      // 12: behaviour when an instance is struck
    uint8_t worldCode;         // 13: ... the world
    uint8_t blockCode;         // 14: ... the player blocks it
    uint8_t spare15[3];
    int16_t stickBlendTime;    // 18: frames
    int16_t spare20;
    int16_t restLifetime;      // 22: frames, -1 none
    int16_t flightTime;        // 24: frames, when the launch gives none; 0 no timer
    uint8_t readyAnim;         // 26 (255 none, as every animation byte)
    uint8_t flightAnim;        // 27
    uint8_t releasedAnim;      // 28
    uint8_t bouncedHitAnim;    // 29
    uint8_t landingAnim;       // 30: 255 also means no landing state
    uint8_t restAnim;          // 31
    uint8_t tumbleAnim;        // 32
    uint8_t spentAnim;         // 33
    uint8_t hitAnim;           // 34
    int8_t stickAxis;          // 35: -1 none, 0-2 own axes, 3-5 negated
    uint8_t spare36;
    int8_t maxBounces;         // 37
    uint8_t spare38[2];
    float bounceMinSpeed;      // 40
    float bounceMaxSpeed;      // 44
    float bounceRestitution;   // 48
    float bounceGravity;       // 52
    float deflectMinSpeed;     // 56
    float deflectMaxSpeed;     // 60
    float deflectSpeed;        // 64: 0 keeps the speed
    float deflectRestitution;  // 68
    float deflectGravity;      // 72
    float deflectYawSpread;    // 76: turns
    float deflectPitchSpread;  // 80: turns
    int16_t probeUpper;        // 84
    int16_t probeLower;        // 86: equal to +84: no ground probe
    int16_t probeKeep;         // 88
    int16_t spare90;
    float damage;              // 92
    float edgeDamage;          // 96
    float edgeReaction;        // 100: negative: no falloff
    int32_t secondaryAmount;   // 104
    uint8_t secondaryA;        // 108
    uint8_t secondaryOn;       // 109
    int16_t secondaryB;        // 110
    uint8_t secondaryC;        // 112
    uint8_t struckValue;       // 113: posted with 0x40046, 0 none
    uint8_t expiryAnim;        // 114
    uint8_t flightEndWindow;   // 115: frames
    float flightEndAnimSpeed;  // 116
    int16_t areaHeight;        // 120
    int16_t areaRadius;        // 122
    Ptr32<const BodySettings> body;            // 124
    Ptr32<const BodySettings> alternateBody;   // 128: when the launcher has a current target
    uint32_t spare132;
    uint8_t kind;              // 136
    uint8_t spare137[3];
    int16_t arcStartWidth;     // 140
    int16_t arcFullWidth;      // 142
    int16_t arcGrowth;         // 144: percent of the range
    int16_t arcSag;            // 146
    int16_t arcThickness;      // 148
    int16_t arcCentreOffset;   // 150
    int16_t arcOriginDistance;  // 152
    int16_t scatterRadius;     // 154
    int16_t scatterLead;       // 156
    int16_t spare158;
    Ptr32<const FlammableConfig> fire;  // 160
};
static_assert(sizeof(ProjectileData) == 164);
static_assert(offsetof(ProjectileData, instanceCode) == 12);
static_assert(offsetof(ProjectileData, stickBlendTime) == 18);
static_assert(offsetof(ProjectileData, restLifetime) == 22);
static_assert(offsetof(ProjectileData, readyAnim) == 26);
static_assert(offsetof(ProjectileData, stickAxis) == 35);
static_assert(offsetof(ProjectileData, maxBounces) == 37);
static_assert(offsetof(ProjectileData, bounceMinSpeed) == 40);
static_assert(offsetof(ProjectileData, deflectPitchSpread) == 80);
static_assert(offsetof(ProjectileData, probeUpper) == 84);
static_assert(offsetof(ProjectileData, damage) == 92);
static_assert(offsetof(ProjectileData, secondaryAmount) == 104);
static_assert(offsetof(ProjectileData, struckValue) == 113);
static_assert(offsetof(ProjectileData, flightEndAnimSpeed) == 116);
static_assert(offsetof(ProjectileData, areaHeight) == 120);
static_assert(offsetof(ProjectileData, body) == 124);
static_assert(offsetof(ProjectileData, kind) == 136);
static_assert(offsetof(ProjectileData, arcStartWidth) == 140);
static_assert(offsetof(ProjectileData, scatterLead) == 156);
static_assert(offsetof(ProjectileData, fire) == 160);

// The load check of a projectile's data block (after the framework has
// found it long enough): its body descriptions and fire config in the file,
// a known kind, an arc with a full width above 0 and no negative size,
// and every speed, gravity and time finite. A fault ends the load naming
// the object.
void PHYSOB_CheckProjectileData(const SectionBounds& bounds, const ProjectileData* data);

// The launch velocity toward target under gravity at the horizontal speed:
// straight at it without gravity; else the horizontal direction at speed
// and the vertical speed that arrives when the horizontal distance is
// covered. A target at the position gives none.
Vector PHYSOB_AimVelocity(const Vector& target, const Vector& position, float speed, float gravity);
// The velocity that reaches target from position in time frames under
// gravity; none for a time of 0 or less.
Vector PHYSOB_BallisticVelocity(const Vector& target, const Vector& position, float time, float gravity);

// The reflection of a bouncing projectile: velocity reflected off normal
// with the restitution, brought to the maximum speed when above it, the
// vertical acceleration after the bounce set; a bounce on ground within 45
// degrees of level is counted. False (nothing done) once maxBounces are
// spent; a projectile at or below the minimum speed keeps its velocity.
struct BounceSet {
    float minSpeed, maxSpeed, restitution, gravity;
};
BounceSet PHYSOB_ProjBounceSet(const ProjectileData* data, bool deflection);
bool PHYSOB_ProjBounce(Vector* velocity, Vector* acceleration, int32_t* bounceCount, int32_t maxBounces,
                          const BounceSet& set, const Vector& normal);

// --- The family ---------------------------------------------------------------------------

struct GameTracker;
struct MessagePair;
struct ProjectileArcRecord;
// A projectile's record (the instance's class data, zero-filled at init).
// Instances it keeps across frames are serial-checked references.
struct ProjectileRecord {
    PhysObHeader header;
    float damage;  // cleared after the first impact unless the data keep it
    int32_t hitType;
    int32_t radius;  // a bomb's area radius, or an arc's range
    int32_t height;  // a bomb's area height, or an arc's band thickness
    int32_t hitParamA;
    int32_t hitParamB;
    float restTime;  // frames
    float gravity;
    Vector launchAxis;
    Quaternion launchOrientation;
    Quaternion stickFrom;
    Quaternion stickTo;
    float stickTimer;
    float stickTimerPrev;
    float stickDuration;  // -1: not sticking
    float homingTime;
    float homingDelay;
    float homingStrength;
    float flightTime;
    float damageScale;  // against instances other than the player
    int32_t bounceCount;
    InstanceRef target;
    int32_t targetSegment;
    InstanceRef touched;   // query 220
    InstanceRef attached;  // query 221
    Vector anchor;         // after an instance contact: the point in its frame
    uint8_t holdAnchor;
    InstanceRef contactInstance;  // the deepest contact of the frame
    uint16_t contactFlags;        // 1 a contact, 2 its instance can be hooked
    Vector contactPlane;
    int32_t contactSegment;
    const void* contactShape;
    Vector pushOut;
    float attachedTime;
    int32_t serial;
    int16_t reactionKind;
    int16_t reactionAngle;  // degrees
    int16_t reactionStrength;
    int32_t hitParamC;
    int8_t hitParamD;
    int8_t stickSegment;
    Vector stickPoint;
    const void* stickShape;
    int32_t hitParamE;
    InstanceRef launcher;  // told of hits (query 244)
    uint32_t warnTime;     // game milliseconds
    float steerSpeed;
    int16_t steerMarker;  // negative: none
    uint8_t nextPending;
    PhysObStateFn nextState;
    int32_t restAnim;  // -1 none
    uint8_t impactDone;
    uint8_t hooked;
    uint8_t expireRequest;
    ProjectileArcRecord* arc;
    uint8_t pushApply;
    Vector pushVelocity;
    uint8_t pushed;
    // The creator as a reference (the instance's own creator word is a bare
    // pointer), and the instance struck last, whose contacts are ignored.
    InstanceRef creator;
    InstanceRef lastStruck;
};

// Messages and queries of the family.
// Second flags: the projectile has turned inert.
constexpr uint32_t kProjInert = 0x20000000;
// The game tracker's flag that removes every projectile.
constexpr uint32_t kTrackerRemoveProjectiles = 0x4000;

ProjectileRecord* PHYSOB_ProjRecord(const Instance* instance);
const ProjectileData* PHYSOB_ProjData(const Instance* instance);

void PHYSOB_ProjectileInit(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_QueryProjectile(Instance* instance, uint32_t code);

// Births the projectile object at the launcher's segment, gives it the
// launch and posts it; null (nothing posted) when the object is not a
// loaded family-21 object or neither launcher nor parent is given.
Instance* PHYSOB_LaunchProjectile(Instance* launcher, Instance* parent, const Vector* targetPoint, int32_t segment,
                                  int32_t objectId, float speed, float damage, int32_t hitType, int32_t radius,
                                  int32_t reactionStrength, int32_t reactionAngle, float gravity, int32_t hitParamE,
                                  int32_t useDataDamage, float flightTime, Instance* targetInstance,
                                  float homingStrength, int32_t steerFlags, int32_t heightOffset,
                                  int32_t maxVerticalSpeed, int32_t useLauncherSegment, float ballisticTime);
Instance* PHYSOB_BirthProjectile(Instance* launcher, int32_t segment, int32_t objectId, int32_t arg);
Instance* PHYSOB_SpawnProjectile(Instance* launcher, int32_t segment, int32_t objectId);
void PHYSOB_ReleaseProjectile(Instance* projectile);
void PHYSOB_RemoveProjectile(Instance* projectile);
// Takes a grapple hook out of the world: its children let go, the grapple
// in her equipment slot 4 loses its held flag (0x800) when she holds the
// hook, its effects end and it is removed. Nothing for an instance of
// another family.
void PHYSOB_RemoveHook(Instance* hook);
void PHYSOB_DetachProjectile(Instance* projectile);
// The creator while it lives.
Instance* PHYSOB_ProjCreator(Instance* projectile);
bool PHYSOB_ProjIsBodyMode(const Instance* instance);
// Light-weight instances stand for parts of their owner (their parent).
bool PHYSOB_IsLite(const Instance* instance);
Instance* PHYSOB_LiteOwner(Instance* instance);
// Prints "Object state: NAME#ID projectile FROM -> TO" (TO null: removed).
void PHYSOB_TraceProjState(const Instance* instance, PhysObStateFn from, PhysObStateFn to);
