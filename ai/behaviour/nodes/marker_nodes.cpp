/*
 * Runs an enemy's answers to stimuli and its dealings with level markers: walking to them, idling,
 * waiting and reappearing there. Scoring and CanStart choose a goal and store it in the node,
 * Start turns it into a state request, and Enter and Leave keep the bookkeeping balanced. A marker
 * route claims a marker, the wait node takes over that claim on arrival, and when the wait's
 * animation ends the enemy is either flagged as gone or given a timer that lets the pose node
 * place it at a marker again. The claim and timer live in the record's tactical data, while walker
 * and waiting counts are shared by the enemy group.
 */
#include "ai/behaviour/nodes/marker_nodes.h"

#include <cmath>
#include <cstring>

#include "ai/behaviour/nodes/move_request.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/nodes/station_nodes.h"
#include "ai/behaviour/point_searches.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_groups.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/services/voice_death.h"
#include "ai/states/state_registry.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "core/util/random.h"
#include "physics/character_proxy.h"
#include "physics/line_probes.h"
#include "player/targets/target_lists.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/markers/marker_format.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_catalogue.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

constexpr int32_t kRowTurnRandom = 0;
constexpr int32_t kRowDormant = 1;
constexpr int32_t kRowWait = 4;
constexpr int32_t kRowJump = 10;
constexpr int32_t kRowBusy = 24;
constexpr int32_t kRowStagger = 38;
constexpr int32_t kRowSignal = 39;
// BTNodeInvestigate does not interrupt a state whose row has this priority or higher.
constexpr int32_t kHoldingPriority = 5;

// Record flags: the stimuli, and scripted control (also a stimulus).
constexpr uint32_t kEnemyScripted = 0x1;
// The game state's scripted-sequence bit: go-to orders outrank everything.
constexpr uint32_t kGameScriptedOrders = 0x4000;
// Follow-module flag: it keeps to its spot, so it may idle there.
constexpr uint32_t kFollowHolding = 0x2;
// Instance flags the marker wait hands over with.
constexpr uint32_t kInstanceGone = 0x20;
// Set when the wait's animation ends and cleared when BTNodeMarkerPose places the enemy again; in
// between, a leave-wave message turns it into kInstanceGone.
constexpr uint32_t kInstanceWaitedOut = 0x800;

// The jump away: a wall this far in front of the landing stops it short.
constexpr float kJumpWallMargin = 200.0f;
// Lifts the whole jump probe above the instance's position, so the landing candidate is raised as
// well. On level ground at height 0 the candidate lies at 100, and the floor is sought from 300
// down to -200.
constexpr float kJumpRaise = 100.0f;
// The floor under the landing is looked for from above to below it.
constexpr float kFloorAbove = 200.0f;
constexpr float kFloorBelow = 300.0f;

// At the claimed marker: within these of its point the enemy may wait.
constexpr float kWaitHeight = 100.0f;
constexpr float kWaitRadius = 200.0f;
// More than seven days, so in practice the wait ends through its animation event and not by
// running out.
constexpr int32_t kWaitSeconds = 666666;

// The stimulus bits in the order they are answered, with the response
// word each reads.
struct StimulusBit {
    uint32_t bit;
    int32_t word;
};
// Table order is priority, not bit order: with 0x80 and 0x1 both set, word 1 is used and word 5 is
// not looked at.
constexpr StimulusBit kStimuli[] = {{0x80, 1},  {0x100, 2}, {0x40, 0},   {0x8, 3},     {0x10, 4},    {0x200, 7},
                                    {0x400, 8}, {0x1, 5},   {0x800, 9},  {0x1000, 10}, {0x2000, 11}};

// The cast is unchecked, so T must be the layout that belongs to the finder passed in. A null
// record or an empty chain gives null, which lets callers test just the result.
template <class T>
const T* Sub(const EnemyRecord* r, const uint8_t* (*find)(const TuningRecord*)) {
    return r && r->chain.current ? reinterpret_cast<const T*>(find(r->chain.current)) : nullptr;
}

