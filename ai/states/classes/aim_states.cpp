/*
 * Drives an enemy along its firing line and holds its aim there, and lets it get on or off an
 * object before an attack. The strafe ends in a hold; the hold waits, then asks for a tracking
 * animation, a turn or a follow-up row, and tracking returns to the hold. These states pass the
 * tuning record and follow-up row along in their shared block, so a request without parameters
 * keeps both. The use state has its own block and ends by handing over to a mounted attack.
 * Updates stand still while the channel has kChannelAcceptAny set.
 */
#include "ai/states/classes/aim_states.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/services/attack_services.h"
#include "ai/states/services/move_services.h"
#include "anim/anim_format.h"
#include "anim/anim_object_data.h"
#include "core/math/angles.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kStateRowAimHold = 46;
constexpr int32_t kStateRowAimTurn = 47;
constexpr int32_t kStateRowAimTrack = 48;
constexpr int32_t kRequestAimLine = 14;
constexpr int32_t kRequestAimHold = 22;
constexpr int32_t kRequestTurnMove = 3;

// Side-step gaits (the move modes of the line record's side animations).
constexpr int32_t kGaitNone = 0;
constexpr int32_t kGaitLeft = 3;
constexpr int32_t kGaitRight = 4;
// Block flag: the strafe runs to the line's end, not to a random point.
constexpr uint32_t kAimToEnd = 0x4;
// Where a strafe was stopped short, the line now ends this far before it.
constexpr float kLineCut = 100.0f;
// Only soldiers (object type 5) track.
constexpr int32_t kObjectTypeTracker = 5;

// The aiming-line block (kind 11). The turn-in-place of the family keeps
// its turn in the first 48 bytes, so what must outlive a turn (the record
// and the follow-up row) lies in bytes the kind's init zeroes further on:
// a hold entered without a request never reads another kind's leftovers.
struct AimLineBlock {
    AiClock deadline;  // 0: the hold's
    AiClock clockA;    // 8
    AiClock clockB;    // 16
    int32_t loops;     // 24: tracking loops played
    uint8_t spare28[36];
    uint32_t flags;    // 64
    int32_t side;      // 68: gait 3 or 4, 0 none
    float limit;       // 72: the lateral coordinate the strafe stops at
    uint8_t spare76[4];
    Vector aimPoint;   // 80
    uint8_t spare96[40];
    const TuningAimLine* record;  // 136
    int32_t followUp;  // 144: the row after the hold, 0 none
};
// What must outlive a turn has to stay within bytes the kind's init clears; moving a field out of
// them stops the build.
static_assert(offsetof(AimLineBlock, flags) == offsetof(stateblock::AimLine, clearedWord));
static_assert(offsetof(AimLineBlock, aimPoint) == offsetof(stateblock::AimLine, aimPoint));
static_assert(offsetof(AimLineBlock, record) == offsetof(stateblock::AimLine, clearedMarks));
static_assert(offsetof(AimLineBlock, followUp) + sizeof(int32_t) <=
              offsetof(stateblock::AimLine, clearedMarks) + sizeof(stateblock::AimLine::clearedMarks));

AimLineBlock* Line(Instance* instance, int32_t channel) {
    return STATE_Block<AimLineBlock, stateblock::AimLine>(instance, channel);
}

PerceptionTarget* BestTarget(EnemyRecord* r) { return r->perception.GetBestTarget(0x7fffffff, false); }

// The aim pose at the target's remembered point.
void AimAt(Instance* instance, const PerceptionTarget* best) { ENEMY_AimAt(instance, best->point, best->position); }

// The attack services judge whether the target may be attacked.
bool Attackable(Instance* instance, PerceptionTarget* best) {
    return ENEMY_IsAttackTargetValid(best->point, instance, best, nullptr);
}

// The hold, with an empty request: it keeps the line record it has.
void RequestHold(EnemyRecord* r, int32_t channel) {
    // The null record leaves the block's record alone, but the 0 does reset the follow-up row.
    // Requesting the hold with null parameters would keep that row too.
    AimHoldRequest empty{0, nullptr};
    const StateParams params{&empty, kRequestAimHold};
    r->stateMachine.Request(channel, kStateRowAimHold, &params);
}

