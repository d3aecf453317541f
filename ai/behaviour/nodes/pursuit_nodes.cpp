/*
 * Tree leaves that each pick a destination for an enemy and turn it into a BT_RequestMove call.
 * GetStartScore gates on clocks, flags and tuning, CanStart then stores the ends of the move and
 * often its style in the node, and Start copies them into BTMoveArgs; the marker leaf does its
 * planning in GetStartScore instead. A failed gate scores -1 and a passed one -2, save for one
 * case in type 45. Enter and Leave keep the clocks, goals and reservations that decide later
 * starts. The leaves share state through the enemy's record, above all its tactical module,
 * perception and chase flag.
 */
#include "ai/behaviour/nodes/pursuit_nodes.h"

#include <cstring>

#include "ai/behaviour/nodes/approach_nodes.h"
#include "ai/behaviour/nodes/composite_nodes.h"
#include "ai/behaviour/nodes/marker_nodes.h"
#include "ai/behaviour/nodes/move_request.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/point_searches.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/perception.h"
#include "ai/enemy/type_variants.h"
#include "core/math/angles.h"
#include "player/player_machine.h"
#include "core/util/random.h"
#include "world/game_tracker.h"
#include "world/markers/marker_format.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_catalogue.h"
#include "world/units/stream_units.h"

namespace {
// Target slot flags the route walk reads.
constexpr uint32_t kTargetRouteWatch = 0x40;
// A best target with this flag keeps its remembered place when the route leaf is interrupted;
// without it the place is rewritten to a point ahead of the enemy.
constexpr uint32_t kTargetKeepsPlace = 0x8000;
// Where the route walk notes the player: ahead of the enemy.
constexpr float kAheadDistance = 1000.0f;
// The held point's kind for a wedge point given up.
constexpr int32_t kHeldWedgePoint = 8;
// Used as a modulus, so the longest wait drawn is 5 seconds, not 6.
constexpr int32_t kWedgeRecheckSeconds = 6;

// Views the bytes of a sub-record of the current tuning as T. The cast checks nothing, so T and
// the finder must belong together. A null record or a missing current tuning gives null, which
// lets callers pass ENEMY_GetRecord's result straight in.
template <class T>
const T* Sub(const EnemyRecord* r, const uint8_t* (*find)(const TuningRecord*)) {
    return r && r->chain.current ? reinterpret_cast<const T*>(find(r->chain.current)) : nullptr;
}

// Drops the best target when its reference no longer resolves to an instance. A non-null result
// therefore lets the caller use INSTANCE_RefGet on the same slot straight afterwards without
// another null test.
PerceptionTarget* SeenTarget(EnemyRecord* r) {
    PerceptionTarget* best = r->perception.GetBestTarget(0x7fffffff, false);
    return best && INSTANCE_RefGet(&best->target) ? best : nullptr;
}

// Local forward is negative y: the offset is turned by the heading and then added to the position.
// An enemy at (0, 0) with rotation.z of 0 gets (0, -1000).
Vector AheadOf(const Instance* instance) {
    Vector ahead;
    MATH_RotateXY(&ahead, Vector(0.0f, -kAheadDistance, 0.0f, 0.0f), instance->rotation.z);
    ahead.Add(instance->position);
    return ahead;
}

// Replaces the goal as a whole. Target and serial are cleared as well, so an instance from an
// earlier goal can't stay attached to the new point.
void SetCurrentGoal(TacticalModule& m, const Vector& point, int32_t area, int32_t index) {
    m.currentGoal.point = point;
    m.currentGoal.indexA = area;
    m.currentGoal.indexB = index;
    m.currentGoal.target = nullptr;
    m.currentGoal.serial = 0;
}

// Only the success result counts. The point is thrown away, because CanStart resolves the route
// again when it plans the move.
bool RouteValid(Instance* instance) {
    Vector point;
    int32_t unit;
    return ENEMY_GetRoutePoint(&point, &unit, instance);
}

// The search sweep runs: the node reached by {38, 42} is on the active path.
bool Searching(EnemyRecord* r) {
    NodeTypePath path;
    path.Push(38);
    path.Push(42);
    const BehaviourNode* node = r->tree.FindNodeByTypePath(path);
    return node && r->tree.IsOnActivePath(node);
}

}  // namespace

