/*
 * Decides when the larger branches of an enemy's behaviour tree may open, and keeps the state they
 * carry from one visit to the next. The station sequence stores how many children to skip, so that
 * an interrupted round can resume. The engaged branch opens on a target and, while it goes on,
 * runs the extra work of type-9 and type-10 enemies. The tactics branches share one gate and time
 * themselves by leftAt and cooldown, which are written on start or leave and read at the next
 * scoring. The hurt redirect picks another branch in CanStart and then forwards its calls to it.
 */
#include "ai/behaviour/nodes/composite_nodes.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "ai/jobs/proximity_set.h"
#include "ai/states/enemy_state_machine.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "player/equipment/equipment.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

void BTNodeGroup::Enter(Instance* instance, BehaviourNode*, bool newly) {
    if (!newly) return;
    // Clears the mark that BTNodeSpawnObjects::Enter sets after its vocal, so the vocal sounds
    // once for each fresh entry into this group.
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->flags &= ~kEnemyAlertVocalDone;
}

int16_t BTNodeSequence::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyNoStations)) return -1;
    if (!r->chain.current || !ENEMY_FindTuning060(r->chain.current)) return -1;
    // Without a current station there is nowhere to go, and a target found by the perception
    // closes the branch.
    if (!r->stations.HasCurrent() || r->perception.GetBestTarget(0x7fffffff, true)) return -1;
    return -2;
}

int32_t BTNodeSequence::ListChildren(Instance*, BehaviourNode** out) {
    // The listing starts past the first skipCount children, which is how a round resumes in the
    // middle.
    return BT_ListChildrenFrom(this, skipCount, out);
}

// Translates the type of the entered leaf into the place where the next listing starts. A null
// leaf or another type gives 4.
void BTNodeSequence::Enter(Instance*, BehaviourNode* leaf, bool) {
    switch (leaf ? leaf->type : -1) {
        case 30: skipCount = 1; break;
        case 31: skipCount = 2; break;
        case 32: skipCount = 0; break;
        case 33: skipCount = 3; break;
        default: skipCount = 4; break;
    }
}

bool BTNodeSequence::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // An interrupted round keeps its place and moves on by one: entered with leaf 31 it holds 2,
    // and after the interruption 3. A normal leave resets it, so the next round begins with the
    // first child.
    if (r && (r->tree.flags & kBTInterrupted)) {
        ++skipCount;
        return false;
    }
    skipCount = 0;
    return true;
}

bool BTNodeSequence::HandleMessage(Instance* instance, uint32_t id, const void*) {
    if (id != kMsgClearStations && id != kMsgCurrentStation) return false;
    // The running leaf was picked for the station as it stood, so both messages release it and let
    // the tree choose again.
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->tree.ReleaseLeaf(instance);
    return true;
}

void BTNodeNextStation::Start(Instance* instance) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->stations.Advance();
    // Restarts the round for the new station. The type test makes the cast valid, as a parent of
    // another type has no skipCount.
    if (parent && parent->type == 28) static_cast<BTNodeSequence*>(parent)->skipCount = 0;
}

namespace {

// The behaviour flags of the +236 tuning keep the engaged branch closed
// while the player is in water (bit 0), or out of it while the enemy itself is
// submerged (bit 1).
bool BehaviourFlagsForbid(const EnemyRecord* r) {
    const uint8_t* sub = r->chain.current ? ENEMY_FindTuning236(r->chain.current) : nullptr;
    if (!sub) return false;
    uint32_t bits;
    memcpy(&bits, sub, sizeof bits);
    // With no player this is false: bit 0 then forbids nothing, while bit 1 still shuts out a
    // submerged enemy.
    const bool inWater = gPlayer && (gPlayer->contactFlags & PLAYERSTATUS_IN_WATER);
    return ((bits & 0x2) && r->membership.submerged && !inWater) || ((bits & 0x1) && inWater);
}

bool HasSeenTarget(EnemyRecord* r) {
    return r->perception.GetBestTarget(0x7fffffff, false) != nullptr;
}

const TuningTactics* Tactics(const EnemyRecord* r) {
    return r->chain.current ? reinterpret_cast<const TuningTactics*>(ENEMY_FindTuning144(r->chain.current)) : nullptr;
}

AiClock Plus(const AiClock& clock, int32_t seconds) {
    AiClock out;
    clock.PlusSeconds(&out, seconds);
    return out;
}

}  // namespace

