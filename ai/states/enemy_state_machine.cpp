#include "ai/states/enemy_state_machine.h"

#include <cmath>
#include <cstring>

#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_record.h"
#include "core/math/angles.h"

namespace {

struct RowEntry {
    int16_t row;
    int8_t priority;
    int8_t requestKind;
};

// The registry's rows as the AI code requests them.
constexpr RowEntry kRows[] = {
    {0, 6, 0},   {1, 6, 0},   {2, 1, 0},   {3, 1, 0},   {4, 2, 1},   {5, 8, 2},   {6, 7, 4},   {7, 7, 5},
    {8, 7, 6},   {9, 6, 7},   {10, 5, 8},  {12, 5, 29}, {13, 7, 11}, {16, 2, 10}, {17, 2, 3},  {18, 2, 10},
    {20, 2, 0},  {21, 2, 10}, {22, 2, 0},  {24, 4, 0},  {25, 1, 14}, {26, 1, 15}, {28, 1, 13}, {32, 1, 12},
    {34, 3, 16}, {36, 3, 16}, {37, 3, 16}, {38, 3, 17}, {39, 3, 18}, {41, 7, 0},  {46, 1, 22}, {49, 2, 23},
    {53, 3, 26}, {54, 3, 27}, {56, 7, 0},  {57, 1, 3},  {58, 8, 0},  {60, 6, 0},  {65, 2, 0},  {66, 2, 31},
    {68, 1, 0},  {71, 2, 0},  {72, 2, 0},  {73, 5, 1},
};

// The bytes a request kind's record holds; kinds whose records no caller
// fills yet carry no parameters.
uint32_t RequestBytes(int32_t kind) {
    switch (kind) {
        case kRequestWait: return sizeof(WaitRequest);
        case kRequestPlayAnim: return sizeof(PlayAnimRequest);
        case kRequestTurn: return sizeof(TurnRequest);
        case kRequestTarget:
        case kRequestUseObject: return sizeof(TargetRequest);
        case kRequestMoveChoice: return sizeof(MoveChoiceRequest);
        case kRequestWander: return sizeof(WanderRequest);
        default: return 0;
    }
}
static_assert(kLargestRequest <= kStateBlockBytes);

constexpr float kFacingSlack = 1e-4f;  // radians

bool ValidChannel(int32_t c) {
    return c == 0 || c == 1;
}

}  // namespace

EnemyStateRow ENEMY_GetStateRow(int32_t row) {
    for (const RowEntry& e : kRows)
        if (e.row == row) return EnemyStateRow{e.priority, e.requestKind};
    return EnemyStateRow{-1, 0};
}

EnemyStateMachine::EnemyStateMachine(EnemyRecord* record, Instance* owner)
    : channels{}, lastUpdate(AI_Clock), deltaTime(0.0f), record(record), owner(owner) {
    for (EnemyStateChannel& c : channels) {
        c.current = -1;
        c.pending = -1;
        c.pendingPriority = -1;
    }
}

bool EnemyStateMachine::Request(int32_t channel, int32_t row, const EnemyStateRequest* request) {
    if (!ValidChannel(channel)) return false;
    EnemyStateChannel& c = channels[channel];
    int32_t priority = 0;
    if (row >= 0) {
        priority = ENEMY_GetStateRow(row).priority;
        if (priority < 0) return false;  // not a row of the registry
    }
    if (c.current >= 0 && !(c.flags & kChannelAcceptAny) && priority < ENEMY_GetStateRow(c.current).priority)
        return false;
    if (priority < c.pendingPriority) return false;
    c.pending = row;
    c.pendingPriority = priority;
    c.pendingHasParams = false;
    const uint32_t bytes = row >= 0 ? RequestBytes(ENEMY_GetStateRow(row).requestKind) : 0;
    if (request && request->parameters && bytes) {
        std::memcpy(c.pendingBlock, request->parameters, bytes);
        c.pendingHasParams = true;
    }
    if (channel == 0) record->tree.OnStateRequested(owner);
    return true;
}

bool EnemyStateMachine::RequestPrimary(Instance*, int32_t row, const EnemyStateRequest* request) {
    if (!Request(0, row, request)) return false;
    channels[1].flags |= kChannelAcceptAny;
    Reevaluate(1);
    return true;
}

bool EnemyStateMachine::Reevaluate(int32_t channel) {
    return Request(channel, -1, nullptr);
}

