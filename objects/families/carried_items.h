#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"
#include "player/weapon_state.h"
#include "world/instance/instance.h"

// Carried items (family 35): binoculars, health packs, the grappling gun,
// keys and items described only by their data. An item lies in the world
// on a body until picked up; then it rides its holder and counts its uses.
// Used, it plays its use animation, heals the holder, launches a
// projectile, drains an energy meter or is used up; dropped, it gets its
// body back. A table of 37 rows names each kind and gives it handlers of
// its own before the generic ones.

struct BodySettings;

struct CarriedItemData {
    PhysObData head;
    int8_t restAnim;     // 8: -1 none
    uint8_t spare9;
    int8_t pickupAnim;   // 10: also the first at init
    int8_t useAnim;      // 11
    int8_t afterUseAnim;  // 12: -1 the resting animation
    int8_t carryAnim;    // 13: its end attaches the item; -1 attach at once
    uint8_t spare14;
    int8_t lastAnim;     // 15: its end removes the item
    uint8_t spare16[3];
    uint8_t query146;    // 19
    uint8_t spare20[4];
    int8_t aimSegment;   // 24: kind 4, negated
    uint8_t spare25;
    int8_t restSegment;  // 26: kind 4 while aiming, negated
    uint8_t spare27;
    uint8_t useType;     // 28: 2 toward a point, 3 along the holder's aim
    uint8_t spare29[3];
    uint16_t projectileObject;  // 32
    uint16_t launchSpeed;       // 34
    float gravity;              // 36
    float launchRange;          // 40
    uint8_t spare44[28];
    float fadeDelay;            // 72
    uint8_t spare76;
    uint8_t kind;               // 77: the item as the player knows it
    uint16_t radius;            // 78
    uint16_t reactionStrength;  // 80
    int16_t reactionAngle;      // 82
    uint8_t launchSegment;      // 84
    uint8_t spare85[3];
    float homingStrength;       // 88
    uint8_t spare92[4];
    uint16_t row;               // 96: the item table's row
    uint16_t flags;             // 98 (kItem*); its high byte is +99
    int16_t maxUses;            // 100
    int16_t pickupUses;         // 102
    uint16_t cooldown;          // 104: frames
    uint8_t spare106[2];
    int16_t drainFrames;        // 108
    int16_t rechargeFrames;     // 110
    float healAmount;           // 112
    Ptr32<const BodySettings> body;  // 116
};
static_assert(sizeof(CarriedItemData) == 120);
static_assert(offsetof(CarriedItemData, useType) == 28);
static_assert(offsetof(CarriedItemData, fadeDelay) == 72);
static_assert(offsetof(CarriedItemData, kind) == 77);
static_assert(offsetof(CarriedItemData, homingStrength) == 88);
static_assert(offsetof(CarriedItemData, row) == 96);
static_assert(offsetof(CarriedItemData, maxUses) == 100);
static_assert(offsetof(CarriedItemData, drainFrames) == 108);
static_assert(offsetof(CarriedItemData, healAmount) == 112);
static_assert(offsetof(CarriedItemData, body) == 116);

constexpr uint16_t kItemAttachToPoint = 0x20;
constexpr uint16_t kItemQuery362 = 0x40;
constexpr uint16_t kItemToggleMark = 0x100;
constexpr uint16_t kItemSetMark = 0x200;
constexpr uint16_t kItemEnergy = 0x4000;
constexpr uint16_t kItemEnergyPercent = 0x4000;  // +99 bit 0x40, read as part of the word

constexpr uint16_t kItemFrameRemoveAtEnd = 0x4;
constexpr uint16_t kItemFrameLaunched = 0x1000;
constexpr uint16_t kItemFrameEnergyOn = 0x4000;

struct CarriedItemRecord {
    PhysObHeader header;
    int16_t uses;  // -1 unlimited
    uint16_t frameFlags;
    float cooldown;  // frames
    InstanceRef projectile;
    InstanceRef holder;
    float energy;  // 0 to 1
    uint8_t dropped;
    int8_t currentAnim;
    uint8_t keepBody;
    float nameTimer;
};

// What a use (0x800120) carries: a first word (nonzero: the aim point is
// given), the aim point, a speed, a damage, a hit type, a flight time, the
// target and a steer word.
struct ItemUseRecord {
    uint32_t hasAim;
    uint8_t spare4[12];
    Vector aim;          // 16
    float spread;        // 32: not read here
    float speed;         // 36
    float damage;        // 40
    int32_t hitType;     // 44
    float flightTime;    // 48
    Ptr32<Instance> target;  // 52
    int32_t steer;       // 56
    uint8_t spare60[4];
};
static_assert(sizeof(ItemUseRecord) == 64);
static_assert(offsetof(ItemUseRecord, target) == 52);

using ItemMessageFn = MessagePair* (*)(Instance* instance, MessagePair* message);
using ItemProcessFn = void (*)(Instance* instance);
using ItemQueryFn = uint64_t (*)(Instance* instance, uint32_t code);
struct ItemTableRow {
    const char* name;
    ItemProcessFn process;
    ItemMessageFn message;
    ItemQueryFn query;
};
constexpr int32_t kItemTableRows = 37;
extern const ItemTableRow ItemTable[kItemTableRows];

constexpr int16_t kFamilyCarriedItem = 35;

void PHYSOB_ItemInit(Instance* instance, GameTracker* tracker);
void PHYSOB_ItemProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_ItemQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_ItemState(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ItemMessage(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_BinocularsMessage(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_HealthpackMessage(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_GrapplingGunMessage(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_KeyMessage(Instance* instance, MessagePair* message);
void PHYSOB_ItemLaunch(Instance* instance, const Vector& aim, Instance* target, float speed, float damage,
                       int32_t hitType, float flightTime, int32_t steerFlags);
void PHYSOB_ItemLaunchB(Instance* instance, Instance* target, const Vector* aim, float speed, float damage,
                        int32_t hitType, float flightTime, int32_t steerFlags);

class SectionBounds;
void PHYSOB_CheckItemData(const SectionBounds& bounds, const CarriedItemData* data);
