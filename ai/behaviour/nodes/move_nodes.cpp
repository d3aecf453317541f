/*
 * Works out when an enemy should walk somewhere on its own account, plans the walk and passes it
 * to BT_RequestMove. The cooldown moves do this in two steps: CanStart stores start, goal, areas
 * and style in the node, and Start builds the request from them, so a Start needs the CanStart
 * before it. Types 20, 24, 27 and 30 fill the request in Start itself, from the tactical module,
 * the stored move, a spline or a station. Orders in the enemy record are shared state: they loosen
 * the gates in scoring and planning and are cleared once a node takes them up.
 */
#include "ai/behaviour/nodes/move_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/behaviour/attack_geometry.h"
#include "ai/behaviour/nodes/composite_nodes.h"
#include "ai/behaviour/nodes/move_request.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "anim/key_tracks.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

// The row Type 14 asks for when it starts while its cooldown is still running.
constexpr int32_t kRowIdle = 2;
constexpr int16_t kOrderedScore = 75;
// Block bits are handed to BT_TacticsGateClosed. A standing order passes 0 in their place, so the
// block for that one move does not stop an ordered move.
constexpr uint32_t kBlockCloseIn = 0x10;
constexpr uint32_t kBlockPick = 0x1;
constexpr int16_t kIntroHoldTime = 300;
constexpr int32_t kMoveCodeClose = 3;
constexpr int32_t kMoveCodeOrdered = 1;  // also the pick near the target

// A null record, an empty tuning chain and a chain without this tuning all give null. Callers can
// therefore test the tuning alone and then use the record, since a non-null result proves the
// record exists.
const TuningTactics* Tactics(const EnemyRecord* r) {
    return r && r->chain.current ? reinterpret_cast<const TuningTactics*>(ENEMY_FindTuning144(r->chain.current))
                                 : nullptr;
}

// A target whose reference no longer yields an instance counts as no target, so callers have one
// pointer to test before they read its position or flags.
PerceptionTarget* BestTarget(EnemyRecord* r) {
    PerceptionTarget* best = r ? r->perception.GetBestTarget(0x7fffffff, false) : nullptr;
    return best && INSTANCE_RefGet(&best->target) ? best : nullptr;
}

// A move style a tuning word or an order names by its 32-bit address.
const void* StyleAt(int32_t address) {
    // The step through uint32_t stops sign extension where pointers are wider than 32 bits:
    // 0x80001000 stays 0x80001000 instead of gaining a run of leading ones.
    return reinterpret_cast<const void*>(uintptr_t(uint32_t(address)));
}

// Free movers (the behaviour flags: bit 1 while submerged, or bit 0) may
// also close a height gap.
bool MovesFreely(const EnemyRecord* r) {
    // Needs a non-null record; without this tuning the enemy does not count as a free mover. The
    // flags are copied out with memcpy because the tuning arrives as plain bytes, with no promise
    // of alignment.
    const uint8_t* sub = r->chain.current ? ENEMY_FindTuning236(r->chain.current) : nullptr;
    if (!sub) return false;
    uint32_t bits;
    memcpy(&bits, sub, sizeof bits);
    return ((bits & 0x2) && r->membership.submerged) || (bits & 0x1);
}

// The gap has to be larger than the height, not equal to it. With a height of 300, z values 0 and
// 300 give false, while 0 and 301 give true for a free mover.
bool FreeMoverClimbs(const EnemyRecord* r, float fromZ, float toZ, int16_t height) {
    return MovesFreely(r) && std::fabs(fromZ - toZ) > float(height);
}

}  // namespace

// The ready time is worked out afresh from the stamp and the length on each call, so a redraw
// takes effect at once.
bool BTNodeTacticalMove::CooldownOver() const {
    AiClock ready;
    return AI_Clock.HasReached(cooldownClock.PlusSeconds(&ready, cooldown));
}