// The type is a direct index, so a table of 40 entries takes 0 to 39. A missing record or table
// gives the same -1 as a type out of range.
int16_t ENEMY_GetContinueDefaultPriority(Instance* instance, int32_t type) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !r->tree.tables.cont || type < 0 || type >= r->tree.tables.continueCount) return -1;
    return r->tree.tables.cont[type];
}

// --- Type 43: a marker toward the target during the search ---------------------------------

int16_t BTNodeMarkerMove::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    Vector point;
    int32_t unit, id;
    if (!ENEMY_FindMarkerTowardTarget(&point, &unit, &id, instance)) return -1;
    const UnitMarker* marker = MARKER_Find(STREAM_GetUnitData(unit), id, nullptr);
    const auto* kinds = Sub<TuningMarkerKinds>(r, ENEMY_FindTuning220);
    const MarkerKindEntry* entry = marker ? TUNING_MarkerKind(kinds, marker->kindIndex) : nullptr;
    if (!entry || !entry->idleAnimation || !entry->waitAnimation.Get()) return -1;
    if (!Searching(r)) return -1;
    // The search must have been entered before the current clock reading, so the leaf can't start
    // on the very reading that began it.
    if (!AI_Clock.IsAfter(nextCheck) || !r->searchEntered.IsBefore(AI_Clock)) return -1;
    // Moved on only after the gates above have passed, so an enemy with no usable marker doesn't
    // spend the interval and may ask again at once.
    nextCheck.SetPlusSeconds(AI_Clock, kinds->recheckSeconds);
    int32_t found = -1;
    // The first lookup filled locals, which keeps the stored destination untouched while the gates
    // can still refuse. This one writes the members.
    if (!ENEMY_FindMarkerTowardTarget(&to, &toArea, &found, instance)) return -1;
    markerId = int16_t(found);
    return -2;
}

void BTNodeMarkerMove::Start(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = Sub<TuningTactics>(r, ENEMY_FindTuning144);
    BTMoveArgs move;
    move.from = instance->position;
    move.fromArea = instance->unitId;
    move.to = to;
    move.toArea = toArea;
    move.style = t ? t->closeInStyle.Get() : nullptr;
    BT_RequestMove(instance, move);
}

// Reserves the marker in two places, the enemy's held marker and a flag on the marker itself.
// Leave gives the reservation up, so a change to one of the two methods needs a matching change in
// the other.
void BTNodeMarkerMove::Enter(Instance* instance, BehaviourNode*, bool) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    r->tactical.SetHeldMarker(1, to, markerId);
    if (UnitMarker* m = MARKER_Find(STREAM_GetUnitData(toArea), markerId, nullptr)) m->enemyFlags |= kMarkerEnemyHeld;
    ENEMY_BeginKindActivityB(instance);
}

bool BTNodeMarkerMove::Leave(Instance* instance, BehaviourNode*, bool interrupted, bool, BehaviourNode* newLeaf) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return true;
    // Handing over to the wait at the marker keeps the reservation.
    if (!((interrupted && !newLeaf) || (newLeaf && newLeaf->type == 22))) {
        ENEMY_ReleaseMarker(instance);
        r->tactical.SetHeldMarker(0, Vector(0.0f, 0.0f, 0.0f, 0.0f), -1);
    }
    // Runs whether or not the marker was kept, because Enter began the activity regardless of the
    // marker.
    ENEMY_EndKindActivityB(instance);
    return true;
}

// --- Type 44: the assigned route ----------------------------------------------------------

void BTNodeTacticalMove44::Init(Instance*) {
    // No wait applies before the first walk; only Leave sets a longer delay.
    retryDelay = 0;
}

// Needs a route style from either tuning, a route point that resolves, and the wait since the last
// Leave to be over. Left at second 100 with a delay of 5, the leaf refuses until the clock reads
// 105.
int16_t BTNodeTacticalMove44::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningOwnRoute* own = Sub<TuningOwnRoute>(r, ENEMY_FindTuning208);
    const TuningTactics* t = Sub<TuningTactics>(r, ENEMY_FindTuning144);
    if (!(own && own->routeStyle.Get()) && !(t && t->routeStyle.Get())) return -1;
    AiClock ready;
    if (left.PlusSeconds(&ready, retryDelay).IsAfter(AI_Clock)) return -1;
    return RouteValid(instance) ? -2 : -1;
}

