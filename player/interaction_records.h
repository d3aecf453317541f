#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

class SectionBounds;
struct TargetCategoryConfig;

// What an action button can start (the grapple's throws among them): a
// list of these in her tuning, with its count.
struct PlayerInteractionRecord {
    uint8_t kind;
    uint8_t spare1;
    uint8_t mode;          // 0 while the base state is 24, 2 while it is 27, else 1
    uint8_t inputClass;    // 0 to 4: actions 187, 112, 83, 210 (with flag 0x2 only), 108
    uint8_t flags;         // PLAYERINTERACT_*
    uint8_t faceGroupKey;  // the key of her kind-9 face groups it switches
    uint8_t spare6[2];
    uint32_t throwWords[2];  // 8: handed on in the grapple's throw
    uint8_t spare16[12];
    Ptr32<const TargetCategoryConfig> selector;  // 28: null for none
    int16_t anim;                                // 32: -1 none
    uint8_t spare34[18];
};
static_assert(sizeof(PlayerInteractionRecord) == 52);
static_assert(offsetof(PlayerInteractionRecord, selector) == 28);
static_assert(offsetof(PlayerInteractionRecord, anim) == 32);

constexpr uint8_t PLAYERINTERACT_GRAPPLE = 0x2;    // needs the grapple and its loaded-target test
constexpr uint8_t PLAYERINTERACT_NO_FALLBACK = 0x4;
constexpr uint8_t PLAYERINTERACT_DISABLED = 0x8;
constexpr uint8_t PLAYERINTERACT_HOLD_MOVE = 0x10;  // starts the hold-and-move state
constexpr uint8_t PLAYERINTERACT_NOT_FLAG2 = 0x20;  // only while control flag 2 is clear

// The list lies whole in the file with a count that is not negative, and
// each record's selector is null or a whole configuration.
void PLAYER_CheckInteractionRecords(const SectionBounds& bounds, const uint8_t* tuning);
