/*
 * Drives the behaviour leaves of four enemy types, 9 to 12, by turning timers, target marks and
 * tuning into state machine requests. Each node first fetches the enemy's variant record and
 * tuning through View, then scores itself, tests whether it can start, and issues its request.
 * What must survive between calls mostly lives in the variant record (phases, clocks, the chosen
 * attack) and in the tactical meter, whose rising flag stands for the stance. The paired type 10
 * also passes its turn between two enemies through g_enemyType10Shared. CanStart is not a pure
 * test here: it stamps clocks and stores choices that Start reads, so a start needs it to have run
 * first.
 */
#include "ai/behaviour/nodes/enemy_type_nodes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "ai/behaviour/attack_geometry.h"
#include "ai/behaviour/nodes/approach_nodes.h"
#include "ai/behaviour/nodes/combat_nodes.h"
#include "ai/behaviour/nodes/guard_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/jobs/proximity_set.h"
#include "ai/states/services/move_services.h"
#include "ai/states/state_registry.h"
#include "cine/cinematics.h"
#include "core/loop/game_frame.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "objects/physob_events.h"
#include "objects/weapons/weapon.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "physics/world_queries.h"
#include "player/player_machine.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kEnemyAttacksHeld = 0x80000;  // record flag: no attack may start

// These numbers are rows of the state registry. They are both requested and compared with the
// current state of channel 0, so they have to follow the registry's own order.
constexpr int32_t kRowWait = 4;
constexpr int32_t kRowCombatA = 16;
constexpr int32_t kRowCombatB = 18;
constexpr int32_t kRowMoveChoice = 28;
constexpr int32_t kRowUseObject = 49;
constexpr int32_t kRowType9Action = 66;

// A missing record, an empty slot and a slot without an instance all come back as null, so a
// caller that has tested the result may use Target() without testing it again.
PerceptionTarget* BestTarget(EnemyRecord* r) {
    PerceptionTarget* slot = r ? r->perception.GetBestTarget(0x7fffffff, false) : nullptr;
    return slot && slot->Target() ? slot : nullptr;
}

AiClock Plus(const AiClock& from, int32_t seconds) {
    AiClock c;
    return from.PlusSeconds(&c, seconds);
}

AiClock PlusSeconds(const AiClock& from, float seconds) {
    AiClock c = from;
    c.Advance(seconds * float(kAiTicksPerSecond));
    return c;
}

const EnemyAttackRecord* Attack(const Ptr32<uint8_t>& p) {
    return reinterpret_cast<const EnemyAttackRecord*>(p.Get());
}

Vector AimPoint(Instance* instance) {
    Vector v;
    AI_GetAimPoint(&v, instance);
    return v;
}

// An enemy type's (9 to 12) variant record and tuning sub-record; each is null on
// an enemy of another type.
template <class D, class T>
struct TypeView {
    EnemyRecord* r;
    D* d;
    const T* t;
};

template <class D, class T>
TypeView<D, T> View(Instance* instance, D* (*get)(EnemyTypeVariant*), int32_t slot) {
    // The three pointers depend on each other in this order: the tuning is looked up only when the
    // variant exists, and the variant only when the record does. A non-null t therefore proves d
    // and r, and a non-null d proves r, which is what lets the GetType helpers test a single
    // pointer.
    EnemyRecord* r = ENEMY_GetRecord(instance);
    D* d = r ? get(&r->variant) : nullptr;
    const auto* t = d && r->chain.current ? reinterpret_cast<const T*>(ENEMY_FindTuning(r->chain.current, slot)) : nullptr;
    return TypeView<D, T>{r, d, t};
}

// The stance ends with the meter emptied.
void EndStance(EnemyRecord* r) {
    r->tactical.SetMeterRising(false);
    r->tactical.meter = 0.0f;
}

// --- Type 9 -----------------------------------------------------------------------------------

using Type9 = TypeView<EnemyType9Data, TuningType9>;

bool GetType9(Instance* instance, Type9* out) {
    *out = View<EnemyType9Data, TuningType9>(instance, ENEMY_GetType9Data, 240);
    return out->t != nullptr;
}

// False while no cycle is active. Otherwise true from cycleClock plus cycleSeconds on: a cycle
// stamped at 10 s with 8 tuned seconds is over from 18 s.
bool CycleOver(const Type9& k) {
    return k.d->cycleActive && AI_Clock.HasReached(Plus(k.d->cycleClock, k.t->cycleSeconds));
}

// --- Type 10 ----------------------------------------------------------------------------------

using Type10 = TypeView<EnemyType10Data, TuningType10>;

// Success promises the record and the variant but not the tuning, so k.t has to be tested before
// it is read. The type 11 helper works the same way, while those of types 9 and 12 demand the
// tuning as well.
bool GetType10(Instance* instance, Type10* out) {
    *out = View<EnemyType10Data, TuningType10>(instance, ENEMY_GetType10Data, 244);
    return out->d != nullptr;
}

const Type10Block* Block(Instance* instance) {
    return reinterpret_cast<const Type10Block*>(ENEMY_GetType10Block(instance));
}

const EnemyAttackRecord* EntryAttack(Instance* instance) {
    const auto* anchor = reinterpret_cast<const CompanionAnchor*>(ENEMY_GetCompanionAnchor(instance));
    return anchor ? Attack(anchor->attack) : nullptr;
}

const uint8_t* Secondary(const EnemyRecord* r) {
    return r->chain.current ? ENEMY_FindTuning192(r->chain.current) : nullptr;
}

Instance* Partner(const EnemyType10Data* d) {
    return INSTANCE_RefGet(&d->partner);
}

bool PartnerInStance(Instance* partner) {
    const EnemyRecord* p = ENEMY_GetRecord(partner);
    return p && p->tactical.meterRising;
}

bool IsFirstOfPair(Instance* instance) {
    return INSTANCE_RefGet(&g_enemyPair[0]) == instance;
}

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

// The events that tell the player this enemy stopped being her aim.
void PostLeftAim(Instance* instance) {
    // The enemy itself gets 113, then the player gets 110 when this enemy is the first of the pair
    // and 111 when it is not. Without a player the second event is dropped.
    PHYSOB_TriggerEvent(instance, 113, 255, 0, nullptr);
    if (Instance* player = Player()) PHYSOB_TriggerEvent(player, IsFirstOfPair(instance) ? 110 : 111, 255, 0, nullptr);
}

void Wait(Instance* instance, int32_t animation, uint8_t flag) {
    const WaitRequest wait{animation, -1, flag};
    ENEMY_RequestStateKind1(instance, kRowWait, &wait);
}

// A move toward the point, ending at the handle's instance.
void MoveToward(Instance* instance, EnemyRecord* r, const Vector& to, Instance* handle) {
    // Without the tactics tuning the move goes out with a null style. Both ends of the move are
    // given the enemy's own region, so the region of the destination is not looked up here.
    const auto* tactics = r->chain.current ? reinterpret_cast<const TuningTactics*>(ENEMY_FindTuning144(r->chain.current))
                                           : nullptr;
    InstanceRef target{nullptr, 0};
    if (handle) INSTANCE_RefSet(&target, handle);
    MoveChoiceRequest move;
    AI_InitMoveDescriptor(&move, instance->position, r->nav.region, to, r->nav.region,
                          tactics ? tactics->closeInStyle.Get() : nullptr, -1.0f, 3, InstanceRef{nullptr, 0}, -1.0f,
                          InstanceRef{nullptr, 0}, 0, 1, -2.0f, target, 0.0f, 0, 0, 0, -1);
    ENEMY_RequestStateKind13(instance, kRowMoveChoice, &move);
}

// A request from a message handler continues the current leaf; the hold
// ends with it unless the state machine already held the tree.
template <class F>
void HeldRequest(EnemyRecord* r, F request) {
    // The previous state of the hold is remembered because the request may run inside a hold
    // someone else set, and clearing that one here would end it too early.
    const bool held = r->tree.HoldForMessage();
    request();
    if (!held) r->tree.SetMessageHold(false);
}

}  // namespace

// Every requested bit must be present: flags 0x3000 against marks 0x7000 fail because 0x4000 is
// missing. A null target has no marks.
bool AI_HasAllTargetMarks(const PerceptionTarget* target, uint32_t marks) {
    return target && (target->flags & marks) == marks;
}

// --- BTNodeType9Action ------------------------------------------------------------------------

