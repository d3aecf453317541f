/*
 * Plans and requests two enemy moves toward the best target, a direct approach (type 15) and a
 * flank (type 19), and holds the point searches behind them. In both nodes CanStart picks the
 * destination and leaves the plan in the node, Start turns that plan into a request through
 * RequestTargetMove, and Leave draws a new cooldown and notes the move. CanStart must therefore
 * have succeeded before Start runs. An approach order in the enemy's record loosens type 15's
 * tests and is cleared once that node is newly entered. The nav mesh searches write their output
 * only on success, so one attempt can follow another.
 */
#include "ai/behaviour/nodes/approach_nodes.h"

#include <cstddef>

#include "ai/behaviour/nodes/composite_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/nav/nav_clients.h"
#include "ai/nav/nav_mesh.h"
#include "core/math/angles.h"
#include "physics/line_probes.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/units/stream_units.h"

namespace {

// What a spot's sight lines and ground probe stop at.
constexpr float kBeyondStep = 0.1308997f;  // 7.5 degrees
constexpr float kAwayStep = 0.7853982f;    // 45 degrees
// The away search's reach without a maximum: farther than any mesh, yet
// its square stays finite, so the mesh walk still finds the edge it
// crosses (with the largest float it would hand back its target).
constexpr float kAwayUnbounded = 1.0e15f;

// Null without a record, a current tuning or the sub-record, so callers have to test it. The
// lookup is repeated on each call, so a change of chain.current counts from the next call on.
const TuningTactics* ApproachTactics(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->chain.current ? reinterpret_cast<const TuningTactics*>(ENEMY_FindTuning144(r->chain.current))
                                 : nullptr;
}

Vector Raised(const Vector& p, float dz) {
    return Vector(p.x, p.y, p.z + dz, p.w);
}

bool LineHits(const Vector& from, const Vector& to) {
    LineHit hit;
    return PHYS_LineQuery(kProbeMaskEnemyGround, from, to, &hit, nullptr);
}

// p + length × (u turned by angle about the vertical).
Vector Turned(const Vector& p, const Vector& u, float length, float angle) {
    Vector d;
    MATH_RotateXY(&d, u, angle);
    return Vector(p.x + d.x * length, p.y + d.y * length, p.z + d.z * length, p.w);
}

}  // namespace

// The point is written before the anchors are looked at, so the later early returns still leave
// the target's position in it. The inner and outer values change only when an anchor wins; a
// caller that reads them has to preset them.
void ENEMY_GetAdvanceTarget(Instance* instance, Vector* outPoint, float* outInner, int32_t* outOuter) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = r ? r->perception.GetBestTarget(0x7fffffff, false) : nullptr;
    if (!best) return;
    *outPoint = best->position;
    const EnemyData* data = ENEMY_GetData(instance);
    if (!data || data->objectType != 10 || !r->chain.current) return;
    const auto* t10 = reinterpret_cast<const TuningType10*>(ENEMY_FindTuning244(r->chain.current));
    if (!t10) return;
    const AdvanceAnchor* anchors = TUNING_AdvanceAnchors(t10);
    const AdvanceAnchor* winner = nullptr;
    Vector winnerPoint{};
    float nearest = 999999.0f;
    for (int32_t i = 0; i < t10->anchorCount; ++i) {
        // An anchor whose intro can't be found is passed over, and if that leaves none the
        // target's own position stands.
        const Intro* intro = STREAM_FindIntro(instance->unitId, anchors[i].introId);
        if (!intro) continue;
        const float d = MATH_DistanceXY(intro->position, best->position);
        // A later anchor at the same distance wins.
        if (d <= nearest) {
            nearest = d;
            winner = &anchors[i];
            winnerPoint = intro->position;
        }
    }
    if (!winner) return;
    *outPoint = winnerPoint;
    *outInner = winner->inner;
    *outOuter = winner->outer;
}

