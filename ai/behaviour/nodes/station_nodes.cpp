/*
 * Turns the choices of the behaviour tree's station, wait, wander and hold leaves into state
 * requests for an enemy. GetStartScore and CanStart read the enemy's record, station list and
 * tuning, and Start looks the data up again and sends at most one request. BTNodePlayAnim differs:
 * its CanStart stores the animation and duration that its Start uses, so CanStart must have
 * succeeded first. Where a record or tuning block is absent, the leaves refuse, send nothing or
 * fall back on zeros.
 */
#include "ai/behaviour/nodes/station_nodes.h"

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/jobs/ai_clock.h"
#include "world/instance/instance_messages.h"

namespace {

constexpr int32_t kRowWait = 4;
constexpr int32_t kRowPlayAnim = 5;
constexpr int32_t kRowWander = 26;
constexpr int32_t kRowStandTurn = 57;
constexpr int32_t kRowTimedHold = 73;

const TuningRecord* Tuning(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r ? r->chain.current : nullptr;
}

// T must be the layout of the bytes that find returns, since the cast checks nothing; a mismatched
// pair still compiles and misreads the tuning.
template <class T>
const T* Sub(Instance* instance, const uint8_t* (*find)(const TuningRecord*)) {
    const TuningRecord* t = Tuning(instance);
    return t ? reinterpret_cast<const T*>(find(t)) : nullptr;
}

const StationAnimRecord* StationAnims(Instance* instance) {
    const auto* s = Sub<TuningStations>(instance, ENEMY_FindTuning060);
    return s ? s->animations.Get() : nullptr;
}

bool CurrentStation(Instance* instance, StationEntry* out) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->stations.GetEntry(out, r->stations.current);
}

bool TurnSetMoves(Instance* instance) {
    const StationAnimRecord* s = StationAnims(instance);
    return s && AI_TestConditionPairs(s->turnSet.entries, instance);
}

void Turn(Instance* instance, int32_t value, const Vector& point) {
    const StationAnimRecord* s = StationAnims(instance);
    TurnRequest turn;
    AI_InitMoveRequest(&turn, s ? &s->turnSet : nullptr, point);
    // Set after AI_InitMoveRequest, which overwrites the whole request and leaves value at 0.
    turn.value = value;
    ENEMY_RequestStateWithMove(instance, kRowStandTurn, &turn);
}

void Wait(Instance* instance, int32_t row, int32_t animation, int32_t seconds) {
    const WaitRequest wait{animation, BT_SecondsToTicks(seconds), 1};
    ENEMY_RequestStateKind1(instance, row, &wait);
}

}  // namespace

int32_t BT_SecondsToTicks(int32_t seconds) {
    // The open waits below pass -1, and scaling would turn it into -kAiTicksPerSecond.
    return seconds == -1 ? -1 : seconds * int32_t(kAiTicksPerSecond);
}

bool BTNodeStandTurnA::CanStart(Instance* instance) {
    StationEntry e;
    return CurrentStation(instance, &e) && e.usable && TurnSetMoves(instance);
}

void BTNodeStandTurnA::Start(Instance* instance) {
    StationEntry e;
    // The station is read again because CanStart keeps nothing; if it has gone since then, no
    // request is sent.
    if (CurrentStation(instance, &e)) Turn(instance, 0, e.second);
}

bool BTNodeStandTurnB::CanStart(Instance* instance) {
    return CurrentStation(instance, nullptr) && TurnSetMoves(instance);
}

void BTNodeStandTurnB::Start(Instance* instance) {
    StationEntry e;
    if (!CurrentStation(instance, &e)) return;
    const StationAnimRecord* s = StationAnims(instance);
    Turn(instance, s ? s->defaultAnimation : 0, e.first);
}

// The station's own duration wins, then the tuning's default: an entry of 0 with a default of 8
// gives 8 seconds, and with neither above 0 the leaf refuses. An animation of 0 or more on the
// entry is used as it stands; otherwise the default animation is taken, where 0 means none. The
// first two refusals leave the fields untouched, the last leaves both animations cleared.
bool BTNodePlayAnim::CanStart(Instance* instance) {
    StationEntry e;
    if (!CurrentStation(instance, &e)) return false;
    const auto* stations = Sub<TuningStations>(instance, ENEMY_FindTuning060);
    int32_t seconds = e.duration;
    if (seconds <= 0 && stations && stations->defaultDuration > 0) seconds = stations->defaultDuration;
    if (seconds <= 0) return false;
    defaultAnimation = 0;
    animation = -1;
    if (e.animation >= 0) {
        animation = e.animation;
        animationMode = e.animationMode;
    } else if (const StationAnimRecord* s = StationAnims(instance)) {
        defaultAnimation = s->defaultAnimation;
    }
    if (defaultAnimation == 0 && animation < 0) return false;
    duration = seconds;
    return true;
}