bool BTNodeTacticalMove44::CanStart(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    from = instance->position;
    fromArea = instance->unitId;
    Vector point;
    int32_t unit;
    if (!r || !ENEMY_GetRoutePoint(&point, &unit, instance)) return false;
    const TuningOwnRoute* own = Sub<TuningOwnRoute>(r, ENEMY_FindTuning208);
    const TuningTactics* t = Sub<TuningTactics>(r, ENEMY_FindTuning144);
    // The own-route tuning wins as soon as it has a style, and its speed comes with it, so a style
    // from one tuning is never paired with the speed of the other.
    if (own && own->routeStyle.Get()) {
        moveStyle = own->routeStyle.Get();
        speed = own->routeSpeed;
    } else {
        moveStyle = t ? t->routeStyle.Get() : nullptr;
        speed = t ? t->routeSpeed : -1;
    }
    to = point;
    toArea = unit;
    return moveStyle != nullptr;
}

void BTNodeTacticalMove44::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !moveStyle) return;
    // The larger radius decides: with 50 and 120, an enemy 100 away already counts as arrived.
    const int32_t arrival = moveStyle->arrivalRadii[0] > moveStyle->arrivalRadii[1] ? moveStyle->arrivalRadii[0]
                                                                                     : moveStyle->arrivalRadii[1];
    // On arrival the route steps on and no move is requested, so the goal and the claimed point
    // stay as they were.
    if (AI_IsWithinDistance2D(instance->position, to, float(arrival))) {
        ENEMY_AdvanceRoutePoint(instance);
        return;
    }
    // Ids below 2 set both flags and let the tuned speed through; ids from 2 up clear both. Only
    // an id of exactly 2 applies the channel override.
    const int32_t mode = ENEMY_GetRouteId(instance);
    if (mode == 2) BT_ApplyChannelOverride(instance);
    BTMoveArgs move;
    move.from = from;
    move.to = to;
    move.fromArea = fromArea;
    move.toArea = toArea;
    move.style = moveStyle;
    move.moveCode = 5;
    const uint8_t plain = mode < 2 ? 1 : 0;
    move.flags[0] = plain;
    move.flags[1] = plain;
    // Id 1 with speed 3 gives 3.0 and with speed -1 gives -1.0; id 2 gives -2.0 whatever the
    // speed.
    move.urgency = mode >= 2 ? -2.0f : (speed < 0 ? -1.0f : float(speed));
    BT_RequestMove(instance, move);
    SetCurrentGoal(r->tactical, to, 0, -1);
    r->membership.ClaimPoint(to);
}

// Only a route with id 0 can be broken off here. It ends when flagged activity has been stamped
// since entry, or when a watched target comes within the attack range band. Either way routeIndex
// is set to -1 before the refusal, so the walk isn't merely paused.
bool BTNodeTacticalMove44::CanContinue(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || ENEMY_GetRouteId(instance) != 0) return true;
    if (r->tactical.lastFlaggedActivity.HasReached(entered)) {
        r->tactical.routeIndex = -1;
        return false;
    }
    const PerceptionTarget* best = SeenTarget(r);
    const auto* band = r->chain.current ? ENEMY_FindTuning088(r->chain.current) : nullptr;
    if (!best || !(best->flags & kTargetRouteWatch) || !band) return true;
    // The attack range band at +4 of the record.
    RangeBand range;
    // Copied byte by byte, because reading raw record bytes through a RangeBand pointer would lean
    // on alignment and aliasing that the language doesn't promise.
    memcpy(&range, band + 4, sizeof range);
    Vector own, theirs;
    AI_GetAimPoint(&own, instance);
    AI_GetAimPoint(&theirs, INSTANCE_RefGet(&best->target));
    if (AI_IsInRangeBand(own, theirs, range)) {
        r->tactical.routeIndex = -1;
        return false;
    }
    return true;
}