// The basic test is three probes: two sight lines that must be free and one vertical probe, from
// 100 above a to 100 below it, that must hit. A direction repeats it for the points on either side
// of a, and widening repeats the whole directed test once further out. The recursive calls drop
// the direction or the widening, so the depth is bounded and the most it can cost is 18 line
// queries (3, then 9, then twice 9).
bool AI_IsSpotClear(const Vector& a, const Vector& b, const Vector* direction, bool widen) {
    if (LineHits(Raised(b, 300.0f), Raised(a, 300.0f))) return false;
    if (LineHits(Raised(b, 100.0f), Raised(a, 100.0f))) return false;
    if (!LineHits(Raised(a, 100.0f), Raised(a, -100.0f))) return false;
    if (!direction) return true;
    const Vector& d = *direction;
    const Vector back(a.x - 1000.0f * d.x, a.y - 1000.0f * d.y, a.z - 1000.0f * d.z, a.w);
    const Vector ahead(a.x + 1000.0f * d.x, a.y + 1000.0f * d.y, a.z + 1000.0f * d.z, a.w);
    if (!AI_IsSpotClear(back, a, nullptr, false) || !AI_IsSpotClear(ahead, a, nullptr, false)) return false;
    if (!widen) return true;
    Vector away(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
    away.Normalize();
    const Vector wider(a.x + 200.0f * away.x, a.y + 200.0f * away.y, a.z + 200.0f * away.z, a.w);
    return AI_IsSpotClear(wider, a, direction, false);
}

bool AI_TraceFromPointMeasured(Vector* out, const Vector& start, const Vector& target, float minimum,
                               const Vector& reference) {
    const NavMesh* mesh = NAV_GetMesh();
    const NavLocation location = mesh ? mesh->FindNearestPolygon(start) : NavLocation{};
    if (!location) return false;
    const Vector reached = mesh->TraceLine(location, start, target);
    // A distance equal to the minimum fails too. The output is still untouched here, which lets
    // the searches below try one direction after another with the same variable.
    if (!(MATH_DistanceXY(reference, reached) > minimum)) return false;
    *out = reached;
    return true;
}

bool AI_TraceFromPoint(Vector* out, const Vector& start, const Vector& target, float minimum) {
    return AI_TraceFromPointMeasured(out, start, target, minimum, start);
}

// Looks along the line from the enemy through p, first straight on, then 7.5 and 15 degrees to
// each side, and takes the first trace that ends farther than the minimum from p. That is five
// traces at most, and a nearer direction wins even if a later one would reach farther.
bool AI_FindPointBeyond(Vector* out, const Vector& p, Instance* instance) {
    const TuningTactics* t = ApproachTactics(instance);
    if (!t) return false;
    const float minimum = t->beyondRange[0];
    // A negative maximum means no tuned limit and becomes 50000 units.
    const float maximum = t->beyondRange[1] < 0 ? 50000.0f : float(t->beyondRange[1]);
    if (maximum < minimum) return false;
    Vector u(p.x - instance->position.x, p.y - instance->position.y, p.z - instance->position.z, 0.0f);
    u.Normalize();
    if (AI_TraceFromPoint(out, p, Turned(p, u, maximum, 0.0f), minimum)) return true;
    for (int32_t k = 1; k <= 2; ++k)
        for (float sign : {1.0f, -1.0f})
            if (AI_TraceFromPoint(out, p, Turned(p, u, maximum, sign * float(k) * kBeyondStep), minimum))
                return true;
    return false;
}

// Walks from the enemy's own position, straight away from the threat first, then at 45, 90, 135
// and 180 degrees to each side. The maximum limits the walk, but the minimum is measured from the
// threat: with a minimum of 1000, an enemy 900 units away passes after walking 150 units straight
// back, as it ends at 1050.
bool AI_FindPointAway(Vector* out, const Vector& threat, Instance* instance) {
    const TuningTactics* t = ApproachTactics(instance);
    if (!t) return false;
    const float minimum = t->awayRange[0];
    const float maximum = t->awayRange[1] < 0.0f ? kAwayUnbounded : t->awayRange[1];
    if (maximum < minimum) return false;
    const Vector& from = instance->position;
    Vector u(from.x - threat.x, from.y - threat.y, from.z - threat.z, 0.0f);
    u.Normalize();
    if (AI_TraceFromPointMeasured(out, from, Turned(from, u, maximum, 0.0f), minimum, threat)) return true;
    for (int32_t k = 1; k <= 4; ++k)
        for (float sign : {1.0f, -1.0f})
            if (AI_TraceFromPointMeasured(out, from, Turned(from, u, maximum, sign * float(k) * kAwayStep), minimum,
                                          threat))
                return true;
    return false;
}

// --- The move nodes --------------------------------------------------------------------------

namespace {

constexpr uint32_t kApproachBlocked = 0x20;  // the tactical tuning's blocked kinds
constexpr int32_t kMoveCodeFlank = 3;
constexpr int32_t kMoveCodeApproach = 4;
constexpr int16_t kOrderedScore = 75;

// The approach's score while the player aims at the enemy: its default cut
// by the tuned percent (0 becomes never); -2 otherwise.
int16_t AimPenaltyScore(Instance* instance, const TuningTactics* t) {
    if (!t || t->aimPenalty == 0 || !AI_IsPlayerAimingAt(instance)) return -2;
    const int32_t c = t->aimPenalty < 0 ? 0 : t->aimPenalty > 100 ? 100 : t->aimPenalty;
    // The cut is truncated to a whole score: a default of 40 with a penalty of 50 gives 20, while
    // a default of 1 gives 0.5, hence 0, which is turned into -1. Left at 0 it would not mean
    // "never".
    const int32_t score =
        MATH_TruncateToInt32(float(ENEMY_GetStartDefaultPriority(15, instance)) * float(100 - c) * 0.01f);
    return score == 0 ? -1 : int16_t(score);
}

PerceptionTarget* MoverBest(EnemyRecord* r) {
    return r->perception.GetBestTarget(0x7fffffff, false);
}

bool Beyond(const Vector& a, const Vector& b, float radius) {
    return MATH_DistanceXY(a, b) > radius;
}

// The approach and the flank walk toward the best target's instance
// (handle 3), then take the group's token.
void RequestTargetMove(Instance* instance, EnemyRecord* r, BTMoveArgs m) {
    // Without a best target, or when its Target() is null, the move is still requested, with
    // handle3 left as it was.
    if (PerceptionTarget* best = MoverBest(r); best && best->Target()) INSTANCE_RefSet(&m.handle3, best->Target());
    BT_RequestMove(instance, m);
    ENEMY_TakeGroupToken(&r->group, instance);
}

}  // namespace

// --- Type 15 ---------------------------------------------------------------------------------

void BTNodeTacticalMove15::Init(Instance* instance) {
    const TuningTactics* t = ApproachTactics(instance);
    DrawCooldown(t ? t->approachCooldown : nullptr);
}

bool BTNodeTacticalMove15::HandleMessage(Instance* instance, uint32_t id, const void*) {
    if (id == kMsgRedrawMoveCooldown) Init(instance);
    return false;
}

// An approach order skips the blocked-kind bit, the cooldown and the aim penalty and scores a
// fixed 75, but the tactics gate can still refuse it. Without an order all of these apply, and -2
// leaves the score to the priority table.
int16_t BTNodeTacticalMove15::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    const bool ordered = r->orders.approach != 0;
    if (BT_TacticsGateClosed(instance, r, ordered ? 0 : kApproachBlocked, false)) return -1;
    if (ordered) return kOrderedScore;
    if (!CooldownOver()) return -1;
    return AimPenaltyScore(instance, ApproachTactics(instance));
}