// Ends the strafe on this side of s: the line now stops 100 short of it.
void CutLine(FiringLine* line, int32_t side, float s) {
    // Left raises the lateral coordinate and right lowers it, so the end being run towards is the
    // one pulled back. A left strafe stopped at 350 leaves upper at 250. This changes the enemy's
    // own firing line, so later strafes see it; with no side nothing changes.
    if (side == kGaitLeft) line->upper = s - kLineCut;
    if (side == kGaitRight) line->lower = s + kLineCut;
}

}  // namespace

// The signed distance to the left of the line's direction. From origin (0, 0) along (1, 0), the
// point (5, 3) gives 3.
float AI_LineLateral(const FiringLine& line, const Vector& point) {
    return (point.x - line.origin.x) * -line.directionY + (point.y - line.origin.y) * line.directionX;
}

void EnemyStateAim::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AimLineBlock* b = Line(instance, channel);
    if (!r || !b) return;
    const auto* request = STATE_Request<AimLineRequest>(params, kRequestAimLine);
    // Without a request the record of an earlier entry stays in use.
    if (request) b->record = request->record;
    const FiringLine& line = r->tactical.firingLine;
    const float s = AI_LineLateral(line, instance->position);
    // Only the side gaits are stepped.
    const int32_t gaits[4] = {0, 0, b->record ? b->record->left : 0, b->record ? b->record->right : 0};
    float p = 0.0f;
    b->side = kGaitNone;
    b->flags &= ~kAimToEnd;
    if (ENEMY_PickSideStep(instance, gaits, s, line.upper, line.lower, &p)) {
        // p is the picked stopping point. At s = 100 with p = 250 and upper = 400 the strafe goes
        // left.
        b->side = p < s ? kGaitRight : kGaitLeft;
        b->limit = p;
        // Unless the request asks for the random point, p has served to choose the side and the
        // limit becomes the line's end: 400 instead of 250 in that example. No request at all also
        // means the end.
        if (!(request && request->stopAtRandom)) {
            b->flags |= kAimToEnd;
            b->limit = b->side == kGaitLeft ? line.upper : line.lower;
        }
    }
    if (PerceptionTarget* best = BestTarget(r)) AimAt(instance, best);
    // Set for as long as this state lasts; Leave clears it.
    r->perception.wideProbe = 1;
}

void EnemyStateAim::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AimLineBlock* b = Line(instance, channel);
    if (!r || !b || (r->stateMachine.channels[channel].flags & kChannelAcceptAny)) return;
    // No side step was possible, so the hold follows at once. The null parameters keep its
    // follow-up row.
    if (b->side == kGaitNone) {
        r->tree.Interrupt(instance, false);
        r->stateMachine.Request(channel, kStateRowAimHold, nullptr);
        return;
    }
    FiringLine& line = r->tactical.firingLine;
    if (b->record) {
        // The heading from zero to the direction taken as a point is the heading of the line
        // itself.
        const float heading = MATH_HeadingBetweenPoints(Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                                        Vector(line.directionX, line.directionY, 0.0f, 1.0f));
        ENEMY_TurnTowardHeading(instance, heading, b->record->turnRate);
    }
    const float s = AI_LineLateral(line, instance->position);
    bool done = b->side == kGaitLeft ? s >= b->limit : s <= b->limit;
    const float middle = 0.5f * (line.upper + line.lower);
    // The position is judged in the second half of the line only. With lower 0 and upper 400, a
    // left strafe from 100 can be broken off for its place beyond 200, not before.
    const bool pastMiddle = b->side == kGaitLeft ? s > middle : s < middle;
    if (!done && pastMiddle &&
        (!r->nav.GetLocation(nullptr, nullptr) || !ENEMY_IsPointAllowedForTarget(instance, instance->position))) {
        done = true;
        // The rest of the line is of no use from here, so it is shortened for later strafes as
        // well.
        CutLine(&line, b->side, s);
    }
    bool sighted = false;
    // A run to the end stops early for a target that can be attacked and is not crowded. A run to
    // a random point looks at one flag instead, that of the side opposite to the gait, and stops
    // when it is not set.
    if (PerceptionTarget* best = BestTarget(r)) {
        if (b->flags & kAimToEnd)
            sighted = Attackable(instance, best) && !(best->flags & kTargetLineCrowded);
        else
            sighted = b->side == kGaitLeft ? !(best->flags & kTargetInnerRightClear)
                                           : !(best->flags & kTargetInnerLeftClear);
        AimAt(instance, best);
    }
    if (!done && !sighted) return;
    // The tree is told whether the strafe stopped for a sighted target or merely ran out. This
    // comes before the request for the hold.
    r->tree.Interrupt(instance, sighted);
    RequestHold(r, channel);
}