// The pair is stored upper first. {8, 3} with a random number of 12 gives 3 + 12 % 5 = 5, and 8
// itself is not reachable. The lower < upper test also keeps the modulo from dividing by zero: {4,
// 4} gives 4.
void BTNodeTacticalMove::DrawCooldown(const int16_t* upperLower) {
    const int32_t upper = upperLower ? upperLower[0] : 0, lower = upperLower ? upperLower[1] : 0;
    cooldown = lower < upper ? lower + RAND_Next() % (upper - lower) : lower;
    cooldownClock = AI_Clock;
}

// Copies just the planned fields. Handles, move code, urgency and hold time keep their BTMoveArgs
// defaults until the caller sets them.
BTMoveArgs BTNodeTacticalMove::PlannedMove() const {
    BTMoveArgs m;
    m.from = from;
    m.to = to;
    m.fromArea = fromArea;
    m.toArea = toArea;
    m.style = style;
    return m;
}

// Records the planned goal, not the spot the enemy reached, so a walk that was cut short leaves
// the same note as a finished one. The whole note is replaced.
void BTNodeTacticalMove::NoteLastMove(Instance* instance, int32_t moveCode) const {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->lastMove = LastMoveNote{to, toArea, -1, {0, 0}, moveCode};
}

// Called while planning, so the start point is where the enemy stood in CanStart. Relocate later
// shifts it together with the goal.
void BTNodeTacticalMove::PlanFrom(Instance* instance) {
    from = instance->position;
    fromArea = instance->unitId;
}

// --- Type 4 ----------------------------------------------------------------------------------

namespace {

// Serves both as the value kept in lastAttackKind and as a bit number in conditionMasks[0], where
// 1u << 11 is 0x800. Both uses have to change together.
constexpr int32_t kKindBeside = 11;
constexpr uint32_t kBlockBeside = 0x80;
constexpr uint32_t kEnemyHoldsAttacks = 0x80000;
constexpr int32_t kMoveCodeBeside = 10;
constexpr int32_t kAnyAge = 0x7fffffff;

// The horizontal frame of a direction: side = u x up, forward = up x side.
struct FlatFrame {
    Vector side, forward;
};

// The z of u is dropped and the result is not scaled back to length 1. For a tilted u both axes
// are as long as its horizontal part, and for a vertical u both are zero.
FlatFrame FrameOf(const Vector& u) {
    return {Vector(u.y, -u.x, 0.0f), Vector(u.x, u.y, 0.0f)};
}

// A zero vector comes back as zero, which avoids a division by zero when the two targets share a
// position.
Vector Normalized(const Vector& v) {
    const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return n > 0.0f ? Vector(v.x / n, v.y / n, v.z / n) : Vector(0.0f, 0.0f, 0.0f);
}

// The goal beside the second target at p, the first being at b: the offset
// o, lengthened along its y until it is as long as p - b, is turned about
// the vertical onto p - b; the goal is where o then ends, seen from p.
// False when no lengthening reaches (d < 0) or it would have to shorten
// (t < 0).
bool PointBeside(Vector* out, const Vector& b, const Vector& p, const Vector& o) {
    // Solves |(o.x, o.y + t, o.z)| = |p - b| for t, a quadratic whose larger root is sqrt(d) - m.
    // With b = (0,0,0), p = (0,5,0) and o = (3,0,0): d = 0 - (9 - 25) = 16, so t = 4 and the
    // lengthened offset (3,4,0) has length 5.
    const Vector v(p.x - b.x, p.y - b.y, p.z - b.z);
    const float m = o.y;
    const float d = m * m - ((o.x * o.x + o.y * o.y + o.z * o.z) - (v.x * v.x + v.y * v.y + v.z * v.z));
    // The offset is already too long sideways: o = (6,0,0) against a distance of 5 gives d = -11.
    // The output is left unwritten here and in the next refusal.
    if (d < 0.0f) return false;
    const float t = std::sqrt(d) - m;
    // The offset is too long along y: o = (0,6,0) against a distance of 5 gives d = 25 and t = 5 -
    // 6 = -1.
    if (t < 0.0f) return false;
    // Continuing the example, the first frame has side (0.8,-0.6) and forward (0.6,0.8), so cs =
    // 2.4 and cf = -3.2. The second frame has side (1,0) and forward (0,1), which puts the goal at
    // (-2.4,3.2): 4 from b, which is t, and 3 from p, which is the length of o. The height is
    // taken from b.
    const FlatFrame from = FrameOf(Normalized(Vector(o.x, o.y + t, o.z)));
    const FlatFrame onto = FrameOf(Normalized(v));
    // (0, -t, 0) in the first frame; its up component is 0.
    const float cs = -t * from.side.y, cf = -t * from.forward.y;
    *out = Vector(b.x - (cs * onto.side.x + cf * onto.forward.x), b.y - (cs * onto.side.y + cf * onto.forward.y),
                  b.z, b.w);
    return true;
}

}  // namespace