bool BTNodeTacticalMove15::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = ApproachTactics(instance);
    PerceptionTarget* best = r ? MoverBest(r) : nullptr;
    if (!best || !t) return false;
    PlanFrom(instance);
    Vector target = best->position;
    const EnemyData* enemyData = ENEMY_GetData(instance);
    const bool type10 = enemyData && enemyData->objectType == 10;
    if (type10) {
        float inner = 1500.0f;
        int32_t outer = 0;
        ENEMY_GetAdvanceTarget(instance, &target, &inner, &outer);
    }
    // An order drops the test against approachNear[0]. With distances of 2000 and 800, an enemy
    // 1500 units away starts only when ordered, and one 700 units away doesn't start at all.
    const bool far = Beyond(instance->position, target, t->approachNear[1]) &&
                     (r->orders.approach || Beyond(instance->position, target, t->approachNear[0]));
    if (far) {
        if (best->flags & kTargetLost) return false;
        const Vector candidate = ENEMY_PickApproachPoint(instance);
        if (!ENEMY_IsPointAllowedForTarget(instance, candidate) ||
            !NAV_RegionsConnected(NAV_GetRegionAt(target), best->unit, NAV_GetRegionAt(instance->position),
                                  instance->unitId))
            return false;
        // The plan is filled in only after every test has passed. The area is the target's unit,
        // not one looked up for the candidate point.
        style = t->approachStyle.Get();
        to = candidate;
        toArea = best->unit;
        return true;
    }
    // A type-10 enemy already near its point refuses to start but still changes state: its
    // tactical window start and both ends become the current time, and the global hold is set to
    // one second from now. Extra calls of this CanStart are therefore not free of effects.
    if (type10) {
        r->tactical.windowStart = AI_Clock;
        r->tactical.windowEnd = AI_Clock;
        r->tactical.windowSecondEnd = AI_Clock;
        AI_Clock.PlusSeconds(&AI_GlobalHoldUntil, 1);
    }
    return false;
}