bool EnemyStateAim::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    // Bumping into the world or an object, or getting the ground back, ends the strafe where it
    // stands.
    if (id != kMsgProxyTouchedWorld && id != kMsgProxyTouchedObject && id != kMsgGroundRestored) return false;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AimLineBlock* b = Line(instance, channel);
    // The message counts as handled even with nothing to act on.
    if (!r || !b) return true;
    CutLine(&r->tactical.firingLine, b->side, AI_LineLateral(r->tactical.firingLine, instance->position));
    r->tree.Interrupt(instance, true);
    RequestHold(r, channel);
    return true;
}

// Undoes what Enter set, whichever way the state is left.
void EnemyStateAim::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    ENEMY_ClearAimPose(instance);
    r->perception.wideProbe = 0;
}

void EnemyStateAimHold::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AimLineBlock* b = Line(instance, channel);
    if (!r || !b) return;
    // A request always replaces the follow-up row but replaces the record only if it brings one.
    // Without a request both stay as the strafe or the tracking left them.
    if (const auto* request = STATE_Request<AimHoldRequest>(params, kRequestAimHold)) {
        if (request->record) b->record = static_cast<const TuningAimLine*>(request->record);
        b->followUp = request->zero;
    }
    const TuningAimLine* t = b->record;
    int32_t hold = 0;
    if (t) {
        hold = t->holdMinimum;
        // The upper bound is not reached: 10 and 25 give 10 to 24. Equal or swapped bounds give
        // the minimum, which also keeps the remainder from dividing by zero.
        if (t->holdMinimum < t->holdMaximum) hold += STATE_Rand15() % (t->holdMaximum - t->holdMinimum);
        // The water animation needs both a submerged enemy and an entry in the record; otherwise
        // the usual one plays.
        const int32_t anim = r->membership.submerged && t->holdInWater ? t->holdInWater : t->hold;
        STATE_PlayBody(instance, anim, true);
        // At least as long as the animation takes to blend in.
        if (const AnimEntry* row = anim ? OBJECT_FindAnimTableRow(instance->object, uint32_t(anim)) : nullptr)
            hold = std::max<int32_t>(hold, row->blendFrames);
    }
    // Without a record the hold is 0, so nothing delays the follow-up.
    b->deadline = STATE_After(hold);
    b->clockA = STATE_After(t ? t->trackTicksA : 0);
    b->clockB = STATE_After(t ? t->trackTicksB : 0);
    if (PerceptionTarget* best = BestTarget(r)) AimAt(instance, best);
}

void EnemyStateAimHold::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AimLineBlock* b = Line(instance, channel);
    if (!r || !b || (r->stateMachine.channels[channel].flags & kChannelAcceptAny)) return;
    // Until the deadline the hold neither turns nor renews its aim.
    if (!AI_Clock.HasReached(b->deadline)) return;
    const TuningAimLine* t = b->record;
    PerceptionTarget* best = BestTarget(r);
    if (best && t && Attackable(instance, best)) {
        const EnemyData* data = ENEMY_GetData(instance);
        // Tracking needs the object type, the first clock run out and the target nearer than the
        // record's distance. Re-entering the hold restarts that clock, which spaces the tracking
        // out.
        if (data && data->objectType == kObjectTypeTracker && AI_Clock.HasReached(b->clockA) &&
            MATH_Distance(instance->position, best->position) < float(t->trackDistance))
            r->stateMachine.Request(channel, kStateRowAimTrack, nullptr);
        // Wrapped, so that the shorter way round is measured: headings of 170 and -170 degrees are
        // 20 apart, not 340.
        const float off = MATH_WrapAnglePi(MATH_HeadingBetweenPoints(instance->position, best->position) -
                                           instance->rotation.z);
        // A large angle gets a turn state of its own, if the turn set's conditions hold; a small
        // one is made up by turning directly. The threshold is in degrees, the angle in radians.
        if (AI_TestConditionPairs(t->turnSet.entries, instance) && std::fabs(off) > t->turnThreshold * kMathRadiansPerDegree) {
            TurnRequest turn;
            AI_InitMoveRequest(&turn, &t->turnSet, best->position);
            const StateParams params{&turn, kRequestTurnMove};
            r->stateMachine.Request(channel, kStateRowAimTurn, &params);
        } else {
            ENEMY_TurnTowardPoint(instance, best->position, t->turnRate);
        }
        AimAt(instance, best);
    }
    // Asked for with or without a target. One update can request tracking, then a turn, then this
    // row on the same channel, so the order of the three matters.
    if (b->followUp != 0 && STATE_CheckRow(b->followUp, "aim hold's follow-up"))
        r->stateMachine.Request(channel, b->followUp, nullptr);
}

