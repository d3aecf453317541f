#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"
#include "objects/launch_helpers.h"
#include "objects/physical_objects.h"
#include "world/instance/instance.h"

struct BodySettings;
struct FireRecord;
class SectionBounds;

// Hand-held weapons: family 0 falls with its own gravity and settles when
// dropped, family 39 becomes a rigid body. Both are carried by a holder
// (the player or an enemy), fire bullets along a line or launch
// projectiles, and lie in the world when dropped.

constexpr int16_t kFamilyWeapon = 0;
constexpr int16_t kFamilyDroppableWeapon = 39;

struct WeaponData {
    PhysObData header;      // +7's high bits: 0x20 never counts as lying in the world
    int8_t restAnim;        // 8: -1 none
    int8_t alternateRestAnim;  // 9: family 39 while the alternate flag is set
    int8_t landingAnim;     // 10: family 0 landing; family 39 while dropped (< 0: the rest animation)
    int8_t fireAnim;        // 11
    uint8_t spare12[2];
    int8_t emptyAnim;       // 14: the dry fire
    int8_t pickedUpAnim;    // 15: family 39; < 0 removes the weapon instead
    uint8_t spare16[12];
    uint8_t firingKind;     // 28: 2 projectile at the data speed, 3 at the shot's speed, else bullets
    uint8_t spare29[3];
    uint16_t projectileObject;  // 32
    int16_t projectileSpeed;    // 34
    float projectileGravity;    // 36
    float range;                // 40
    float fireInterval;         // 44: frames; above 0 a projectile is held until it runs out
    uint8_t spare48[12];
    int32_t settleParameter;    // 60
    uint8_t settleAxis;         // 64
    uint8_t settleSecond;       // 65
    uint8_t spare66[6];
    float fadeDelay;            // 72: frames
    uint8_t query46Low;         // 76: query 46 answers the 32 bits from here
    uint8_t hitParamE;          // 77: of projectiles and contact hits
    uint16_t projectileRadius;  // 78
    int16_t reactionStrength;   // 80: also the bullet's impulse
    int16_t reactionAngle;      // 82
    uint8_t projectileSegment;  // 84
    uint8_t spare85[3];
    float homingStrength;       // 88
    float ballisticTime;        // 92: -1 aims by speed
    float contactDamage;        // 96
    int32_t contactDamageKind;  // 100
    uint8_t spare104[12];
    uint8_t impactSelector;     // 116
    uint8_t shotsPerPull;       // 117
    uint8_t spare118[2];
    int8_t reserveIndex;        // 120: -1 none
    uint8_t clipSize;           // 121
    uint8_t droppedRounds;      // 122: left in a weapon a qualified holder drops
    uint8_t spare123[93];
    float spreadMin;            // 216: degrees
    float spreadMax;            // 220
    int32_t hitParameter;       // 224
    uint8_t spare228[32];
    uint32_t flags;             // 260: 0x20000000 the player fires from her aim origin
    uint32_t query51;           // 264
    Ptr32<const BodySettings> droppedBody;  // 268: family 39
};
static_assert(sizeof(WeaponData) == 272);
static_assert(offsetof(WeaponData, firingKind) == 28);
static_assert(offsetof(WeaponData, projectileObject) == 32);
static_assert(offsetof(WeaponData, fireInterval) == 44);
static_assert(offsetof(WeaponData, settleParameter) == 60);
static_assert(offsetof(WeaponData, fadeDelay) == 72);
static_assert(offsetof(WeaponData, projectileRadius) == 78);
static_assert(offsetof(WeaponData, projectileSegment) == 84);
static_assert(offsetof(WeaponData, contactDamage) == 96);
static_assert(offsetof(WeaponData, impactSelector) == 116);
static_assert(offsetof(WeaponData, reserveIndex) == 120);
static_assert(offsetof(WeaponData, spreadMin) == 216);
static_assert(offsetof(WeaponData, hitParameter) == 224);
static_assert(offsetof(WeaponData, flags) == 260);
static_assert(offsetof(WeaponData, droppedBody) == 268);

// Data flags (+260): the player fires it from her aim origin.
constexpr uint32_t kWeaponFiresFromAimOrigin = 0x20000000;

// Record flags.
constexpr uint32_t kWeaponResting = 0x1000;
constexpr uint32_t kWeaponFalling = 0x4;
constexpr uint32_t kWeaponLanded = 0x200000;
constexpr uint32_t kWeaponFades = 0x2000000;
constexpr uint32_t kWeaponPaused = 0x2000;

struct WeaponRecord {
    PhysObHeader header;
    SettleRecord settle;  // query 63
    uint8_t query52[32];  // query 52: the position kept for world shifts at +0
    uint8_t spareByte;
    int16_t spareWord;
    int32_t firstPoint;
    int32_t secondPoint;
    uint8_t inWorld;
    InstanceRef holder;
    InstanceRef launched;  // query 50
    uint8_t clip;
    float cooldown;
    int32_t storedDamageBits;  // the held shot's damage (a float's bits)
    Vector storedTarget;
    int8_t currentAnim;
    uint8_t alternate;
    uint8_t contactDamage;
    uint8_t frameFlags;  // bit 0 message 0x800077, bit 1 0x800078; cleared each frame
    uint8_t keepBody;
    // Set to 255 by a type-12 enemy just before it attacks with the weapon
    // in hand; nothing reads it.
    uint8_t attackSignal;
};

// Messages.

const WeaponData* PHYSOB_WeaponData(const Instance* instance);
WeaponRecord* PHYSOB_WeaponRecord(const Instance* instance);

void PHYSOB_CheckWeaponData(const SectionBounds& bounds, const WeaponData* data);

void PHYSOB_WeaponInit(Instance* instance, GameTracker* tracker);
void PHYSOB_DroppableWeaponInit(Instance* instance, GameTracker* tracker);
void PHYSOB_WeaponProcess(Instance* instance, GameTracker* tracker);
void PHYSOB_WeaponContact(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_WeaponQuery(Instance* instance, uint32_t code);

MessagePair* PHYSOB_WeaponResting(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_WeaponHeld(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_WeaponFalling(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_DroppedWeapon(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_DroppableWeaponHeld(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_WeaponMessage(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_DroppableWeaponMessage(Instance* instance, MessagePair* message);

// A request {.., u16 count at +0} or null (fill the clip).
void PHYSOB_WeaponAddAmmo(Instance* instance, const uint16_t* count);
int32_t PHYSOB_WeaponAmmoTotal(Instance* instance, const uint16_t* table);
void PHYSOB_WeaponSetContact(Instance* instance, int32_t on);
int8_t PHYSOB_WeaponRestAnim(Instance* instance);