int16_t BTNodeType9Action::GetStartScore(Instance* instance) {
    Type9 k;
    if (!GetType9(instance, &k) || !BestTarget(k.r)) return -1;
    // The end of the cycle is tested before the held-attacks flag and the global hold, so neither
    // of them can keep it back. cycleEnd spaces out the attempts, since CanStart pushes it forward
    // each time it accepts one.
    if (CycleOver(k) && AI_Clock.HasReached(k.d->cycleEnd)) return k.t->cycleEndScore;
    if (k.r->flags & kEnemyAttacksHeld) return -1;
    if (AI_Clock.IsBefore(AI_GlobalHoldUntil)) return -1;
    return AI_Clock.HasReached(k.d->nextAction) ? -2 : -1;
}

bool BTNodeType9Action::CanStart(Instance* instance) {
    Type9 k;
    if (!GetType9(instance, &k)) return false;
    PerceptionTarget* best = BestTarget(k.r);
    if (!best || INSTANCE_Query(best->Target(), kQueryTargetDown) != 0) return false;
    // Ending the cycle skips the reach test and the chance draw below. Only a target that is not
    // down is needed.
    if (CycleOver(k)) {
        k.d->cycleEnd = Plus(AI_Clock, k.t->cycleEndDelay);
        return true;
    }
    // Stamped before the tests that may still refuse, so a failed attempt also costs the full
    // actionDelay and the draw is not repeated on the next evaluation.
    k.d->nextAction = Plus(AI_Clock, k.t->actionDelay);
    if (!ENEMY_IsAttackUsable(instance, AimPoint(instance), AimPoint(best->Target()), Attack(k.t->actionAttack)))
        return false;
    // The second chance applies during the stance, the first outside it. With a chance of 30,
    // draws 0 to 29 pass and 30 to 99 fail.
    return RAND_Next() % 100 < k.t->actionChance[k.r->tactical.meterRising ? 1 : 0];
}

void BTNodeType9Action::Start(Instance* instance) {
    Type9 k;
    if (!GetType9(instance, &k)) return;
    PerceptionTarget* best = BestTarget(k.r);
    uint8_t flag = 1;
    // The same test as in CanStart tells the two kinds of run apart. For the cycle's end the
    // request carries flag 0, and actionDone keeps Leave from counting the run toward the stance.
    if (CycleOver(k)) {
        flag = 0;
        k.d->actionDone = 1;
    }
    Type9ActionRequest request{best ? best->Target() : nullptr, instance, flag};
    const EnemyStateRequest d{&request, kRequestType9Action};
    k.r->stateMachine.RequestPrimary(instance, kRowType9Action, &d);
}

bool BTNodeType9Action::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    Type9 k;
    if (!GetType9(instance, &k)) return true;
    // The count rises only for runs inside the stance that were not the cycle's end, because the
    // tests before it short-circuit. With actionsPerStance at 3, two leaves count 1 and 2, and the
    // third resets the count, ends the stance and asks for attribute set 100.
    if (k.r->tactical.meterRising && !k.d->actionDone && ++k.d->actionCount >= k.t->actionsPerStance) {
        k.d->actionCount = 0;
        EndStance(k.r);
        ENEMY_SetAttributeSet(&k.r->chain, instance, 100, false);
        PHYSOB_TriggerEvent(instance, 94, 255, 0, nullptr);
    }
    // Cleared on every leave, so the mark set by Start covers just the run that set it.
    k.d->actionDone = 0;
    return true;
}

// --- BTNodeType10Action -----------------------------------------------------------------------

int16_t BTNodeType10Action::GetStartScore(Instance* instance) {
    Type10 k;
    if (!GetType10(instance, &k)) return -1;
    // For an enemy whose partner is flagged, turnFlag decides whose turn it is. Leaving this node
    // sets it to 1, which closes this path and opens BTNodeType10Control, and leaving that node
    // sets it back to 0.
    if (k.r->tactical.meterRising && !(ENEMY_IsPartnerFlagged(instance) && g_enemyType10Shared.turnFlag == 1))
        return -2;
    Instance* partner = Partner(k.d);
    // The second way in is through the partner: it must be in its stance and answer as busy, and
    // stanceWord must have been published as set by one of the pair's nodes.
    if (partner && PartnerInStance(partner) && INSTANCE_Query(partner, kQueryPartnerBusy) == 1 &&
        g_enemyType10Shared.stanceWord)
        return -2;
    return -1;
}

bool BTNodeType10Action::CanStart(Instance* instance) {
    Type10 k;
    if (!GetType10(instance, &k)) return false;
    PerceptionTarget* best = BestTarget(k.r);
    const EnemyAttackRecord* attack = EntryAttack(instance);
    if (!best || !attack) return false;
    Instance* partner = Partner(k.d);
    const bool busy = partner && INSTANCE_Query(partner, kQueryPartnerBusy) == 1;
    // Either enemy's part in the stance will do, but the target must also lie inside the arc of
    // the entry attack, measured from this enemy's aim point and rotation.
    return (k.r->tactical.meterRising || busy) &&
           AI_IsHeadingInArc(AimPoint(instance), instance->rotation, AimPoint(best->Target()), attack->arc);
}

void BTNodeType10Action::Start(Instance* instance) {
    Type10 k;
    if (!GetType10(instance, &k)) return;
    const EnemyAttackRecord* attack = EntryAttack(instance);
    if (!attack) return;
    PerceptionTarget* best = BestTarget(k.r);
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    // While something is carried, the attack goes through the use-object state and names combat
    // row 18 as its follow-up. Otherwise the same row is requested directly. In both cases a lost
    // target is replaced by the zero point rather than cancelling the attack.
    if (k.r->carrying) {
        ActionRequest use;
        // This is a row number stored in a pointer-sized argument, not an address, and must not be
        // dereferenced.
        const void* followUp = reinterpret_cast<const void*>(intptr_t(kRowCombatB));
        if (best)
            AI_InitActionRequestForTarget(&use, best, Secondary(k.r), attack, followUp, 0);
        else
            AI_InitActionRequestAtPoint(&use, zero, Secondary(k.r), attack, followUp, 0);
        const EnemyStateRequest d{&use, kRequestUseObject};
        k.r->stateMachine.RequestPrimary(instance, kRowUseObject, &d);
    } else {
        TargetRequest strike;
        if (best)
            AI_InitTargetRequest(&strike, best, attack, 0);
        else
            AI_InitPointRequest(&strike, zero, attack, 0);
        ENEMY_RequestStateKind10(instance, kRowCombatB, &strike);
    }
    // The bookkeeping follows the request: the attack's cooldown opens the second window, and the
    // condition bit matching the attack kind is cleared. Here kind 0 goes with bit 0 (0x1), and
    // BTNodeType10Attack pairs kind 12 with bit 12 (0x1000).
    k.r->tactical.SetSecondWindow(AI_Clock, attack->cooldown);
    k.r->tactical.conditionMasks[0] &= ~0x1u;
    k.r->tactical.lastAttackKind = 0;
    // Published for the other enemy of the pair, whose scores read it beside this one's meter.
    g_enemyType10Shared.stanceWord = k.r->tactical.meterRising;
}

// Reports the player's aim arriving and leaving, but only while the entry attack's own animation
// plays in its combat state and the state's end clock lies ahead.
void BTNodeType10Action::Continue(Instance* instance) {
    Type10 k;
    if (!GetType10(instance, &k) || !k.t) return;
    const EnemyAttackRecord* attack = EntryAttack(instance);
    if (!attack || !ENEMY_IsCurrentState(instance, 0, kRowCombatB)) return;
    if (reinterpret_cast<const void*>(k.r->anim.current[0]) != attack->animation.Get()) return;
    // The melee state keeps its end clock first in its block.
    const auto* ends = static_cast<const AiClock*>(ENEMY_GetStateBlock(instance, 0));
    if (!ends || !AI_Clock.IsBefore(*ends)) return;
    Instance* aimed = PLAYER_GetWeaponTargetInstance();
    // playerTurnWord works as a latch, 1 for not aimed at and 0 for aimed at, so the events go out
    // on changes and not on every call. From 1, the first aimed call posts 112 and 108 or 109 and
    // stores 0. Further aimed calls do nothing until the aim leaves, which stores 1 again.
    if (aimed == instance && k.d->playerTurnWord == 1) {
        k.d->playerTurnWord = 0;
        PHYSOB_TriggerEvent(instance, 112, 255, 0, nullptr);
        if (Instance* player = Player())
            PHYSOB_TriggerEvent(player, IsFirstOfPair(instance) ? 108 : 109, 255, 0, nullptr);
    } else if (aimed != instance && k.d->playerTurnWord == 0) {
        k.d->playerTurnWord = 1;
        PostLeftAim(instance);
    }
}

