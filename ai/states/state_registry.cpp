/*
 * Binds each state row number to one state object and gives that object its priority, block kinds
 * and name. The row list is expanded three times: into a table of constants checked at compile
 * time, into the members that hold the objects, and into the registry's pointers. The constructor
 * then copies the table's values into the objects. The functions at the end work on the finished
 * registry, except the last, which releases a channel's current state so that another can replace
 * it.
 */
#include "ai/states/state_registry.h"

#include <cstdio>

#include "ai/enemy/enemy_record.h"
#include "ai/states/classes/aim_states.h"
#include "ai/states/classes/attack_states.h"
#include "ai/states/classes/carry_states.h"
#include "ai/states/classes/creature_states.h"
#include "ai/states/classes/death_states.h"
#include "ai/states/classes/flight_states.h"
#include "ai/states/classes/idle_states.h"
#include "ai/states/classes/link_states.h"
#include "ai/states/classes/move_states.h"
#include "ai/states/classes/reaction_states.h"
#include "ai/states/classes/search_states.h"
#include "ai/states/generic_state.h"
#include "platform/host/host.h"

namespace {

// Every row names its class below; a row left out does not compile.
template <int32_t Row>
struct RowClass;
#define STATE_CLASS(r, T)   \
    template <>             \
    struct RowClass<r> {    \
        using Type = T;     \
    };
// The order of these entries is free, because the row number is the template argument. Naming a
// row twice is a redefinition error.
STATE_CLASS(0, EnemyStateTurnRandom)
STATE_CLASS(1, EnemyStateDormant)
STATE_CLASS(2, EnemyStateIdle)
STATE_CLASS(3, EnemyStateIdleVariant)
STATE_CLASS(4, EnemyStateWait)
STATE_CLASS(5, EnemyStatePlayAnim)
STATE_CLASS(6, EnemyStateAirborne)
STATE_CLASS(7, EnemyStateLaunch)
STATE_CLASS(8, EnemyStateLand)
STATE_CLASS(9, EnemyStateGetUp)
STATE_CLASS(10, EnemyStateHitReaction)
STATE_CLASS(13, EnemyStateDieDirectional)
STATE_CLASS(14, EnemyStateDieRagdoll)
STATE_CLASS(15, EnemyStateDead)
STATE_CLASS(23, EnemyStateOverlay)
STATE_CLASS(24, EnemyStateBusy)
STATE_CLASS(26, EnemyStateWander)
STATE_CLASS(27, EnemyStateWanderTurn)
STATE_CLASS(34, EnemyStateSearch)
STATE_CLASS(35, EnemyStateSearchTurn)
STATE_CLASS(36, EnemyStateSearchPause)
STATE_CLASS(37, EnemyStateSearchAlert)
STATE_CLASS(39, EnemyStateSignal)
STATE_CLASS(40, EnemyStateLeapPrepare)
STATE_CLASS(41, EnemyStateLeap)
STATE_CLASS(42, EnemyStateLeapLand)
STATE_CLASS(38, EnemyStateStep)
STATE_CLASS(44, EnemyStateStand)
STATE_CLASS(56, EnemyStateDieHeld)
STATE_CLASS(57, EnemyStateStandTurn)
STATE_CLASS(58, EnemyStateRemoved)
STATE_CLASS(59, EnemyStateTraverseAPrepare)
STATE_CLASS(60, EnemyStateTraverseA)
STATE_CLASS(61, EnemyStateTraverseALand)
STATE_CLASS(62, EnemyStateTraverseBPrepare)
STATE_CLASS(63, EnemyStateTraverseB)
STATE_CLASS(64, EnemyStateTraverseBLand)
STATE_CLASS(67, EnemyStateTurn)
STATE_CLASS(73, EnemyStateTimedHold)
// Attacks.
STATE_CLASS(16, EnemyStateAttackAim)
STATE_CLASS(17, EnemyStateAttackTurn)
STATE_CLASS(18, EnemyStateAttackMelee)
STATE_CLASS(19, EnemyStateAttackGrab)
STATE_CLASS(20, EnemyStateAttackFire)
STATE_CLASS(21, EnemyStateAttackReady)
STATE_CLASS(22, EnemyStateAttackRecover)
// Carrying, watching and partners.
STATE_CLASS(11, EnemyStatePairedAction)
STATE_CLASS(12, EnemyStatePairedReaction)
STATE_CLASS(50, EnemyStatePickUp)
STATE_CLASS(51, EnemyStateCarryTurn)
STATE_CLASS(52, EnemyStateThrow)
STATE_CLASS(53, EnemyStateAlignToPartner)
STATE_CLASS(54, EnemyStateWatch)
STATE_CLASS(55, EnemyStateAwaitPartner)
// Aiming lines and objects.
STATE_CLASS(45, EnemyStateAim)
STATE_CLASS(46, EnemyStateAimHold)
STATE_CLASS(47, EnemyStateAimTurn)
STATE_CLASS(48, EnemyStateAimTrack)
STATE_CLASS(49, EnemyStateUseObject)
// Special creatures.
STATE_CLASS(65, EnemyStateType9Wait)
STATE_CLASS(66, EnemyStateType9Action)
STATE_CLASS(68, EnemyStateType11A)
STATE_CLASS(69, EnemyStateType11Spawn)
STATE_CLASS(70, EnemyStateType11Anim)
STATE_CLASS(71, EnemyStateType11Combat)
STATE_CLASS(72, EnemyStateType12Action)
// Movement.
STATE_CLASS(28, EnemyStateChooseMove)
STATE_CLASS(29, EnemyStateMoveToTarget)
STATE_CLASS(30, EnemyStateMoveTurn)
STATE_CLASS(31, EnemyStateMoveAlongPath)
STATE_CLASS(32, EnemyStateMoveToPoint)
STATE_CLASS(43, EnemyStateMoveAside)
STATE_CLASS(25, EnemyStateDirectionalMove)
STATE_CLASS(33, EnemyStateMoveFree)
#undef STATE_CLASS

struct RowSpec {
    int32_t row, priority, currentKind, requestKind;
    const char* name;
};

// The list gives the name second, while RowSpec holds its four numbers first, so the arguments are
// reordered here. The name is stored as text.
#define STATE_ROW(r, n, p, c, q) RowSpec{r, p, c, q, #n},
constexpr RowSpec kRowSpecs[] = {
#include "ai/states/state_rows.inc"
};
#undef STATE_ROW

// Runs at compile time. The constructor relies on it when it uses a row number as an index into
// this table.
constexpr bool RowsAreWellFormed() {
    // The count is compared first, so the loop cannot index past a list that is too short.
    if (sizeof kRowSpecs / sizeof kRowSpecs[0] != size_t(kStateRowCount)) return false;
    for (int32_t i = 0; i < kStateRowCount; ++i) {
        const RowSpec& s = kRowSpecs[i];
        // Entry i must describe row i, so a swapped, repeated or skipped row stops the build.
        if (s.row != i || s.priority < 1 || s.priority > 8) return false;
        // Kinds index the block tables directly: with 29 current kinds, 28 is the last valid value
        // and 29 would read past the end.
        if (s.currentKind < 0 || s.currentKind >= kCurrentKindCount) return false;
        if (s.requestKind < 0 || s.requestKind >= kRequestKindCount) return false;
    }
    return true;
}
static_assert(RowsAreWellFormed(), "rows in order, priorities 1-8, kinds inside their tables");

// Each row becomes a member held by value, such as row16 of type EnemyStateAttackAim, so its class
// must be complete here and the objects need no allocation.
#define STATE_ROW(r, n, p, c, q) RowClass<r>::Type row##r;
struct RowObjects {
#include "ai/states/state_rows.inc"
};
#undef STATE_ROW

RowObjects g_rowObjects;

}  // namespace

