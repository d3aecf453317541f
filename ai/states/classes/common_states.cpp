/*
 * Weighs requests between state rows and holds small helpers the states share. OverridingState
 * first asks the pair table for a priority and falls back to the ordinary rule when the running
 * row has no entry. The finishing helpers mark a channel as open to any request, and one of them
 * also has the machine look at it again. The rest forward animation requests and compute clock
 * deadlines.
 */
#include "ai/states/classes/common_states.h"

#include "ai/enemy/enemy_record.h"
#include "ai/states/services/move_services.h"
#include "core/util/random.h"

namespace {

constexpr int32_t kScripted = 8;
constexpr int32_t kContinues = 7;
constexpr int32_t kRefused = -1;

}  // namespace

// The physical and dying rows give way only to the rows that continue
// them, to death, removal and a scripted animation; the dead rows to none.
const PriorityOverride kPriorityOverrides[] = {
    {kStateRowAirborne, kStateRowPlayAnim, kScripted},
    {kStateRowAirborne, kStateRowLand, kContinues},
    {kStateRowAirborne, kStateRowLaunch, kContinues},
    {kStateRowAirborne, kStateRowDieHeld, kContinues},
    {kStateRowAirborne, kStateRowRemoved, kContinues},
    {kStateRowAirborne, kAnyRow, kRefused},

    {kStateRowLaunch, kStateRowPlayAnim, kScripted},
    {kStateRowLaunch, kStateRowLand, kContinues},
    {kStateRowLaunch, kStateRowAirborne, kContinues},
    {kStateRowLaunch, kStateRowDieHeld, kContinues},
    {kStateRowLaunch, kStateRowRemoved, kContinues},
    {kStateRowLaunch, kAnyRow, kRefused},

    {kStateRowLand, kStateRowPlayAnim, kScripted},
    {kStateRowLand, kStateRowAirborne, kContinues},
    {kStateRowLand, kStateRowGetUp, kContinues},
    {kStateRowLand, kStateRowDieRagdoll, kContinues},
    {kStateRowLand, kStateRowDieHeld, kContinues},
    {kStateRowLand, kStateRowRemoved, kContinues},
    {kStateRowLand, kAnyRow, kRefused},

    // While the reaction knocks the enemy down.
    {kStateRowHitReaction, kStateRowPlayAnim, kScripted},
    {kStateRowHitReaction, kStateRowAirborne, kContinues},
    {kStateRowHitReaction, kStateRowGetUp, kContinues},
    {kStateRowHitReaction, kStateRowDieRagdoll, kContinues},
    {kStateRowHitReaction, kStateRowDieHeld, kContinues},
    {kStateRowHitReaction, kStateRowRemoved, kContinues},
    {kStateRowHitReaction, kAnyRow, kRefused},

    // Airborne only while no ragdoll exists: the state checks that.
    {kStateRowDieDirectional, kStateRowDead, kContinues},
    {kStateRowDieDirectional, kStateRowAirborne, kContinues},
    {kStateRowDieDirectional, kAnyRow, kRefused},

    {kStateRowDieRagdoll, kStateRowDead, kContinues},
    {kStateRowDieRagdoll, kStateRowAirborne, kContinues},
    {kStateRowDieRagdoll, kAnyRow, kRefused},

    {kStateRowDead, kAnyRow, kRefused},

    {kStateRowLeap, kStateRowPlayAnim, kScripted},
    {kStateRowLeap, kStateRowAirborne, kContinues},
    {kStateRowLeap, kStateRowDieRagdoll, kContinues},
    {kStateRowLeap, kStateRowDieHeld, kContinues},
    {kStateRowLeap, kStateRowLeapLand, kContinues},
    {kStateRowLeap, kStateRowRemoved, kContinues},
    {kStateRowLeap, kAnyRow, kRefused},

    {kStateRowDieHeld, kStateRowDead, kContinues},
    {kStateRowDieHeld, kAnyRow, kRefused},

    {kStateRowRemoved, kAnyRow, kRefused},

    {kStateRowTraverseA, kStateRowPlayAnim, kScripted},
    {kStateRowTraverseA, kStateRowAirborne, kContinues},
    {kStateRowTraverseA, kStateRowDieRagdoll, kContinues},
    {kStateRowTraverseA, kStateRowDieHeld, kContinues},
    {kStateRowTraverseA, kStateRowTraverseALand, kContinues},
    {kStateRowTraverseA, kStateRowRemoved, kContinues},
    {kStateRowTraverseA, kAnyRow, kRefused},

    {kStateRowTraverseB, kStateRowPlayAnim, kScripted},
    {kStateRowTraverseB, kStateRowAirborne, kContinues},
    {kStateRowTraverseB, kStateRowDieRagdoll, kContinues},
    {kStateRowTraverseB, kStateRowDieHeld, kContinues},
    {kStateRowTraverseB, kStateRowTraverseBLand, kContinues},
    {kStateRowTraverseB, kStateRowRemoved, kContinues},
    {kStateRowTraverseB, kAnyRow, kRefused},
};
const int32_t kPriorityOverrideCount = int32_t(sizeof kPriorityOverrides / sizeof kPriorityOverrides[0]);

