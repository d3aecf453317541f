/*
 * Runs an enemy's two state channels in separate phases: requests are weighed and parked, the
 * update job switches states, and the animation job calls the running states' hooks. Arbitrate
 * weighs a request and stores the winner's row, priority and parameters in the channel's pending
 * fields. UpdateJob later hands those parameters to Leave and Enter and then releases them, so an
 * accepted request does not change the current state at once. Parameter blocks are copied,
 * initialised, cleared and moved through tables indexed by a state's kind numbers, which ties a
 * block to the row it was filled for.
 */
#include "ai/states/enemy_state_machine.h"

#include <cstdio>

#include "ai/enemy/enemy_record.h"
#include "platform/host/host.h"
#include "world/units/object_format.h"

namespace {

bool ValidChannel(int32_t c) {
    return c == 0 || c == 1;
}

// The state's kind picks the clearing routine, so the state passed must be the one the block was
// set up for.
void ClearCurrent(StateParamBlock* block, const EnemyState* state) {
    if (state) StateBlockClearTable[state->currentKind](block);
}

void ClearRequest(StateParamBlock* block, const EnemyState* state) {
    if (state) RequestBlockClearTable[state->requestKind](block);
}

const char* ObjectName(const Instance* instance) {
    return instance && instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

}  // namespace

EnemyStateMachine::EnemyStateMachine(EnemyRecord* record, Instance* owner)
    : channels{}, pendingMask(0), lastUpdate(AI_Clock), record(record), owner(owner) {
    // Zeroed fields would read as row 0 running and a request of priority 0 waiting, so the empty
    // marks are written by hand.
    for (EnemyStateChannel& c : channels) {
        c.current = -1;
        c.pending = -1;
        c.pendingPriority = -1;
    }
}

// The three refusals of a request, in order: below the current state's
// hold (unless forced), negative, below what is already pending.
bool EnemyStateMachine::Arbitrate(int32_t channel, int32_t row, const StateParams* params) {
    EnemyStateChannel& c = channels[channel];
    EnemyState* requested = STATE_GetRow(row);
    EnemyState* current = STATE_GetRow(c.current);
    // A running state rates the request itself. On an empty channel the requested state's own
    // priority counts, and an empty request rates 0.
    const int32_t priority = current ? current->RequestPriority(owner, channel, requested, params)
                                     : (requested ? requested->priority : 0);
    // The hold only stops lower priorities: against a hold of 5, a request of 5 passes and one of
    // 4 needs the force flag.
    if (current && !(c.flags & kChannelAcceptAny) && priority < current->HoldPriority(owner, channel)) return false;
    // Equal priority replaces what is pending, so of two requests at 3 the later one wins, while a
    // following 2 is refused.
    if (priority < 0 || priority < c.pendingPriority) return false;
    const uint32_t bit = 1u << channel;
    // This must come before c.pending is overwritten, because the old pending row's kind decides
    // how its parameters are cleared.
    if (c.pending >= 0 && (pendingMask & bit)) ClearRequest(&c.pendingBlock, STATE_GetRow(c.pending));
    c.pending = requested ? row : -1;
    c.pendingPriority = priority;
    if (requested && params) {
        // The row's requestKind picks the copy routine, not the kind inside params, so the record
        // must have the layout that row expects.
        RequestBlockCopyTable[requested->requestKind](&c.pendingBlock, params);
        pendingMask |= bit;
    } else {
        pendingMask &= ~bit;
    }
    // Only accepted requests on channel 0 reach the tree; refused ones have returned above and
    // overlays do not concern it.
    if (channel == 0) record->tree.OnStateRequested(owner);
    return true;
}

bool EnemyStateMachine::Request(int32_t channel, int32_t row, const StateParams* params) {
    if (!ValidChannel(channel)) return false;
    if (row == -1) {
        // An empty request carries nothing: parameters without a row to
        // choose their copy are refused.
        return !params && Arbitrate(channel, -1, nullptr);
    }
    if (!STATE_CheckRow(row, "Enemy state request")) return false;
    return Arbitrate(channel, row, params);
}

bool EnemyStateMachine::RequestPrimary(Instance*, int32_t row, const StateParams* params) {
    if (!Request(0, row, params)) return false;
    // The force flag lets the empty request past the overlay's hold. Reevaluate's result is
    // ignored: a stronger overlay request already pending stays, and the primary request still
    // counts as accepted.
    channels[1].flags |= kChannelAcceptAny;
    Reevaluate(1);
    return true;
}

bool EnemyStateMachine::Reevaluate(int32_t channel) {
    return ValidChannel(channel) && Arbitrate(channel, -1, nullptr);
}

void EnemyStateMachine::SetState(int32_t channel, int32_t row) {
    EnemyStateChannel& c = channels[channel];
    // Read before c.current changes, since the old row's kind is needed to clear the block.
    const EnemyState* old = STATE_GetRow(c.current);
    const EnemyState* next = STATE_GetRow(row);
    c.current = next ? row : -1;
    if (next) {
        // A state of the same kind finds the block as the last one left it.
        if (c.currentBlock.kind != next->currentKind) {
            ClearCurrent(&c.currentBlock, old);
            StateBlockInitTable[next->currentKind](&c.currentBlock);
        }
    } else {
        ClearCurrent(&c.currentBlock, old);
    }
}

// The row is passed in because UpdateJob has already reset c.pending when it calls this after
// Enter. The mask bit keeps a block from being cleared twice.
void EnemyStateMachine::ReleasePending(int32_t row, int32_t channel) {
    const uint32_t bit = 1u << channel;
    if (!(pendingMask & bit)) return;
    ClearRequest(&channels[channel].pendingBlock, STATE_GetRow(row));
    pendingMask &= ~bit;
}

// The result points into the pending block itself, so it must not be used after ReleasePending.
// Null data means the request came without parameters.
StateParams EnemyStateMachine::GetPendingParams(int32_t channel) {
    StateParamBlock& b = channels[channel].pendingBlock;
    if ((pendingMask & (1u << channel)) && b.kind != 0) return StateParams{b.Data(), b.kind};
    return StateParams{nullptr, 0};
}

bool g_enemyStateNotes = true;

void EnemyStateMachine::NoteSwitch(int32_t channel, int32_t from, int32_t to) const {
    if (!g_enemyStateNotes) return;
    // Twelve bytes fit the longest 32-bit number, -2147483648, which takes 11 characters and the
    // terminator.
    char a[12] = "-", b[12] = "-";
    if (from >= 0) snprintf(a, sizeof a, "%d", int(from));
    if (to >= 0) snprintf(b, sizeof b, "%d", int(to));
    const EnemyState* s = STATE_GetRow(to);
    char text[160];
    snprintf(text, sizeof text, "Enemy %s %s: %s -> %s (%s)\n", ObjectName(owner), channel == 0 ? "state" : "overlay",
             a, b, s ? s->name : "-");
    HOST_DebugOutput(text);
}

void EnemyStateMachine::UpdateJob() {
    bool primarySwitched = false;
    EnemyStateChannel& c0 = channels[0];
    // The priority, not the row, tells whether something waits: row -1 with priority 0 is a real
    // request to empty the channel.
    if (c0.pendingPriority >= 0) {
        const int32_t from = c0.current;
        EnemyState* next = STATE_GetRow(c0.pending);
        EnemyState* old = STATE_GetRow(c0.current);
        StateParams p = GetPendingParams(0);
        const StateParams* params = p.data ? &p : nullptr;
        if (old) old->Leave(owner, 0, next, params);
        c0.pending = -1;
        c0.pendingPriority = -1;
        c0.flags &= ~kChannelAcceptAny;
        // The block is switched between the two calls, so Leave still finds the old state's
        // working data and Enter finds the new state's.
        SetState(0, next ? next->row : -1);
        // Stamped before Enter, so the new state already sees its own start time there.
        c0.entered = AI_Clock;
        if (next) {
            next->Enter(owner, 0, old, params);
            // Enter reads its parameters straight from the pending block, so they can only be
            // released once it has returned.
            ReleasePending(next->row, 0);
        }
        pendingMask &= ~1u;
        primarySwitched = true;
        NoteSwitch(0, from, c0.current);
        record->tree.OnStateEntered(owner);
    }

    EnemyStateChannel& c1 = channels[1];
    // Most enemies never use the second channel: nothing to look up then.
    if (c1.pendingPriority < 0 && c1.current < 0) {
        // The request flag has to be cleared on this early way out as well as at the end.
        record->flags &= ~kEnemyStateRequested;
        return;
    }
    EnemyState* next1 = STATE_GetRow(c1.pending);
    EnemyState* current1 = STATE_GetRow(c1.current);
    bool switch1 = false;
    bool dropped = false;
    if (c1.pendingPriority >= 0) {
        switch1 = true;
        // Asked after channel 0 has switched, so the answer can reflect the new main state. A
        // refused overlay still empties the channel: the running one leaves and nothing enters.
        if (next1 && !next1->AcceptsSecondary(owner, 1)) {
            ReleasePending(next1->row, 1);
            next1 = nullptr;
            dropped = true;
        }
    } else if (primarySwitched && current1 && !current1->AcceptsSecondary(owner, 1)) {
        // Nothing was requested here, but the overlay that is running does not accept the
        // situation after the main switch, so it leaves without a successor.
        switch1 = true;
        next1 = nullptr;
        dropped = true;
    }
    if (switch1) {
        const int32_t from = c1.current;
        // A dropped overlay passes no parameters on, because its block was released above or no
        // request had filled it.
        StateParams p = dropped ? StateParams{nullptr, 0} : GetPendingParams(1);
        const StateParams* params = p.data ? &p : nullptr;
        if (current1) current1->Leave(owner, 1, next1, params);
        c1.pending = -1;
        c1.pendingPriority = -1;
        c1.flags &= ~kChannelAcceptAny;
        SetState(1, next1 ? next1->row : -1);
        c1.entered = AI_Clock;
        if (next1) {
            next1->Enter(owner, 1, current1, params);
            ReleasePending(next1->row, 1);
        }
        pendingMask &= ~2u;
        // An accepted primary request also asks this channel to empty, so without the test an
        // unused overlay would print "- -> -" at main switches.
        if (from != c1.current) NoteSwitch(1, from, c1.current);
    }
    record->flags &= ~kEnemyStateRequested;
}

// The callback mark tells the tree that requests made now come from state
// code and continue the current leaf.
void EnemyStateMachine::SetMark(bool on) {
    BehaviourTree& tree = record->tree;
    if (on) {
        tree.flags |= kBTStateHold;
        tree.requesting = tree.currentLeaf;
        tree.flags |= kBTContinuing;
    } else {
        tree.flags &= ~kBTStateHold;
        tree.requesting = nullptr;
        tree.flags &= ~kBTContinuing;
    }
}

void EnemyStateMachine::AnimJob() {
    SetMark(true);
    for (int32_t c = 0; c < 2; ++c)
        if (EnemyState* s = STATE_GetRow(channels[c].current)) s->PreUpdate(owner, c);
    record->anim.Update(owner);
    for (int32_t c = 0; c < 2; ++c)
        if (EnemyState* s = STATE_GetRow(channels[c].current)) s->PostUpdate(owner, c);
    SetMark(false);
    // Stamped last, so GetDeltaTime called from the hooks above measures from the previous
    // animation job.
    lastUpdate = AI_Clock;
}

bool EnemyStateMachine::DispatchMessage(Instance* instance, const uint32_t message[2]) {
    // A message can arrive while AnimJob already has the mark set, so the earlier setting is put
    // back rather than simply cleared.
    const bool wasMarked = (record->tree.flags & kBTStateHold) != 0;
    SetMark(true);
    const void* data = reinterpret_cast<const void*>(uintptr_t(message[1]));
    bool handled = false;
    // Channel 0 is asked first, and the overlay sees only messages the main state left unhandled.
    for (int32_t c = 0; c < 2 && !handled; ++c)
        if (EnemyState* s = STATE_GetRow(channels[c].current)) handled = s->HandleMessage(instance, c, message[0], data);
    SetMark(wasMarked);
    return handled;
}

bool EnemyStateMachine::DispatchQuery(uint64_t* answer, Instance* instance, uint32_t query) {
    for (int32_t c = 0; c < 2; ++c)
        if (EnemyState* s = STATE_GetRow(channels[c].current))
            if (s->HandleQuery(answer, instance, c, query)) return true;
    return false;
}

void EnemyStateMachine::Relocate(const Vector& offset) {
    for (int32_t c = 0; c < 2; ++c) {
        EnemyStateChannel& ch = channels[c];
        if (const EnemyState* s = STATE_GetRow(ch.current)) StateBlockRelocateTable[s->currentKind](&ch.currentBlock, offset);
        const EnemyState* p = STATE_GetRow(ch.pending);
        // Pending data is moved only while the mask bit says it holds parameters; otherwise the
        // block has nothing that belongs to the pending row.
        if (p && (pendingMask & (1u << c)) && ch.pendingBlock.kind != 0)
            RequestBlockRelocateTable[p->requestKind](&ch.pendingBlock, offset);
    }
}

float EnemyStateMachine::GetDeltaTime() const {
    return AI_Clock.Elapsed(lastUpdate, 1.0f);
}

void EnemyStateMachine::ResetClock() {
    lastUpdate = AI_Clock;
}

bool ENEMY_IsDyingOrDead(Instance* instance) {
    const EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record) return false;
    // Only the current row counts. A death that is requested but not yet applied by UpdateJob
    // still answers false.
    switch (record->stateMachine.channels[0].current) {
        case kStateRowDieDirectional:
        case kStateRowDieRagdoll:
        case kStateRowDead:
        case kStateRowDieHeld:
        case kStateRowRemoved: return true;
        default: return false;
    }
}

