#pragma once
#include <cstddef>
#include <cstdint>

#include "objects/interaction_record.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"

// One-shot pickups (family 38): asked by the player's pickup code whether
// they are still there, how much they give and what they are; picked up,
// they ride the picker, play their pickup animation and go when it ends.
// Two-way objects (family 3): an activation plays an animation, after which
// the object returns to idle or rests open as its flags say, switching model
// parts on the way; the open state is saved.

struct PickupData {
    PhysObData head;
    uint8_t restAnim;    // 8: played once at init
    uint8_t pickupAnim;  // 9
    uint16_t amount;     // 10: query 74
    int32_t kind;        // 12: query 75
};
static_assert(sizeof(PickupData) == 16);

struct TwoWayData {
    PhysObData head;  // +7 bit 7 (the interaction word's high byte): animated
    uint8_t spare8[8];
    uint16_t flags;          // 16
    uint8_t idleAnim;        // 18
    uint8_t activateAnim;    // 19
    uint8_t spare20;
    uint8_t openAnim[2];     // 21: way 1 (state 3), way 2 (state 4)
    uint8_t queryValue;      // 23: query 146, 255 as -1
    uint8_t spare24[4];
    InteractionRecord interaction;  // 28: query 72 answers its address
};
static_assert(sizeof(TwoWayData) == 56);
static_assert(offsetof(TwoWayData, interaction) == 28);
static_assert(offsetof(TwoWayData, flags) == 16);
static_assert(offsetof(TwoWayData, openAnim) == 21);

// Two-way flags.
constexpr uint16_t kTwoWayWay1Returns = 0x1;
constexpr uint16_t kTwoWayWay2Returns = 0x2;
constexpr uint16_t kTwoWayPartsOffAtInit = 0x4;
constexpr uint16_t kTwoWayPartsOnActivate = 0x8;  // and in state 3
constexpr uint16_t kTwoWayPartsOnOpen2 = 0x10;
constexpr uint16_t kTwoWayAllOffActivate = 0x20;  // and in state 3
constexpr uint16_t kTwoWayAllOffOpen2 = 0x40;
constexpr uint16_t kTwoWayNoParts = 0x80;

enum TwoWayState : int32_t { TWOWAY_IDLE, TWOWAY_ACTIVATING_1, TWOWAY_ACTIVATING_2, TWOWAY_OPEN_1, TWOWAY_OPEN_2 };

constexpr int16_t kFamilyOneShotPickup = 38;
constexpr int16_t kFamilyTwoWay = 3;

void PHYSOB_PickupInit(Instance* instance, GameTracker* tracker);
void PHYSOB_PickupProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_PickupQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_PickupState(Instance* instance, MessagePair* message);
void PHYSOB_TwoWayInit(Instance* instance, GameTracker* tracker);
void PHYSOB_TwoWayProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_TwoWayQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_TwoWayState(Instance* instance, MessagePair* message);