void EnemyStateMachine::Switch(int32_t channel) {
    EnemyStateChannel& c = channels[channel];
    c.current = c.pending;
    c.currentHasParams = c.pendingHasParams;
    if (c.pendingHasParams) std::memcpy(c.currentBlock, c.pendingBlock, kStateBlockBytes);
    c.pending = -1;
    c.pendingPriority = -1;
    c.pendingHasParams = false;
    c.flags &= ~kChannelAcceptAny;
    c.entered = AI_Clock;
    c.elapsed = 0.0f;
}

void EnemyStateMachine::UpdateJob() {
    deltaTime = AI_Clock.ElapsedSeconds(lastUpdate);
    if (channels[0].pendingPriority >= 0) {
        Switch(0);
        record->tree.OnStateEntered(owner);
    }
    // No state agrees to run beside the primary one yet, so a request on
    // channel 1 empties it.
    if (channels[1].pendingPriority >= 0) {
        channels[1].pending = -1;
        channels[1].pendingHasParams = false;
        Switch(1);
    }
}

void EnemyStateMachine::Finish(int32_t channel) {
    channels[channel].flags |= kChannelAcceptAny;
    if (channel == 0) record->tree.Interrupt(owner, false);
}

void EnemyStateMachine::RunState(int32_t channel, float ticks) {
    EnemyStateChannel& c = channels[channel];
    if (c.current < 0 || (c.flags & kChannelAcceptAny)) return;
    c.elapsed += ticks;
    switch (c.current) {
        case 57: {
            if (!c.currentHasParams) {
                Finish(channel);
                break;
            }
            const auto* turn = reinterpret_cast<const TurnRequest*>(c.currentBlock);
            const float target = MATH_HeadingBetweenPoints(owner->position, turn->point);
            const float step = kStandTurnRate * ticks * (kMathPi / 180.0f);
            // Steps summed in single precision fall a hair short of a whole
            // number of them; what is left below that is taken as facing.
            if (std::fabs(MATH_AngleDifference(owner->rotation.z, target)) <= step + kFacingSlack) {
                owner->rotation.z = target;
                Finish(channel);
            } else {
                MATH_TurnAngleToward(&owner->rotation.z, target, step);
            }
            break;
        }
        case 5: {
            const auto* play = c.currentHasParams ? reinterpret_cast<const PlayAnimRequest*>(c.currentBlock) : nullptr;
            if (!play || (play->duration >= 0 && c.elapsed >= float(play->duration))) Finish(channel);
            break;
        }
        case 4:
        case 73: {
            const auto* wait = c.currentHasParams ? reinterpret_cast<const WaitRequest*>(c.currentBlock) : nullptr;
            if (wait && wait->duration >= 0 && c.elapsed >= float(wait->duration))
                Finish(channel);
            break;
        }
        case 26:
        case 65:
            Finish(channel);
            break;
        default:
            break;  // stands
    }
}

void EnemyStateMachine::AnimJob() {
    const float ticks = AI_Clock.Elapsed(lastUpdate, 1.0f);
    record->tree.SetMessageHold(true);
    record->anim.Update(owner);
    RunState(0, ticks);
    RunState(1, ticks);
    record->tree.SetMessageHold(false);
    lastUpdate = AI_Clock;
}

bool EnemyStateMachine::DispatchMessage(Instance*, const void*) {
    return false;
}

bool EnemyStateMachine::Query(uint32_t, uint32_t, uint64_t*) {
    return false;
}

float EnemyStateMachine::GetDeltaTime() const {
    return deltaTime;
}

void EnemyStateMachine::ResetClock() {
    lastUpdate = AI_Clock;
}

const void* EnemyStateMachine::CurrentParams(int32_t channel) const {
    if (!ValidChannel(channel) || !channels[channel].currentHasParams) return nullptr;
    return channels[channel].currentBlock;
}

bool ENEMY_IsDyingOrDead(Instance* instance) {
    const EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record) return false;
    switch (record->stateMachine.channels[0].current) {
        case 13: case 14: case 15: case 56: case 58: return true;
        default: return false;
    }
}

void* ENEMY_GetStateBlock(Instance* instance, int32_t channel) {
    EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record || !ValidChannel(channel)) return nullptr;
    return record->stateMachine.channels[channel].currentBlock;
}
