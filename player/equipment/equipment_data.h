#pragma once
#include <cstddef>
#include <cstdint>

struct Instance;

// An equipment object's data block as the player reads it: offsets are
// those of the block. The equipment record (query 47) begins at 8, the
// weapon record (query 48, weapons only) at 96. Items and pickups carry
// blocks that may end early: a field is read only when the block reaches
// past it (EQUIP_GetData).

constexpr uint32_t kEquipRecordOffset = 8;
constexpr uint32_t kWeaponRecordOffset = 96;

// Weapon flags (offset 260).
constexpr uint32_t WEAPONFLAG_UNLIMITED = 0x800000;
constexpr uint32_t WEAPONFLAG_AMMO_ONLY = 0x2000000;
constexpr uint32_t WEAPONFLAG_KIND_B = 0x4000000;
constexpr uint32_t WEAPONFLAG_KIND_A = 0x8000000;
constexpr uint32_t WEAPONFLAG_LEAVES_WATER = 0x10000000;  // in her hand under water she comes out
constexpr uint32_t WEAPONFLAG_29 = 0x20000000;
constexpr uint32_t WEAPONFLAG_SECOND_OBJECT = 0x40000000;
constexpr uint32_t WEAPONFLAG_31 = 0x80000000u;

struct EquipmentData {
    uint8_t spare0[8];
    uint8_t spare8[8];            // 8: the answer to query 47 begins here
    int8_t drawAnim;              // 16: animations of the item's own list, -1 none
    int8_t readyAnim;             // 17
    int8_t putAwayAnim;           // 18: -1 puts it away at once
    int8_t fireAnim;              // 19: -1 stops the upper layer instead
    int8_t fireAnimSecond;        // 20: firing from the second hand; -1 the first's
    int8_t reloadAnim;            // 21: -1 ends a reload at once
    uint8_t spare22[2];
    int8_t handSegment;           // 24: the first object in her hand
    int8_t holsterSegment;        // 25: the first object holstered
    int8_t secondHandSegment;     // 26
    int8_t secondHolsterSegment;  // 27
    uint8_t kind;                 // 28: kind 3 hears two more messages when drawn
    uint8_t spare29[5];
    uint16_t throwValue;          // 34: what a throw with the item starts from (the grapple's speed)
    uint8_t spare36[12];
    float yawLimitLeft;           // 48: the aiming pose's limits, degrees; 0 takes the tuning's
    float yawLimitRight;          // 52
    float pitchLimit;             // 56
    uint8_t spare60[17];
    int8_t slot;                  // 77: the slot the object belongs to
    uint8_t spare78[18];
    float blowBase;               // 96: the weapon record (query 48) begins here
    int16_t maxCount;             // 100: item pickups: the slot's most
    int16_t countPerPickup;       // 102
    float closeRange;             // 104: a target beyond it is far
    uint8_t spare108[8];
    int8_t counterKind;           // 116: -1 none
    uint8_t spare117[3];
    int8_t ammoType;              // 120: 0 to 8, -1 none
    uint8_t clipSize;             // 121
    int16_t statedContent;        // 122
    float initialSpread;          // 124
    float firstAimValue;          // 128
    float effectiveRange;         // 132
    float farSpread;              // 136: while the target is beyond the effective range
    float phaseTimes[4];          // 140: the four fire phases, frames
    float baseAimValue;           // 156
    float closeAimA;              // 160: while she stands in the weapon idle (base state 30)
    float closeAimB;              // 164: -1 or below: none
    float markerRange;            // 168: farther targets get the far marker
    float lowAimValue;            // 172: low stance or crouch
    float altPhaseTimes[4];       // 176: the same while a category-1 target is in use
    int8_t altFireAnim;           // 192: the fire animations then
    int8_t altFireAnimSecond;     // 193
    uint8_t spare194[2];
    float stanceRadius;           // 196: negative: the low-stance value always
    float farAimValue;            // 200
    float kick;                   // 204: the spread rate a shot adds
    float phaseBonus;             // 208: automatic fire's on-phase shot time
    float blowAmount;             // 212: a blow on the held target
    float lowShotTimes[2];        // 216
    float specialShotTimes[2];    // 224: while control flag 29 is set
    int32_t blowKind;             // 232: the hit kind of a blow on the held target
    uint8_t spare236[4];
    float phaseDivisor;           // 240: divides every phase while control flag 21 or 29 is set
    float normalShotTimes[2];     // 244
    float farShotTimes[2];        // 252
    uint32_t weaponFlags;         // 260: WEAPONFLAG_*
};
static_assert(sizeof(EquipmentData) == 264);
static_assert(offsetof(EquipmentData, handSegment) == 24);
static_assert(offsetof(EquipmentData, drawAnim) == 16);
static_assert(offsetof(EquipmentData, reloadAnim) == 21);
static_assert(offsetof(EquipmentData, kind) == 28);
static_assert(offsetof(EquipmentData, throwValue) == 34);
static_assert(offsetof(EquipmentData, phaseTimes) == 140);
static_assert(offsetof(EquipmentData, altPhaseTimes) == 176);
static_assert(offsetof(EquipmentData, altFireAnim) == 192);
static_assert(offsetof(EquipmentData, phaseDivisor) == 240);
static_assert(offsetof(EquipmentData, yawLimitLeft) == 48);
static_assert(offsetof(EquipmentData, slot) == 77);
static_assert(offsetof(EquipmentData, blowBase) == 96);
static_assert(offsetof(EquipmentData, maxCount) == 100);
static_assert(offsetof(EquipmentData, closeRange) == 104);
static_assert(offsetof(EquipmentData, counterKind) == 116);
static_assert(offsetof(EquipmentData, ammoType) == 120);
static_assert(offsetof(EquipmentData, clipSize) == 121);
static_assert(offsetof(EquipmentData, initialSpread) == 124);
static_assert(offsetof(EquipmentData, effectiveRange) == 132);
static_assert(offsetof(EquipmentData, farSpread) == 136);
static_assert(offsetof(EquipmentData, markerRange) == 168);
static_assert(offsetof(EquipmentData, kick) == 204);
static_assert(offsetof(EquipmentData, blowAmount) == 212);
static_assert(offsetof(EquipmentData, blowKind) == 232);
static_assert(offsetof(EquipmentData, weaponFlags) == 260);

// An equipment object's per-class record: its count and its loaded rounds.
struct EquipmentRecord {
    int16_t count;   // items of the slot, or what a pickup gives
    uint8_t loaded;  // rounds in the weapon
};

// The equipment object's data block, when it answers query 47 with the
// record inside it and its object's block is known to hold every field
// above; null for any other instance and for null.
const EquipmentData* EQUIP_GetData(Instance* object);
// Whether the object answers query 48: it is a weapon.
bool EQUIP_IsWeapon(Instance* object);
// The data block, only when the object answers query 48 (a weapon).
const EquipmentData* EQUIP_GetWeaponData(Instance* object);
// The object's per-class record; null when it keeps none.
EquipmentRecord* EQUIP_GetRecord(Instance* object);
// The ammunition type the data names: 0 to 8, or -1 for none (and for a
// type outside the reserve).
int32_t EQUIP_AmmoType(const EquipmentData* data);
// The rounds loaded in an equipment object; 0 without its record.
int32_t EQUIP_Loaded(Instance* object);
// Sets a weapon's loaded cartridges, never beyond its clip nor below 0;
// nothing for an item.
void EQUIP_SetLoaded(Instance* object, int32_t rounds);
// The block size an object's data must reach for its fields to be read.
constexpr uint32_t kEquipmentDataSize = sizeof(EquipmentData);