void BTNodeTacticalMove15::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    BTMoveArgs m = PlannedMove();
    // The order is still set at this point, because only Enter clears it; clearing it sooner would
    // lose the urgency and the channel override.
    if (r->orders.approach) {
        m.urgency = -2.0f;
        BT_ApplyChannelOverride(instance);
    }
    orbit.circling = 1;
    m.moveCode = kMoveCodeApproach;
    RequestTargetMove(instance, r, m);
}

// While the player aims at the enemy, this too is cut from the start priority of type 15;
// otherwise -2 hands the choice to the continue table.
int16_t BTNodeTacticalMove15::GetContinueScore(Instance* instance) {
    return AimPenaltyScore(instance, ApproachTactics(instance));
}

bool BTNodeTacticalMove15::CanContinue(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // Its distance test always passes: the committed flag is set.
    return r && MoverBest(r) && ApproachTactics(instance);
}

// An order is used up by the first entry. GetStartScore, CanStart and Start all read it, so it
// can't be cleared before they have run.
void BTNodeTacticalMove15::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (r && newly) r->orders.approach = 0;
}

bool BTNodeTacticalMove15::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    Init(instance);
    NoteLastMove(instance, kMoveCodeApproach);
    words[0] = words[1] = 0;
    return true;
}

// --- Type 19 ---------------------------------------------------------------------------------

void BTNodeTacticalMove19::InitBase(Instance* instance) {
    const TuningTactics* t = ApproachTactics(instance);
    DrawCooldown(t ? t->flankCooldown : nullptr);
}

// Returns false even after redrawing the cooldown, so the message isn't reported as handled.
bool BTNodeTacticalMove19::HandleMessage(Instance* instance, uint32_t id, const void*) {
    if (id == kMsgRedrawMoveCooldown) InitBase(instance);
    return false;
}

bool BTNodeTacticalMove19::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = ApproachTactics(instance);
    PerceptionTarget* best = r ? MoverBest(r) : nullptr;
    if (!best || !t) return false;
    PlanFrom(instance);
    // Starting needs a distance beyond the larger of the two values, while CanContinue compares
    // with flankNear[1] alone. With 1200 and 800, a flank starts beyond 1200 units and may go on
    // until the enemy is within 800.
    const int16_t radius = t->flankNear[1] >= t->flankNear[0] ? t->flankNear[1] : t->flankNear[0];
    // The token is only tested here and is taken when Start requests the move, so a CanStart that
    // leads to no Start doesn't hold it.
    if (ENEMY_IsGroupTokenTaken(&r->group, instance)) return false;
    if (AI_IsWithinDistance2D(instance->position, best->position, float(radius))) return false;
    Instance* target = best->Target();
    // The flank is built around the instance's present position when there is one, and around the
    // perceived position otherwise.
    const Vector& targetPosition = target ? target->position : best->position;
    Vector point, beyond;
    int16_t code = 0;
    // The point, the clearance around it and a look point beyond it must all be found. The results
    // stay in locals until then, so a refusal leaves the stored destination, side and look point
    // alone.
    if (!ENEMY_FindFlankPoint(&point, &code, instance, targetPosition, float(t->flankDistance), &flank) ||
        !ENEMY_HasClearance(instance, point, float(t->flankClearance)) || !AI_FindPointBeyond(&beyond, point, instance))
        return false;
    style = t->flankStyle.Get();
    to = point;
    side = code;
    toArea = int16_t(best->unit);
    look = beyond;
    return true;
}