void BTNodeType10Action::Enter(Instance* instance, BehaviourNode*, bool) {
    Type10 k;
    if (!GetType10(instance, &k)) return;
    k.d->action = 1;
    // Starting at 1 means that a player who is already aiming when the node is entered still
    // produces the aimed event on the first call that qualifies.
    k.d->playerTurnWord = 1;
    k.d->playerTurn = 0;
    g_enemyType10Shared.stanceWord = k.r->tactical.meterRising;
}

bool BTNodeType10Action::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    Type10 k;
    if (!GetType10(instance, &k)) return true;
    // Hands the turn to BTNodeType10Control, whose first test needs this flag set.
    g_enemyType10Shared.turnFlag = 1;
    k.r->tactical.meter = 0.0f;
    if (k.r->tactical.meterRising) EndStance(k.r);
    k.d->action = 0;
    k.d->playerTurnWord = 1;
    // Posted whatever the latch held, so the aimed state ends with the node even when the attack
    // was cut short.
    PostLeftAim(instance);
    return true;
}

// --- BTNodeType10Attack -----------------------------------------------------------------------

int16_t BTNodeType10Attack::GetStartScore(Instance* instance) {
    Type10 k;
    if (!GetType10(instance, &k)) return -1;
    // A forced attack outranks every test below, including the held-attacks flag and the global
    // hold.
    if (k.d->forcedAttack) return 999;
    if (!k.r->tactical.meterRising) return -1;
    if (k.d->partnerFlag || (k.r->flags & kEnemyAttacksHeld)) return -1;
    PerceptionTarget* best = BestTarget(k.r);
    if (!best || !k.t || !k.t->attack) return -1;
    if (!AI_HasAllTargetMarks(best, 0x1000 | 0x2000 | 0x4000)) return -1;
    if (best->flags & 0x800) return -1;
    const EnemyAttackRecord* entry = EntryAttack(instance);
    // True once the entry attack's memory time has run out since the target was last seen: last
    // seen at 10 s with a memory of 5, it turns true at 15 s. Without an entry attack it stays
    // false.
    const bool remembered = entry && AI_Clock.HasReached(Plus(best->lastSeen, entry->memory));
    bool hold = false;
    // Mark 0x40 with the elapsed memory passes on its own. Failing that, mark 0x1 is required,
    // together with either 0x80 and the elapsed memory or 0x400 and the entry attack's top flag
    // bit. Flags 0x7041 before the memory has run out get past the 0x1 test but match neither of
    // those, so the score is -1.
    if ((best->flags & 0x40) && remembered) {
        hold = true;
    } else if (!(best->flags & 0x1)) {
        return -1;
    } else if ((best->flags & 0x80) && remembered) {
        hold = true;
    } else if ((best->flags & 0x400) && entry && (entry->flags & 0x80000000u)) {
        hold = true;
    }
    if (!hold) return -1;
    return AI_Clock.HasReached(AI_GlobalHoldUntil) ? -2 : -1;
}

bool BTNodeType10Attack::CanStart(Instance* instance) {
    Type10 k;
    if (!GetType10(instance, &k)) return false;
    PerceptionTarget* best = BestTarget(k.r);
    if (!best) return false;
    // A forced attack still needs a target, but skips the stance, the partner flag and the arc.
    if (k.d->forcedAttack) return true;
    if (!k.t || !k.t->attack) return false;
    const EnemyAttackRecord* entry = EntryAttack(instance);
    return k.r->tactical.meterRising && !k.d->partnerFlag && entry &&
           AI_IsHeadingInArc(AimPoint(instance), instance->rotation, AimPoint(best->Target()), entry->arc);
}

void BTNodeType10Attack::Start(Instance* instance) {
    Type10 k;
    if (!GetType10(instance, &k) || !k.t) return;
    // The choice is made before carryReady is cleared at the end. When the attack or target is
    // missing the method returns earlier, and carryReady stays set for a later start.
    const EnemyAttackRecord* attack = Attack(k.d->carryReady ? k.t->carryAttack : k.t->attack);
    PerceptionTarget* best = BestTarget(k.r);
    if (!attack || !best) return;
    TargetRequest strike;
    AI_InitTargetRequest(&strike, best, attack, 3);
    ENEMY_RequestStateKind10(instance, kRowCombatA, &strike);
    k.r->tactical.SetSecondWindow(AI_Clock, attack->cooldown);
    k.r->tactical.conditionMasks[0] &= ~0x1000u;
    k.r->tactical.lastAttackKind = 12;
    k.d->carryReady = 0;
}

bool BTNodeType10Attack::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (r && ENEMY_GetType10Data(&r->variant) && r->tactical.meterRising) EndStance(r);
    return true;
}

// --- BTNodeType10Control ----------------------------------------------------------------------

int16_t BTNodeType10Control::GetStartScore(Instance* instance) {
    Type10 k;
    if (!GetType10(instance, &k)) return -1;
    // The counterpart of the turn test in BTNodeType10Action: with the partner flagged, a set
    // turnFlag opens this node and a clear one opens the other.
    if (k.r->tactical.meterRising && ENEMY_IsPartnerFlagged(instance) && g_enemyType10Shared.turnFlag) return -2;
    Instance* partner = Partner(k.d);
    const EnemyRecord* p = ENEMY_GetRecord(partner);
    if (p && p->tactical.meterRising && p->tree.GetActiveNodeType() == 51 && g_enemyType10Shared.stanceWord)
        return -2;
    return -1;
}

void BTNodeType10Control::Start(Instance* instance) {
    Type10 k;
    const Type10Block* b = Block(instance);
    if (!GetType10(instance, &k) || !b) return;
    // With an active partner the two first come together: this enemy walks to the partner in phase
    // 0, and clockC limits how long that may take. Without one the walk is skipped, and the node
    // begins with the animation that would follow it.
    if (ENEMY_IsPartnerActive(instance)) {
        k.r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        Instance* partner = Partner(k.d);
        MoveToward(instance, k.r, partner->position, partner);
        phase = 0;
        clockC = AI_Clock;
    } else {
        Wait(instance, b->animations[0], 0);
        phase = k.d->partnerFlag ? 1 : 2;
    }
}

