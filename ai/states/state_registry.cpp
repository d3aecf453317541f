#include "ai/states/state_registry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/enemy/enemy_record.h"
#include "ai/states/classes/attack_states.h"
#include "ai/states/classes/carry_states.h"
#include "ai/states/classes/death_states.h"
#include "ai/states/classes/flight_states.h"
#include "ai/states/classes/idle_states.h"
#include "ai/states/classes/link_states.h"
#include "ai/states/classes/move_states.h"
#include "ai/states/classes/reaction_states.h"
#include "ai/states/classes/search_states.h"
#include "ai/states/generic_state.h"
#include "core/math/angles.h"
#include "platform/host/host.h"

namespace {

EnemyStateMachine* MachineOf(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    return r ? &r->stateMachine : nullptr;
}

// A row whose behaviour comes later: it enters, reports done at its first
// update and keeps its row's priority meanwhile.
template <class Base>
class PlaceholderOf : public Base {
public:
    void Enter(Instance*, int32_t, const EnemyState*, const StateParams*) override {}
    void PostUpdate(Instance* instance, int32_t channel) override {
        EnemyStateMachine* m = MachineOf(instance);
        if (m && !(m->channels[channel].flags & kChannelAcceptAny)) STATE_Finish(instance, channel, true);
    }
};
using PlaceholderState = PlaceholderOf<EnemyState>;

// The least forms the stations rely on keep their request as their working
// data, so a request record's layout must fit the row's current kind.
template <class Request, class Block>
void KeepRequest(Instance* instance, int32_t channel, const StateParams* params) {
    static_assert(sizeof(Request) <= sizeof(Block));
    EnemyStateMachine* m = MachineOf(instance);
    if (!m) return;
    EnemyStateChannel& c = m->channels[channel];
    c.elapsed = 0.0f;
    c.holdsRequest = params != nullptr;
    if (params) std::memcpy(c.currentBlock.Data(), params->GetData(), sizeof(Request));
}

template <class Request>
const Request* HeldRequest(EnemyStateMachine* m, int32_t channel) {
    const EnemyStateChannel& c = m->channels[channel];
    return c.holdsRequest ? static_cast<const Request*>(c.currentBlock.Data()) : nullptr;
}

// Ticks since entry, counted from the machine's step; null once finished.
EnemyStateMachine* Running(Instance* instance, int32_t channel) {
    EnemyStateMachine* m = MachineOf(instance);
    if (!m || (m->channels[channel].flags & kChannelAcceptAny)) return nullptr;
    m->channels[channel].elapsed += m->GetDeltaTime();
    return m;
}

// Wait and timed hold: stand for the request's duration (-1: until
// replaced).
class WaitState : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) override {
        KeepRequest<WaitRequest, stateblock::Wait>(instance, channel, params);
    }
    void PostUpdate(Instance* instance, int32_t channel) override {
        EnemyStateMachine* m = Running(instance, channel);
        if (!m) return;
        const WaitRequest* wait = HeldRequest<WaitRequest>(m, channel);
        if (wait && wait->duration >= 0 && m->channels[channel].elapsed >= float(wait->duration))
            STATE_Finish(instance, channel, false);
    }
};

// Scripted animation: runs for the request's duration; without a request
// there is nothing to play.
class PlayAnimState : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) override {
        KeepRequest<PlayAnimRequest, stateblock::PlayAnim>(instance, channel, params);
    }
    void PostUpdate(Instance* instance, int32_t channel) override {
        EnemyStateMachine* m = Running(instance, channel);
        if (!m) return;
        const PlayAnimRequest* play = HeldRequest<PlayAnimRequest>(m, channel);
        if (!play || (play->duration >= 0 && m->channels[channel].elapsed >= float(play->duration)))
            STATE_Finish(instance, channel, false);
    }
};

constexpr float kStandTurnRate = 6.0f;  // degrees per tick
constexpr float kFacingSlack = 1e-4f;   // radians

// Turn in place toward the request's point, then done.
class StandTurnState : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) override {
        KeepRequest<TurnRequest, stateblock::StandTurn>(instance, channel, params);
    }
    void PostUpdate(Instance* instance, int32_t channel) override {
        EnemyStateMachine* m = Running(instance, channel);
        if (!m) return;
        const TurnRequest* turn = HeldRequest<TurnRequest>(m, channel);
        if (!turn) {
            STATE_Finish(instance, channel, false);
            return;
        }
        const float target = MATH_HeadingBetweenPoints(instance->position, turn->point);
        const float step = kStandTurnRate * m->GetDeltaTime() * (kMathPi / 180.0f);
        // Steps summed in single precision fall a hair short of a whole
        // number of them; what is left below that is taken as facing.
        if (std::fabs(MATH_AngleDifference(instance->rotation.z, target)) <= step + kFacingSlack) {
            instance->rotation.z = target;
            STATE_Finish(instance, channel, false);
        } else {
            MATH_TurnAngleToward(&instance->rotation.z, target, step);
        }
    }
};