// Without tuning the cooldown becomes 0. Init, Leave and the redraw message all come through here,
// so each of them restarts the wait from the present time.
void BTNodeTacticalMove04::Redraw(Instance* instance) {
    const TuningTactics* t = Tactics(ENEMY_GetRecord(instance));
    DrawCooldown(t ? t->besideCooldown : nullptr);
}

// Answers -1 wherever the node rules itself out and -2 where it has no score of its own to give. A
// hold order lifts the block bit and the cooldown, but the enemy flag and the global hold still
// apply.
int16_t BTNodeTacticalMove04::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyHoldsAttacks)) return -1;
    const bool hold = r->orders.hold != 0;
    if (BT_TacticsGateClosed(instance, r, hold ? 0 : kBlockBeside, false)) return -1;
    if (!hold && !CooldownOver()) return -1;
    if (AI_Clock.IsBefore(AI_GlobalHoldUntil)) return -1;
    // While the second window of a previous attack of this kind is open, the node scores one above
    // its own default, for example 41 where the default is 40.
    if (r->tactical.lastAttackKind == kKindBeside && AI_Clock.IsBefore(r->tactical.secondWindowEnd))
        return int16_t(ENEMY_GetStartDefaultPriority(4, instance) + 1);
    return -2;
}

// Takes two targets: the best one, and a marked object looked up within the tuned band. Nothing is
// written to the node or the orders until each test has passed, so a refusal leaves the previous
// plan as it was.
bool BTNodeTacticalMove04::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = Tactics(r);
    if (!t || !(r->tactical.conditionMasks[0] & (1u << kKindBeside)) || r->tactical.meterRising) return false;
    PerceptionTarget* best = BestTarget(r);
    if (!best) return false;
    Instance* first = best->Target();
    PerceptionTarget* second = r->perception.GetBestMarkedObject(t->besideBand[0], t->besideBand[1], first, kAnyAge);
    Instance* beside = second ? second->Target() : nullptr;
    if (!beside) return false;
    // A hold order waives the distance limit between the enemy and the second target.
    if (!r->orders.hold && !AI_IsWithinDistance2D(instance->position, second->position, float(t->besideRange)))
        return false;
    if ((second->flags & kTargetLost) || !ENEMY_IsPointAllowed(instance, second->position, second->position))
        return false;
    const Vector& b = best->position;
    Vector point;
    const Vector offset(t->approachOffset[0], t->approachOffset[1], t->approachOffset[2]);
    // The best target is b and the second target is p. The resulting point is then tested for
    // itself, since an allowed second target says nothing about the ground beside it.
    if (!PointBeside(&point, b, second->position, offset)) return false;
    if (!ENEMY_IsPointAllowed(instance, point, point)) return false;
    targetHandle = second->target;
    PlanFrom(instance);
    style = t->pickUpMove.Get();
    to = point;
    toArea = beside->unitId;
    r->orders.hold = 0;
    // The heading runs from the goal towards the best target, not towards the second target the
    // enemy goes to stand beside.
    r->orders.besideHeading = MATH_HeadingBetweenPoints(point, b);
    r->orders.besideTarget = best->target;
    return true;
}