StateRegistry::StateRegistry() : rows{} {
// The pointers must be filled before the loop below, which writes through every one of them.
#define STATE_ROW(r, n, p, c, q) rows[r] = &g_rowObjects.row##r;
#include "ai/states/state_rows.inc"
#undef STATE_ROW
    for (int32_t i = 0; i < kStateRowCount; ++i) {
        rows[i]->row = i;
        rows[i]->priority = kRowSpecs[i].priority;
        rows[i]->currentKind = kRowSpecs[i].currentKind;
        rows[i]->requestKind = kRowSpecs[i].requestKind;
        rows[i]->name = kRowSpecs[i].name;
    }
}

// After the row objects it points at: both are built in this order, before
// main.
StateRegistry g_stateRegistry;

// Neither object is deleted, so the caller keeps ownership of both, and the new one must live as
// long as the row points at it. Passing the returned pointer back restores the row. An object can
// stand in only one row at a time, because it stores a single row number.
EnemyState* STATE_ReplaceRow(int32_t row, EnemyState* state) {
    if (row < 0 || row >= kStateRowCount || !state) return nullptr;
    EnemyState* old = g_stateRegistry.rows[row];
    state->row = old->row;
    state->priority = old->priority;
    state->currentKind = old->currentKind;
    state->requestKind = old->requestKind;
    state->name = old->name;
    g_stateRegistry.rows[row] = state;
    return old;
}

bool STATE_CheckRow(int32_t row, const char* who) {
    if (row >= 0 && row < kStateRowCount) return true;
    char text[128];
    // Row 74, for example, is reported as not one of the 74 rows, since the last is 73. A long
    // caller name is cut to fit the buffer.
    snprintf(text, sizeof text, "%s: state row %d is not one of the %d rows\n", who, int(row), int(kStateRowCount));
    HOST_DebugOutput(text);
    return false;
}

// The -1 for a bad row lies below every real priority, so callers can tell it from a valid row;
// the request kind 0 alone does not show that.
EnemyStateRow ENEMY_GetStateRow(int32_t row) {
    const EnemyState* s = STATE_GetRow(row);
    return s ? EnemyStateRow{s->priority, s->requestKind} : EnemyStateRow{-1, 0};
}

// Does nothing without an enemy record or for a channel other than 0 and 1. For channel 1 the
// reselect argument has no effect.
void STATE_Finish(Instance* instance, int32_t channel, bool reselect) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (channel != 0 && channel != 1)) return;
    // Set before the interrupt, so a request made during that call already finds the channel open.
    // The other flags are kept.
    r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
    if (channel == 0) r->tree.Interrupt(instance, reselect);
}