bool ENEMY_IsMoving(Instance* instance) {
    const EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record) return false;
    const int32_t row = record->stateMachine.channels[0].current;
    // Wander rows 26 and 27 and search rows 34 and 35 fall outside these ranges, so they do not
    // count as moving.
    return (row >= 28 && row <= 33) || (row >= 40 && row <= 44) || (row >= 59 && row <= 64);
}

bool ENEMY_IsInMoveState(Instance* instance) {
    const EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record) return false;
    switch (record->stateMachine.channels[0].current) {
        // Neither this set nor the ranges of ENEMY_IsMoving contains the other: 66 is only here,
        // 28 only there.
        case 30: case 31: case 32: case 43: case 66: return true;
        default: return false;
    }
}

// The pointer carries no type, so the caller must know which kind of state is running before
// reading through it.
void* ENEMY_GetStateBlock(Instance* instance, int32_t channel) {
    EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record || !ValidChannel(channel)) return nullptr;
    return record->stateMachine.channels[channel].currentBlock.Data();
}

namespace {

bool Primary(Instance* instance, int32_t row, const void* record, int32_t kind) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    // The pair is passed even when the record is null, so the request counts as having parameters.
    // For the same reason row -1 is refused here and in OnChannel: these helpers cannot empty a
    // channel.
    const StateParams p{const_cast<void*>(record), kind};
    return r->stateMachine.RequestPrimary(instance, row, &p);
}