void BTNodeTacticalMove04::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    BTMoveArgs m = PlannedMove();
    m.handle1 = targetHandle;
    m.moveCode = kMoveCodeBeside;
    if (r->orders.hold) {
        BT_ApplyChannelOverride(instance);
        m.urgency = -2.0f;
    }
    BT_RequestMove(instance, m);
    r->tactical.SetSecondWindow(AI_Clock, 0);
    // Spends the condition bit that CanStart asks for, so this move cannot be planned again until
    // something sets the bit anew. The kind noted next is what GetStartScore compares while the
    // second window is open.
    r->tactical.conditionMasks[0] &= ~(1u << kKindBeside);
    r->tactical.lastAttackKind = kKindBeside;
    startClock = AI_Clock;
}

// Puts a time limit on the move, counted from Start. Without this tuning there is no limit here.
void BTNodeTacticalMove04::Continue(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const uint8_t* carry = r && r->chain.current ? ENEMY_FindTuning224(r->chain.current) : nullptr;
    if (!carry) return;
    int16_t seconds;
    memcpy(&seconds, carry + kCarryBesideSeconds, sizeof seconds);
    AiClock until;
    if (AI_Clock.HasReached(startClock.PlusSeconds(&until, seconds))) r->tree.Interrupt(instance, true);
}

// The cooldown is drawn on the way out, so the wait counts from the end of the move and not from
// its start.
bool BTNodeTacticalMove04::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    Redraw(instance);
    NoteLastMove(instance, kMoveCodeBeside);
    return true;
}

// The result is false for the redraw message too, although it has been acted on.
bool BTNodeTacticalMove04::HandleMessage(Instance* instance, uint32_t id, const void*) {
    if (id == kMsgRedrawMoveCooldown) Redraw(instance);
    return false;
}

// --- Type 13 ---------------------------------------------------------------------------------

void BTNodeTacticalMove13::Redraw(Instance* instance) {
    const TuningTactics* t = Tactics(ENEMY_GetRecord(instance));
    DrawCooldown(t ? t->closeInCooldown : nullptr);
}

// A rising meter or an order lifts both the block bit and the cooldown. The meter is tested first,
// so when both are present the answer is -2 and not the ordered score of 75.
int16_t BTNodeTacticalMove13::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    const bool stance = r->tactical.meterRising != 0;
    const bool ordered = r->orders.closeIn != 0;
    if (BT_TacticsGateClosed(instance, r, ordered || stance ? 0 : kBlockCloseIn)) return -1;
    if (stance) return -2;
    if (ordered) return kOrderedScore;
    return CooldownOver() ? -2 : -1;
}

// Has two plans: a purely vertical move when the enemy is near enough already, and otherwise a
// walk to the target's position.
bool BTNodeTacticalMove13::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = BestTarget(r);
    const TuningTactics* t = Tactics(r);
    Instance* target = best ? best->Target() : nullptr;
    if (!target || !t || INSTANCE_Query(target, kQueryTargetDown) != 0) return false;
    PlanFrom(instance);
    const bool stanceOrOrder = r->tactical.meterRising || r->orders.closeIn;
    // Near means within the close-in radius. Without a rising meter or an order, a taken group
    // token or the group radius counts as near as well, which keeps further members from walking
    // in.
    const bool near = AI_IsWithinDistance2D(instance->position, target->position, float(t->closeInRadius)) ||
                      (!stanceOrOrder && (ENEMY_IsGroupTokenTaken(&r->group, instance) ||
                                          AI_IsWithinDistance2D(instance->position, target->position,
                                                                float(t->closeInGroupRadius))));
    if (near) {
        // Being near leaves just the height to close, which is for free movers. With a radius of
        // 300 and z values of 0 and 500, the goal is the enemy's own x and y at z 500; a walker is
        // refused.
        if (!FreeMoverClimbs(r, instance->position.z, target->position.z, t->closeInRadius)) return false;
        style = t->closeInStyle.Get();
        to = Vector(instance->position.x, instance->position.y, target->position.z, target->position.w);
        toArea = target->unitId;
        return true;
    }
    // A lost target is not approached, as its stored position would be the goal.
    if ((best->flags & kTargetLost) || !ENEMY_CanEngageBestTarget(instance, float(t->closeInEngageSeconds)))
        return false;
    style = t->closeInStyle.Get();
    to = target->position;
    toArea = target->unitId;
    return true;
}

