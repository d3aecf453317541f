#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

class SectionBounds;
struct TargetCategoryConfig;

// What an action button can start (the grapple's throws among them): a
// list of these in her tuning, with its count. The one that runs is her
// interaction action (player/states/interaction_actions.h).
struct InteractionActionRecord {
    uint8_t kind;        // indexes the flag words set on delivery; 9 sends its reaction as 0x2000003
    uint8_t hitType;
    uint8_t mode;        // 0 while the base state is 24, 2 while it is 27, else 1
    uint8_t inputClass;  // 0 to 4: actions 187, 112, 83, 210 (with INTERACT_THROUGH_HOOK only), 108
    uint8_t flags;       // INTERACT_*
    int8_t segment;      // the key of her face groups (hit primitives) it toggles; -1 none
    uint8_t event;       // object event fired at delivery; 255 none
    uint8_t airborne;    // not 0: not tied to the ground
    float damage;        // 8: 0 or less: no hit; this and the next word go with the grapple's throw
    int32_t damageKind;  // 12
    float push;          // 0 or less: no reaction
    int32_t pushAngle;        // degrees
    float pushHeadingOffset;  // degrees
    Ptr32<const TargetCategoryConfig> selector;  // 28: null for none
    int16_t actionAnim;  // 32: -1 none; >= 0 also stops the upper layer when the action ends
    int16_t deliveryAnim;
    int16_t followUpAnim;
    uint8_t spare38[2];
    float aimGain;
    uint8_t spare44[8];
};
static_assert(sizeof(InteractionActionRecord) == 52);
static_assert(offsetof(InteractionActionRecord, flags) == 4);
static_assert(offsetof(InteractionActionRecord, segment) == 5);
static_assert(offsetof(InteractionActionRecord, damage) == 8);
static_assert(offsetof(InteractionActionRecord, selector) == 28);
static_assert(offsetof(InteractionActionRecord, actionAnim) == 32);

constexpr uint8_t INTERACT_THROUGH_HOOK = 0x2;  // needs the grapple and its loaded-target test; delivered through what it hooks
constexpr uint8_t INTERACT_NO_FALLBACK = 0x4;
constexpr uint8_t INTERACT_DISABLED = 0x8;
constexpr uint8_t INTERACT_AS_TRANSITION = 0x10;  // starts the hold-and-move state, shown as blend transition 1
constexpr uint8_t INTERACT_NOT_FLAG2 = 0x20;      // only while control flag 2 is clear

// The list lies whole in the file with a count that is not negative, and
// each record's selector is null or a whole configuration.
void PLAYER_CheckInteractionRecords(const SectionBounds& bounds, const uint8_t* tuning);

// Scans her tuning's records for one the action pressed this frame starts in
// her base state, and starts the first that is not passed over.
bool PLAYER_TryInteractionRecords();