void BTNodePlayAnim::Start(Instance* instance) {
    // After CanStart succeeds just one of the first two branches applies, because a station
    // animation leaves defaultAnimation at 0.
    if (animation != -1) {
        const PlayAnimRequest play{instance, animation, 0, 3, animationMode, 1, BT_SecondsToTicks(duration)};
        ENEMY_RequestStateKind2(instance, kRowPlayAnim, &play);
    } else if (defaultAnimation != 0) {
        Wait(instance, kRowWait, defaultAnimation, duration);
    } else {
        ENEMY_RequestNoState(instance, 0);
    }
}

int16_t BTNodeWait35::GetStartScore(Instance* instance) {
    const auto* g = Sub<TuningGuardAnims>(instance, ENEMY_FindTuning064);
    return g && g->waitA ? -2 : -1;
}

void BTNodeWait35::Start(Instance* instance) {
    const auto* g = Sub<TuningGuardAnims>(instance, ENEMY_FindTuning064);
    Wait(instance, kRowWait, g ? g->waitA : 0, -1);
}

void BTNodeWait35::Enter(Instance* instance, BehaviourNode*, bool newly) {
    if (newly) ENEMY_PlayVocalA(instance);
}

int16_t BTNodeWait37::GetStartScore(Instance* instance) {
    const auto* g = Sub<TuningGuardAnims>(instance, ENEMY_FindTuning064);
    return g && g->waitB ? -2 : -1;
}

void BTNodeWait37::Start(Instance* instance) {
    const auto* g = Sub<TuningGuardAnims>(instance, ENEMY_FindTuning064);
    Wait(instance, kRowWait, g ? g->waitB : 0, -1);
}

int16_t BTNodeWait39::GetStartScore(Instance* instance) {
    const auto* s = Sub<TuningSearch>(instance, ENEMY_FindTuning152);
    return s && s->waitAnimation ? -2 : -1;
}

// Measures to the target instance's current position, not the one perception stored, so the
// reference must still resolve. With a minimum of 300, a target 200 away refuses the wait and one
// 500 away allows it; without tuning the minimum is 0.
bool BTNodeWait39::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = r ? r->perception.GetBestTarget(0x7fffffff, true) : nullptr;
    Instance* target = best ? INSTANCE_RefGet(&best->target) : nullptr;
    if (!target) return false;
    const auto* s = Sub<TuningSearch>(instance, ENEMY_FindTuning152);
    return !AI_IsWithinDistance2D(instance->position, target->position, s ? float(s->minDistance) : 0.0f);
}

void BTNodeWait39::Start(Instance* instance) {
    const auto* s = Sub<TuningSearch>(instance, ENEMY_FindTuning152);
    Wait(instance, kRowWait, s ? s->waitAnimation : 0, -1);
}

void BTNodeWait39::Enter(Instance* instance, BehaviourNode*, bool newly) {
    if (newly) ENEMY_PlayVocalB(instance);
}

int16_t BTNodeWander::GetStartScore(Instance* instance) {
    const auto* s = Sub<TuningSearch>(instance, ENEMY_FindTuning152);
    return s && s->wander && s->wanderCount > 0 ? -2 : -1;
}

void BTNodeWander::Start(Instance* instance) {
    const TuningRecord* t = Tuning(instance);
    const WanderRequest wander{t ? ENEMY_FindTuning152(t) : nullptr};
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // The request and its descriptor are locals, so pointers to them hold only until
    // RequestPrimary returns. The tuning block inside is passed by pointer and may be null.
    const EnemyStateRequest d{const_cast<WanderRequest*>(&wander), kRequestWander};
    r->stateMachine.RequestPrimary(instance, kRowWander, &d);
}

void BTNodeWander::Enter(Instance* instance, BehaviourNode*, bool newly) {
    if (newly) ENEMY_PlayVocalB(instance);
}

int16_t BTNodeTimedHold::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // The trigger sits on the record, not in the tuning, so the leaf can score -2 with no tuning
    // block; Start then sends animation 0 and duration 0.
    return r && r->timedHoldRequest ? -2 : -1;
}

void BTNodeTimedHold::Start(Instance* instance) {
    const auto* h = Sub<TuningTimedHold>(instance, ENEMY_FindTuning260);
    Wait(instance, kRowTimedHold, h ? h->animation : 0, h ? h->duration : 0);
}