bool BT_RouteStepRunning(Instance* instance, const EnemyRecord* r) {
    if (ENEMY_GetRouteKind(instance) == 0 || r->tactical.routeIndex == -1) return false;
    // A positive routeCount wins; otherwise the size of the wave sets the limit. With routeCount 0
    // and three wave members, indices 0 to 2 are running steps and 3 is past the end.
    const int32_t count = r->tactical.routeCount > 0 ? r->tactical.routeCount : ENEMY_GetWaveMemberCount(instance);
    return r->tactical.routeIndex >= 0 && r->tactical.routeIndex < count;
}

// True means closed. A missing +144 tuning closes the gate as well, so callers that get false know
// the tuning exists. blockBit is the caller's own bit in blockedKinds, 0x8 for BTNodeTimer17 and
// 0x2 for BTNodeHurtRedirect.
bool BT_TacticsGateClosed(Instance* instance, const EnemyRecord* r, uint32_t blockBit, bool with208) {
    if (with208 && r->chain.current && ENEMY_FindTuning208(r->chain.current)) return true;
    const TuningTactics* t = Tactics(r);
    if ((r->flags & kEnemyNoTimedBranches) || !t || r->carrying) return true;
    if (t->blockedKinds & blockBit) return true;
    return BT_RouteStepRunning(instance, r);
}

int16_t BTNodeSpawnObjects::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    // A job that names an object but has no child yet keeps the branch shut; entries of type -1
    // are empty and do not count.
    for (const CarryJob& job : r->carry)
        if (job.objectType != -1 && !job.child.instance) return -1;
    if (BehaviourFlagsForbid(r)) return -1;
    return HasSeenTarget(r) ? -2 : -1;
}

int16_t BTNodeSpawnObjects::GetContinueScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // The target test of GetStartScore is left out, so losing sight of the target does not close a
    // branch that is already running.
    return !r || BehaviourFlagsForbid(r) ? -1 : -2;
}

void BTNodeSpawnObjects::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!newly || !r || !ENEMY_GetData(instance) || (r->flags & kEnemyAlertVocalDone)) return;
    ENEMY_PlayVocalC(instance);
    r->flags |= kEnemyAlertVocalDone;
}