// Reads the close-in order before Enter clears it. The order raises the request to urgency -2 and
// applies the channel override.
void BTNodeTacticalMove13::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    float urgency = -1.0f;
    if (r->orders.closeIn) {
        BT_ApplyChannelOverride(instance);
        urgency = -2.0f;
    }
    if (r->tactical.meterRising)
        if (const uint8_t* sub = r->chain.current ? ENEMY_FindTuning256(r->chain.current) : nullptr) {
            const auto* count = reinterpret_cast<const TuningRolledCount*>(sub);
            // A move style of 0 in this tuning means none is given, and the style planned in
            // CanStart stays.
            if (count->moveStyle != 0) style = StyleAt(count->moveStyle);
        }
    PerceptionTarget* best = BestTarget(r);
    BTMoveArgs m = PlannedMove();
    // The target is looked up again because it may have gone since CanStart; the handle then keeps
    // its default.
    if (best) m.handle3 = best->target;
    m.moveCode = kMoveCodeClose;
    m.urgency = urgency;
    BT_RequestMove(instance, m);
    // Counterpart of the ENEMY_IsGroupTokenTaken test in CanStart, which treats a taken token like
    // being near.
    ENEMY_TakeGroupToken(&r->group, instance);
}

// Measures against the target's present position, not the stored goal, so the move goes on while
// the target keeps away. Inside the radius it lasts just as long as a free mover has more than the
// radius left to climb.
bool BTNodeTacticalMove13::CanContinue(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = BestTarget(r);
    const TuningTactics* t = Tactics(r);
    Instance* target = best ? best->Target() : nullptr;
    if (!target || !t) return false;
    if (!AI_IsWithinDistance2D(instance->position, target->position, float(t->closeInRadius))) return true;
    return FreeMoverClimbs(r, instance->position.z, target->position.z, t->closeInRadius);
}

// The order is spent on a fresh entry, after Start has had its use of it. Clearing it earlier
// would lose the raised urgency.
void BTNodeTacticalMove13::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (newly && r) r->orders.closeIn = 0;
}

bool BTNodeTacticalMove13::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    Redraw(instance);
    NoteLastMove(instance, kMoveCodeClose);
    return true;
}

bool BTNodeTacticalMove13::HandleMessage(Instance* instance, uint32_t id, const void*) {
    if (id == kMsgRedrawMoveCooldown) Redraw(instance);
    return false;
}

// --- Type 14 ---------------------------------------------------------------------------------

void BTNodeTacticalMove14::Init(Instance*) {
    cooldownClock = AI_Clock;
    cooldown = 0;
}

// An intro number must be positive; zero stands for no order. An enemy that is carrying, or whose
// flags bar timed branches, is ruled out.
int16_t BTNodeTacticalMove14::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyNoTimedBranches) || !Tactics(r) || r->carrying) return -1;
    return r->orders.intro > 0 ? -2 : -1;
}

