#pragma once
#include <cstddef>
#include <cstdint>

// How she jumps, one record per jump kind, in her object's data: the launch,
// what the sweep for a grab accepts, the flight's animation angles, her
// control in the air and the height of a cut-short jump. Her tuning holds
// the records' 32-bit addresses in a table indexed by jump kind.
struct JumpKindRecord {    // 92 bytes, as stored
    float launch[3];       // lateral, forward, up (per frame)
    float alternate[3];    // used instead when the target found is the markup she holds
    float sweepMinimumTime;   // frames
    float sweepConeDegrees;
    int16_t sweepMinimumDistance;
    int16_t plainLaunch;   // 1: launch at once with the stored velocity, generic jump animation
    float riseAngleDegrees;  // the flight's slope where the rise hands over to the apex
    float fallAngleDegrees;  // and where the apex hands over to the fall
    float jumpCount;         // noted with the target when not 0
    int32_t airControl;
    int32_t airNoForwardPush;
    float airPush;           // per unit of stick deflection
    float airTurnRate;       // radians per frame
    int32_t analogScaling;
    float deflectionLow, deflectionHigh;
    float scaleLow, scaleHigh;  // horizontal launch scale at the low and high deflection
    float jumpCutGravity;       // 1: the jump cannot be cut short
    float sweepStartHeight;     // added to the sweep's start
};
static_assert(sizeof(JumpKindRecord) == 92);
static_assert(offsetof(JumpKindRecord, alternate) == 12);
static_assert(offsetof(JumpKindRecord, sweepMinimumTime) == 24);
static_assert(offsetof(JumpKindRecord, sweepConeDegrees) == 28);
static_assert(offsetof(JumpKindRecord, sweepMinimumDistance) == 32);
static_assert(offsetof(JumpKindRecord, plainLaunch) == 34);
static_assert(offsetof(JumpKindRecord, riseAngleDegrees) == 36);
static_assert(offsetof(JumpKindRecord, fallAngleDegrees) == 40);
static_assert(offsetof(JumpKindRecord, jumpCount) == 44);
static_assert(offsetof(JumpKindRecord, airControl) == 48);
static_assert(offsetof(JumpKindRecord, airNoForwardPush) == 52);
static_assert(offsetof(JumpKindRecord, airPush) == 56);
static_assert(offsetof(JumpKindRecord, airTurnRate) == 60);
static_assert(offsetof(JumpKindRecord, analogScaling) == 64);
static_assert(offsetof(JumpKindRecord, deflectionLow) == 68);
static_assert(offsetof(JumpKindRecord, deflectionHigh) == 72);
static_assert(offsetof(JumpKindRecord, scaleLow) == 76);
static_assert(offsetof(JumpKindRecord, scaleHigh) == 80);
static_assert(offsetof(JumpKindRecord, jumpCutGravity) == 84);
static_assert(offsetof(JumpKindRecord, sweepStartHeight) == 88);

// The tuning's table of record addresses: slot k for jump kind k (1 to 26);
// slot 0 is never a kind.
constexpr uint32_t kTuningJumpKindRecords = 2716;
constexpr int32_t kJumpKindSlots = 27;
constexpr int32_t kJumpKindFirst = 1;
constexpr int32_t kJumpKindLast = 26;

class SectionBounds;

// The record of a jump kind from her tuning; kinds outside 1 to 26, and
// kinds whose slot is empty, take kind 1's. Null without records.
const JumpKindRecord* PLAYER_GetJumpKindRecord(int32_t kind);
// The check of the record slots as her object loads: each names a whole
// record inside the file, its floats finite and its angles within ±360°.
// An empty slot is allowed (it takes kind 1's record, with a warning).
void PLAYER_CheckJumpKindRecords(const SectionBounds& bounds, const uint8_t* tuning);
