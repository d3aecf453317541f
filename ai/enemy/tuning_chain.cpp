/*
 * Picks the tuning record that drives an enemy and sets up the enemy's state from it. At creation
 * ENEMY_SetupFromData fills the priority tables, then has ENEMY_SetAttributeSet choose a record by
 * set id and roll health, the drop flag and a count. Later ENEMY_RunTuningRefresh scores the
 * records against the enemy's present state; that reselection changes only chain->current, so the
 * rolled values stay. Both paths fall back on the data's default record.
 */
#include "ai/enemy/tuning_chain.h"

#include <cstdio>

#include "ai/behaviour/condition_bits.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_vocals.h"
#include "core/game_variables.h"
#include "core/resources/dtp_data.h"
#include "core/util/random.h"
#include "platform/host/host.h"
#include "objects/physob_services.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"

// The guard at load makes every parent chain finite.
const uint8_t* ENEMY_FindTuning(const TuningRecord* record, int32_t offset) {
    const int32_t slot = TUNING_Slot(offset);
    for (; record; record = record->parent.Get())
        if (const uint8_t* sub = record->slots[slot].Get()) return sub;
    return nullptr;
}

const EnemyData* ENEMY_GetData(const Instance* instance) {
    if (!instance || !instance->object) return nullptr;
    // The block is returned whatever its tag; ENEMY_IsValidData is the check for that.
    return reinterpret_cast<const EnemyData*>(instance->object->dataBlock.Get());
}

bool ENEMY_IsValidData(const Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    return data && data->tag == kEnemyDataTag && data->tuningCount > 0;
}

namespace {

// The list entries, each possibly null.
template <class F>
void ForEachRecord(const EnemyData* data, F&& f) {
    if (!data) return;
    const Ptr32<TuningRecord>* list = data->tuning.Get();
    for (int32_t i = 0; i < data->tuningCount; ++i)
        if (TuningRecord* r = list[i].Get()) f(r);
}

}  // namespace

bool ENEMY_SelectTuningRecord(AttributeChain* chain, Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    TuningRecord* found = nullptr;
    ForEachRecord(data, [&](TuningRecord* r) {
        // The loop has no early exit, so the test of found keeps the first match in list order.
        // Timer records are passed over here and become current only by score or as the default.
        if (!found && !(r->flags & kTuningDisabled) && r->setId == chain->setId && !(r->flags & kTuningTimerSense))
            found = r;
    });
    // The default becomes current even though the result is then false.
    chain->current = found ? found : (data ? data->defaultTuning.Get() : nullptr);
    return found != nullptr;
}

void ENEMY_SetAttributeSet(AttributeChain* chain, Instance* instance, int32_t setId, bool force) {
    // An unforced call with the id already held must stop here, or health and the other values
    // would be rolled again.
    if (setId == chain->setId && !force) return;
    chain->setId = setId;
    // An id without a record becomes -1, while 0 stays 0.
    if (!ENEMY_SelectTuningRecord(chain, instance) && chain->setId != 0) chain->setId = -1;
    EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record) return;
    const EnemyData* data = ENEMY_GetData(instance);

    // Draws in this order, each only where its sub-record exists.
    const auto* value = reinterpret_cast<const TuningRolledValue*>(ENEMY_FindTuning048(chain->current));
    // Types 5 and 9 keep their health unless forced. The roll lowers the base: base 100, spread 20
    // and a draw of 45 give 100 - 45 % 21 = 97.
    if ((data && data->objectType != 9 && data->objectType != 5) || force)
        record->health = value ? value->base - float(RAND_Next() % (value->spread + 1)) : 1.0f;

    record->flags &= ~kEnemyDropsCarried;
    // The chance is in percent: a draw of 130 leaves 30, which sets the flag for a chance of 31 or
    // more.
    if (const auto* carried = reinterpret_cast<const TuningCarried*>(ENEMY_FindTuning024(chain->current)))
        if (RAND_Next() % 100 < carried->dropChance) record->flags |= kEnemyDropsCarried;

    if (const auto* count = reinterpret_cast<const TuningRolledCount*>(ENEMY_FindTuning256(chain->current))) {
        // A minimum of 0 or less gives a fixed count, the maximum. For 2 to 5, n is 4 and a draw
        // of 7 gives 7 % 4 + 2 = 5; the + 1 makes the maximum reachable.
        const float minimum = count->minimum > 0.0f ? count->minimum : count->maximum;
        const int32_t n = int32_t(count->maximum - minimum + 1.0f);
        record->tactical.rolledCount = float(RAND_Next() % n + int32_t(minimum));
    }
}

// A held child is matched by its object id; without one, the job's objectType decides. A record
// with no sub-record 24 asks for empty hands: no child and an objectType of -1.
bool ENEMY_TestCarriedObject(Instance* instance, const TuningRecord* record) {
    const EnemyRecord* enemy = ENEMY_GetRecord(instance);
    if (!enemy) return false;
    const auto* carried = reinterpret_cast<const TuningCarried*>(ENEMY_FindTuning024(record));
    const CarryJob& job = enemy->carry[0];
    if (Instance* child = INSTANCE_RefGet(&job.child))
        return carried && child->object && carried->objectTypes[0] == child->object->objectId;
    // The -1 test keeps a tuned type of -1 from matching a job that has no object.
    if (carried) return job.objectType != -1 && job.objectType == carried->objectTypes[0];
    return job.objectType == -1;
}