bool BTNodeTacticalMove14::CanStart(Instance* instance) {
    // A wait after the last walk: the start stands idle until it is over.
    if (!CooldownOver()) return true;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = Tactics(r);
    if (!t || r->orders.intro == 0) return false;
    // The intro is searched for in the unit the enemy is in now, which is why the goal's area is
    // that same unit. An unknown number refuses the start.
    const Intro* intro = STREAM_FindIntro(instance->unitId, r->orders.intro);
    if (!intro) return false;
    PlanFrom(instance);
    style = t->introStyle.Get();
    to = intro->position;
    toArea = instance->unitId;
    return true;
}

void BTNodeTacticalMove14::Start(Instance* instance) {
    // Repeats the test from CanStart, which returned before planning in this case, so the goal
    // must not be used here.
    if (!CooldownOver()) {
        ENEMY_RequestState(instance, kRowIdle);
        return;
    }
    ArriveOrRequest(instance);
}

// Shared by Start and Continue. Within the arrival distance the order is simply ticked off;
// otherwise a walk is requested. A refused request leaves the order and the cooldown untouched.
void BTNodeTacticalMove14::ArriveOrRequest(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = Tactics(r);
    if (!t) return;
    if (AI_IsWithinDistance2D(instance->position, to, float(t->introArrival))) {
        r->orders.intro = 0;
        return;
    }
    BTMoveArgs m = PlannedMove();
    m.moveCode = kMoveCodeClose;
    m.urgency = r->orders.closeIn ? -2.0f : -1.0f;
    m.holdTime = kIntroHoldTime;
    if (!BT_RequestMove(instance, m)) return;
    r->orders.intro = 0;
    // Drawn when the request is accepted, so the wait runs alongside the walk. Leave therefore
    // draws nothing.
    DrawCooldown(t->introCooldown);
}

// Stops once the order is spent and the enemy stands still. Otherwise it goes on outside the
// close-in radius: with a radius of 300, a walker 250 away is done, while a free mover goes on if
// the height gap exceeds 300.
bool BTNodeTacticalMove14::CanContinue(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningTactics* t = Tactics(r);
    if (!t) return false;
    if (r->orders.intro == 0 && !ENEMY_IsMoving(instance)) return false;
    if (!AI_IsWithinDistance2D(instance->position, to, float(t->closeInRadius))) return true;
    return FreeMoverClimbs(r, instance->position.z, to.z, t->closeInRadius);
}

// Asks again as soon as the enemy is not moving, which covers a request that was refused or a walk
// that stopped short.
void BTNodeTacticalMove14::Continue(Instance* instance) {
    if (!ENEMY_IsMoving(instance)) ArriveOrRequest(instance);
}

void BTNodeTacticalMove14::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (newly && r) r->orders.intro = 0;
}

bool BTNodeTacticalMove14::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    NoteLastMove(instance, kMoveCodeClose);
    return true;
}

// --- Type 16 ---------------------------------------------------------------------------------

namespace {

// The pick's times: an order's override record while the order stands,
// else the tactical tuning's own.
const TuningPickTimes* PickTimes(const EnemyRecord* r) {
    // Both the order and its record must be present for the override to count. The fallback reads
    // the tactical tuning through TuningPickTimes, so that type has to match the layout at the
    // start of TuningTactics.
    if (r->orders.pick && r->orders.pickTuning) return reinterpret_cast<const TuningPickTimes*>(r->orders.pickTuning);
    return reinterpret_cast<const TuningPickTimes*>(Tactics(r));
}

}  // namespace

void BTNodeTacticalMove16::Redraw(Instance* instance) {
    const TuningTactics* t = Tactics(ENEMY_GetRecord(instance));
    DrawCooldown(t ? t->pickCooldown : nullptr);
}

// An order scores 75 and skips the block bit and the cooldown; the rest of the tactics gate still
// has its say.
int16_t BTNodeTacticalMove16::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    const bool ordered = r->orders.pick != 0;
    if (BT_TacticsGateClosed(instance, r, ordered ? 0 : kBlockPick)) return -1;
    if (ordered) return kOrderedScore;
    return CooldownOver() ? -2 : -1;
}