const TuningMarkerKinds* MarkerKinds(const EnemyRecord* r) {
    return Sub<TuningMarkerKinds>(r, ENEMY_FindTuning220);
}

// The marker toward the target and its entry in the marker tuning (null
// when it has no kind or there is no tuning).
struct TargetMarker {
    bool found = false;
    Vector point{};
    int32_t unitId = 0;
    int32_t markerId = -1;
    uint8_t kind = kMarkerNoKind;
    const MarkerKindEntry* entry = nullptr;
};

// Searches afresh on each call, so the result can change between a node's scoring and its Start;
// callers therefore test it again. When nothing is found, entry stays null, and testing entry
// alone is enough.
TargetMarker FindTargetMarker(Instance* instance, const EnemyRecord* r) {
    TargetMarker t;
    t.found = ENEMY_FindMarkerTowardTarget(&t.point, &t.unitId, &t.markerId, instance);
    if (!t.found) return t;
    if (const UnitMarker* m = MARKER_Find(STREAM_GetUnitData(t.unitId), t.markerId, nullptr)) t.kind = m->kindIndex;
    t.entry = TUNING_MarkerKind(MarkerKinds(r), t.kind);
    return t;
}

// Looks in the unit the instance is in now. A negative id means no marker and is not looked up.
UnitMarker* OwnMarker(Instance* instance, int32_t markerId) {
    return markerId < 0 ? nullptr : MARKER_Find(STREAM_GetUnitData(instance->unitId), markerId, nullptr);
}

EnemyGroup::MarkerUse* GroupMarkerUse(EnemyRecord* r) {
    const int32_t g = r->group.group;
    return g_enemyGroups && g >= 0 && g < kEnemyGroups ? &g_enemyGroups->groups[g].markerUse : nullptr;
}

// Just the sign of change matters; the count moves by one and stops at zero. The clock is stamped
// on increases alone, because PickDestination uses it to space out successive walkers.
void CountWalker(EnemyRecord* r, int32_t change) {
    if (EnemyGroup::MarkerUse* use = GroupMarkerUse(r)) {
        use->walkers = change > 0 ? use->walkers + 1 : (use->walkers > 0 ? use->walkers - 1 : 0);
        if (change > 0) use->walkChanged = AI_Clock;
    }
}

// Same rule as CountWalker: a decrease at zero stays at zero, and waitChanged records the last
// arrival, not the last departure.
void CountWaiting(EnemyRecord* r, int32_t change) {
    if (EnemyGroup::MarkerUse* use = GroupMarkerUse(r)) {
        use->waiting = change > 0 ? use->waiting + 1 : (use->waiting > 0 ? use->waiting - 1 : 0);
        if (change > 0) use->waitChanged = AI_Clock;
    }
}

// Drops the enemy's own side of the claim. Without a held marker BTNodeMarkerWait scores -1.
void ClearClaim(EnemyRecord* r) {
    r->tactical.SetHeldMarker(0, Vector(0.0f, 0.0f, 0.0f, 0.0f), -1);
}

bool ScriptedOrders(const EnemyRecord* r) {
    return (g_gameTracker.gameFlags & kGameScriptedOrders) || (r->flags & kEnemyScripted);
}

bool ChannelHolds(const EnemyRecord* r, int32_t row) {
    return r->stateMachine.channels[0].current == row;
}

// A walk to a marker or point: row 28 with the plain move.
void RequestWalk(Instance* instance, const Vector& from, int32_t fromArea, const Vector& to, int32_t toArea,
                 const MoveStyleRecord* style) {
    BTMoveArgs move;
    move.from = from;
    move.to = to;
    move.fromArea = fromArea;
    move.toArea = toArea;
    move.style = style;
    BT_RequestMove(instance, move);
}

void RequestWait(Instance* instance, int32_t animation, int32_t seconds) {
    const WaitRequest wait{animation, BT_SecondsToTicks(seconds), 1};
    ENEMY_RequestStateKind1(instance, kRowWait, &wait);
}