// Phases 0, 3, 6 and 8 are advanced or ended here, by distance, arc and clocks. Phases 1, 2 and 5
// only turn the enemy and wait for the animation-end message in HandleMessage, which moves 1 to 3,
// 2 to 8 and 5 to 6. Phases 4 and 7 have no case, so nothing new is requested from the switch in
// them.
void BTNodeType10Control::Continue(Instance* instance) {
    Type10 k;
    const Type10Block* b = Block(instance);
    if (!GetType10(instance, &k) || !b) return;
    PerceptionTarget* best = BestTarget(k.r);
    switch (phase) {
        case 0: {
            Instance* partner = ENEMY_IsPartnerActive(instance) ? Partner(k.d) : nullptr;
            if (partner) {
                Vector to = partner->position;
                to.Sub(instance->position);
                // Lengths are compared squared to spare a square root: an arrivalDistance of 200
                // is tested as 40000. The wait goes on while the partner is farther than that and
                // joinSeconds have not passed, so a blocked walk cannot hold the node in this
                // phase.
                if (MATH_VectorLengthSquared(to) > b->arrivalDistance * b->arrivalDistance &&
                    AI_Clock.IsBefore(PlusSeconds(clockC, b->joinSeconds)))
                    break;
            }
            // partnerArrived makes the two take different parts. An enemy that reaches the last
            // branch records its arrival and takes phase 2. A flagged enemy that finds the arrival
            // recorded uses it up and takes phase 1, as does one whose partner is gone or whose
            // partner-variant test fails.
            if (!partner || !ENEMY_IsPartnerVariantFlagged(instance) ||
                (k.d->partnerFlag && g_enemyType10Shared.partnerArrived)) {
                g_enemyType10Shared.partnerArrived = 0;
                Wait(instance, b->animations[0], 0);
                phase = 1;
            } else {
                g_enemyType10Shared.partnerArrived = 1;
                Wait(instance, b->animations[1], 0);
                phase = 2;
            }
            break;
        }
        case 1:
        case 2:
            if (best)
                ENEMY_TurnTowardHeading(instance, MATH_HeadingBetweenPoints(instance->position, best->Target()->position),
                                        b->turnRate);
            break;
        case 3:
            // Tried again on each call until the target is inside the arc and the request is
            // accepted. Only then does the phase become 4, which stops the attack from being
            // requested a second time.
            if (const EnemyAttackRecord* attack = Attack(b->attack))
                if (best &&
                    AI_IsHeadingInArc(instance->position, instance->rotation, best->Target()->position, attack->arc) &&
                    ENEMY_RequestAttackOrUse(instance, best, nullptr, nullptr, attack, Secondary(k.r), kRowCombatB, 0,
                                             0, 0))
                    phase = 4;
            break;
        case 5:
            // The goal is the target's own heading plus a tuned offset in degrees, not the
            // direction toward the target. An offset of 180 gives the target's heading plus pi.
            if (best)
                ENEMY_TurnTowardHeading(instance, best->Target()->rotation.z + b->headingOffset * kMathRadiansPerDegree,
                                        b->carryTurnRate);
            break;
        case 6:
            if (PlusSeconds(clockA, b->holdSeconds).IsBefore(AI_Clock)) ENEMY_InterruptBehaviour(instance, true);
            break;
        case 8: {
            // Stays as long as the partner is still in its node of type 51, with lingerSeconds
            // from clockB as the upper limit.
            const EnemyRecord* p = ENEMY_GetRecord(Partner(k.d));
            if (!p || p->tree.GetActiveNodeType() != 51 || PlusSeconds(clockB, b->lingerSeconds).IsBefore(AI_Clock))
                ENEMY_InterruptBehaviour(instance, true);
            break;
        }
        default: break;
    }
    // Runs after the switch whatever the phase: while the grab lasts, the instance in holder is
    // placed on this enemy's tuned segment. When the segment has no position, the instance stays
    // where it was.
    if (k.d->partnerFlag && k.d->grabbed && k.t)
        if (Instance* holder = INSTANCE_RefGet(&k.d->holder)) {
            Vector at;
            if (INSTANCE_GetSegmentPosition(instance, k.t->segments[1], &at)) INSTANCE_SetPosition(holder, at);
        }
}

void BTNodeType10Control::Enter(Instance* instance, BehaviourNode*, bool) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (r && ENEMY_GetType10Data(&r->variant)) g_enemyType10Shared.stanceWord = r->tactical.meterRising;
}

bool BTNodeType10Control::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    Type10 k;
    if (!GetType10(instance, &k)) return true;
    // Gives the turn back to BTNodeType10Action for an enemy whose partner is flagged.
    g_enemyType10Shared.turnFlag = 0;
    k.d->carryReady = 0;
    k.r->tactical.meter = 0.0f;
    if (k.r->tactical.meterRising) EndStance(k.r);
    return true;
}

// Serves the carry and throw exchange as well as the phases. Only the charge trigger is answered
// with true; the other messages are handled and still reported as false.
bool BTNodeType10Control::HandleMessage(Instance* instance, uint32_t id, const void* data) {
    Type10 k;
    if (!GetType10(instance, &k)) return false;
    const Type10Block* b = Block(instance);
    switch (id) {
        case kMsgLetGo:
            k.d->grabbed = 0;
            return false;
        case kMsgType10Throw: {
            // A throw needs both the ready carry and the partner flag. The flag is cleared below,
            // so a repeated message ends here.
            if (!k.d->carryReady || !k.d->partnerFlag) return false;
            k.d->grabbed = 0;
            k.d->partnerFlag = 0;
            k.d->throwClock = AI_Clock;
            if (Instance* carried = INSTANCE_RefGet(&k.d->carried)) {
                // The body is created first because the steps below read it from the instance. The
                // instance is then detached and woken, and after that its matrix is copied into
                // the body, so the body starts from where the detached instance stands. The spin
                // is added only when the tuning is present.
                PHYS_CreateInstanceBody(carried, 0, nullptr, nullptr);
                INSTANCE_Detach(carried);
                INSTANCE_FreeModelPoints(instance);
                MSG_Post<kMsgResume>(carried);
                MSG_Post<kMsgWakeBody>(carried, 1);
                if (RigidBody* body = carried->physicsBody) {
                    PHYS_SetBodyFromMatrix(body, carried);
                    if (k.t)
                        PHYS_SetBodyAngularVel(body, Vector(k.t->throwSpin[0], k.t->throwSpin[1], k.t->throwSpin[2], 0.0f));
                }
                AI_AddToProximitySet(carried);
                HeldRequest(k.r, [&] {
                    if (b) Wait(instance, b->animations[5], 1);
                });
                phase = 7;
            }
            // The grabbed instance is released even when nothing was carried, so it does not stay
            // anchored to an enemy that has stopped holding it.
            if (Instance* holder = INSTANCE_RefGet(&k.d->holder)) {
                MSG_Post<kMsgHoldAnchor>(holder, 0);
                MSG_Post<kMsgLetGo>(holder, 0);
            }
            return false;
        }
        case kMsgPairOffer: {
            const auto* pair = static_cast<const InstancePairMessage*>(data);
            Instance* by = pair ? ENEMY_MessageInstance(pair->second.Raw()) : nullptr;
            if (!by) return false;
            // The offer is accepted only while the carry is ready: the offered instance is
            // remembered and anchored, and Continue then moves it along. Otherwise it is told at
            // once to let go.
            if (k.d->carryReady) {
                k.d->grabbed = 1;
                INSTANCE_RefSet(&k.d->holder, by);
                MSG_Post<kMsgHoldAnchor>(by, 1);
            } else {
                MSG_Post<kMsgLetGo>(by, 0);
            }
            return false;
        }
        case kMsgChargeTrigger:
            // carryReady has to be set here before a pair offer or a throw can succeed, since both
            // test it.
            k.d->carryReady = 1;
            k.d->carryClock = AI_Clock;
            HeldRequest(k.r, [&] {
                if (b) Wait(instance, b->animations[3], 0);
            });
            phase = 5;
            return true;
        case kMsgAnimEnd: {
            // An animation can end while another leaf is active, and the phase left over from an
            // earlier run must not react to it.
            if (k.r->tree.GetActiveNodeType() != type || !b) return false;
            PerceptionTarget* best = BestTarget(k.r);
            // Without a target phase 1 is kept, since there is nowhere to move.
            if (phase == 1 && best) {
                HeldRequest(k.r, [&] { MoveToward(instance, k.r, best->Target()->position, best->Target()); });
                phase = 3;
            } else if (phase == 2) {
                HeldRequest(k.r, [&] { Wait(instance, b->animations[2], 0); });
                // The clock is stamped at the change of phase because Continue measures
                // lingerSeconds from it in phase 8. clockA does the same for holdSeconds in phase
                // 6.
                clockB = AI_Clock;
                phase = 8;
            } else if (phase == 5) {
                HeldRequest(k.r, [&] { Wait(instance, b->animations[4], 0); });
                clockA = AI_Clock;
                phase = 6;
            }
            return false;
        }
        default: return false;
    }
}

// --- Type 11 ----------------------------------------------------------------------------------

namespace {

constexpr int32_t kRowIdle = 2;
constexpr int32_t kRowCombatTurn = 17;
constexpr int32_t kRowCombatC = 20;
constexpr int32_t kRowCombatPause = 22;
constexpr int32_t kRowType11A = 68;
constexpr int32_t kRowType11Combat = 71;
constexpr int32_t kPlayerHeldState = 54;

using Type11 = TypeView<EnemyType11Data, TuningType11>;

bool GetType11(Instance* instance, Type11* out) {
    *out = View<EnemyType11Data, TuningType11>(instance, ENEMY_GetType11Data, 248);
    return out->d != nullptr;
}

// Looks at channel 0 only, the channel that the attack requests below also use.
bool ChannelHoldsAny(Instance* instance, std::initializer_list<int32_t> rows) {
    for (int32_t row : rows)
        if (ENEMY_IsCurrentState(instance, 0, row)) return true;
    return false;
}

bool IsSpecialAttack(const Type11& k, const EnemyAttackRecord* attack) {
    if (!k.t || !attack) return false;
    // Compares record addresses and not contents, so two records with equal values still count as
    // different attacks.
    for (const Ptr32<uint8_t>& s : k.t->special)
        if (Attack(s) == attack) return true;
    return false;
}

}  // namespace