template <int32_t Row>
struct RowClass {
    using Type = PlaceholderState;
};
template <>
struct RowClass<kStateRowWait> {
    using Type = WaitState;
};
template <>
struct RowClass<kStateRowTimedHold> {
    using Type = WaitState;
};
template <>
struct RowClass<kStateRowPlayAnim> {
    using Type = PlayAnimState;
};
template <>
struct RowClass<kStateRowStandTurn> {
    using Type = StandTurnState;
};
#define STATE_CLASS(r, T)   \
    template <>             \
    struct RowClass<r> {    \
        using Type = T;     \
    };
STATE_CLASS(0, EnemyStateTurnRandom)
STATE_CLASS(1, EnemyStateDormant)
STATE_CLASS(2, EnemyStateIdle)
STATE_CLASS(3, EnemyStateIdleVariant)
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
STATE_CLASS(27, EnemyStateTurnInPlace)
STATE_CLASS(34, EnemyStateSearch)
STATE_CLASS(35, EnemyStateTurnInPlace)
STATE_CLASS(36, EnemyStateSearchPause)
STATE_CLASS(37, EnemyStateSearchAlert)
STATE_CLASS(39, EnemyStateSignal)
STATE_CLASS(40, EnemyStateLeapPrepare)
STATE_CLASS(41, EnemyStateLeap)
STATE_CLASS(42, EnemyStateLeapLand)
STATE_CLASS(38, EnemyStateStep)
STATE_CLASS(44, EnemyStateStand)
STATE_CLASS(47, EnemyStateTurnInPlace)
STATE_CLASS(56, EnemyStateDieHeld)
STATE_CLASS(58, EnemyStateRemoved)
STATE_CLASS(59, EnemyStateTraverseAPrepare)
STATE_CLASS(60, EnemyStateTraverseA)
STATE_CLASS(61, EnemyStateTraverseALand)
STATE_CLASS(62, EnemyStateTraverseBPrepare)
STATE_CLASS(63, EnemyStateTraverseB)
STATE_CLASS(64, EnemyStateTraverseBLand)
STATE_CLASS(67, EnemyStateTurnInPlace)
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
// Movement.
STATE_CLASS(28, EnemyStateChooseMove)
STATE_CLASS(29, EnemyStateMoveToTarget)
STATE_CLASS(30, EnemyStateMoveTurn)
STATE_CLASS(31, EnemyStateMoveAlongPath)
STATE_CLASS(32, EnemyStateMoveToPoint)
STATE_CLASS(43, EnemyStateMoveAside)
#undef STATE_CLASS

struct RowSpec {
    int32_t row, priority, currentKind, requestKind;
    const char* name;
};

#define STATE_ROW(r, n, p, c, q) RowSpec{r, p, c, q, #n},
constexpr RowSpec kRowSpecs[] = {
#include "ai/states/state_rows.inc"
};
#undef STATE_ROW

constexpr bool RowsAreWellFormed() {
    if (sizeof kRowSpecs / sizeof kRowSpecs[0] != size_t(kStateRowCount)) return false;
    for (int32_t i = 0; i < kStateRowCount; ++i) {
        const RowSpec& s = kRowSpecs[i];
        if (s.row != i || s.priority < 1 || s.priority > 8) return false;
        if (s.currentKind < 0 || s.currentKind >= kCurrentKindCount) return false;
        if (s.requestKind < 0 || s.requestKind >= kRequestKindCount) return false;
    }
    return true;
}
static_assert(RowsAreWellFormed(), "rows in order, priorities 1-8, kinds inside their tables");

#define STATE_ROW(r, n, p, c, q) RowClass<r>::Type row##r;
struct RowObjects {
#include "ai/states/state_rows.inc"
};
#undef STATE_ROW

RowObjects g_rowObjects;

}  // namespace

StateRegistry::StateRegistry() : rows{} {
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

namespace {
StateRegistry& Registry() {
    static StateRegistry registry;
    return registry;
}
}  // namespace

EnemyState* STATE_GetRow(int32_t row) {
    return row >= 0 && row < kStateRowCount ? Registry().rows[row] : nullptr;
}

EnemyState* STATE_ReplaceRow(int32_t row, EnemyState* state) {
    if (row < 0 || row >= kStateRowCount || !state) return nullptr;
    EnemyState* old = Registry().rows[row];
    state->row = old->row;
    state->priority = old->priority;
    state->currentKind = old->currentKind;
    state->requestKind = old->requestKind;
    state->name = old->name;
    Registry().rows[row] = state;
    return old;
}

bool STATE_CheckRow(int32_t row, const char* who) {
    if (row >= 0 && row < kStateRowCount) return true;
    char text[128];
    snprintf(text, sizeof text, "%s: state row %d is not one of the %d rows\n", who, int(row), int(kStateRowCount));
    HOST_DebugOutput(text);
    return false;
}

EnemyStateRow ENEMY_GetStateRow(int32_t row) {
    const EnemyState* s = STATE_GetRow(row);
    return s ? EnemyStateRow{s->priority, s->requestKind} : EnemyStateRow{-1, 0};
}

void STATE_Finish(Instance* instance, int32_t channel, bool reselect) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (channel != 0 && channel != 1)) return;
    r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
    if (channel == 0) r->tree.Interrupt(instance, reselect);
}