void EnemyStateAimHold::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    ENEMY_ClearAimPose(instance);
}

void EnemyStateAimTurn::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    Vector* point = STATE_TurnPoint(instance, channel);
    PerceptionTarget* best = r ? BestTarget(r) : nullptr;
    // With no target the plain turn runs on the stored point.
    if (!point || !best) {
        EnemyStateTurnInPlace::PostUpdate(instance, channel);
        return;
    }
    // Toward the target while there is one; the stored point stays for
    // when it is gone.
    const Vector stored = *point;
    *point = best->position;
    // The base class reads its goal from the block, so the target's position is put there just for
    // this call.
    EnemyStateTurnInPlace::PostUpdate(instance, channel);
    // Looked up again, since the update may have changed what the channel's block holds. With no
    // turn point any more there is nothing to restore.
    if ((point = STATE_TurnPoint(instance, channel))) *point = stored;
    AimAt(instance, best);
}

void EnemyStateAimTrack::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AimLineBlock* b = Line(instance, channel);
    if (!r || !b) return;
    if (PerceptionTarget* best = BestTarget(r)) AimAt(instance, best);
    // The count starts afresh with each tracking, while the record is the one the hold left in the
    // block.
    b->loops = 0;
    if (b->record) STATE_PlayBody(instance, b->record->tracking, true);
}

void EnemyStateAimTrack::PostUpdate(Instance* instance, int32_t) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    if (PerceptionTarget* best = BestTarget(r)) AimAt(instance, best);
}

bool EnemyStateAimTrack::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AimLineBlock* b = Line(instance, channel);
    if (!r || !b) return false;
    // An animation that ends by itself returns to the hold whatever the count.
    if (id == kMsgAnimEnd) {
        r->stateMachine.Request(channel, kStateRowAimHold, nullptr);
        return true;
    }
    if (id != kMsgAnimLooped) return false;
    ++b->loops;
    // With trackLoops 3 the third loop message brings back the hold, and the first two are passed
    // on as not handled. Without a record the first one is enough.
    if (b->loops < (b->record ? b->record->trackLoops : 0)) return false;
    r->stateMachine.Request(channel, kStateRowAimHold, nullptr);
    return true;
}

