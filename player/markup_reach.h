#pragma once
#include <cstddef>
#include <cstdint>

// How the heroine reaches a markup link of a kind: a record of her object's
// data, one per kind (MARKUP_GetPlayerReach names it by the slots at
// 1464 to 1500 of her tuning).
struct PlayerMarkupReach {
    float facingAngle;      // degrees: how squarely she must face it
    float maxDistance;      // horizontal
    float maxHeightGap;
    float releaseDistance;  // farther off, the hold time starts over
    int16_t holdStart;      // the hold time she starts with (frames)
    int16_t holdMinimum;    // what it shrinks to while she stays near
    int16_t holdFrames;     // over how many frames it shrinks
    uint8_t unread22;
    uint8_t flags;          // kReachGrabByWalking
    uint8_t unread24[40];
    uint16_t margins[4];    // hand margins: first end, last end, turns with negative and positive cross
};
static_assert(sizeof(PlayerMarkupReach) == 72);
static_assert(offsetof(PlayerMarkupReach, holdStart) == 16);
static_assert(offsetof(PlayerMarkupReach, flags) == 23);
static_assert(offsetof(PlayerMarkupReach, margins) == 64);

// She grabs a link of the kind by walking into it.
constexpr uint8_t kReachGrabByWalking = 0x20;

constexpr int32_t kReachMarginFirstEnd = 0;
constexpr int32_t kReachMarginLastEnd = 1;
constexpr int32_t kReachMarginTurnNegative = 2;
constexpr int32_t kReachMarginTurnPositive = 3;