bool BTNodeTacticalMove16::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = BestTarget(r);
    const TuningTactics* t = Tactics(r);
    if (!best || !t) return false;
    PlanFrom(instance);
    Vector point;
    // The pick itself may fail, and an order does not waive that or the lost-target test.
    if ((best->flags & kTargetLost) || !ENEMY_PickPositionNearTarget(&point, instance)) return false;
    const LocomotionRecord* walk = t->locomotion.Get();
    // Taking the address of a member through a null record would yield a bad pointer, so a missing
    // locomotion record becomes a null style.
    style = walk ? &walk->style : nullptr;
    to = point;
    toArea = best->Target()->unitId;
    return true;
}

void BTNodeTacticalMove16::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    BTMoveArgs m = PlannedMove();
    m.moveCode = kMoveCodeOrdered;
    if (r->orders.pick) {
        BT_ApplyChannelOverride(instance);
        m.urgency = -2.0f;
    }
    BT_RequestMove(instance, m);
}

// The limit is counted from the cooldown stamp, not from Start. Stamped at 10 s with a cooldown of
// 4 and a hold of 6, the move may last until 20 s, so a start at 17 s has 3 s left.
bool BTNodeTacticalMove16::CanContinue(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningPickTimes* times = r ? PickTimes(r) : nullptr;
    if (!times) return false;
    AiClock until;
    cooldownClock.PlusSeconds(&until, cooldown + times->hold);
    return AI_Clock.IsBefore(until);
}

void BTNodeTacticalMove16::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!newly || !r) return;
    // The companions and the tuning override belong to the order and are cleared with it, so a
    // later order does not inherit them.
    r->orders.pick = 0;
    r->orders.pickCompanions[0] = r->orders.pickCompanions[1] = 0;
    r->orders.pickTuning = nullptr;
}

bool BTNodeTacticalMove16::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    Redraw(instance);
    NoteLastMove(instance, kMoveCodeOrdered);
    return true;
}

// --- Type 20 ---------------------------------------------------------------------------------

int16_t BTNodeTacticalMove20::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyNoTimedBranches) || !Tactics(r) || r->carrying) return -1;
    if (BT_RouteStepRunning(instance, r)) return -1;
    return r->tactical.pendingFlag ? -2 : -1;
}

void BTNodeTacticalMove20::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // The order is read straight from the module, so Start has to come before Enter, which wipes
    // the flag and the style address. Urgency is -2 without a test because this move is by nature
    // an order.
    const TacticalModule& t = r->tactical;
    BTMoveArgs m;
    m.from = instance->position;
    m.to = t.pendingTarget;
    m.fromArea = instance->unitId;
    m.toArea = t.pendingId;
    m.style = StyleAt(t.pendingValue);
    m.moveCode = kMoveCodeOrdered;
    m.urgency = -2.0f;
    BT_RequestMove(instance, m);
}

// A negative arrival time means no limit. The same test guards the write in Enter, so the timeout
// is not read in a case where Enter would have left it unset.
bool BTNodeTacticalMove20::CanContinue(Instance* instance) {
    const TuningTactics* t = Tactics(ENEMY_GetRecord(instance));
    if (!t || t->arrivalSeconds < 0) return true;
    return !AI_Clock.IsAfter(timeout);
}

// Does not look at whether the entry is new, so each call drops the pending order and restarts the
// timeout.
void BTNodeTacticalMove20::Enter(Instance* instance, BehaviourNode*, bool) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    r->tactical.pendingFlag = 0;
    r->tactical.pendingValue = 0;
    const TuningTactics* t = Tactics(r);
    if (t && t->arrivalSeconds >= 0) AI_Clock.PlusSeconds(&timeout, t->arrivalSeconds);
}

// --- Type 24 ---------------------------------------------------------------------------------

int16_t BTNodeTacticalMove24::GetStartScore(Instance* instance) {
    // A stored move exists when its word is non-zero; the enemy must also have this tuning.
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->storedMove.word != 0 && r->chain.current && ENEMY_FindTuning156(r->chain.current) ? -2 : -1;
}