namespace {

// The follow-up attack asks for the request's target as a mounted attack.
constexpr int32_t kAttackModeMounted = 2;

// The use-object block (kind 16): the use request as kept.
struct UseBlock {
    Vector point;
    TargetRef target;     // 16
    InstanceRef instance; // 32
    const TuningUseObject* use;
    // Null when no attack follows and the state simply ends.
    const void* attack;
    int32_t followUp;
    uint8_t getOn;
    // Set on entry when the enemy is already on, or already off, as the request wants.
    uint8_t alreadyThere;
};
// The target reference has to start where the kind's init clears one.
static_assert(offsetof(UseBlock, target) == offsetof(stateblock::UseObject, clearedTarget));

UseBlock* Use(Instance* instance, int32_t channel) {
    return STATE_Block<UseBlock, stateblock::UseObject>(instance, channel);
}

// The tree first: the empty request releases its leaf, after which an
// interrupt marks nothing.
void FinishAndInterrupt(Instance* instance, EnemyRecord* r, int32_t channel) {
    r->tree.Interrupt(instance, true);
    STATE_FinishAndClear(instance, channel);
}

// Hands over to the follow-up attack on the request's target; a target
// that is gone ends the state instead.
void EndUse(Instance* instance, EnemyRecord* r, int32_t channel, const UseBlock* b) {
    STATE_FinishQuietly(instance, channel);
    // Getting on counts from here, once the animation is over; getting off was already counted on
    // entry.
    if (b->getOn) r->mounted = 1;
    if (!b->attack) {
        FinishAndInterrupt(instance, r, channel);
        return;
    }
    TargetRequest attack;
    // The target is taken from the first source that is set: perception slot, then instance, then
    // the bare point. The slot's serial is checked because a slot may since have been given to
    // another target.
    if (b->target.slot) {
        if (!EnemyPerception::IsSlotRefValid(PerceptionSlotRef{b->target.slot, b->target.serial})) {
            FinishAndInterrupt(instance, r, channel);
            return;
        }
        AI_InitTargetRequest(&attack, b->target.slot, b->attack, kAttackModeMounted);
    } else if (b->instance.instance) {
        // The reference gives null once its instance is gone, and the attack is then dropped.
        Instance* target = INSTANCE_RefGet(&b->instance);
        if (!target) {
            FinishAndInterrupt(instance, r, channel);
            return;
        }
        AI_InitInstanceRequest(&attack, target, b->attack, kAttackModeMounted);
    } else {
        // A point cannot go away, so it needs no such test.
        AI_InitPointRequest(&attack, b->point, b->attack, kAttackModeMounted);
    }
    // An unusable row ends the state here, before any request is made.
    if (!STATE_CheckRow(b->followUp, "use-object follow-up")) {
        FinishAndInterrupt(instance, r, channel);
        return;
    }
    const StateParams params{&attack, kRequestTarget};
    r->stateMachine.Request(channel, b->followUp, &params);
}

}  // namespace

void EnemyStateUseObject::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    UseBlock* b = Use(instance, channel);
    if (!r || !b) return;
    *b = UseBlock{};
    if (const auto* request = STATE_Request<ActionRequest>(params, kRequestUseObject)) {
        b->point = request->point;
        b->target = request->target;
        b->instance = request->instance;
        b->use = static_cast<const TuningUseObject*>(request->a);
        b->attack = request->b;
        // The follow-up row rides in the third word.
        b->followUp = int32_t(reinterpret_cast<intptr_t>(request->c));
        b->getOn = request->value != 0;
    }
    // Compares wish and fact: on and mounted, or off and not mounted, gives 1, and the first
    // update may then end the state without an animation.
    b->alreadyThere = b->getOn == (r->mounted != 0);
    if (!b->use) return;
    if (b->getOn && !r->mounted) STATE_PlayBody(instance, b->use->getOn, true);
    if (!b->getOn && r->mounted) {
        STATE_PlayBody(instance, b->use->getOff, true);
        // Cleared as the animation starts, so the enemy counts as off while it is still climbing
        // down.
        r->mounted = 0;
    }
}

void EnemyStateUseObject::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const UseBlock* b = Use(instance, channel);
    if (!r || !b || (r->stateMachine.channels[channel].flags & kChannelAcceptAny)) return;
    bool ready = false;
    // Covers what needs no waiting: a record without an animation for this direction, or a rider
    // already on. Otherwise the end of the animation finishes the use through HandleMessage.
    if (b->use) ready = b->getOn ? (b->use->getOn == 0 || r->mounted) : b->use->getOff == 0;
    if (ready || b->alreadyThere) EndUse(instance, r, channel, b);
}

bool EnemyStateUseObject::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd) return false;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const UseBlock* b = Use(instance, channel);
    // The flag is tested here as in the update, so a channel with it set does not hand over a
    // second time.
    if (r && b && !(r->stateMachine.channels[channel].flags & kChannelAcceptAny)) EndUse(instance, r, channel, b);
    return true;
}

void EnemyStateUseObject::Leave(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const UseBlock* b = Use(instance, channel);
    // The enemy ends up as the request wanted even if the state is left before the animation is
    // over.
    if (r && b) r->mounted = b->getOn;
}
