#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

class SectionBounds;
struct PlayerProxyShape;
struct ObjectData;

// The player's blend graph as it is loaded with her object's data block:
// +124 the address of a cell holding the address of an array of record
// addresses, +128 the record count. Records are grouped in numbered sets and
// list the transitions that leave them; transitions name their target by
// record index in the same array. Entries of the array may be null.

constexpr uint32_t kBlendGraphCellOffset = 124;
constexpr uint32_t kBlendGraphCountOffset = 128;

// One way out of a record (48 bytes).
struct BlendTransition {
    int16_t index;          // 0x00: target record; negative none
    int16_t animGraphState; // 0x02: anim-graph state entered instead; negative none
    uint32_t directionMask; // 0x04: direction bits; 0 any direction
    uint32_t conditions;    // 0x08: condition bits and the transition-only bits
    uint8_t buttons[20];    // 0x0c: one pattern byte per button position; 0 don't care
    int32_t variant;        // 0x20: costume variant; -1 any
    int32_t rangeKind;      // 0x24: 0 no range test
    float rangeMin;         // 0x28
    float rangeMax;         // 0x2c: below the minimum: no upper bound
};
static_assert(sizeof(BlendTransition) == 48);
static_assert(offsetof(BlendTransition, directionMask) == 0x04);
static_assert(offsetof(BlendTransition, buttons) == 0x0c);
static_assert(offsetof(BlendTransition, variant) == 0x20);
static_assert(offsetof(BlendTransition, rangeMax) == 0x2c);

// A record of the graph: a fixed head, then the addresses of its transitions
// in priority order ended by a null address.
struct BlendRecord {
    uint32_t spare00;
    int32_t set;               // 0x04: 0 the fallback set
    int16_t animation;         // 0x08: entry of the animation table; negative none
    int16_t spare0a;
    float leanLimit;           // 0x0c: degrees; 0 or less no lean
    uint16_t headPitchLimit;   // 0x10: degrees
    uint16_t headYawLimit;     // 0x12: degrees
    int32_t turnMode;          // 0x14: 0 to 15
    int16_t sectors[4];        // 0x18: direction-sector bounds b0..b3, degrees
    int16_t turnRateCap;       // 0x20: 1/4096 turn per frame; 0 or less none
    int16_t countdownStart;    // 0x22: frames; negative leaves the countdown
    uint32_t flags;            // 0x24
    uint8_t spare28[8];
    Ptr32<PlayerProxyShape> shape;  // 0x30: or null
    int16_t keyedEvent;        // 0x34: 0 or less none
    int16_t spare36;
    // 0x38: Ptr32<BlendTransition> transitions[], null-terminated

    const Ptr32<BlendTransition>* Transitions() const {
        return reinterpret_cast<const Ptr32<BlendTransition>*>(reinterpret_cast<const uint8_t*>(this) +
                                                               sizeof(BlendRecord));
    }
};
static_assert(sizeof(BlendRecord) == 0x38);
static_assert(offsetof(BlendRecord, set) == 0x04);
static_assert(offsetof(BlendRecord, turnMode) == 0x14);
static_assert(offsetof(BlendRecord, sectors) == 0x18);
static_assert(offsetof(BlendRecord, flags) == 0x24);
static_assert(offsetof(BlendRecord, shape) == 0x30);
static_assert(offsetof(BlendRecord, keyedEvent) == 0x34);

// Record flags.
constexpr uint32_t kBlendCameraReference = 0x200;
constexpr uint32_t kBlendNoFallback = 0x400;
constexpr uint32_t kBlendRestoreHeading = 0x800;
constexpr uint32_t kBlendKeyedEventPost = 0x1000;
constexpr uint32_t kBlendProbeA = 0x2000;
constexpr uint32_t kBlendProbeB = 0x4000;
constexpr uint32_t kBlendProbeC = 0x8000;  // also the obstacle variant
constexpr uint32_t kBlendNoBlendCurve = 0x10000;
constexpr uint32_t kBlendFacingOffset = 0x20000;
constexpr uint32_t kBlendAimReference = 0x80000;
constexpr uint32_t kBlendClearMirror = 0x100000;
constexpr uint32_t kBlendUpperLayer = 0x200000;
constexpr uint32_t kBlendHoldStrict = 0x400000;
constexpr uint32_t kBlendHoldAnyDirection = 0x800000;
constexpr uint32_t kBlendTurnAfterBlend = 0x1000000;
constexpr uint32_t kBlendInStrict = 0x2000000;
constexpr uint32_t kBlendInAnyDirection = 0x4000000;
constexpr uint32_t kBlendTurnDuringBlend = 0x8000000;
constexpr uint32_t kBlendLookOffSecond = 0x10000000;
constexpr uint32_t kBlendLookOffFirst = 0x20000000;
constexpr uint32_t kBlendApplyNow = 0x40000000;
constexpr uint32_t kBlendPreferred = 0x80000000;

