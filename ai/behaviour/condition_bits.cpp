/*
 * Rolls an enemy's sixteen condition bits, kept as two masks in its tactical module.
 * ENEMY_RollConditionBits first gathers a source for each slot from the current tuning or the
 * module, then runs each open slot through ENEMY_RollConditionBit, which draws only when that
 * slot's clock is due. It has to be called repeatedly, since nothing else here advances the
 * clocks.
 */
#include "ai/behaviour/condition_bits.h"

#include <cstring>

#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "core/util/random.h"

namespace {

const ConditionSource* Source(const TuningRecord* t, int32_t offset) {
    return reinterpret_cast<const ConditionSource*>(ENEMY_FindTuning(t, offset));
}

int16_t Half(const uint8_t* p, uint32_t offset) {
    int16_t v;
    memcpy(&v, p + offset, 2);
    return v;
}

}  // namespace

void ENEMY_RollConditionBit(int32_t slot, TacticalModule*, AiClock* next, int32_t chance, int32_t period,
                            uint32_t* mask) {
    if (next->IsAfter(AI_Clock)) return;
    if (RAND_Next() % 10000 < chance)
        *mask |= 1u << slot;
    else
        *mask &= ~(1u << slot);
    // The loader refuses periods of 0 or less; one jump covers any pause.
    const uint32_t step = uint32_t(period > 0 ? period : 1) * kAiTicksPerSecond;
    // Whole steps are skipped at once and the loop adds the last one, so the rhythm survives a
    // pause: 5 seconds behind with a period of 2 jumps 4, then 2 more, and lands 1 second ahead
    // after a single draw.
    const uint32_t behind = AI_Clock.whole - next->whole;
    next->whole += behind / step * step;
    while (!next->IsAfter(AI_Clock)) next->whole += step;
}

void ENEMY_RollConditionBits(TacticalModule* m, Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningRecord* t = r ? r->chain.current : nullptr;
    // Declared out here because sources[11] may point to it during the loop below.
    ConditionSource slot11{};
    const ConditionSource* sources[kConditionSlots] = {};
    if (t) {
        sources[0] = Source(t, 88);
        if (!sources[0]) sources[0] = Source(t, 92);
        if (!sources[0]) sources[0] = Source(t, 96);
        constexpr int32_t kOffsets[] = {0, 128, 132, 136, 108, 104, 100, 112, 116, 120, 0, 0, 124, 140};
        for (int32_t i = 1; i <= 13; ++i)
            if (kOffsets[i]) sources[i] = Source(t, kOffsets[i]);
        if (const uint8_t* b = ENEMY_FindTuning224(t)) {
            slot11.chanceA = Half(b, kCondition224ChanceA);
            slot11.periodA = Half(b, kCondition224PeriodA);
            slot11.chanceB = Half(b, kCondition224ChanceB);
            slot11.periodB = Half(b, kCondition224PeriodB);
            sources[11] = &slot11;
        }
    }
    sources[10] = reinterpret_cast<const ConditionSource*>(m->slot10Source);
    const bool allOff = AI_Clock.IsBefore(m->holdClock);
    for (int32_t i = 0; i < kConditionSlots; ++i) {
        const ConditionSource* s = sources[i];
        if (allOff || !s || AI_Clock.IsBefore(AI_GlobalCategoryClocks[i])) {
            // With its clocks set to now, a closed slot draws at once when it opens again.
            m->nextRolls[i][0] = m->nextRolls[i][1] = AI_Clock;
            m->conditionMasks[0] &= ~(1u << i);
            m->conditionMasks[1] &= ~(1u << i);
            continue;
        }
        ENEMY_RollConditionBit(i, m, &m->nextRolls[i][0], s->chanceA, s->periodA, &m->conditionMasks[0]);
        if (s->periodB > 0 && s->chanceB >= 0) {
            ENEMY_RollConditionBit(i, m, &m->nextRolls[i][1], s->chanceB, s->periodB, &m->conditionMasks[1]);
        } else {
            m->conditionMasks[1] = (m->conditionMasks[1] & ~(1u << i)) | (m->conditionMasks[0] & (1u << i));
            m->nextRolls[i][1] = m->nextRolls[i][0];
        }
    }
    // Slots 14 and 15 have no source, so the loop has just cleared them; here they take slot 10's
    // bit.
    for (uint32_t& mask : m->conditionMasks)
        if (mask & (1u << 10)) mask |= (1u << 14) | (1u << 15);
}