bool OnChannel(Instance* instance, int32_t channel, int32_t row, const void* record, int32_t kind) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    const StateParams p{const_cast<void*>(record), kind};
    return r->stateMachine.Request(channel, row, &p);
}

}  // namespace

// The number only labels the pair. Arbitrate copies by the row's own requestKind, so the caller
// must pick the helper that matches the row.
bool ENEMY_RequestStateOnChannelKind3(Instance* i, int32_t c, int32_t row, const void* d) { return OnChannel(i, c, row, d, 3); }
bool ENEMY_RequestStateKind5(Instance* i, int32_t row, const void* d) { return Primary(i, row, d, 5); }
bool ENEMY_RequestStateKind7(Instance* i, int32_t row, const void* d) { return Primary(i, row, d, 7); }
bool ENEMY_RequestStateOnChannelKind7(Instance* i, int32_t c, int32_t row, const void* d) { return OnChannel(i, c, row, d, 7); }
bool ENEMY_RequestStateOnChannelKind9(Instance* i, int32_t c, int32_t row, const void* d) { return OnChannel(i, c, row, d, 9); }
bool ENEMY_RequestStateOnChannelKind12(Instance* i, int32_t c, int32_t row, const void* d) { return OnChannel(i, c, row, d, 12); }
bool ENEMY_RequestStateOnChannelKind19(Instance* i, int32_t c, int32_t row, const void* d) { return OnChannel(i, c, row, d, 19); }
bool ENEMY_RequestStateKind20(Instance* i, int32_t row, const void* d) { return Primary(i, row, d, 20); }
bool ENEMY_RequestStateOnChannelKind21(Instance* i, int32_t c, int32_t row, const void* d) { return OnChannel(i, c, row, d, 21); }
bool ENEMY_RequestStateOnChannelKind24(Instance* i, int32_t c, int32_t row, const void* d) { return OnChannel(i, c, row, d, 24); }
bool ENEMY_RequestStateKind25(Instance* i, int32_t row, const void* d) { return Primary(i, row, d, 25); }
bool ENEMY_RequestStateOnChannelKind25(Instance* i, int32_t c, int32_t row, const void* d) { return OnChannel(i, c, row, d, 25); }
bool ENEMY_RequestStateKind28(Instance* i, int32_t row, const void* d) { return Primary(i, row, d, 28); }