void BTNodeTacticalMove44::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Stamped on a new entry only. CanContinue and Leave compare flagged activity with it, and a
    // later stamp would hide activity from earlier in the same walk.
    if (newly) entered = AI_Clock;
    Instance* player = g_gameTracker.playerInstance.Get();
    // Any resolved best target is enough to trigger the note; it need not be the player. The place
    // noted is the point ahead of the enemy, not where the player stands.
    if (SeenTarget(r) && player) AI_NoteTargetAt(&r->perception, player, AheadOf(instance));
}

// Settles the route by how the walk ended. Interrupted and forced, it advances the point.
// Interrupted but not forced, it commits the move goal, then kind 1 raises the index by one, say
// from 3 to 4, and kind 2 sets it to -1. Without an interruption the index changes only for route
// id 0 with flagged activity since entry.
bool BTNodeTacticalMove44::Leave(Instance* instance, BehaviourNode*, bool interrupted, bool forced,
                                 BehaviourNode*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return true;
    // Kind and delay are read before the index changes below, so both describe the route as it
    // stood during this walk.
    const int32_t kind = ENEMY_GetRouteKind(instance);
    retryDelay = ENEMY_GetRouteParam(instance, forced || kind == 1);
    left = AI_Clock;
    if (interrupted) {
        if (PerceptionTarget* best = SeenTarget(r); best && !(best->flags & kTargetKeepsPlace))
            best->RememberAt(AheadOf(instance), true);
        if (forced) {
            ENEMY_AdvanceRoutePoint(instance);
        } else {
            ENEMY_CommitMoveGoal(instance);
            if (kind == 1) r->tactical.routeIndex += 1;
            if (kind == 2) r->tactical.routeIndex = -1;
        }
    } else if (ENEMY_GetRouteId(instance) == 0 && r->tactical.lastFlaggedActivity.HasReached(entered)) {
        r->tactical.routeIndex = -1;
    }
    return true;
}

// Lets messages edit the route: one appends a point, the other empties the list. An add whose data
// yields no record changes nothing but still returns true. Clearing puts the index at 0, not at
// the -1 used when a walk is broken off.
bool BTNodeTacticalMove44::HandleMessage(Instance* instance, uint32_t id, const void* data) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    if (id == kMsgRouteAdd) {
        if (const RoutePoint* p = ENEMY_MessageRecordOf<kMsgRouteAdd>(id, data))
            r->tactical.AddRoutePoint(p->markerId, p->area, p->kind, p->mode, p->wait);
        return true;
    }
    if (id == kMsgRouteClear) {
        r->tactical.routeCount = 0;
        r->tactical.routeIndex = 0;
        return true;
    }
    return false;
}

// Both ends shift by the same offset, so the planned walk keeps its length and direction. A
// further stored position in this node would have to be shifted here too.
void BTNodeTacticalMove44::Relocate(const Vector& offset) {
    from.Add(offset);
    to.Add(offset);
}

// --- Type 45: a wedge point beside the target ----------------------------------------------

void BTNodeTacticalMove45::Init(Instance*) {
    // A random first check spreads out enemies that were set up at the same moment.
    nextCheck.SetPlusSeconds(AI_Clock, RAND_Next() % kWedgeRecheckSeconds);
}

int16_t BTNodeTacticalMove45::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || AI_Clock.IsBefore(nextCheck)) return -1;
    // Redrawn before the remaining tests, so a refusal below also waits for the next check. A draw
    // of 0 allows another look right away.
    nextCheck.SetPlusSeconds(AI_Clock, RAND_Next() % kWedgeRecheckSeconds);
    const TuningFlank* flank = Sub<TuningFlank>(r, ENEMY_FindTuning212);
    if (!flank || !flank->moveStyle.Get()) return -1;
    const AiClock& event = r->tactical.lastFlaggedActivity;
    const AiClock stamp = *r->tactical.GetActivityStamp(20);
    // Refuses when the last entry already answers both events. With activity at 40 and the stamp
    // at 50, an entry at 45 still passes because of the stamp, while an entry at 50 is refused.
    if (entered.HasReached(event) && !entered.IsBefore(stamp)) return -1;
    AiClock until, stampUntil;
    // Only when both windows have run out is the start refused. With eventSeconds of 10, activity
    // at 40 and the stamp at 50, the leaf may start until the clock reaches 60.
    if (AI_Clock.HasReached(event.PlusSeconds(&until, flank->eventSeconds)) &&
        !AI_Clock.IsBefore(stamp.PlusSeconds(&stampUntil, flank->eventSeconds)))
        return -1;
    // Scores one above the running type 13 leaf's default continue priority. If the table has no
    // entry, the -1 returned becomes 0.
    if (r->tree.active && r->tree.active->type == 13) return int16_t(ENEMY_GetContinueDefaultPriority(instance, 13) + 1);
    return -2;
}