// Returns true and writes the priority when the pair matches or the running row has a wildcard.
// For example, row 8 running and row 9 requested gives 7, row 44 requested gives -1 through the
// wildcard, and row 44 running returns false because it has no entries.
bool STATE_OverridePriority(int32_t current, int32_t requested, int32_t* priority) {
    const PriorityOverride* any = nullptr;
    for (const PriorityOverride& o : kPriorityOverrides) {
        if (o.current != current) continue;
        if (o.requested == requested) {
            *priority = o.priority;
            return true;
        }
        // The wildcard is remembered, not returned, so an exact pair further down still wins and
        // the order within a group does not matter.
        if (o.requested == kAnyRow) any = &o;
    }
    // The output stays unwritten here, so a caller may read it after a true result and not
    // otherwise.
    if (!any) return false;
    *priority = any->priority;
    return true;
}

int32_t OverridingState::RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                                         const StateParams* params) {
    int32_t priority;
    // A null request has no row to look up, so it goes straight to the base rule, as does a
    // running row without entries. A refusal of -1 counts as a found priority and does not fall
    // through.
    if (requested && STATE_OverridePriority(row, requested->row, &priority)) return priority;
    return EnemyState::RequestPriority(instance, channel, requested, params);
}

// Points into the enemy's record, so it is null without a record and must not be kept longer than
// the record lives.
EnemyStateMachine* STATE_MachineOf(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    return r ? &r->stateMachine : nullptr;
}

void STATE_FinishQuietly(Instance* instance, int32_t channel) {
    // Sets the flag and nothing else: the current state stays in the channel until a request takes
    // its place.
    if (EnemyStateMachine* m = STATE_MachineOf(instance)) m->channels[channel].flags |= kChannelAcceptAny;
}

void STATE_FinishAndClear(Instance* instance, int32_t channel) {
    EnemyStateMachine* m = STATE_MachineOf(instance);
    if (!m) return;
    // The flag goes up before the re-evaluation, so Reevaluate already sees the channel as open.
    m->channels[channel].flags |= kChannelAcceptAny;
    m->Reevaluate(channel);
}

void STATE_PlayBody(Instance* instance, int32_t entry, bool restart) {
    ENEMY_SetRequestedAnim(instance, entry, kAnimSectionBody, restart);
}

void STATE_PlayUpper(Instance* instance, int32_t entry, bool restart) {
    ENEMY_SetRequestedAnim(instance, entry, kAnimSectionUpper, restart);
}

AiClock STATE_After(int32_t ticks) {
    // Works on a copy, so the shared AI clock is not moved by computing a deadline.
    AiClock c = AI_Clock;
    c.AddTicks(ticks);
    return c;
}

int32_t STATE_Rand15() {
    return RAND_Next();
}
