#pragma once
#include <cstddef>
#include <cstdint>

struct AiClock;
struct Instance;
struct TacticalModule;
struct TuningRecord;

// Sixteen inclinations of an enemy, each a bit re-drawn at a tuned period
// and chance; behaviour nodes test them.
constexpr int32_t kConditionSlots = 16;

// A slot's source: a tuning sub-record, as loaded.
struct ConditionSource {
    uint8_t spare0[28];
    int16_t chanceA;   // 28: out of 10000
    uint8_t spare30[6];
    int16_t periodA;   // 36: seconds
    int16_t chanceB;   // 38: negative: the second mask copies the first
    int16_t periodB;   // 40: 0 or less: the second mask copies the first
};
static_assert(offsetof(ConditionSource, chanceA) == 28);
static_assert(offsetof(ConditionSource, periodA) == 36);
static_assert(offsetof(ConditionSource, periodB) == 40);
static_assert(sizeof(ConditionSource) == 42);

// Slot 11's source is made from these fields of the +224 sub-record.
constexpr uint32_t kCondition224ChanceA = 54;
constexpr uint32_t kCondition224PeriodA = 58;
constexpr uint32_t kCondition224ChanceB = 62;
constexpr uint32_t kCondition224PeriodB = 64;
constexpr uint32_t kCondition224Size = 66;

// The tuning slot offsets that hold sources (slot 0 tries three in turn).
constexpr int32_t kConditionSourceOffsets[] = {88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128, 132, 136, 140};

void ENEMY_RollConditionBit(int32_t slot, TacticalModule* module, AiClock* nextRoll, int32_t chance, int32_t period,
                            uint32_t* mask);
void ENEMY_RollConditionBits(TacticalModule* module, Instance* instance);