// Draws one record with a chance in proportion to its weight, using running sums. With weights 10,
// 30 and 20 and the second still cooling down, the sums are 10, 10 and 30: draws 0 to 9 take the
// first and 10 to 29 the third. records and clocks are parallel arrays, and a null record is
// skipped.
const EnemyAttackRecord* AI_PickWeightedAttack(const EnemyAttackRecord* const* records, int32_t count, AiClock* clocks) {
    int32_t sums[16];
    // Matches the size of sums. Entries past the sixteenth take no part in the draw.
    if (count > 16) count = 16;
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (records[i] && clocks[i].IsBefore(AI_Clock)) {
            sum += records[i]->weight;
            // Every record that entered the draw is put off by one second, drawn or not, so a
            // losing record does not come up again at once. The winner's clock is then overwritten
            // with its own drawCooldown.
            clocks[i] = Plus(AI_Clock, 1);
        }
        sums[i] = sum;
    }
    // With nothing ready, or only zero weights, there is nothing to draw, and the remainder below
    // would divide by 0.
    if (sum <= 0) return nullptr;
    const int32_t r = RAND_Next() % sum;
    for (int32_t i = 0; i < count; ++i)
        if (sums[i] > r) {
            // A skipped record repeats the sum before it, so an earlier entry would already have
            // matched. The record reached here is therefore one that was ready.
            clocks[i] = Plus(AI_Clock, records[i]->drawCooldown);
            return records[i];
        }
    return nullptr;
}

int16_t BTNodeType11Combat::GetStartScore(Instance* instance) {
    Type11 k;
    if (!GetType11(instance, &k)) return -1;
    PerceptionTarget* best = BestTarget(k.r);
    if (!best || k.d->interrupt || k.d->hold) return -1;
    // After a second forced order the target must also be seen clearly before combat may open.
    if (k.r->forcedOrderSecond && !(best->flags & kTargetSeenClear)) return -1;
    if (k.r->flags & kEnemyAttacksHeld) return -1;
    return AI_Clock.HasReached(AI_GlobalHoldUntil) ? -2 : -1;
}

// Settles which attack comes next and leaves it in chosenAttack for Start. The order is a
// priority: a queued attack, the forced one against a held player, the stance's combat state, then
// a weighted draw from the special or the normal attacks.
bool BTNodeType11Combat::CanStart(Instance* instance) {
    Type11 k;
    if (!GetType11(instance, &k) || !k.t) return false;
    if (ChannelHoldsAny(instance, {kRowCombatA, kRowCombatTurn, kRowCombatB, kRowCombatC, kRowCombatPause,
                                   kRowType11Combat}))
        return false;
    if (k.d->specialMode && AI_Clock.IsBefore(k.d->specialEnd)) return false;
    // The queued attack moves over and the queue is emptied, so it is used once. It skips the rest
    // time and the usability test below.
    if (k.d->queuedAttack) {
        k.d->chosenAttack = k.d->queuedAttack;
        k.d->queuedAttack = nullptr;
        return true;
    }
    if (PLAYER_TopStateIndex() == kPlayerHeldState && AI_Clock.IsAfter(k.d->specialAttackClock)) {
        k.d->chosenAttack = Attack(k.t->forced);
        return true;
    }
    if (k.d->chosenAttack) {
        // The previous attack decides the pause before the next one: with the window started at 20
        // s and a rest of 3, starts are refused until 23 s.
        if (Plus(k.r->tactical.windowStart, k.d->chosenAttack->rest).IsAfter(AI_Clock)) return false;
        if (k.d->interrupt || k.d->hold || k.d->guardMode) return false;
    }
    // Cleared so that the ways out below that draw nothing leave no old attack behind for Start to
    // repeat.
    k.d->chosenAttack = nullptr;
    PerceptionTarget* best = BestTarget(k.r);
    if (!best) return false;
    if (k.r->tactical.meterRising && !k.d->specialMode && !k.d->guardMode) {
        if (ENEMY_IsCurrentState(instance, 0, kRowType11Combat)) return true;
        // In the stance the combat state is requested from here instead of from Start.
        // chosenAttack is null at this point, so Start finds nothing to launch and returns.
        k.d->combatPhase = 1;
        k.d->combatByte = 0;
        k.d->combatLoops = 0;
        k.r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ENEMY_RequestStateOnChannel(instance, 0, kRowType11Combat);
        return true;
    }
    if (k.d->specialMode) {
        const EnemyAttackRecord* special[3] = {Attack(k.t->special[0]), Attack(k.t->special[1]), Attack(k.t->special[2])};
        // The first six clocks belong to the normal attacks, so the three special ones begin at
        // offset 6.
        k.d->chosenAttack = AI_PickWeightedAttack(special, 3, k.d->clocks + 6);
        return k.d->chosenAttack && k.d->specialCharges > 0;
    }
    if (!k.d->guardMode) {
        // The position in this list also picks the clock, so reordering it would exchange the
        // cooldowns of the attacks.
        const EnemyAttackRecord* normal[6] = {Attack(k.t->normalA),    Attack(k.t->normalB),    Attack(k.t->normalC[0]),
                                         Attack(k.t->normalC[1]), Attack(k.t->normalC[2]), Attack(k.t->normalC[3])};
        k.d->chosenAttack = AI_PickWeightedAttack(normal, 6, k.d->clocks);
    }
    // In guard mode no draw was made, so chosenAttack is still null and the start is refused.
    return k.d->chosenAttack &&
           ENEMY_IsAttackUsable(instance, instance->position, best->Target()->position, k.d->chosenAttack);
}

void BTNodeType11Combat::Start(Instance* instance) {
    Type11 k;
    if (!GetType11(instance, &k) || !k.d->chosenAttack) return;
    // A forced order that is pending and unexpired is used up here. Accept-any is raised only when
    // channel 0 is empty or its state has a priority below 5, so a state of priority 5 or more
    // keeps its own rules.
    if (k.r->forcedOrderPending && g_gameTracker.gameTimeMs < k.r->forcedOrderExpiry) {
        EnemyStateChannel& c = k.r->stateMachine.channels[0];
        if (c.current < 0 || ENEMY_GetStateRow(c.current).priority < 5) c.flags |= kChannelAcceptAny;
        k.r->forcedOrderPending = 0;
        k.r->forcedOrderExpiry = g_gameTracker.gameTimeMs;
    }
    // Only the normalB attack asks whether the player stands in the tuned rectangle; for the
    // others the argument is false.
    const bool inRect = k.t && k.d->chosenAttack == Attack(k.t->normalB) && Player() &&
                        AI_PointInTunedRect(reinterpret_cast<const uint8_t*>(k.t), Player()->position);
    // The cooldown window opens only when the request was accepted, so a refused attack does not
    // cost its cooldown.
    if (ENEMY_RequestAttackOrUse(instance, BestTarget(k.r), nullptr, nullptr, k.d->chosenAttack, Secondary(k.r),
                                 kRowCombatB, 0, inRect, 0))
        k.r->tactical.SetSecondWindow(AI_Clock, k.d->chosenAttack->cooldown);
    k.r->tactical.lastAttackKind = 10;
}

bool BTNodeType11Combat::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    Type11 k;
    // A special attack's charge is paid on leaving. That works because Start keeps chosenAttack in
    // place, so it still names the attack that ran.
    if (GetType11(instance, &k) && IsSpecialAttack(k, k.d->chosenAttack)) --k.d->specialCharges;
    return true;
}

int16_t BTNodeType11Idle::GetStartScore(Instance* instance) {
    Type11 k;
    return GetType11(instance, &k) && k.d->specialMode ? -2 : -1;
}

bool BTNodeType11Idle::CanContinue(Instance* instance) {
    Type11 k;
    return GetType11(instance, &k) && k.d->specialMode;
}

void BTNodeType11Idle::Start(Instance* instance) {
    Type11 k;
    if (!GetType11(instance, &k)) return;
    k.d->busy = 1;
    // The state is requested only from the idle or pause rows, so an attack still playing on
    // channel 0 is not replaced. busy is set in either case.
    if (ChannelHoldsAny(instance, {kRowIdle, kRowCombatPause})) ENEMY_RequestState(instance, kRowType11A);
}

int16_t BTNodeType11Guard::GetStartScore(Instance* instance) {
    Type11 k;
    return GetType11(instance, &k) && k.d->guardMode ? -2 : -1;
}