void BTNodeTacticalMove24::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const StoredMove& s = r->storedMove;
    // Set before the request is made, so that channel 0 already carries the flag when the request
    // arrives.
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    BTMoveArgs m;
    m.from = s.from;
    m.to = s.to;
    m.fromArea = s.fromArea;
    m.toArea = s.toArea;
    m.style = s.style;
    m.handle2 = s.handle;
    BT_RequestMove(instance, m);
}

// --- Type 27 ---------------------------------------------------------------------------------

namespace {

// Null both for an instance without an intro and for an intro without a spline set.
SplineSet* IntroSpline(Instance* instance) {
    return instance->intro ? instance->intro->splineSet.Get() : nullptr;
}

}  // namespace

int16_t BTNodeTacticalMove27::GetStartScore(Instance* instance) {
    if (!instance->intro) return -1;
    return IntroSpline(instance) ? -2 : -1;
}

void BTNodeTacticalMove27::Start(Instance* instance) {
    SplineSet* set = IntroSpline(instance);
    const TuningTactics* t = Tactics(ENEMY_GetRecord(instance));
    if (!set || !t) return;
    // The flag is written into the intro's own track, so it stays set after this node ends.
    if (VectorTrack* track = set->position.Get()) track->flags |= kTrackPlayWrap;
    // The time is advanced before the position is read, here and in Continue, so the goal is the
    // point for the present frame.
    SPLINE_AdvanceTime(set, g_gameTracker.timeMult);
    Vector to;
    SPLINE_EvalPosition(set, &to);
    BTMoveArgs m;
    m.from = instance->position;
    m.to = to;
    m.fromArea = m.toArea = instance->unitId;
    m.style = t->closeInStyle.Get();
    m.moveCode = kMoveCodeClose;
    BT_RequestMove(instance, m);
}

// Makes no new request: it overwrites the record's move destination on each call, and the walk
// begun in Start follows the point along the spline.
void BTNodeTacticalMove27::Continue(Instance* instance) {
    SplineSet* set = IntroSpline(instance);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!set || !r) return;
    SPLINE_AdvanceTime(set, g_gameTracker.timeMult);
    SPLINE_EvalPosition(set, &r->moveDestination);
}

// --- Type 30 ---------------------------------------------------------------------------------

namespace {

// Needs a non-null record; both callers test it first.
const StationAnimRecord* StationWalk(const EnemyRecord* r) {
    const auto* s = r->chain.current ? reinterpret_cast<const TuningStations*>(ENEMY_FindTuning060(r->chain.current))
                                     : nullptr;
    return s ? s->animations.Get() : nullptr;
}

}  // namespace

bool BTNodeTacticalMove30::CanStart(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    StationEntry e;
    if (!r || !r->stations.GetEntry(&e, r->stations.current)) return false;
    // Without the station tuning there is no walk to ask for.
    const StationAnimRecord* walk = StationWalk(r);
    if (!walk) return false;
    // The larger radius decides, so no walk starts from inside either one. With radii of 100 and
    // 150, an enemy 120 away is refused.
    const int16_t radius = std::max(walk->walk.arrivalRadii[0], walk->walk.arrivalRadii[1]);
    if (AI_IsWithinDistance2D(instance->position, e.first, float(radius))) return false;
    to = e.first;
    return true;
}

void BTNodeTacticalMove30::Start(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    BTMoveArgs m;
    m.from = instance->position;
    m.to = to;
    m.fromArea = m.toArea = instance->unitId;
    // The tuning is looked up again rather than kept from CanStart; the goal is the one value
    // carried over. If the tuning is gone by now, the style is null.
    const StationAnimRecord* walk = StationWalk(r);
    m.style = walk ? &walk->walk : nullptr;
    BT_RequestMove(instance, m);
}