// A loop counts like an end, so a looping wait animation finishes the wait after one pass.
bool IsAnimationEvent(uint32_t id) {
    return id == kMsgAnimEnd || id == kMsgAnimLooped;
}

}  // namespace

int32_t ENEMY_PickStimulusResponse(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningAttacks* t = Sub<TuningAttacks>(r, ENEMY_FindTuning180);
    if (!t) return 0;
    // The first set bit decides even if its response is 0. With flags 0x90, bit 0x80 comes first
    // and responseKinds[1] is returned; responseKinds[4] for bit 0x10 is not tried.
    for (const StimulusBit& s : kStimuli)
        if (r->flags & s.bit) return t->responseKinds[s.word];
    return 0;
}

// Leaves the record's tactical claim to the caller; the nodes here follow it with ClearClaim.
void ENEMY_ReleaseMarker(Instance* instance) {
    ENEMY_ClearHeldMarker(instance);
}

// --- Type 5: the stimulus response ---------------------------------------------------------

void BTNodeInvestigate::Init(Instance*) {
    kind = 0;
}

// Scoring also stores the response in kind, which CanStart and Start act on, so it has to run
// before them. Without the attacks tuning the enemy is treated as not responding while it moves.
int16_t BTNodeInvestigate::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    const int32_t row = r->stateMachine.channels[0].current;
    if (row == kRowStagger || row == kRowSignal || ENEMY_GetStateRow(row).priority >= kHoldingPriority) return -1;
    const TuningAttacks* t = Sub<TuningAttacks>(r, ENEMY_FindTuning180);
    if ((!t || !t->respondWhileMoving) && ENEMY_IsInMovementState(instance)) return -1;
    kind = ENEMY_PickStimulusResponse(instance);
    return kind != 0 ? -2 : -1;
}

bool BTNodeInvestigate::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // Drops the style of an earlier jump; FindJumpAway sets it again when it finds a landing.
    moveStyle = nullptr;
    if (!r) return false;
    switch (kind) {
        // These only leave an order for another node.
        case 3: r->orders.closeIn = 1; return false;
        case 7: r->responseOrder7 = 1; return false;
        case 8:
            // The companions and tuning are cleared with the order, so values from an earlier pick
            // do not carry over.
            r->orders.pick = 1;
            r->orders.pickCompanions[0] = r->orders.pickCompanions[1] = 0;
            r->orders.pickTuning = nullptr;
            return false;
        case 5: return FindJumpAway(instance);
        default: return true;
    }
}