bool BTNodeTacticalMove45::CanStart(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    from = instance->position;
    fromArea = instance->unitId;
    PointSearchResult p;
    if (!r || !AI_FindWedgePoint(instance, -1, -1, &p)) return false;
    to = p.point;
    toArea = p.area;
    // The index may be -1; Start and Leave both treat that as a point without an entry to refer
    // to.
    pointIndex = p.index;
    const TuningFlank* flank = Sub<TuningFlank>(r, ENEMY_FindTuning212);
    moveStyle = flank ? flank->moveStyle.Get() : nullptr;
    return true;
}

void BTNodeTacticalMove45::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    BTMoveArgs move;
    move.from = from;
    move.to = to;
    move.fromArea = fromArea;
    move.toArea = toArea;
    move.style = moveStyle;
    move.flags[1] = 0;
    BT_RequestMove(instance, move);
    // The area is kept only beside a real index: area 7 with index 3 is stored as 7 and 3, but
    // with index -1 as 0 and -1.
    SetCurrentGoal(r->tactical, to, pointIndex == -1 ? 0 : toArea, pointIndex);
    r->membership.ClaimPoint(to);
}

void BTNodeTacticalMove45::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !newly) return;
    // GetStartScore compares the events with this stamp, so setting it marks those up to now as
    // answered.
    entered = AI_Clock;
    r->tree.DispatchMessage(instance, kMsgAttackChosen, nullptr);
    // Same point as in Start but without area and index, so whichever of the two runs last decides
    // what the goal holds.
    SetCurrentGoal(r->tactical, to, 0, -1);
    r->damageTotal = 0.0f;
}

// Does nothing unless interrupted. An unforced end commits the move goal. A forced one restamps
// the goal request, holds an indexed point as the move goal, lists it among the recent goals and
// tells the tree that the wedge was left.
bool BTNodeTacticalMove45::Leave(Instance* instance, BehaviourNode*, bool interrupted, bool forced,
                                 BehaviourNode*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !interrupted) return true;
    if (!forced) {
        ENEMY_CommitMoveGoal(instance);
        return true;
    }
    TacticalModule& m = r->tactical;
    m.goalRequestWord = 0;
    m.goalRequestStamp = AI_Clock;
    if (pointIndex != -1) {
        m.SetMoveGoal(to, toArea, pointIndex, nullptr, kHeldWedgePoint);
        m.PushRecentGoal(to);
    }
    // Gives the handlers two zero words to read in place of a null pointer.
    static const uint32_t kNoData[2] = {0, 0};
    r->tree.DispatchMessage(instance, kMsgWedgeLeft, kNoData);
    return true;
}

void BTNodeTacticalMove45::Relocate(const Vector& offset) {
    from.Add(offset);
    to.Add(offset);
}

// --- Type 46: closing in on the seen targets ------------------------------------------------

namespace {

constexpr int32_t kMoveCodePursuit = 3;
constexpr uint32_t kPursuitOnlyChasing = 0x40;  // the tactical tuning's blocked kinds
constexpr int32_t kHeldPursuitPoint = 9;
constexpr int32_t kAnyAge = 0x7fffffff;

// The lower bound, plus a draw below the range when there is one.
int32_t DrawPursuitDelay(const TuningTactics* t) {
    if (!t) return 0;
    const int32_t upper = t->pursuitDelay[0], lower = t->pursuitDelay[1];
    // Element 0 is the upper bound and element 1 the lower. Bounds of 12 and 8 give 8 to 11, never
    // 12. Equal or reversed bounds return the lower one, which also keeps the modulo from dividing
    // by zero.
    return lower < upper ? lower + RAND_Next() % (upper - lower) : lower;
}

// The enemy stands (in the plane) within the distance of the centre of
// itself and what it sees.
bool NearSeenCentre(EnemyRecord* r, Instance* instance, float distance) {
    Vector centre;
    r->perception.GetGroupCentre(&centre, kAnyAge);
    return AI_IsWithinDistance2D(instance->position, centre, distance);
}

}  // namespace