bool BTNodeType11Guard::CanStart(Instance* instance) {
    Type11 k;
    return GetType11(instance, &k) && k.d->guardMode;
}

bool BTNodeType11Guard::CanContinue(Instance* instance) {
    return CanStart(instance);
}

// Sets busy again on each call, while BTNodeType11Guard55 clears it the same way. The flag thus
// follows whichever of the two is running.
void BTNodeType11Guard::Continue(Instance* instance) {
    Type11 k;
    if (GetType11(instance, &k)) k.d->busy = 1;
}

// Open only when both modes are off, so it never competes with the guard or idle nodes. Those two
// test a single mode each and both answer -2 when both modes are set.
int16_t BTNodeType11Guard55::GetStartScore(Instance* instance) {
    Type11 k;
    if (!GetType11(instance, &k)) return -1;
    return k.d->guardMode || k.d->specialMode ? -1 : -2;
}

bool BTNodeType11Guard55::CanStart(Instance* instance) {
    Type11 k;
    return GetType11(instance, &k) && !k.d->guardMode && !k.d->specialMode;
}

bool BTNodeType11Guard55::CanContinue(Instance* instance) {
    return CanStart(instance);
}

// Clears busy at once instead of leaving it set until the first Continue.
void BTNodeType11Guard55::Start(Instance* instance) {
    Continue(instance);
}

void BTNodeType11Guard55::Continue(Instance* instance) {
    Type11 k;
    if (GetType11(instance, &k)) k.d->busy = 0;
}

// --- Type 12 ----------------------------------------------------------------------------------