// Looks for a landing point directly away from the best target, seen or not. It probes the path
// for a wall, pulls the landing back from it, then drops the point to the floor. On success it
// fills point and moveStyle for Start.
bool BTNodeInvestigate::FindJumpAway(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // Cleared first and set back to 5 at the very end, so a search that fails halfway leaves no
    // response behind.
    kind = 0;
    const TuningJumpAway* jump = Sub<TuningJumpAway>(r, ENEMY_FindTuning184);
    PerceptionTarget* best = r->perception.GetBestTarget(0x7fffffff, true);
    if (!jump || !best) return false;
    Vector u(instance->position.x - best->position.x, instance->position.y - best->position.y,
             instance->position.z - best->position.z, 0.0f);
    u.GetNormalized(&u);
    const Vector a(instance->position.x, instance->position.y, instance->position.z + kJumpRaise, 0.0f);
    const Vector b(a.x + jump->distance * u.x, a.y + jump->distance * u.y, a.z + jump->distance * u.z, 0.0f);
    Vector candidate = b;
    LineHit hit{};
    if (PHYS_LineQuery(kProbeMaskEnemyGround, a, b, &hit, instance)) {
        // The dot product is -1 for a wall met squarely and nears 0 for one that is grazed.
        const float facing = MATH_DotProduct(hit.normal, u);
        // A wall met head-on or from behind gives no landing short of it.
        if (!(facing < 0.0f)) return false;
        // Backing off along the path by this much keeps 200 units between landing and wall plane,
        // measured at right angles. At a facing of -0.5, e is 400, and 400 * 0.5 gives 200. At
        // -0.1, e is 2000, which a jump distance of 1500 refuses on the next line.
        const float e = -kJumpWallMargin / facing;
        if (e > jump->distance) return false;
        candidate = Vector(hit.point.x - e * u.x, hit.point.y - e * u.y, hit.point.z - e * u.z, 0.0f);
    }
    // Both points are at the raised height, so this measures the jump itself. A landing at exactly
    // minDistance is refused.
    if (!(MATH_Distance(candidate, a) > jump->minDistance)) return false;
    const Vector above(candidate.x, candidate.y, candidate.z + kFloorAbove, 0.0f);
    const Vector below(candidate.x, candidate.y, candidate.z - kFloorBelow, 0.0f);
    LineHit floor{};
    if (!PHYS_LineQuery(kProbeMaskEnemyGround, above, below, &floor, instance) || floor.kind == 2) return false;
    point = floor.point;
    // The landing may lie in another unit than the enemy's, so the area is taken from the terrain
    // that was hit.
    if (floor.kind == 1 && floor.terrainOwner && floor.terrainOwner->unitData.Get())
        toArea = floor.terrainOwner->unitData->unitId;
    // The tactics tuning is required, but a missing locomotion record is not: the jump then goes
    // ahead with a null style.
    const TuningTactics* tactics = Sub<TuningTactics>(r, ENEMY_FindTuning144);
    if (!tactics) return false;
    const LocomotionRecord* style = tactics->locomotion.Get();
    moveStyle = style ? &style->style : nullptr;
    kind = 5;
    return true;
}

void BTNodeInvestigate::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    switch (kind) {
        case 1: ENEMY_TryEvade(instance, 0); break;
        case 2: ENEMY_TryEvade(instance, 1); break;
        case 5:
            r->stateMachine.channels[0].flags |= kChannelAcceptAny;
            RequestWalk(instance, instance->position, instance->unitId, point, toArea, moveStyle);
            break;
        case 6: {
            // The chain is used untested because a nonzero kind comes from the attacks tuning,
            // which is found through that chain. The signal is sent without a subject when there
            // is no target.
            SignalRequest signal{ENEMY_FindTuning188(r->chain.current), {nullptr, 0}, 3};
            PerceptionTarget* best = r->perception.GetBestTarget(0x7fffffff, true);
            if (best) signal.about = best->target;
            ENEMY_RequestStateKind18(instance, kRowSignal, &signal);
            break;
        }
        default: break;
    }
}

// The landing is kept in world coordinates between CanStart and Start and must follow a shift of
// the world. The start point needs no correction, since Start reads it from the instance.
void BTNodeInvestigate::Relocate(const Vector& offset) {
    point.Add(offset);
}

// --- Type 9: the marker route --------------------------------------------------------------

void BTNodeMarkerRoute::Init(Instance*) {
    routeClock = AI_Clock;
    tries = 0;
}

int16_t BTNodeMarkerRoute::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningRoute* t = Sub<TuningRoute>(r, ENEMY_FindTuning164);
    if (!t) return -1;
    const EnemyData* data = ENEMY_GetData(instance);
    // An enemy of object type 9 whose unit the player is not in gets a forced route, renewed each
    // time the node is scored.
    Instance* player = g_gameTracker.playerInstance;
    if (data && data->objectType == 9 && player && player->unitId != instance->unitId)
        r->markerRouteReset[0] = r->markerRouteReset[1] = 1;
    // The forced flag ignores both the jump state and the number of tries. The plain flag respects
    // them: with maxTries 2 the node is offered at 0 and 1 tries and declines at 2, while a
    // negative maxTries sets no limit.
    if (r->markerRouteReset[1]) return -2;
    if (r->markerRouteReset[0] && !ChannelHolds(r, kRowJump))
        return t->maxTries < 0 || tries < t->maxTries ? -2 : -1;
    return -1;
}