namespace {
constexpr uint32_t kInstanceFlagReplaced = 0x20;
// The object id of her own mounted gun: what replaces a type-10 companion.
constexpr TuningField<int16_t> kTuningOwnTurret{794};

void ReplaceCompanion(EnemyRecord* r) {
    EnemyType10Data* d = ENEMY_GetType10Data(&r->variant);
    const auto* t = d && r->chain.current ? reinterpret_cast<const TuningType10*>(ENEMY_FindTuning244(r->chain.current))
                                          : nullptr;
    if (!t || d->partnerFlag || d->companionReplaced) return;
    AiClock due;
    if (!AI_Clock.HasReached(d->companionClock.PlusSeconds(&due, t->companionDelay))) return;
    // Set before the lookup, so the swap is tried once; a companion that is already gone is not
    // looked for again.
    d->companionReplaced = 1;
    Instance* old = INSTANCE_RefGet(&d->companion);
    if (!old) return;
    // The new object is spawned from the old one, so this comes before the old one leaves the
    // proximity set and is flagged as replaced.
    Instance* fresh = g_playerTuningBlock.bytes
                          ? ENEMY_SpawnObject(old, g_playerTuningBlock.Get(kTuningOwnTurret), 0, 0, true)
                          : nullptr;
    AI_RemoveFromProximitySet(old);
    old->flags |= kInstanceFlagReplaced;
    // The serial is stored with the pointer so that a later lookup can tell a reused instance. A
    // failed spawn leaves an empty reference.
    d->companion = fresh ? InstanceRef{fresh, fresh->serial} : InstanceRef{nullptr, 0};
}

// Takes the translation row of the segment's matrix. A negative segment, or an instance without
// matrices, falls back to the instance's own position.
Vector SegmentPosition(Instance* instance, int32_t segment) {
    const Matrix* m = segment >= 0 && instance->matrices
                          ? INSTANCE_SegmentMatrixAt(instance, segment, "BTNodeSpawnObjects")
                          : nullptr;
    return m ? Vector(m->m[3][0], m->m[3][1], m->m[3][2], 0.0f) : instance->position;
}

void ChargeIntoTarget(Instance* instance, EnemyRecord* r) {
    EnemyType9Data* d = ENEMY_GetType9Data(&r->variant);
    const auto* t = d && r->chain.current ? reinterpret_cast<const TuningType9*>(ENEMY_FindTuning240(r->chain.current))
                                          : nullptr;
    if (!t) return;
    if (Instance* player = g_gameTracker.playerInstance.Get()) {
        const float dx = player->position.x - instance->position.x;
        const float dy = player->position.y - instance->position.y;
        const float dz = player->position.z - instance->position.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Works on crossings: the clock is stamped when the player comes within nearDistance, and
        // staying there does not stamp it again. Leaving clears the mark, so the next approach
        // counts anew.
        if (d->playerNear && distance > t->nearDistance) {
            d->playerNear = 0;
        } else if (!d->playerNear && distance <= t->nearDistance) {
            d->playerNear = 1;
            d->playerNearClock = AI_Clock;
        }
    }
    if (!ENEMY_IsInMoveState(instance)) return;
    const Vector points[2] = {SegmentPosition(instance, t->contactSegments[0]),
                              SegmentPosition(instance, t->contactSegments[1])};
    PerceptionTarget* best = r->perception.GetBestTarget(0x7fffffff, false);
    Instance* target = best ? INSTANCE_RefGet(&best->target) : nullptr;
    if (!target || INSTANCE_Query(target, kQueryTargetDown) != 0) return;
    int32_t reaching = -1;
    // Runs downward so that segment 0 wins when both reach the target.
    for (int32_t i = 1; i >= 0; --i)
        if (ENEMY_SegmentReachesTarget(t->contactSegments[i], instance, t->contactReach[i], best)) reaching = i;
    if (reaching < 0) return;
    // Measured from the segment that made contact and not from the enemy's centre, so the push
    // follows the side that struck.
    const float heading = MATH_HeadingBetweenPoints(points[reaching], target->position);
    // The payload's integer slots carry floats by their bit patterns. A plain conversion would
    // store the number 400 where the bits of 400.0f are expected. The lift is divided by 360 on
    // the way, so 90 becomes 0.25.
    const ReactionPayload* push = MSG_NewReaction(instance, std::bit_cast<int32_t>(float(t->contactPush)), std::bit_cast<int32_t>(heading),
                                 std::bit_cast<int32_t>(float(t->contactLift) * 0.0027777778f), -1, 0, 0, 0, 0, std::bit_cast<int32_t>(0.125f),
                                 std::bit_cast<int32_t>(400.0f), std::bit_cast<int32_t>(400.0f), std::bit_cast<int32_t>(0.25f), std::bit_cast<int32_t>(32000.0f), std::bit_cast<int32_t>(-32000.0f),
                                 std::bit_cast<int32_t>(32000.0f), 0, 0);
    MSG_Post<kMsgKnockBack>(target, push);
    MSG_Post<kMsgHit>(target,
                  MSG_NewHit(instance, instance, 0, float(t->contactDamage), 0, 0, 0, -1, 2, 0, -1, 0,
                                      nullptr, nullptr, 255, -1, 0, nullptr, 0, 1.0f));
}

}  // namespace

void BTNodeSpawnObjects::Continue(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Both helpers are called for all enemy types; each returns early when its own type data or
    // tuning is not there.
    ReplaceCompanion(r);
    ChargeIntoTarget(instance, r);
}

int16_t BTNodeCooldownGate::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // Open for as long as a forced order is live. BTNodeCombatB::Start closes it by setting the
    // expiry to the current time.
    return r && r->forcedOrderPending && g_gameTracker.gameTimeMs < r->forcedOrderExpiry ? -2 : -1;
}

int16_t BTNodeTimer17::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || BT_TacticsGateClosed(instance, r, 0x8)) return -1;
    // leftAt may lie in the future, since Start sets it to the end of the hold; the cooldown is
    // added on top of that.
    if (AI_Clock.IsBefore(Plus(leftAt, cooldown))) return -1;
    return AI_IsPlayerAimingAt(instance) ? -2 : -1;
}

bool BTNodeTimer17::CanStart(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = r ? Tactics(r) : nullptr;
    // A second span from the same leftAt, tuned apart from the cooldown; both must have passed
    // before the node starts.
    return t && AI_Clock.HasReached(Plus(leftAt, t->aimedAtRearm));
}