namespace {

constexpr int32_t kRowReaction = 65;
constexpr int32_t kRowType12Action = 72;
constexpr int32_t kAttributeSetSpecial = 102;
// The strafe's blend moves by this much per second of frame time.
constexpr float kStrafeBlendRate = 0.04f;

using Type12 = TypeView<EnemyType12Data, TuningType12>;

bool GetType12(Instance* instance, Type12* out) {
    *out = View<EnemyType12Data, TuningType12>(instance, ENEMY_GetTypeVariant4, 252);
    return out->t != nullptr;
}

Vector Load3(const float* v) {
    return Vector(v[0], v[1], v[2], 0.0f);
}

void Store3(float* out, const Vector& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The result is the squared distance, good for comparing distances but not for use as a length.
float Distance2(const Vector& a, const Vector& b) {
    Vector d = a;
    d.Sub(b);
    return MATH_VectorLengthSquared(d);
}

// p + normalize(p - player) x distance.
Vector Beyond(const Vector& p, const Vector& player, float distance) {
    // With the player at (0, 0, 0), p at (300, 400, 0) and a distance of 100, the direction is
    // (0.6, 0.8) and the result (360, 480), so p lies between the player and the new point.
    Vector d = p;
    d.Sub(player);
    d.w = 0.0f;
    d.Normalize();
    d.Scale(distance);
    Vector out = p;
    out.Add(d);
    out.w = 0.0f;
    return out;
}

void SetAcceptAny(EnemyRecord* r) {
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
}

void RequestAction(Instance* instance, EnemyRecord* r) {
    // The flag goes up before the request, so whatever occupies channel 0 is already marked as
    // replaceable when the request arrives.
    SetAcceptAny(r);
    ENEMY_RequestState(instance, kRowType12Action);
}

// The corner markers' positions; false when one cannot be placed.
bool Corners(Instance* instance, const TuningType12* t, Vector out[4]) {
    // On failure the array may be partly filled, so its contents count only after a true result.
    for (int32_t i = 0; i < 4; ++i)
        if (!MARKER_GetWorldPosition(&out[i], t->corners[i], instance->unitId)) return false;
    return true;
}

// The corner nearest to (or farthest from) the player; a later corner
// replaces the current one only when strictly nearer (farther).
int32_t PickCorner(const Vector corners[4], const Vector& player, bool farthest) {
    int32_t best = 0;
    float bestD = Distance2(corners[0], player);
    for (int32_t i = 1; i < 4; ++i) {
        const float d = Distance2(corners[i], player);
        if (farthest ? d > bestD : d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

// A scratch copy of another node class, run on the enemy's behalf: the real
// node stays the requesting node, and no tree pointer keeps the scratch
// node once it is gone.
class ScratchRun {
public:
    ScratchRun(EnemyRecord* r, BehaviourNode* real) : tree(r->tree), real(real) {}
    void Start(BehaviourNode& scratch, Instance* instance) {
        // Set before Start because the scratch node makes its state requests from there, and those
        // have to be charged to the real node.
        tree.requesting = real;
        scratch.Start(instance);
        // Start may have left the scratch node's address in any of these four. The scratch is a
        // local of the calling case, so an address left behind would dangle as soon as that case
        // ends.
        for (BehaviourNode** p : {&tree.requesting, &tree.pendingLeaf, &tree.currentLeaf, &tree.active})
            if (*p == &scratch) *p = real;
    }
    bool StartIfAble(BehaviourNode& scratch, Instance* instance) {
        if (!scratch.CanStart(instance)) return false;
        Start(scratch, instance);
        return true;
    }

private:
    BehaviourTree& tree;
    BehaviourNode* real;
};

// The node has had nothing but its type number filled in. A class that needs more is set up by the
// caller, as the tactical move is with InitBase.
template <class T>
T Scratch(int16_t type) {
    T node;
    node.type = type;
    return node;
}

// The byte the enemy's held weapon is given just before its attack.
void SignalHeldWeapon(EnemyRecord* r) {
    if (WeaponRecord* weapon = PHYSOB_WeaponRecord(INSTANCE_RefGet(&r->carry[0].child))) weapon->attackSignal = 255;
}

// The prologue both routines share: the player's motion, and whether the
// enemy's main channel is busy or fighting.
struct Type12Frame {
    bool busy;
    bool fighting;
};

Type12Frame Type12Prologue(const Type12& k, Instance* player) {
    // Only the horizontal motion is kept: 10 units in 0.05 s are stored as 200 units per second.
    // topSpeed can only rise here.
    if (player) {
        Vector moved = player->position;
        moved.Sub(player->previousPosition);
        const float seconds = AI_FrameSeconds();
        // A frame of no time gives no velocity rather than a division by 0.
        const Vector v = seconds > 0.0f ? Vector(moved.x / seconds, moved.y / seconds, 0.0f, 0.0f)
                                        : Vector(0.0f, 0.0f, 0.0f, 0.0f);
        Store3(k.d->playerVelocity, v);
        const float speed = MATH_VectorLengthXY(v);
        if (speed > k.d->topSpeed) k.d->topSpeed = speed;
    }
    const EnemyStateChannel& c = k.r->stateMachine.channels[0];
    // A channel marked accept-any counts as free at once, even though its old state is still
    // current. Combat row 20 is the exception and counts as fighting whatever the flag says.
    const bool flagClear = !(c.flags & kChannelAcceptAny);
    Type12Frame f;
    f.busy = c.current >= 0 && c.current != kRowIdle && flagClear;
    f.fighting = (flagClear && (c.current == kRowCombatA || c.current == kRowCombatTurn || c.current == kRowCombatB ||
                                c.current == kRowCombatPause)) ||
                 c.current == kRowCombatC;
    return f;
}

bool Type12Held() {
    return (g_gameTracker.gameFlags2 & GAMEFLAG2_SEQUENCE) || QENCine_IsStreamPlaying() || QENCine_IsCineActive();
}

void NotePlayer(EnemyRecord* r, Instance* player) {
    // The old targets go first, so the player is the sole target noted afterwards. Without a
    // player the list simply stays cleared. The aim point is set 400 units above the player's
    // position.
    r->perception.ClearTargets();
    if (!player) return;
    Vector aim = player->position;
    aim.z += 400.0f;
    r->perception.NoteTarget(player, player->position, aim, true);
}

// The strafe around the chosen marker: blend 0 stands beyond the marker,
// 1 beside it by the side offset.
void Strafe(Instance* instance, const Type12& k, Instance* player, float direction) {
    if (!player) return;
    const Vector marker = Load3(k.d->chosenMarker);
    Vector d = marker;
    d.Sub(player->position);
    d.w = 0.0f;
    d.Normalize();
    Vector side;
    MATH_CrossProduct(&side, d, Vector(0.0f, 0.0f, 1.0f, 0.0f));
    // base lies past the marker on the side away from the player, and target is the same point
    // moved sideways. The sign of sideOffset, drawn when phase 5 begins, decides to which side.
    Vector base = d;
    base.Scale(k.t->beyond);
    base.Add(marker);
    Vector target = side;
    target.Scale(k.d->sideOffset);
    target.Add(base);
    // direction is 1 to swing out and -1 to come back, and the clamp holds the blend at either
    // end. The cosine eases the motion: a blend of 0.25 gives about 0.15, 0.5 gives 0.5, and 0.75
    // about 0.85.
    k.d->blend = std::clamp(k.d->blend + direction * AI_FrameSeconds() * kStrafeBlendRate, 0.0f, 1.0f);
    const float e = 0.5f - 0.5f * std::cos(k.d->blend * kMathPi);
    Vector at;
    MATH_LerpPoint(target, base, e, &at);
    at.z = k.t->liftHeight;
    at.w = 0.0f;
    // Arms once, when the enemy is nearly back behind the marker, and starts the wait before it
    // may swing out again. Without the strafeArmed test the clock would be pushed on with each
    // call and never run out.
    if (!k.d->strafeArmed && k.d->blend < 0.2f) {
        k.d->strafeArmed = 1;
        k.d->clockC = PlusSeconds(AI_Clock, k.t->sideDelay[0]);
    }
    INSTANCE_SetPosition(instance, at);
    ENEMY_TurnTowardPoint(instance, player->position, 5.0f / float(kAiTicksPerSecond));
}

void PlayStrafeAnimation(Instance* instance, const Type12& k, bool busy) {
    // Asked for only when another animation is playing, so the running one is not restarted on
    // each call.
    if (!busy && ENEMY_GetPlayingAnim(instance, 0) != k.t->animations[0])
        ENEMY_SetRequestedAnim(instance, k.t->animations[0], 0, true);
}

}  // namespace

// Writes a new goal by one of three rules and then requests the type 12 action. Without a player,
// with a corner that cannot be placed, or with no clear point under rule 1, it returns early: the
// goal stays as it was and nothing is requested.
void ENEMY_Type12PickMovePoint(Instance* instance, int32_t rule) {
    Type12 k;
    Instance* player = Player();
    if (!GetType12(instance, &k) || !player) return;
    switch (rule) {
        case 0: {
            Vector corners[4];
            if (!Corners(instance, k.t, corners)) return;
            const Vector marker = corners[PickCorner(corners, player->position, true)];
            // Kept besides the goal because Strafe later moves around this very marker.
            Store3(k.d->chosenMarker, marker);
            Vector goal = Beyond(marker, player->position, k.t->beyond);
            goal.z = k.t->liftHeight;
            Store3(k.d->goal, goal);
            break;
        }
        case 1: {
            // Four points around the player, with offsets taken from the player's heading: at 45
            // degrees and a radius of 100 they lie about 70.7 units away along x and y, one for
            // each pair of signs.
            const float rc = k.t->quarterRadius * std::cos(player->rotation.z);
            const float rs = k.t->quarterRadius * std::sin(player->rotation.z);
            const float dx[4] = {rc, rc, -rc, -rc};
            const float dy[4] = {rs, -rs, rs, -rs};
            const Vector from(player->position.x, player->position.y, k.t->liftHeight, 0.0f);
            bool tried[4] = {false, false, false, false};
            bool found = false;
            for (int32_t n = 0; n < 4 && !found; ++n) {
                int32_t i;
                // Redraws until it hits an untried point. The outer loop runs at most four times
                // and each pass uses up one point, so an untried one is left whenever this loop
                // starts.
                do i = RAND_Next() & 3;
                while (tried[i]);
                tried[i] = true;
                const Vector candidate(player->position.x + dx[i], player->position.y + dy[i],
                                       player->position.z + k.t->liftHeight, 0.0f);
                RayHit hit;
                // A point is taken only when the segment to it from the lifted position over the
                // player hits nothing in the world.
                if (!PHYS_SegmentHitsWorld(g_gameWorld, &hit, from, candidate, nullptr, nullptr, 255)) {
                    Store3(k.d->goal, candidate);
                    found = true;
                }
            }
            if (!found) return;
            break;
        }
        case 2: {
            Vector corners[4];
            if (!Corners(instance, k.t, corners)) return;
            int32_t best = 255;
            float bestD = 0.0f;
            Vector bestPoint{};
            for (int32_t i = 0; i < 4; ++i) {
                // Leaves out the edge used last, so the enemy changes edges from one call to the
                // next. A lastEdge of 255 matches no index and makes all four available.
                if (i == k.d->lastEdge) continue;
                // The middle of the edge from corner i to the next, where the mask wraps corner 3
                // back to corner 0. Corners at (0, 0) and (100, 0) give (50, 0).
                Vector m = corners[i];
                m.Add(corners[(i + 1) & 3]);
                m.Scale(0.5f);
                m.w = 0.0f;
                const Vector candidate = Beyond(m, player->position, k.t->beyond);
                const float d = Distance2(candidate, player->position);
                if (d > bestD) {
                    best = i;
                    bestD = d;
                    bestPoint = candidate;
                }
            }
            // 255 means that no edge was picked: the old goal stays, and storing it in lastEdge
            // opens all four edges to the next call.
            if (best != 255) Store3(k.d->goal, bestPoint);
            k.d->lastEdge = uint8_t(best);
            break;
        }
        default: return;
    }
    RequestAction(instance, k.r);
}

bool ENEMY_CanStartAttackA(Instance* instance) {
    // The node is a throwaway used only for its test, so anything CanStart keeps in the node
    // itself is gone when this returns. A caller that wants the attack builds another one.
    BTNodeCombatA attack = Scratch<BTNodeCombatA>(2);
    return attack.CanStart(instance);
}

int16_t BTNodeType12Action::GetStartScore(Instance* instance) {
    Type12 k;
    return GetType12(instance, &k) && k.d->actionRequest ? -2 : -1;
}

void BTNodeType12Action::Start(Instance* instance) {
    Type12 k;
    if (GetType12(instance, &k)) RequestAction(instance, k.r);
}

void BTNodeType12Action::Enter(Instance* instance, BehaviourNode*, bool newly) {
    Type12 k;
    if (!GetType12(instance, &k)) return;
    Instance* player = Player();
    Vector corners[4];
    if (newly && player && Corners(instance, k.t, corners)) {
        // Picks the nearest corner, whereas rule 0 of ENEMY_Type12PickMovePoint picks the
        // farthest.
        Vector goal = Beyond(corners[PickCorner(corners, player->position, false)], player->position, k.t->beyond);
        goal.z = k.t->liftHeight;
        Store3(k.d->goal, goal);
    }
    // The request is used up on entry even when no goal could be set, which closes the score
    // again.
    k.d->actionRequest = 0;
}

int16_t BTNodeType12Combat::GetStartScore(Instance* instance) {
    Type12 k;
    if (!GetType12(instance, &k)) return -1;
    // mode divides the fight between two nodes: 0 opens this one, and any other value opens
    // BTNodeType12Combat60.
    return k.d->mode ? -1 : -2;
}

// Runs one step of a cycle per call. Phase 8 attacks, 1 and 2 travel behind the farthest corner, 3
// waits, 4 and 5 strafe there, 6 and 7 travel to a point around the player, and then 8 follows
// again. The phase lives in the variant record and is shared with BTNodeType12Combat60, which
// gives the numbers other meanings.
void BTNodeType12Combat::Start(Instance* instance) {
    Type12 k;
    if (!GetType12(instance, &k)) return;
    Instance* player = Player();
    const Type12Frame f = Type12Prologue(k, player);
    k.r->tactical.meter = 0.0f;
    k.r->anim.flags &= ~kAnimRestart0;
    // During a sequence or cinematic the cycle is put back to 0, so it begins afresh afterwards,
    // with the player noted again as target.
    if (Type12Held()) {
        k.d->phase = 0;
        return;
    }
    EnemyType12Data* d = k.d;
    const TuningType12* t = k.t;
    ScratchRun scratch(k.r, this);
    switch (d->phase) {
        case 0:
            SetAcceptAny(k.r);
            d->phase = 8;
            // clockA limits the attack phase here and is used again for the whole strafe, phases 4
            // and 5 together. It therefore has to be stamped on each entry to phase 8 or to the
            // strafe.
            d->clockA = PlusSeconds(AI_Clock, t->attackSeconds);
            NotePlayer(k.r, player);
            break;
        case 1:
            ENEMY_Type12PickMovePoint(instance, 0);
            d->phase = 2;
            break;
        case 2:
            if (!f.busy) {
                d->phase = 3;
                d->clockB = PlusSeconds(AI_Clock, t->strafeDelay);
                SetAcceptAny(k.r);
            }
            break;
        case 3:
            if (AI_Clock.IsAfter(d->clockB)) {
                d->phase = 4;
                d->clockA = PlusSeconds(AI_Clock, t->strafeSeconds);
                d->strafeArmed = 0;
                SetAcceptAny(k.r);
                ENEMY_SetRequestedAnim(instance, t->animations[0], 0, true);
                d->blend = 0.0f;
            }
            break;
        case 4:
            PlayStrafeAnimation(instance, k, f.busy);
            // The end of the strafe is tested before anything else but waits for a running fight,
            // so an attack is not cut off by the clock.
            if (!f.fighting && AI_Clock.IsAfter(d->clockA)) {
                d->phase = 6;
                break;
            }
            // clockC holds a wait of this strafe only once Strafe has armed it, hence the test of
            // strafeArmed before the clock is read.
            if (!f.busy && d->strafeArmed && AI_Clock.IsAfter(d->clockC)) {
                d->phase = 5;
                d->sideChanged = 0;
                // From here on clockC limits the time spent to the side, no longer the wait behind
                // the marker.
                d->clockC = PlusSeconds(AI_Clock, t->sideDelay[1]);
                d->sideOffset = (RAND_Next() & 1) ? t->sideOffset : -t->sideOffset;
                break;
            }
            Strafe(instance, k, player, -1.0f);
            break;
        case 5: {
            PlayStrafeAnimation(instance, k, f.busy);
            if (!f.fighting && AI_Clock.IsAfter(d->clockA)) {
                d->phase = 6;
                break;
            }
            if (!f.busy && AI_Clock.IsAfter(d->clockC)) {
                d->phase = 4;
                // Back in phase 4 the blend has to fall below 0.2 before the next wait is armed,
                // so the enemy returns behind the marker first.
                d->strafeArmed = 0;
            } else if (!f.busy && d->blend > 0.8f && ENEMY_CanStartAttackA(instance)) {
                // The weapon is signalled before the attack starts. This point is reached only
                // with the blend above 0.8, well out to the side.
                SignalHeldWeapon(k.r);
                BTNodeCombatA attack = Scratch<BTNodeCombatA>(2);
                scratch.Start(attack, instance);
            } else if (BTNodeReaction reaction = Scratch<BTNodeReaction>(47);
                       !f.fighting && reaction.CanStart(instance)) {
                scratch.Start(reaction, instance);
            } else {
                Strafe(instance, k, player, 1.0f);
            }
            break;
        }
        case 6:
            ENEMY_Type12PickMovePoint(instance, 1);
            d->phase = 7;
            break;
        case 7:
            if (!f.busy) {
                d->phase = 8;
                d->clockA = PlusSeconds(AI_Clock, t->attackSeconds);
                SetAcceptAny(k.r);
            }
            break;
        case 8: {
            if (!f.fighting && AI_Clock.IsAfter(d->clockA)) {
                d->phase = 1;
                break;
            }
            const int32_t row = k.r->stateMachine.channels[0].current;
            // A running attack is left alone. Without this test the fallback at the end of the
            // case would replace it with idle.
            if (row == kRowCombatA || row == kRowCombatB || row == kRowCombatC) break;
            BTNodeCombatB attack = Scratch<BTNodeCombatB>(7);
            if (scratch.StartIfAble(attack, instance)) break;
            if (!f.busy) {
                // Its cooldown draw happens only when the move may run.
                BTNodeTacticalMove19 move = Scratch<BTNodeTacticalMove19>(19);
                // The tree has not initialised the scratch move, so its base state is set up here
                // before CanStart reads it.
                move.InitBase(instance);
                if (scratch.StartIfAble(move, instance)) break;
            }
            // Reached when neither the attack nor the move could start. A channel that is already
            // idle is not asked again.
            if (row != kRowIdle) {
                SetAcceptAny(k.r);
                ENEMY_RequestState(instance, kRowIdle);
            }
            break;
        }
        default: break;
    }
}

int16_t BTNodeType12Combat60::GetStartScore(Instance* instance) {
    Type12 k;
    if (!GetType12(instance, &k)) return -1;
    return k.d->mode ? -2 : -1;
}

void BTNodeType12Combat60::Start(Instance* instance) {
    Type12 k;
    if (!GetType12(instance, &k)) return;
    Instance* player = Player();
    const Type12Frame f = Type12Prologue(k, player);
    EnemyType12Data* d = k.d;
    if (Type12Held()) {
        // 255 stands for no last edge, so after the hold the first move may go to any of the four.
        d->lastEdge = 255;
        d->phase = 1;
        NotePlayer(k.r, player);
        return;
    }
    TacticalModule& tm = k.r->tactical;
    ScratchRun scratch(k.r, this);
    switch (d->phase) {
        case 1:
            // The move waits until the special attribute set is in force: one call asks for the
            // set, and a later one that finds it current picks the point.
            if (k.r->chain.setId == kAttributeSetSpecial) {
                ENEMY_Type12PickMovePoint(instance, 2);
                d->phase = 2;
            } else {
                ENEMY_SetAttributeSet(&k.r->chain, instance, kAttributeSetSpecial, false);
            }
            break;
        case 2:
            if (!f.busy) {
                d->phase = 3;
                d->clockD = PlusSeconds(AI_Clock, k.t->waitSeconds[0]);
            }
            break;
        case 3:
            if (AI_Clock.IsAfter(d->clockD)) {
                d->phase = 4;
                d->clockB = PlusSeconds(AI_Clock, k.t->waitSeconds[1]);
            }
            break;
        case 4:
            // When the second wait runs out the cycle returns to phase 1, which moves the enemy to
            // another edge. A rising meter met before that leads to the reaction state and phase 5
            // instead.
            if (AI_Clock.IsAfter(d->clockB)) {
                d->phase = 1;
            } else if (tm.meterRising) {
                d->phase = 5;
                ENEMY_RequestState(instance, kRowReaction);
            } else if (!f.busy) {
                BTNodeReaction reaction = Scratch<BTNodeReaction>(47);
                if (ENEMY_CanStartAttackA(instance)) {
                    SignalHeldWeapon(k.r);
                    BTNodeCombatA attack = Scratch<BTNodeCombatA>(2);
                    scratch.Start(attack, instance);
                } else if (!scratch.StartIfAble(reaction, instance)) {
                    ENEMY_RequestState(instance, kRowIdle);
                    if (player) ENEMY_TurnTowardPoint(instance, player->position, 15.0f / float(kAiTicksPerSecond));
                }
            }
            break;
        case 5:
            if (!f.busy) {
                d->phase = 6;
                // Damage counts from the moment the reaction is over, so finisherLimit applies to
                // phase 6 and what follows it, not to earlier hits.
                d->finisherDamage = 0.0f;
            }
            break;
        case 6: {
            // The stance ends when the meter is empty, the damage reaches its limit or the rising
            // flag is already down, but not in the middle of an attack.
            if (!f.fighting && (tm.meter <= 0.0f || d->finisherDamage >= k.t->finisherLimit || !tm.meterRising)) {
                d->phase = 1;
                tm.meter = 0.0f;
                tm.SetMeterRising(false);
            }
            // While the enemy is still travelling to its goal, neither an attack nor a tactical
            // move is tried.
            if (k.r->stateMachine.channels[0].current == kRowType12Action) break;
            BTNodeCombatB attack = Scratch<BTNodeCombatB>(7);
            if (!f.fighting && scratch.StartIfAble(attack, instance)) {
                d->phase = 7;
                break;
            }
            if (!f.busy) {
                BTNodeTacticalMove19 move = Scratch<BTNodeTacticalMove19>(19);
                move.InitBase(instance);
                scratch.StartIfAble(move, instance);
            }
            break;
        }
        case 7:
            if (!f.busy) {
                // After each attack the enemy moves to another edge and returns to phase 6, so
                // attacks and changes of position alternate until the stance ends.
                ENEMY_Type12PickMovePoint(instance, 2);
                d->phase = 6;
            }
            break;
        default:
            if (d->phase > 8) d->lastEdge = 255;
            break;
    }
}