bool BTNodeMarkerRoute::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    from = instance->position;
    fromArea = instance->unitId;
    destination = kNone;
    if (!Sub<TuningRoute>(r, ENEMY_FindTuning164)) return false;
    if (!PickDestination(instance)) {
        // A failed pick uses up the request, so the chances are not rolled again on the next pass;
        // a hit during the timed search is one thing that renews it.
        r->markerRouteReset[0] = r->markerRouteReset[1] = 0;
        return false;
    }
    return true;
}

// First checks that the enemy has a reason to move, then rolls once for the kind of destination.
// If the rolled kind is unavailable the pick fails; no other kind is tried in its place.
bool BTNodeMarkerRoute::PickDestination(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningRoute* t = Sub<TuningRoute>(r, ENEMY_FindTuning164);
    const auto* full = Sub<TuningRolledValue>(r, ENEMY_FindTuning048);
    const float fullHealth = full ? full->base : 0.0f;
    // Without a full health there is no percentage to be below.
    const bool weak = fullHealth > 0.0f && r->health / fullHealth * 100.0f < float(t->healthPercent);
    // The path leads to the type 38 node, BTNodeTimedSequence, so searching means that this node
    // is on the active path.
    NodeTypePath search;
    search.Push(0);
    search.Push(38);
    const bool searching = t->whileSearching && r->tree.IsOnActivePath(r->tree.FindNodeByTypePath(search));
    if (!r->markerRouteReset[1] && !t->always && !weak && !searching) return false;

    const int32_t roll = RAND_Next() % 100;
    // The chances are stacked into ranges. With 20, 30, 10 and 25 the limits are 20, 50, 60 and
    // 85: a roll of 55 picks the marker, and 85 to 99 picks nothing.
    const int32_t c0 = t->chances[0], c1 = c0 + t->chances[1], c2 = c1 + t->chances[2], c3 = c2 + t->chances[3];
    int32_t kind = kNone;
    if (roll < c0) {
        PointSearchResult p;
        if (!AI_FindCoverPoint(instance, &p)) return false;
        to = p.point;
        toArea = p.area;
        kind = kPickedPoint;
    } else if (roll < c1) {
        Instance* leader = ENEMY_GetGroupLeader(&r->group);
        // The leader cannot walk to itself, so this roll fails for it.
        if (!leader || leader == instance) return false;
        to = leader->position;
        toArea = leader->unitId;
        kind = kGroupLeader;
    } else if (roll < c2) {
        const TargetMarker m = FindTargetMarker(instance, r);
        const TuningMarkerKinds* kinds = MarkerKinds(r);
        const EnemyGroup::MarkerUse* use = GroupMarkerUse(r);
        // Both animations are needed because the marker is used for an idle and later for the
        // wait. An enemy outside a valid group has no shared counts and cannot claim.
        if (!m.found || !m.entry || !m.entry->idleAnimation || !m.entry->waitAnimation.Get() || !use) return false;
        // Negative limits mean no limit. maxMembers covers those waiting and those on their way:
        // with a limit of 3, one waiting and one walking leave room for one more. The two clocks
        // then keep arrivals and departures toward markers apart in time.
        if (kinds->maxWaiting >= 0 && !(use->waiting < kinds->maxWaiting)) return false;
        if (kinds->maxMembers >= 0 && !(use->waiting + use->walkers < kinds->maxMembers)) return false;
        if (!(AI_Clock.ElapsedSeconds(use->waitChanged) > float(kinds->sinceWait))) return false;
        if (!(AI_Clock.ElapsedSeconds(use->walkChanged) > float(kinds->sinceWalk))) return false;
        to = m.point;
        toArea = m.unitId;
        markerId = int16_t(m.markerId);
        kind = kClaimedMarker;
    } else if (roll < c3) {
        // An intro the unit does not hold gives no destination.
        const Intro* intro = STREAM_FindIntro(instance->unitId, t->introId);
        if (!intro) return false;
        to = intro->position;
        toArea = instance->unitId;
        kind = kIntro;
    } else {
        return false;
    }
    moveStyle = t->moveStyle.Get();
    from = instance->position;
    fromArea = instance->unitId;
    // Written last, so a failed pick leaves the kNone set by CanStart and no claim is made or
    // released for it.
    destination = kind;
    return true;
}

