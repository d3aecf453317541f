#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"
#include "objects/breakables/breakable.h"

// Staged breakables (family 15): a stationary object whose health picks one
// of its damage stages, each with its own animations. It may lie dormant in
// a closed form, open and close on messages or a key, break with an area hit
// and a push, and be rebuilt. The turret (family 28) reuses its process,
// query and init.

struct BreakStage {
    uint8_t idleAnim;
    uint8_t worseAnim;    // health fell into a worse stage
    uint8_t breakAnim;
    uint8_t healedAnim;   // health rose into a better stage
    uint8_t hurtAnim;     // health fell within the stage
    uint8_t refusedAnim;  // the hit was filtered out
    uint8_t spare[2];
};
static_assert(sizeof(BreakStage) == 8);

struct StagedBreakableData {
    BreakableData common;
    float wobbleFrequency;  // 44: a second
    float wobbleAmplitude;  // 48
    float wobbleTurnRate;   // 52
    uint8_t flags;          // 56 (kStaged*)
    uint8_t openModel;      // 57
    uint8_t closedModel;    // 58
    uint8_t openingAnim;    // 59
    uint8_t closingAnim;    // 60
    uint8_t spare61[3];
    Ptr32<BreakStage> stages;  // 64
    uint8_t stageCount;        // 68
    uint8_t spare69[3];
};
static_assert(sizeof(StagedBreakableData) == 72);
static_assert(offsetof(StagedBreakableData, flags) == 56);
static_assert(offsetof(StagedBreakableData, stages) == 64);
static_assert(offsetof(StagedBreakableData, stageCount) == 68);

constexpr uint8_t kStagedLastIsBroken = 0x1;  // the broken object stays in sight
constexpr uint8_t kStagedNoWobble = 0x2;
constexpr uint8_t kStagedCountsHits = 0x4;  // health counts stages, each hit costs 1.0

enum StagedState : int16_t {
    STAGED_DORMANT,
    STAGED_CLOSING,
    STAGED_OPENING,
    STAGED_ACTIVE,
    STAGED_WOBBLING,
    STAGED_BREAKING,
    STAGED_BROKEN,
    STAGED_SHOWN
};

struct StagedBreakableRecord {
    BreakableRecord common;
    Vector restPoint;
    int32_t wobbleClock;  // game milliseconds
    // A float: truncated, a hit of 0.3 after one of 0.5 would read as
    // healing.
    float previousHealth;
    uint8_t stage;
    uint32_t key;
};

constexpr int16_t kFamilyStagedBreakable = 15;

int32_t PHYSOB_StageFromHealth(int32_t stageCount, float health, float maximum, bool lastIsBroken);
// Intro kind 7: the model settings, a key (+24) and whether it starts open
// (+28).
void PHYSOB_ApplyIntroKey(Instance* instance, void* payload);
bool PHYSOB_StagedIsAwake(const StagedBreakableRecord* record);
void PHYSOB_LeaveProximitySet(Instance* instance);

// The record of a family-15 or 28 object, or null.
StagedBreakableRecord* PHYSOB_Staged(const Instance* instance);
// Init with the record size of the family (at least the staged record's).
void PHYSOB_StagedInitSized(Instance* instance, uint32_t recordSize);
void PHYSOB_StagedBreakableInit(Instance* instance, GameTracker* tracker);
void PHYSOB_StagedBreakableProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_StagedBreakableQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_StagedBreakableState(Instance* instance, MessagePair* message);
void PHYSOB_UpdateBreakStage(Instance* instance);
void PHYSOB_BreakStaged(Instance* instance, bool useStageAnimation);
void PHYSOB_Wobble(Instance* instance);
// The stage record at index, or null beyond the array.
const BreakStage* PHYSOB_StageAt(const Instance* instance, int32_t index);

class SectionBounds;
struct ObjectData;
void PHYSOB_CheckStagedBreakableData(const SectionBounds& bounds, const ObjectData* object,
                                     const StagedBreakableData* data);