// Restarts the wait from now with a fresh draw. Leave and the redraw message call it too, so it
// must stay harmless to repeat.
void BTNodeTacticalMove46::Init(Instance* instance) {
    base = AI_Clock;
    delay = DrawPursuitDelay(Sub<TuningTactics>(ENEMY_GetRecord(instance), ENEMY_FindTuning144));
}

// An own-route tuning rules this leaf out, as do a carried object and a running route step. The
// chase flag skips the wait, and where the tuning blocks this kind it is the only way in.
int16_t BTNodeTacticalMove46::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || Sub<TuningOwnRoute>(r, ENEMY_FindTuning208)) return -1;
    const TuningTactics* t = Sub<TuningTactics>(r, ENEMY_FindTuning144);
    if (!t || (r->flags & kEnemyNoTimedBranches) || r->carrying) return -1;
    if ((t->blockedKinds & kPursuitOnlyChasing) && !r->chase) return -1;
    if (BT_RouteStepRunning(instance, ENEMY_GetRecord(instance))) return -1;
    if (r->chase) return -2;
    AiClock due;
    return AI_Clock.HasReached(base.PlusSeconds(&due, delay)) ? -2 : -1;
}

bool BTNodeTacticalMove46::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = Sub<TuningTactics>(r, ENEMY_FindTuning144);
    // A tuning proves that the record exists, since Sub returns null for a null record; the uses
    // of r below rely on this test.
    if (!t) return false;
    Vector centre;
    r->perception.GetGroupCentre(&centre, kAnyAge);
    from = instance->position;
    fromArea = instance->unitId;
    // The inner ring refuses outright, the outer one only without a chase. With pursuitTooNear 300
    // and pursuitNear 800, an enemy 500 from the centre starts only when chasing.
    if (AI_IsWithinDistance2D(instance->position, centre, float(t->pursuitTooNear))) return false;
    if (!r->chase && AI_IsWithinDistance2D(instance->position, centre, float(t->pursuitNear))) return false;
    // The centre only selects: the enemy heads for the slot nearest to it, not for the centre
    // itself.
    PerceptionTarget* slot = r->perception.GetNearestFriend(centre, kAnyAge);
    if (!slot || !ENEMY_IsPointAllowed(instance, slot->position, slot->position)) return false;
    to = slot->position;
    // A slot without an observer falls back to the enemy's own unit, so the request still names an
    // area.
    toArea = slot->observer ? slot->observer->unitId : instance->unitId;
    moveStyle = t->pursuitStyle.Get();
    return true;
}

void BTNodeTacticalMove46::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    float urgency = -1.0f;
    // Enter zeroes chase, so the override and the -2 urgency depend on the flag being read before
    // then.
    if (r->chase) {
        BT_ApplyChannelOverride(instance);
        urgency = -2.0f;
    }
    // Looked up again from the stored destination to find the target that goes into handle3.
    // Without a slot no move is requested.
    PerceptionTarget* slot = r->perception.GetNearestFriend(to, kAnyAge);
    if (!slot) return;
    BTMoveArgs move;
    move.from = from;
    move.to = to;
    move.fromArea = fromArea;
    move.toArea = toArea;
    move.style = moveStyle;
    move.moveCode = kMoveCodePursuit;
    move.flags[0] = 0;
    move.urgency = urgency;
    move.handle3 = slot->target;
    BT_RequestMove(instance, move);
}

// Measures against a freshly computed centre and tests only the inner ring, so a pursuit once
// begun carries on through the outer one. With 300 and 800 it stops at 300.
bool BTNodeTacticalMove46::CanContinue(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = Sub<TuningTactics>(r, ENEMY_FindTuning144);
    return !t || !NearSeenCentre(r, instance, float(t->pursuitTooNear));
}

void BTNodeTacticalMove46::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // The flag is used up by a new entry; the next start has to wait out the delay unless chase is
    // set again.
    if (r && newly) r->chase = 0;
}

// However the leaf ends, it draws a new delay and leaves its destination behind as a held move
// goal without an index.
bool BTNodeTacticalMove46::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    Init(instance);
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->tactical.SetMoveGoal(to, toArea, -1, nullptr, kHeldPursuitPoint);
    return true;
}