void BTNodeMarkerRoute::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Starting consumes the request, forced or not. Both sorts count as a try, and Init is what
    // sets the count back to 0.
    r->markerRouteReset[0] = r->markerRouteReset[1] = 0;
    ++tries;
    RequestWalk(instance, from, fromArea, to, toArea, moveStyle);
}

void BTNodeMarkerRoute::Enter(Instance* instance, BehaviourNode*, bool) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // The claim is recorded in three places: on the marker, in the group's walker count and in the
    // record. The last is what BTNodeMarkerWait checks on arrival. Leave has to undo what is set
    // here.
    if (destination == kClaimedMarker) {
        if (UnitMarker* m = OwnMarker(instance, markerId)) m->enemyFlags |= kMarkerEnemyHeld;
        CountWalker(r, +1);
        r->tactical.SetHeldMarker(1, to, markerId);
    }
    const TuningRoute* t = Sub<TuningRoute>(r, ENEMY_FindTuning164);
    routeClock.SetPlusSeconds(AI_Clock, t ? t->routeSeconds : 0);
}

bool BTNodeMarkerRoute::Leave(Instance* instance, BehaviourNode*, bool interrupted, bool, BehaviourNode* newLeaf) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || destination != kClaimedMarker) return true;
    // Handing over to the wait at the marker keeps the claim.
    const bool keepClaim = (interrupted && !newLeaf) || (newLeaf && newLeaf->type == 22);
    if (!keepClaim) {
        ENEMY_ReleaseMarker(instance);
        ClearClaim(r);
    }
    // The walk is over whether or not the claim is kept; a wait that follows is counted separately
    // by its own Enter.
    CountWalker(r, -1);
    return true;
}

void BTNodeMarkerRoute::Relocate(const Vector& offset) {
    from.Add(offset);
    to.Add(offset);
}

// --- Type 10: scripted go-to-marker orders -------------------------------------------------

void BTNodeGoToMarker::Init(Instance*) {
    ordered = 0;
    orderPriority = -2;
}

// Scripted control adds 1000 to the order's priority: an order of 5 scores 1005 under it and 5
// without. With no order it still scores 1000, so that Start can hold the enemy in the busy state.
int16_t BTNodeGoToMarker::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    const bool scripted = ScriptedOrders(r);
    if (!ordered) return scripted ? 1000 : -1;
    return int16_t(scripted ? orderPriority + 1000 : orderPriority);
}

bool BTNodeGoToMarker::CanStart(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    if (ordered && moveStyle) {
        Vector at;
        if (MARKER_GetWorldPosition(&at, markerId, instance->unitId)) {
            to = at;
            return true;
        }
        // The marker cannot be resolved, so the order is dropped. Start then takes the busy state
        // under scripted control instead of walking to an old point.
        ordered = 0;
    }
    return ScriptedOrders(r);
}

void BTNodeGoToMarker::Start(Instance* instance) {
    if (!ordered) {
        ENEMY_RequestState(instance, kRowBusy);
        return;
    }
    RequestWalk(instance, instance->position, instance->unitId, to, toArea, moveStyle);
}

// An order is good for one run: leaving for any reason, including an interruption, discards it.
bool BTNodeGoToMarker::Leave(Instance*, BehaviourNode*, bool, bool, BehaviourNode*) {
    ordered = 0;
    return true;
}