void BTNodeTimer17::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = r ? Tactics(r) : nullptr;
    if (!t) return;
    // Read once so that both deadlines and leftAt count from the same moment.
    const AiClock now = AI_Clock;
    r->aimedAt[0] = Plus(now, t->aimedAtHold);
    r->aimedAt[1] = Plus(now, t->aimedAtSecond);
    PLAYER_ReleaseWeaponTarget();
    // Places the leave time at the end of the hold in advance. With a start at 100 s, a hold of 3
    // and a cooldown of 10 the node is shut until 113 s; if Leave comes at 102 s, it overwrites
    // this and the limit becomes 112 s.
    leftAt = Plus(now, t->aimedAtHold);
    cooldown = t->aimedAtCooldown;
}

bool BTNodeTimer17::Leave(Instance*, BehaviourNode*, bool, bool, BehaviourNode*) {
    leftAt = AI_Clock;
    return true;
}

int16_t BTNodeHurtRedirect::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || BT_TacticsGateClosed(instance, r, 0x2)) return -1;
    return AI_Clock.HasReached(Plus(leftAt, cooldown)) ? -2 : -1;
}

// Not a pure test: it draws random numbers and stores the picked branch in chosen, which Start,
// Enter, Leave and Relocate then use.
bool BTNodeHurtRedirect::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = r ? Tactics(r) : nullptr;
    const auto* full = r && r->chain.current
                           ? reinterpret_cast<const TuningRolledValue*>(ENEMY_FindTuning048(r->chain.current))
                           : nullptr;
    const float fullHealth = full ? full->base : 0.0f;
    // Health lost in percent of the tuned base: 30 left of 120 gives 75. Without a base it is 0,
    // which refuses below.
    const float lost = fullHealth > 0.0f ? 100.0f - r->health / fullHealth * 100.0f : 0.0f;
    if (!t || !(fullHealth > 0.0f) || lost == 0.0f) {
        chosen = nullptr;
        return false;
    }
    // A base value plus shares for lost health and for hits taken. With redirectChance 10, 1 and
    // 5, 40 percent lost and two hits give 10 + 40 + 10 = 60, and a draw above 60 refuses.
    const float chance =
        float(t->redirectChance[2]) * float(r->hitCount) + lost * float(t->redirectChance[1]) + float(t->redirectChance[0]);
    const float draw = float(RAND_Next()) * 0.00003051851f * 100.0f;
    if (draw > chance) return false;
    const float u = float(RAND_Next()) * 0.00003051851f;
    NodeTypePath firstPath, secondPath;
    firstPath.Push(0);
    firstPath.Push(9);
    secondPath.Push(0);
    secondPath.Push(17);
    BehaviourNode* first = r->tree.FindNodeByTypePath(firstPath);
    BehaviourNode* second = r->tree.FindNodeByTypePath(secondPath);
    // A branch brings its weight in only if it is in the tree and can start now.
    const int32_t m = first && first->CanStart(instance) ? t->redirectWeights[0] : 0;
    const int32_t o = second && second->CanStart(instance) ? t->redirectWeights[2] : 0;
    // The middle weight belongs to neither branch and so enlarges the second one's share. With
    // weights 30, 20 and 50 and both able to start, the first is taken for u below 0.3; if the
    // second cannot start, the total is 50 and the limit 0.6.
    const int32_t total = o + t->redirectWeights[1] + m;
    if (total <= 0) return false;
    // The second branch takes the rest, even when it cannot start.
    chosen = u < float(m) / float(total) ? first : second;
    return true;
}

void BTNodeHurtRedirect::Start(Instance* instance) {
    // chosen can be null even after CanStart agreed, when the second path is not in the tree,
    // hence the null tests here and in the methods below.
    if (chosen) chosen->Start(instance);
}

void BTNodeHurtRedirect::Enter(Instance* instance, BehaviourNode* leaf, bool newly) {
    if (chosen && newly) chosen->Enter(instance, leaf, newly);
}

bool BTNodeHurtRedirect::Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
                               BehaviourNode* newLeaf) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = r ? Tactics(r) : nullptr;
    const int32_t lower = t ? t->redirectCooldown[1] : 0, upper = t ? t->redirectCooldown[0] : 0;
    // The upper bound is left out: 5 and 8 give 5, 6 or 7. Equal or reversed bounds take the lower
    // value, which also avoids a modulo by zero.
    cooldown = lower < upper ? lower + RAND_Next() % (upper - lower) : lower;
    leftAt = AI_Clock;
    // The picked branch gets to clean up too, but its answer is dropped and this node reports
    // true.
    if (chosen) chosen->Leave(instance, oldLeaf, interrupted, flag, newLeaf);
    return true;
}

void BTNodeHurtRedirect::Relocate(const Vector& offset) {
    if (chosen) chosen->Relocate(offset);
}