bool ENEMY_TestTuningTimer(Instance* instance, const TuningRecord* record) {
    const EnemyRecord* enemy = ENEMY_GetRecord(instance);
    if (!enemy) return false;
    const bool sense = (record->flags & kTuningTimerSense) != 0;
    // With the flag, the record holds while the clock is before the timer; without it, from the
    // moment the timer is reached. A timer of zero counts as reached.
    return AI_Clock.IsBefore(enemy->tactical.tuningTimer) ? sense : !sense;
}

// A flagged condition is a requirement: one failure gives 0, which is never chosen. A record
// without conditions scores 1 and each condition met adds 1, so one tied to set id and range
// scores 3.
int32_t ENEMY_ScoreTuningRecord(AttributeChain* chain, Instance* instance, const TuningRecord* record) {
    if (record->flags & kTuningDisabled) return 0;
    int32_t score = 1;
    if (record->conditions & kTuningCondSetId) {
        if (record->setId != chain->setId) return 0;
        score = 2;
    }
    if (record->conditions & kTuningCondCarried) {
        if (!ENEMY_TestCarriedObject(instance, record)) return 0;
        ++score;
    }
    if (record->conditions & kTuningCondTimer) {
        if (!ENEMY_TestTuningTimer(instance, record)) return 0;
        ++score;
    }
    if (record->conditions & kTuningCondRange) {
        const EnemyRecord* enemy = ENEMY_GetRecord(instance);
        // Without an enemy record health counts as 0, so a range that includes 0 still matches.
        const float v = enemy ? enemy->health : 0.0f;
        // A NaN compares false both ways: out of range.
        if (!(v >= record->rangeLow && v <= record->rangeHigh)) return 0;
        ++score;
    }
    return score;
}

void ENEMY_ReselectTuningRecord(AttributeChain* chain, Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    int32_t best = 0, ties = 0;
    TuningRecord* choice = nullptr;
    ForEachRecord(data, [&](TuningRecord* r) {
        const int32_t s = ENEMY_ScoreTuningRecord(chain, instance, r);
        if (s > best) {
            best = s;
            choice = r;
            ties = 0;
        } else if (s == best) {
            // Rejected records also count here while best is 0; the first real choice sets ties
            // back to 0.
            ++ties;
        }
    });
    TuningRecord* fallback = data ? data->defaultTuning.Get() : nullptr;
    if (!choice) {
        chain->current = fallback;
        return;
    }
    chain->current = choice;
    // The first of equal records wins unless the default reaches the same score. For scores 1, 3,
    // 3 the second record is chosen; a default scoring 3 replaces it, one scoring 1 does not.
    if (ties > 0 && fallback && ENEMY_ScoreTuningRecord(chain, instance, fallback) == best) chain->current = fallback;
}

void ENEMY_SetupFromData(AttributeChain* chain, Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!data || !record) return;
    PHYSOB_ApplyRandomParts(instance, data->partMasks.Get());
    const int32_t row = GAMEVAR_GetDifficultyIndex();
    // Indices 0 and 2 have their own columns; any other value uses column 1.
    const int32_t column = row == 0 ? 0 : row == 2 ? 2 : 1;
    int32_t startId = data->startTables[column];
    const int32_t continueId = data->continueTables[column];
    int32_t variantObject = data->variantObjectId;
    int32_t setId = 0;
    if (const uint8_t* block = static_cast<const uint8_t*>(instance->introBlock)) {
        const auto* intro = reinterpret_cast<const EnemyIntroBlock*>(block + 4);
        setId = intro->attributeSet;
        if (intro->variantObjectId > 0) variantObject = intro->variantObjectId;
        // A non-zero start table in the intro block replaces the data's, entry 1 before entry 0.
        // The continue table has no such override.
        if (intro->startTables[1] != 0)
            startId = intro->startTables[1];
        else if (intro->startTables[0] != 0)
            startId = intro->startTables[0];
    }
    AI_LookupObjectData(&record->vocal, instance, variantObject);
    record->startPriorities = static_cast<const int16_t*>(SECTION_GetDTPData(uint32_t(startId)));
    record->continuePriorities = static_cast<const int16_t*>(SECTION_GetDTPData(uint32_t(continueId)));
    // Sizes are in bytes and entries are 16 bits wide, so 10 bytes give 5 priorities.
    record->startPriorityCount = int32_t(SECTION_GetDTPDataSize(uint32_t(startId)) / 2);
    record->continuePriorityCount = int32_t(SECTION_GetDTPDataSize(uint32_t(continueId)) / 2);
    // Forced, because the chain may already hold this id and the first rolls must still happen.
    ENEMY_SetAttributeSet(chain, instance, setId, true);
    // Counted from the clocks' start value, not the current time: 5 seconds give 1000 + 150 = 1150
    // ticks.
    record->tactical.holdClock = AiClock{0, kAiClockStart};
    record->tactical.holdClock.AddSeconds(data->holdSeconds);
}

void ENEMY_RunTuningRefresh(Instance* instance) {
    EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record) return;
    const TuningRecord* before = record->chain.current;
    ENEMY_ReselectTuningRecord(&record->chain, instance);
    if (record->chain.current != before) {
        char text[128];
        snprintf(text, sizeof text, "Enemy %s: tuning %d\n",
                 instance->object->name ? instance->object->name.Get() : "?", int(ENEMY_CurrentTuningIndex(instance)));
        HOST_DebugOutput(text);
    }
    TacticalModule& t = record->tactical;
    // Equality counts as expired, in line with ENEMY_TestTuningTimer, where only a strictly
    // earlier clock is before the timer.
    if (t.tuningTimer.IsBefore(AI_Clock) || t.tuningTimer == AI_Clock) t.tuningTimerPair = AiClock{0, 0};
    ENEMY_RollConditionBits(&t, instance);
}