// Stores the order without moving the enemy; scoring and CanStart pick it up later. A newer order
// overwrites the older one, while a message without tuning or a valid record leaves the stored
// order untouched.
bool BTNodeGoToMarker::HandleMessage(Instance* instance, uint32_t id, const void* data) {
    if (id != kMsgGoToMarkerWalk && id != kMsgGoToMarkerRun) return false;
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningGoToMarker* t = Sub<TuningGoToMarker>(r, ENEMY_FindTuning168);
    const MarkerOrder* order = id == kMsgGoToMarkerWalk ? ENEMY_MessageRecordOf<kMsgGoToMarkerWalk>(id, data)
                                                        : ENEMY_MessageRecordOf<kMsgGoToMarkerRun>(id, data);
    if (!t || !order) return false;
    markerId = order->markerId;
    toArea = order->area;
    orderPriority = order->priority;
    moveStyle = id == kMsgGoToMarkerWalk ? t->walk.Get() : t->run.Get();
    ordered = 1;
    return true;
}

void BTNodeGoToMarker::Relocate(const Vector& offset) {
    to.Add(offset);
}

// --- Type 21: idles by the station action mode ---------------------------------------------

int16_t BTNodeMarkerIdle::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    // Modes 5 and 6 idle on the spot and therefore need the holding flag; mode 1 depends on the
    // marker's idle animation instead.
    const bool holding = r->follow.flags & kFollowHolding;
    switch (r->stationMode) {
        case 1: {
            const TargetMarker m = FindTargetMarker(instance, r);
            if (!m.found || !m.entry) return -1;
            return m.entry->idleAnimation ? 255 : -1;
        }
        case 5: {
            const TuningTactics* t = Sub<TuningTactics>(r, ENEMY_FindTuning144);
            return t && t->locomotion.Get() && holding ? -2 : -1;
        }
        case 6: {
            const TuningDormant* t = Sub<TuningDormant>(r, ENEMY_FindTuning148);
            return t && t->animation && holding ? -2 : -1;
        }
        default: return -1;
    }
}

void BTNodeMarkerIdle::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    switch (r->stationMode) {
        case 1: {
            const TargetMarker m = FindTargetMarker(instance, r);
            if (m.found && m.entry) RequestWait(instance, m.entry->idleAnimation, -1);
            break;
        }
        case 5: ENEMY_RequestState(instance, kRowTurnRandom); break;
        case 6: ENEMY_RequestState(instance, kRowDormant); break;
        default: break;
    }
}

bool BTNodeMarkerIdle::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    // Uses up the station mode: at -1 scoring declines until a new mode is set.
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->stationMode = -1;
    return true;
}

// --- Type 22: the wait at the claimed marker -----------------------------------------------

int16_t BTNodeMarkerWait::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    const TargetMarker m = FindTargetMarker(instance, r);
    if (!m.found || !m.entry || !r->tactical.heldMarkerFlag || !m.entry->waitAnimation.Get()) return -1;
    const Vector& claim = r->tactical.heldMarkerPoint;
    // Height and ground distance are tested apart. Standing 150 units away on level ground counts
    // as there, but a height difference of exactly 100 does not.
    const bool there = fabsf(instance->position.z - claim.z) < kWaitHeight &&
                       AI_IsWithinDistance2D(instance->position, claim, kWaitRadius);
    return there ? -2 : -1;
}

void BTNodeMarkerWait::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TargetMarker m = r ? FindTargetMarker(instance, r) : TargetMarker{};
    if (m.entry && m.entry->waitAnimation.Get()) RequestWait(instance, *m.entry->waitAnimation.Get(), kWaitSeconds);
}

void BTNodeMarkerWait::Enter(Instance* instance, BehaviourNode*, bool) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) CountWaiting(r, +1);
}

// Also runs after HandleMessage has already released the marker, so the release and clearing may
// happen twice. The waiting count is lowered here alone, which keeps it matched with Enter.
bool BTNodeMarkerWait::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return true;
    ENEMY_ReleaseMarker(instance);
    ClearClaim(r);
    CountWaiting(r, -1);
    return true;
}