// Returns false even after the redraw, so this leaf doesn't report the message as handled, unlike
// the route messages in type 44.
bool BTNodeTacticalMove46::HandleMessage(Instance* instance, uint32_t id, const void*) {
    if (id == kMsgRedrawMoveCooldown) Init(instance);
    return false;
}

void BTNodeTacticalMove46::Relocate(const Vector& offset) {
    from.Add(offset);
    to.Add(offset);
}

// --- Type 57: a type-10 enemy's step off the turning player -----------------------------------

namespace {

constexpr int32_t kPlayerTurningState = 53;
constexpr int32_t kMoveCodeStepOff = 11;
constexpr int32_t kKindStepOff = 8;
constexpr uint32_t kEnemyBusy = 0x80000;

Instance* PlayerInstance() {
    return g_gameTracker.playerInstance.Get();
}

// The best seen target is the player.
bool PlayerIsTarget(EnemyRecord* r) {
    PerceptionTarget* best = SeenTarget(r);
    Instance* player = PlayerInstance();
    // A missing player also gives false, so after a true result CanStart can use PlayerInstance()
    // without a null test.
    return best && player && INSTANCE_RefGet(&best->target) == player;
}

const TuningType10* Type10Tuning(const EnemyRecord* r) {
    return Sub<TuningType10>(r, ENEMY_FindTuning244);
}

}  // namespace

// Besides the flags and tuning, the player must be both the best seen target and in the turning
// state at the moment of the call, and the type-10 data must have playerTurn set.
int16_t BTNodeTacticalMove57::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & (kEnemyNoTimedBranches | kEnemyBusy)) || !Sub<TuningTactics>(r, ENEMY_FindTuning144) ||
        r->carrying || !PlayerIsTarget(r) || PLAYER_TopStateIndex() != kPlayerTurningState)
        return -1;
    const EnemyType10Data* d = ENEMY_GetType10Data(&r->variant);
    return d && d->playerTurn ? -2 : -1;
}

bool BTNodeTacticalMove57::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !PlayerIsTarget(r)) return false;
    const TuningType10* t = Type10Tuning(r);
    if (!t) return false;
    Instance* p = PlayerInstance();
    Vector away = instance->position;
    away.Sub(p->position);
    away.Normalize();
    // The step is measured from the player along the line toward the enemy. With the player at x 0
    // and a step of 500, an enemy at x 300 goes out to 500, while one at x 800 would come in to
    // 500.
    to = Vector(p->position.x + away.x * t->playerStep, p->position.y + away.y * t->playerStep,
                p->position.z + away.z * t->playerStep, p->position.w);
    if (!ENEMY_IsPointAllowedForTarget(instance, to)) return false;
    player = InstanceRef{p, p->serial};
    from = instance->position;
    fromArea = instance->unitId;
    toArea = p->unitId;
    return true;
}

void BTNodeTacticalMove57::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    BT_ApplyChannelOverride(instance);
    const TuningTactics* t = Sub<TuningTactics>(r, ENEMY_FindTuning144);
    BTMoveArgs move;
    move.from = from;
    move.to = to;
    move.fromArea = fromArea;
    move.toArea = toArea;
    move.style = t ? t->closeInStyle.Get() : nullptr;
    move.moveCode = kMoveCodeStepOff;
    move.flags[0] = 0;
    move.flags[1] = 0;
    move.urgency = -2.0f;
    move.handle3 = player;
    BT_RequestMove(instance, move);
    // It counts as an attack of its own kind, ready again at once.
    r->tactical.SetSecondWindow(AI_Clock, 0);
    // Clears bit 8 alone, mask 0x100, and leaves the conditions of the other kinds as they are.
    r->tactical.conditionMasks[0] &= ~(1u << kKindStepOff);
    // Leave hands lastAttackKind to AI_SetTimeWindow, so storing the kind here ties that window to
    // this step.
    r->tactical.lastAttackKind = kKindStepOff;
    started = AI_Clock;
}

// Sets the time window from stepWindow however the step ended; without the type-10 tuning it does
// nothing.
bool BTNodeTacticalMove57::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (const TuningType10* t = r ? Type10Tuning(r) : nullptr)
        AI_SetTimeWindow(&r->tactical, AI_Clock, r->tactical.lastAttackKind, 0, 0, true, t->stepWindow);
    return true;
}