void BTNodeTacticalMove19::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    BTMoveArgs m = PlannedMove();
    m.moveCode = kMoveCodeFlank;
    m.flags[4] = 0;
    m.urgency = -2.0f;
    m.side = float(side);
    RequestTargetMove(instance, r, m);
}

bool BTNodeTacticalMove19::CanContinue(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = ApproachTactics(instance);
    if (!r || !t) return false;
    // A negative arrivalSeconds means no time limit; the deadline is then never set, so it must
    // not be compared.
    if (t->arrivalSeconds >= 0 && AI_Clock.IsAfter(arrivalDeadline)) return false;
    PerceptionTarget* best = MoverBest(r);
    return best && Beyond(instance->position, best->position, t->flankNear[1]);
}

// The deadline restarts on every entry, but the close-in order is cleared only on a new one.
void BTNodeTacticalMove19::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = ApproachTactics(instance);
    if (t && t->arrivalSeconds >= 0) AI_Clock.PlusSeconds(&arrivalDeadline, t->arrivalSeconds);
    if (r && newly) r->orders.closeIn = 0;
}

bool BTNodeTacticalMove19::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    InitBase(instance);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return true;
    NoteLastMove(instance, kMoveCodeFlank);
    const TuningTactics* t = ApproachTactics(instance);
    // The cooldown and the move note above apply to every flank; the follow-up needs a travel
    // greater than flankTravel, measured in a straight line from the planned start. With 600, a
    // flank that ends 500 units away stops here and one that ends 700 away goes on. A negative
    // value turns the follow-up off.
    if (!t || t->flankTravel < 0 || !(MATH_DistanceXY(from, instance->position) > t->flankTravel)) return true;
    // A long flank: attack from where it ended, then look beyond and search.
    if (PerceptionTarget* best = MoverBest(r)) {
        // The order kind and its attack record are chosen as a pair: 9 with record 1 for a
        // straight flank, 6 with record 0 when the target is in front, 7 with record 2 when it
        // isn't.
        int32_t code = 9;
        const uint8_t* attack = t->flankAttacks[1].Get();
        if (side != 0) {
            Vector forward;
            MATH_RotateXY(&forward, Vector(1.0f, 0.0f, 0.0f, 0.0f), instance->rotation.z);
            const Vector toTarget(best->position.x - instance->position.x, best->position.y - instance->position.y,
                                  best->position.z - instance->position.z, 0.0f);
            // Only the sign matters, so the vector needs no normalizing. A target exactly at a
            // right angle gives 0 and counts as not in front.
            const bool facing = MATH_DotProduct(forward, toTarget) > 0.0f;
            code = facing ? 6 : 7;
            attack = facing ? t->flankAttacks[0].Get() : t->flankAttacks[2].Get();
        }
        r->forcedOrderPending = 1;
        r->forcedOrderSecond = 1;
        // The forced order expires five seconds of game time from now: set at 12000 ms, it ends at
        // 17000.
        r->forcedOrderExpiry = g_gameTracker.gameTimeMs + 5000;
        r->forcedOrderKind = code;
        r->forcedOrderRecord = attack;
    }
    // This part runs even without a best target: the attack needs one, but the search uses the
    // look point and area that CanStart stored.
    r->tactical.SetPendingTarget(look, toArea, 0);
    // This pointer and pickTuning below lead straight into the loaded tuning, so they hold only as
    // long as that tuning stays loaded.
    r->tactical.pendingStyle = reinterpret_cast<const uint8_t*>(t->orderStyle.Get());
    r->orders.pick = 1;
    r->orders.pickCompanions[0] = r->orders.pickCompanions[1] = 0;
    // The type-16 node reads its own fields from +4 on of this block.
    r->orders.pickTuning = reinterpret_cast<const uint8_t*>(t) + offsetof(TuningTactics, orderStyle);
    return true;
}