bool BTNodeMarkerWait::HandleMessage(Instance* instance, uint32_t id, const void*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || r->tree.active != this) return false;
    if (id == kMsgLeaveWave) {
        // An enemy that has finished its wait is flagged as gone when it leaves the wave; one
        // still waiting is not. The message stays unclaimed either way.
        if (instance->flags & kInstanceWaitedOut) instance->flags |= kInstanceGone;
        return false;
    }
    if (!IsAnimationEvent(id)) return false;
    const TargetMarker m = FindTargetMarker(instance, r);
    const int32_t* wait = m.entry ? m.entry->waitAnimation.Get() : nullptr;
    // The event ends the wait only when it comes from the wait's own
    // animation.
    if (!wait || !r->anim.current[0] || PTR32_Address(r->anim.current[0]) != uint32_t(*wait)) return true;
    instance->flags |= kInstanceWaitedOut;
    // The enemy stops being a target while it is away; BTNodeMarkerPose::Enter puts it back on the
    // lists.
    if (g_playerTargets) PLAYER_RemoveInstanceFromTargetLists(g_playerTargets, instance);
    ENEMY_ReleaseMarker(instance);
    ClearClaim(r);
    if (r->reappearAtMarker) {
        const TuningMarkerKinds* kinds = MarkerKinds(r);
        // Starts the timer that BTNodeMarkerPose scores on. Without marker tuning the delay is 0
        // seconds.
        r->tactical.SetMarkerTimer(1, kinds ? float(kinds->reappearSeconds) : 0.0f);
    } else {
        instance->flags |= kInstanceGone;
    }
    return true;
}

// --- Type 23: appearing at a marker --------------------------------------------------------

int16_t BTNodeMarkerPose::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->tactical.markerTimerFlag && AI_Clock.HasReached(r->tactical.markerTimer) ? -2 : -1;
}

// Stores the place found so that Enter can move the enemy there; a failed search leaves the timer
// set, and the node can be tried again.
bool BTNodeMarkerPose::CanStart(Instance* instance) {
    int32_t id = -1;
    if (!ENEMY_FindMarkerByReach(&position, &rotation, &unitId, &id, instance)) return false;
    markerId = int16_t(id);
    return true;
}

void BTNodeMarkerPose::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TargetMarker m = r ? FindTargetMarker(instance, r) : TargetMarker{};
    if (m.entry) RequestWait(instance, m.entry->idleAnimation, -1);
}

void BTNodeMarkerPose::Enter(Instance* instance, BehaviourNode*, bool) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    INSTANCE_SetPosition(instance, position);
    instance->rotation = rotation;
    // The physics proxy keeps its own position and yaw, so it has to be moved along with the
    // instance and then synchronised, or collision would stay at the old place.
    if (CharacterProxy* proxy = instance->characterProxy) {
        PHYS_SetCharacterProxyBase(proxy, position);
        PHYS_SetCharacterProxyYaw(proxy, rotation.z);
        PHYS_SyncCharacterProxy(proxy);
    }
    // Cleared so that a later leave-wave message does not flag the returned enemy as gone.
    instance->flags &= ~kInstanceWaitedOut;
    if (g_playerTargets) PLAYER_AddInstanceToTargetLists(g_playerTargets, instance);
    if (UnitMarker* marker = OwnMarker(instance, markerId)) marker->enemyFlags |= kMarkerEnemyPosed;
    // The timer flag is used up here; left set, the node would keep scoring -2 and place the enemy
    // again.
    r->tactical.markerTimerFlag = 0;
    r->tactical.markerTimer = AI_Clock;
}

bool BTNodeMarkerPose::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    // The complement is an int after promotion, so it is cast back to the width of the flags; the
    // held bit and the others stay as they are.
    if (UnitMarker* marker = OwnMarker(instance, markerId)) marker->enemyFlags &= uint8_t(~kMarkerEnemyPosed);
    return true;
}