// Condition bits of the controller's word and of a transition.
constexpr uint32_t kCondRequestAlt = 0x100;
constexpr uint32_t kCondRequest = 0x200;
constexpr uint32_t kCondButton16New = 0x400;
constexpr uint32_t kCondAction134 = 0x800;
constexpr uint32_t kCondInWater = 0x1000;
constexpr uint32_t kCondFlagByte = 0x2000;
constexpr uint32_t kCondObstacleHold = 0x4000;
constexpr uint32_t kCondHoldCountdown = 0x8000;
constexpr uint32_t kCondMarkupReleased = 0x10000;
constexpr uint32_t kCondMarkupTaken = 0x20000;
constexpr uint32_t kCondLanded = 0x40000;
constexpr uint32_t kCondLostGround = 0x80000;
constexpr uint32_t kCondWeaponBusy = 0x100000;
constexpr uint32_t kCondHeadroomBlocked = 0x200000;
constexpr uint32_t kCondAction108 = 0x400000;
constexpr uint32_t kCondButton2New = 0x800000;
constexpr uint32_t kCondAction98 = 0x1000000;
constexpr uint32_t kCondButton0New = 0x2000000;
constexpr uint32_t kCondAnimMayEnd = 0x8000000;
// Transition-only bits.
constexpr uint32_t kTransDeferred = 0x4000000;
constexpr uint32_t kTransSideRule = 0x10000000;
constexpr uint32_t kTransSide2 = 0x20000000;
constexpr uint32_t kTransSide1 = 0x40000000;
constexpr uint32_t kTransFlipMirror = 0x80000000;

// The bits a transition must match exactly, and those it needs present.
constexpr uint32_t kCondExactMask = 0x3f23c00;
constexpr uint32_t kCondRequiredMask = 0x80ff700;
// What strict matching keeps of the word.
constexpr uint32_t kCondStrictKeep = 0xfc2ff3ff;
// Clears the required bits once a transition has been honoured.
constexpr uint32_t kCondHonoured = 0xf7f008ff;

// Direction bits.
constexpr uint32_t kDirBack = 0x80000000;
constexpr uint32_t kDirFront = 0x40000000;
constexpr uint32_t kDirFirstHalf = 0x20000000;
constexpr uint32_t kDirSecondHalf = 0x10000000;
constexpr uint32_t kDirAlways = 0x8000000;
constexpr uint32_t kDirBand2 = 0x4000000;
constexpr uint32_t kDirBand3 = 0x2000000;
constexpr uint32_t kDirBand4 = 0x1000000;
constexpr uint32_t kDirSectorBits = 0xf0000000;
constexpr uint32_t kDirBandBits = 0x0f000000;

constexpr int32_t kBlendButtonCount = 20;
constexpr int32_t kBlendSetCount = 37;  // sets 0 to 36
constexpr int32_t kBlendTurnModeCount = 16;
constexpr int32_t kBlendRangeKindCount = 15;
constexpr uint32_t kBlendShapeRecordSize = 32;

// An obstacle record (36 bytes, loaded with the player object's data; the
// tuning's +1568 counts them and +1572 points at their addresses): what the
// wall probe matches a surface with, and the reactions it offers by situation. The
// first three groups are kinds (0 none, 1 reach out, 2 lean, 3 brace), the
// last the obstacle result (2 and 6 offer a ledge, 5 asks for transition 34).
struct ObstacleRecord {
    float dropDepth;         // 0
    float dropSlope;         // 4: degrees
    float minimumRise;       // 8: 0 marks a drop record
    uint16_t surfaceFlags;   // 12
    uint16_t spare14;
    int16_t priority;        // 16
    int16_t nearPlain;       // 18: a near ledge was found; neither weapon busy nor variant
    int16_t nearVariant;     // 20
    int16_t nearWeaponBusy;  // 22
    int16_t plain;           // 24: no near ledge
    int16_t variant;         // 26
    int16_t weaponBusy;      // 28
    int16_t resultPlain;     // 30: the obstacle result
    int16_t resultVariant;   // 32
    int16_t resultWeaponBusy;  // 34
};
static_assert(sizeof(ObstacleRecord) == 36);

// The graph of a data block: the record array and its count (null and 0
// without a graph).
struct BlendGraph {
    const Ptr32<BlendRecord>* records;
    int32_t count;
};
BlendGraph PLAYER_GetBlendGraph(const uint8_t* block);

// The record at index, or null (outside the array or a null entry).
const BlendRecord* BLEND_RecordAt(const BlendGraph& graph, int32_t index);

// Checks the graph of a freshly loaded player object before anything
// follows it: the cell, the array and its count inside the file, every
// record and transition list inside it and null-terminated, transitions
// whole, target indices below the count, animation entries below the
// object's animation count, set ids 0 to 36, turn modes 0 to 15 and shape
// records inside the file. A fault ends the load with the loader's message
// naming the object. The block itself is the shell's to have checked.
void PLAYER_CheckBlendGraph(const SectionBounds& bounds, const uint8_t* block, int32_t animCount);
// The obstacle table: its count, its address array and every record inside
// the file.
void PLAYER_CheckObstacleTable(const SectionBounds& bounds, const uint8_t* block);
