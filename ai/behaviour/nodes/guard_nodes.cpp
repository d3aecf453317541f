/*
 * Decides when an enemy works through its guard and search leaves and when it answers an exchange
 * of blows. The nodes read the enemy record and its best perceived target, and decline when either
 * is missing. The two composites share one scheme: Enter turns the running leaf into an index in
 * resume, Leave advances or clears that index, and ListChildren starts from it. The reaction node
 * instead works on counters and arming flags in the record, and its Start passes the job to the
 * state machine.
 */
#include "ai/behaviour/nodes/guard_nodes.h"

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kTargetHeard = 0x80;
constexpr int32_t kRowReaction = 65;

// A slot whose target reference no longer resolves counts as no target, so callers need a single
// null test.
PerceptionTarget* BestTarget(Instance* instance, bool includeUnseen) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* slot = r ? r->perception.GetBestTarget(0x7fffffff, includeUnseen) : nullptr;
    return slot && INSTANCE_RefGet(&slot->target) ? slot : nullptr;
}

const TuningSearch* Search(const EnemyRecord* r) {
    return r && r->chain.current ? reinterpret_cast<const TuningSearch*>(ENEMY_FindTuning152(r->chain.current))
                                 : nullptr;
}

}  // namespace

int16_t BTNodeTargetGuard::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->chain.current && ENEMY_FindTuning064(r->chain.current) ? -2 : -1;
}

// Starting needs a target that is heard but not seen. CanContinue drops the heard test, so the
// guard outlasts the sound and ends once the target is seen or gone.
bool BTNodeTargetGuard::CanStart(Instance* instance) {
    const PerceptionTarget* best = BestTarget(instance, true);
    return best && (best->flags & kTargetHeard) && !(best->flags & kTargetSeen);
}

bool BTNodeTargetGuard::CanContinue(Instance* instance) {
    const PerceptionTarget* best = BestTarget(instance, true);
    return best && !(best->flags & kTargetSeen);
}

void BTNodeTargetGuard::Enter(Instance*, BehaviourNode* leaf, bool) {
    switch (leaf ? leaf->type : -1) {
        case 35: resume = 0; break;
        case 36: resume = 1; break;
        case 37: resume = 2; break;
        default: resume = 3; break;
    }
}

bool BTNodeTargetGuard::Leave(Instance*, BehaviourNode*, bool interrupted, bool, BehaviourNode* newLeaf) {
    // Interrupted on leaf 36, resume goes from 1 to 2 and the result is false; on leaf 37 it goes
    // from 2 to 3, wraps to 0 and the result is true.
    if (interrupted) {
        // After the third leaf the watch starts over and lets the path go.
        if (++resume >= 3) {
            resume = 0;
            return true;
        }
        return false;
    }
    if (!newLeaf) return false;
    resume = 0;
    return true;
}

int32_t BTNodeTargetGuard::ListChildren(Instance*, BehaviourNode** out) {
    return BT_ListChildrenFrom(this, resume, out);
}

int16_t BTNodeTimedSequence::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningSearch* s = Search(r);
    if (!s || !s->moveStyle) return -1;
    // From here on the node declines just while the route still has entries ahead: with a count of
    // 3, index 2 gives -1 and index 3 gives -2. A recorded count of zero or less falls back to the
    // wave's member count.
    if (ENEMY_GetRouteKind(instance) == 0 || r->tactical.routeIndex == -1) return -2;
    const int32_t count = r->tactical.routeCount > 0 ? r->tactical.routeCount : ENEMY_GetWaveMemberCount(instance);
    if (count <= 0) return -2;
    return r->tactical.routeIndex < count ? -1 : -2;
}

bool BTNodeTimedSequence::CanStart(Instance* instance) {
    const PerceptionTarget* best = BestTarget(instance, false);
    if (!best) return false;
    const TuningSearch* s = Search(ENEMY_GetRecord(instance));
    // A target lost for less than lostSeconds does not end the test: the search can still start
    // because the target is out of reach.
    if ((best->flags & kTargetLost) && s) {
        AiClock lostFor;
        if (AI_Clock.IsAfter(best->lastSeen.PlusSeconds(&lostFor, s->lostSeconds))) return true;
    }
    return !ENEMY_CanReachBestTarget(instance);
}