void BTNodeTacticalMove57::Relocate(const Vector& offset) {
    from.Add(offset);
    to.Add(offset);
}

// --- Type 61: backing off from a close target -----------------------------------------------

namespace {

constexpr int32_t kMoveCodeRetreat = 8;

// The tuning's seconds held where they convert to an int (a bad file's
// float must not overflow the conversion).
float SecondsInRange(float seconds) {
    // Low enough that a difference of two held values also fits an int: 5.0e8 less -5.0e8 is
    // 1.0e9, under the limit of about 2.147e9.
    constexpr float kLimit = 5.0e8f;
    if (!(seconds >= -kLimit)) return -kLimit;  // NaN too
    return seconds > kLimit ? kLimit : seconds;
}

// The lower bound plus a draw below the integer part of the range; a range
// under one second draws nothing (the modulo would divide by zero).
int32_t DrawRetreatDelay(const TuningTactics* t) {
    if (!t) return 0;
    const float upper = SecondsInRange(t->retreatDelay[0]), lower = SecondsInRange(t->retreatDelay[1]);
    const int32_t span = upper - lower > 0.0f ? int32_t(upper - lower) : 0;
    // Bounds of 7.5 and 4.0 give a span of 3, so the result is 4 to 6. The fraction is cut after
    // the draw is added: a lower bound of 4.6 with a draw of 1 gives 5.
    return int32_t(span > 0 ? lower + float(RAND_Next() % span) : lower);
}

}  // namespace

// Starts the wait that GetStartScore tests. This class has no Leave of its own to redraw it,
// unlike type 46.
void BTNodeTacticalMove61::Init(Instance* instance) {
    base = AI_Clock;
    delay = DrawRetreatDelay(Sub<TuningTactics>(ENEMY_GetRecord(instance), ENEMY_FindTuning144));
}

int16_t BTNodeTacticalMove61::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyNoTimedBranches) || !Sub<TuningTactics>(r, ENEMY_FindTuning144) || r->carrying)
        return -1;
    // AI_GlobalHoldUntil isn't this node's own clock: while it lies ahead, the retreat is refused
    // even when the drawn delay is over.
    if (BT_RouteStepRunning(instance, ENEMY_GetRecord(instance)) || AI_Clock.IsBefore(AI_GlobalHoldUntil)) return -1;
    AiClock due;
    return AI_Clock.HasReached(base.PlusSeconds(&due, delay)) ? -2 : -1;
}

bool BTNodeTacticalMove61::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = r ? SeenTarget(r) : nullptr;
    if (!best) return false;
    from = instance->position;
    fromArea = instance->unitId;
    const TuningTactics* t = Sub<TuningTactics>(r, ENEMY_FindTuning144);
    if (!t) return false;
    Instance* target = INSTANCE_RefGet(&best->target);
    Vector d = target->position;
    d.Sub(instance->position);
    // Squares are compared, which saves the root, and height counts here, unlike in type 46's flat
    // tests. With a range of 400, offsets of 300, 200 and 200 give 170000 against 160000 and
    // refuse, though the flat distance is only about 361.
    if (d.x * d.x + d.y * d.y + d.z * d.z > t->retreatRange * t->retreatRange) return false;
    if (!AI_FindPointAway(&to, target->position, instance)) return false;
    moveStyle = t->retreatStyle.Get();
    toArea = target->unitId;
    return true;
}

void BTNodeTacticalMove61::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // The target serves only as a gate here. The move still goes to the point CanStart stored,
    // even if the target has moved since.
    if (!r || !SeenTarget(r)) return;
    BTMoveArgs move;
    move.from = from;
    move.to = to;
    move.fromArea = fromArea;
    move.toArea = toArea;
    move.style = moveStyle;
    move.moveCode = kMoveCodeRetreat;
    move.flags[0] = 0;
    move.flags[1] = 0;
    move.flags[2] = 1;
    move.flags[3] = 0;
    move.flags[4] = 0;
    BT_RequestMove(instance, move);
}

void BTNodeTacticalMove61::Relocate(const Vector& offset) {
    from.Add(offset);
    to.Add(offset);
}