bool BTNodeTimedSequence::CanContinue(Instance* instance) {
    const PerceptionTarget* best = BestTarget(instance, false);
    return best && ((best->flags & kTargetLost) || !ENEMY_CanReachBestTarget(instance));
}

void BTNodeTimedSequence::Start(Instance* instance) {
    anchor = instance->position;
    // Turns the unit vector (0, -1) by the instance's yaw, so the search pattern starts from its
    // heading; z and w are cleared to keep it level.
    MATH_RotateXY(&direction, Vector(0.0f, -1.0f, 0.0f, 0.0f), instance->rotation.z);
    direction.z = direction.w = 0.0f;
    side = uint8_t(1 - (RAND_Next() & 1));
}

void BTNodeTimedSequence::Enter(Instance* instance, BehaviourNode* leaf, bool newly) {
    switch (leaf ? leaf->type : -1) {
        case 39: resume = 0; break;
        case 40: resume = 1; break;
        case 41: resume = 2; break;
        case 42: resume = 3; break;
        default: resume = 4; break;
    }
    if (newly)
        if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->searchEntered = AI_Clock;
}

bool BTNodeTimedSequence::Leave(Instance*, BehaviourNode*, bool interrupted, bool, BehaviourNode* newLeaf) {
    // Interrupted on leaf 41, resume goes from 2 to 3; on leaf 42 it goes from 3 to 4 and wraps to
    // 2, so the first two leaves are not repeated.
    if (interrupted) {
        // Repeated interruptions cycle over the last two leaves.
        if (++resume > 3) resume = 2;
        return false;
    }
    if (!newLeaf) return false;
    resume = 0;
    return true;
}

int32_t BTNodeTimedSequence::ListChildren(Instance*, BehaviourNode** out) {
    return BT_ListChildrenFrom(this, resume, out);
}

bool BTNodeTimedSequence::HandleMessage(Instance* instance, uint32_t id, const void*) {
    // A hit asks for the conditional marker route and withdraws a forced one: BTNodeMarkerRoute
    // tests index 1 first and lets it skip its conditions. Returning false leaves the message
    // unclaimed.
    if (id == kMsgHit)
        if (EnemyRecord* r = ENEMY_GetRecord(instance)) {
            r->markerRouteReset[0] = 1;
            r->markerRouteReset[1] = 0;
        }
    return false;
}

int16_t BTNodeReaction::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->reactionArmed ? -2 : -1;
}

bool BTNodeReaction::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* t = r && r->chain.current ? reinterpret_cast<const TuningReaction*>(ENEMY_FindTuning232(r->chain.current))
                                          : nullptr;
    if (!t || !BestTarget(instance, false)) return false;
    // A forced reaction skips the cooldown and the draw, but still needs the tuning and a target.
    if (r->reactionArmed && r->reactionForced) return true;
    const bool offered = t->animation != 0 || (r->tactical.meterRising && t->stanceAnimation != 0);
    if (offered && r->reactionArmed && AI_Clock.HasReached(r->reactionReady)) {
        // One draw serves all three chances. With chanceA 40 and baseChance 10, a draw of 25
        // passes through chanceA if exchangeCountA has reached thresholdA, while a draw of 5
        // passes regardless of the counts.
        const int32_t draw = RAND_Next() % 100;
        if ((r->exchangeCountA >= t->thresholdA && draw < t->chanceA) ||
            (r->exchangeCountB >= t->thresholdB && draw < t->chanceB) || draw < t->baseChance) {
            r->exchangeCountA = r->exchangeCountB = 0;
            return true;
        }
    }
    // Any failure past the target test disarms the node, including a cooldown still running, so it
    // must be armed again before another draw.
    r->reactionArmed = 0;
    r->reactionForced = 0;
    return false;
}

void BTNodeReaction::Start(Instance* instance) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->stateMachine.RequestPrimary(instance, kRowReaction, nullptr);
}
