/*
 * Runs the enemy states that deal with a second instance: picking up, carrying and throwing an
 * object, lining up with a partner, watching an arc, and playing paired moves. Enter copies the
 * request into a block kept per channel and starts an animation, PostUpdate moves it on by clocks,
 * and messages cut it short or hand it over. Pick-up, carry turn and throw pass one carry between
 * them, so the object stays held from row to row and is detached when another row takes over.
 * Awaiting a partner leads to the paired action once an offer arrives, and both paired states hold
 * their partner until they are left.
 */
#include "ai/states/classes/carry_states.h"

#include <cmath>
#include <cstring>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/services/attack_services.h"
#include "ai/states/services/move_services.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

constexpr int32_t kStateRowPairedAction = 11;
constexpr int32_t kStateRowCarryTurn = 51;
constexpr int32_t kStateRowThrow = 52;

// A tag travels with its payload in StateParams, and STATE_Request is asked for a type and a tag
// together. Sender and reader must agree on both.
constexpr int32_t kRequestSignal = 18;
constexpr int32_t kRequestAlign = 26;
constexpr int32_t kRequestWatch = 27;
constexpr int32_t kRequestPairedAction = 28;
constexpr int32_t kRequestPairedReaction = 29;
constexpr int32_t kRequestAwaitPartner = 30;
constexpr int32_t kAskPaired = 2;
constexpr int32_t kAnswerPaired = 2;
// The two paired states answer a partner's question differently. EnemyStateAlignToPartner ends on
// a code other than 0, so the action's 2 stops an alignment and the reaction's 0 lets it go on.
constexpr int32_t kAnswerReaction = 0;

// The tactical module's slot for the next carry and the alert a watch
// raises.
constexpr int32_t kCarryWindowSlot = 11;
constexpr int32_t kWatchAlertKind = 9;
constexpr float kWatchAlertSeconds = 0.5f;
// Without a hit-reaction tuning the alignment turns at this rate (degrees
// per tick) for this many ticks.
constexpr float kAlignTurnRate = 30.0f;
constexpr int32_t kAlignTicks = 60;

// Phases of a carry.
constexpr int32_t kPhaseTurning = 0;
constexpr int32_t kPhasePickingUp = 1;
// The throw state does not write the phase, so a carry that reached this value keeps it, and
// EnemyStateCarryTurn::EndTurn reads it to tell which row to return to.
constexpr int32_t kPhaseCarrying = 2;

Instance* Referenced(const InstanceRef& ref) { return INSTANCE_RefGet(&ref); }

// Looks the record up afresh through the current tuning chain on each call, so a changed chain
// takes effect at once. The result can be null, and callers supply their own fallback.
const TuningCarry* CarryTuning(const EnemyRecord* r) {
    return reinterpret_cast<const TuningCarry*>(ENEMY_FindTuning224(r->chain.current));
}

// Reads a 16-bit value at a byte offset into the record. Copying the bytes avoids reading through
// a pointer of the wrong type or alignment.
int16_t CarryWindow(const TuningCarry* t, uint32_t offset) {
    int16_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(t) + offset, sizeof v);
    return v;
}

// The move data of picking up (false) or carrying (true), or null.
const MoveData* CarryMove(const EnemyRecord* r, bool carrying) {
    const auto* t = reinterpret_cast<const TuningTactics*>(ENEMY_FindTuning144(r->chain.current));
    if (!t) return nullptr;
    return carrying ? t->carryMove.Get() : t->pickUpMove.Get();
}

const TuningPartner* PartnerTuning(const EnemyRecord* r) {
    return reinterpret_cast<const TuningPartner*>(ENEMY_FindTuning076(r->chain.current));
}

// The bone's world position; false for a bone the model lacks.
bool BonePoint(Instance* instance, int32_t bone, Vector* out) {
    // A negative bone number stands for no bone. On any failure the output is left as it was, so
    // callers must test the result before using the point.
    if (!instance || bone < 0) return false;
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, bone, "partner bone");
    if (!m) return false;
    *out = m->Row(3);
    // Row 3 is the matrix's translation. Its w is cleared so that the result is a plain position.
    out->w = 0.0f;
    return true;
}

// The rate is in degrees while headings are in radians, hence the conversion. With a rate of 30
// and a dt of 1 the heading moves by at most 30 degrees, about 0.52 radians. A rate of 0, used
// when there is no move data, leaves it still.
void TurnToward(Instance* instance, float heading, float rate, float dt) {
    MATH_TurnAngleToward(&instance->rotation.z, heading, rate * dt * kMathRadiansPerDegree);
}

void PlayStart(Instance* instance, const EnemyRecord* r, const MoveData* move) {
    if (!move) return;
    // The water variant needs both a submerged enemy and an animation set for it; a submerged
    // enemy without one plays the ordinary start.
    const bool water = move->startAnimationWater != 0 && r->membership.submerged;
    STATE_PlayBody(instance, water ? move->startAnimationWater : move->startAnimation, true);
}

// Carry blocks (kind 19).
struct CarryBlock {
    InstanceRef object;
    InstanceRef throwTarget;
    // The heading to face before picking up, in radians. The throw works out its own from the
    // target, but the value is still handed on with each request.
    float heading;
    int32_t phase;
    // One clock serves each wait in turn: the pick-up delay, the attach delay, the carrying time
    // and the release delay. Setting it for one step discards the step before.
    AiClock clock;
    // Set once the throw animation has started. From then on the heading is no longer corrected
    // and the clock means the moment of release.
    uint8_t throwing;
    // The throw target's last known position, which keeps giving a heading if the target
    // disappears during the carry.
    Vector targetPosition;
};

CarryBlock* Carry(Instance* instance, int32_t channel) {
    return STATE_Block<CarryBlock, stateblock::Carry>(instance, channel);
}

// Without a matching request the object reference is empty. HoldsObject then fails and the first
// update ends the carry, so Enter needs no error path of its own.
void KeepCarryRequest(CarryBlock* b, const StateParams* params) {
    const auto* request = STATE_Request<CarryRequest>(params, kRequestCarry);
    b->object = request ? request->object : InstanceRef{nullptr, 0};
    b->throwTarget = request ? request->throwTarget : InstanceRef{nullptr, 0};
    b->heading = request ? request->heading : 0.0f;
}

// Packs the carry back into a request, so that the next row's KeepCarryRequest reads the same
// object, target and heading. Phase and clock are not part of it; they pass on through the block
// itself.
void RequestCarryRow(EnemyRecord* r, int32_t channel, int32_t row, const CarryBlock* b) {
    CarryRequest request{b->object, b->throwTarget, b->heading};
    const StateParams params{&request, kRequestCarry};
    r->stateMachine.Request(channel, row, &params);
}

// The object and its body are still there.
bool HoldsObject(const CarryBlock* b) {
    // An instance that still exists but has lost its physics body counts as gone too.
    const Instance* o = Referenced(b->object);
    return o && o->physicsBody;
}

// Used when the object vanishes during a carry: the state is finished and the channel is sent to
// the idle row. The detaching is left to Leave.
void EndCarry(Instance* instance, EnemyRecord* r, int32_t channel) {
    STATE_Finish(instance, channel, true);
    r->stateMachine.Request(channel, kStateRowIdle, nullptr);
}

// Leaving a carry: the next-carry window, unless a light hit interrupts,
// and the object goes back to the world.
void EndCarryHold(Instance* instance, CarryBlock* b, const EnemyState* next, const StateParams* params,
                  bool afterThrow) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // The parameters are read as a hit reaction just when that is the row coming next. For another
    // row the hit stays null and the window is set.
    const auto* hit = next && next->row == kStateRowHitReaction
                          ? STATE_Request<HitReactionRequest>(params, kRequestHitReaction)
                          : nullptr;
    // A hit of kind 0 leaves the window as it was. A hit of another kind, a different next row or
    // no next row at all sets it between the tuned minimum and maximum.
    if (const TuningCarry* t = CarryTuning(r); t && !(hit && hit->hitKind == 0))
        AI_SetTimeWindow(&r->tactical, AI_Clock, kCarryWindowSlot, CarryWindow(t, kCarryWindowMinimum),
                         CarryWindow(t, kCarryWindowMaximum), afterThrow, 0);
    // Comes after the window and does not depend on it, so the object is let go even without a
    // carry tuning or after a light hit.
    ENEMY_DetachCarried(b->object, instance);
}

}  // namespace

// Starts with the turn whatever phase the block held before, so coming back from a carry turn
// begins the approach again.
void EnemyStatePickUp::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    CarryBlock* b = Carry(instance, channel);
    if (!r || !b) return;
    KeepCarryRequest(b, params);
    b->phase = kPhaseTurning;
    b->throwing = 0;
    PlayStart(instance, r, CarryMove(r, false));
    const TuningCarry* t = CarryTuning(r);
    // The earliest moment for the pick-up animation. Turning goes on meanwhile, and the later of
    // the two conditions decides.
    b->clock = STATE_After(t ? t->pickUpDelay : 0);
}

void EnemyStatePickUp::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    CarryBlock* b = Carry(instance, channel);
    // A channel that already accepts any request has finished with this state, so nothing may move
    // or attach any more while it waits to be replaced.
    if (!r || !b || (r->stateMachine.channels[channel].flags & kChannelAcceptAny)) return;
    if (!HoldsObject(b)) {
        EndCarry(instance, r, channel);
        return;
    }
    const TuningCarry* t = CarryTuning(r);
    switch (b->phase) {
        case kPhaseTurning: {
            const MoveData* move = CarryMove(r, false);
            TurnToward(instance, b->heading, move ? move->walkTurnRate : 0.0f, r->stateMachine.GetDeltaTime());
            const float off = std::fabs(MATH_AngleDifference(instance->rotation.z, b->heading));
            // Facing and delay must both be met. If the delay is 20 ticks and the turn takes 30,
            // the pick-up starts at tick 30; if the turn takes 5, it starts at tick 20. The
            // tolerance is in radians, like the difference.
            if (t && off <= t->facingTolerance && AI_Clock.HasReached(b->clock)) {
                b->phase = kPhasePickingUp;
                STATE_PlayBody(instance, t->pickUp, true);
                b->clock = STATE_After(t->attachDelay);
            }
            break;
        }
        case kPhasePickingUp:
            // The hand reaches the object some way into the animation, so attaching waits for the
            // attach delay counted from that animation's start.
            if (!AI_Clock.HasReached(b->clock)) break;
            // The phase moves on before the attempt, so attaching is tried once and not again on
            // later updates.
            b->phase = kPhaseCarrying;
            if (!ENEMY_AttachCarried(b->object, instance)) {
                // Someone else holds it, or there is nothing to hang it on.
                STATE_Finish(instance, channel, true);
                // Unlike the loss of the object in EndCarry, a failed attachment also interrupts
                // the tree, so that it chooses anew.
                r->tree.Interrupt(instance, false);
                r->stateMachine.Request(channel, kStateRowIdle, nullptr);
            }
            break;
        default:
            // While the object is carried its physics must be brought along on each update; the
            // throw state takes over this duty.
            ENEMY_UpdateCarriedPhysics(instance);
            break;
    }
}

bool EnemyStatePickUp::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    // A hit finishes the state but is reported as unhandled, so it can still be dealt with
    // elsewhere.
    if (id == kMsgHit) {
        STATE_Finish(instance, channel, true);
        return false;
    }
    if (id != kMsgAnimEnd) return false;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const CarryBlock* b = Carry(instance, channel);
    // During the turn the end of the start animation means nothing and is swallowed. In the later
    // phases an animation end leads on to the throw row with the same carry.
    if (r && b && b->phase != kPhaseTurning) RequestCarryRow(r, channel, kStateRowThrow, b);
    return true;
}

void EnemyStatePickUp::Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) {
    CarryBlock* b = Carry(instance, channel);
    // The carry turn and the throw continue with this block and this object. Detaching here would
    // drop the object between two steps of one carry.
    if (!b || (next && (next->row == kStateRowCarryTurn || next->row == kStateRowThrow))) return;
    EndCarryHold(instance, b, next, params, false);
}

namespace {

// The turn keeps its data at the block's start; the carry waits behind it
// until the turn ends.
constexpr size_t kTurnBytes = sizeof(stateblock::StandTurn);
// The waiting carry starts right behind the turn's data, so that size must keep 16-byte alignment
// for the Vector in CarryBlock, and both together must fit the channel's carry block. Growing
// either type can break this.
static_assert(kTurnBytes % 16 == 0 && kTurnBytes + sizeof(CarryBlock) <= sizeof(stateblock::Carry));

// Addresses the carry behind the turn's data. It is meaningful between this state's Enter and
// Leave; at other times the carry lies at the block's start.
CarryBlock* WaitingCarry(Instance* instance, int32_t channel) {
    auto* bytes = static_cast<uint8_t*>(ENEMY_GetStateBlock(instance, channel));
    return bytes ? reinterpret_cast<CarryBlock*>(bytes + kTurnBytes) : nullptr;
}

}  // namespace

void EnemyStateCarryTurn::Enter(Instance* instance, int32_t channel, const EnemyState* previous,
                                const StateParams* params) {
    CarryBlock* b = Carry(instance, channel);
    CarryBlock* waiting = WaitingCarry(instance, channel);
    if (!b || !waiting) return;
    // The carry must move away before the base class enters, as the turn writes its own data to
    // the block's start. The two places overlap if the turn's data is shorter than a CarryBlock,
    // which memmove allows and memcpy does not.
    std::memmove(waiting, b, sizeof(CarryBlock));
    EnemyStateTurnInPlace::Enter(instance, channel, previous, params);
}

bool EnemyStateCarryTurn::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    if (id == kMsgHit) {
        STATE_Finish(instance, channel, true);
        return false;
    }
    return EnemyStateTurnInPlace::HandleMessage(instance, channel, id, data);
}

// Goes back to where the carry was: to the pick-up row if it was still turning toward the object,
// otherwise to the throw row. It works on channel 0 for both the block and the request and ignores
// the channel it is given.
void EnemyStateCarryTurn::EndTurn(Instance* instance, int32_t) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const CarryBlock* waiting = WaitingCarry(instance, 0);
    if (!r || !waiting) return;
    RequestCarryRow(r, 0, waiting->phase != kPhaseTurning ? kStateRowThrow : kStateRowPickUp, waiting);
}

void EnemyStateCarryTurn::Leave(Instance* instance, int32_t channel, const EnemyState* next,
                                const StateParams* params) {
    CarryBlock* b = Carry(instance, channel);
    CarryBlock* waiting = WaitingCarry(instance, channel);
    if (!b || !waiting) return;
    // The carry returns to the block's start before anything else, because the next carry state
    // looks for it there. This also keeps its phase and clock across the turn.
    std::memmove(b, waiting, sizeof(CarryBlock));
    if (next && (next->row == kStateRowPickUp || next->row == kStateRowThrow)) return;
    EndCarryHold(instance, b, next, params, false);
}

void EnemyStateThrow::Enter(Instance* instance, int32_t channel, const EnemyState* previous,
                            const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    CarryBlock* b = Carry(instance, channel);
    if (!r || !b) return;
    KeepCarryRequest(b, params);
    b->throwing = 0;
    PlayStart(instance, r, CarryMove(r, true));
    const TuningCarry* t = CarryTuning(r);
    // Coming from a carry turn the clock is kept, so turning does not lengthen the carry. With 100
    // carry ticks and a turn begun after 40, about 60 remain when the turn starts, and they run on
    // during it.
    if (!(previous && previous->row == kStateRowCarryTurn)) b->clock = STATE_After(t ? t->carryTicks : 0);
    if (Instance* target = Referenced(b->throwTarget)) b->targetPosition = target->position;
}

void EnemyStateThrow::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    CarryBlock* b = Carry(instance, channel);
    if (!r || !b || (r->stateMachine.channels[channel].flags & kChannelAcceptAny)) return;
    if (!HoldsObject(b)) {
        EndCarry(instance, r, channel);
        return;
    }
    ENEMY_UpdateCarriedPhysics(instance);
    Instance* target = Referenced(b->throwTarget);
    // Follows a moving target while it exists. Once it is gone, the throw is aimed at the position
    // stored last.
    if (target) b->targetPosition = target->position;
    const TuningCarry* t = CarryTuning(r);
    const MoveData* move = CarryMove(r, true);
    if (!b->throwing) {
        const float heading = MATH_HeadingBetweenPoints(instance->position, b->targetPosition);
        const float tolerance = t ? t->throwFacingTolerance : 0.0f;
        // Turning comes before the clock: an enemy that is out of line keeps turning even when the
        // carrying time is over, and throws on the first update that finds it facing the target.
        if (std::fabs(MATH_AngleDifference(instance->rotation.z, heading)) > tolerance) {
            TurnToward(instance, heading, move ? move->walkTurnRate : 0.0f, r->stateMachine.GetDeltaTime());
        } else if (t && AI_Clock.HasReached(b->clock)) {
            STATE_PlayBody(instance, t->throwAnim, true);
            // The object stays in hand during the wind-up and leaves it when this delay has run
            // out.
            b->clock = STATE_After(t->releaseDelay);
            b->throwing = 1;
        }
        return;
    }
    if (!AI_Clock.HasReached(b->clock)) return;
    // The target may be null here if it vanished during the wind-up. The lead time is 0 without
    // move data.
    ENEMY_ThrowCarried(instance, &b->object, target, move ? move->leadTime : 0.0f);
    STATE_Finish(instance, channel, true);
}

bool EnemyStateThrow::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id == kMsgHit) STATE_Finish(instance, channel, true);
    return false;
}

void EnemyStateThrow::Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) {
    CarryBlock* b = Carry(instance, channel);
    // A carry turn will bring the carry back, so the object stays attached. Any other successor
    // ends the hold, and the window is set with the after-throw mark even if the throw was
    // interrupted.
    if (!b || (next && next->row == kStateRowCarryTurn)) return;
    EndCarryHold(instance, b, next, params, true);
}

namespace {

// Align blocks (kind 22); the start follows the world when it shifts.
struct AlignBlock {
    int32_t aligning;
    int32_t ownBone;
    InstanceRef partner;
    // Heading and position are stored as a start and a full change, so each update computes the
    // pose from the start and errors do not add up.
    float startHeading;
    float change;
    Vector start;
    Vector offset;       // brings the own bone onto the partner's
    Vector ownBoneFrom;  // the own bone's place off the origin at the start
    AiClock startClock, alignEnd, end;
    float turnRate;
};
// The start has to lie where stateblock::Align keeps alignPoint, since a world shift reaches it
// through that layout. Inserting a field before it would leave the start behind and pull the enemy
// back to the old place.
static_assert(offsetof(AlignBlock, start) == offsetof(stateblock::Align, alignPoint));

AlignBlock* Align(Instance* instance, int32_t channel) {
    return STATE_Block<AlignBlock, stateblock::Align>(instance, channel);
}

Vector Minus(const Vector& a, const Vector& b) { return Vector(a.x - b.x, a.y - b.y, a.z - b.z); }

}  // namespace

void EnemyStateAlignToPartner::Enter(Instance* instance, int32_t channel, const EnemyState*,
                                     const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AlignBlock* b = Align(instance, channel);
    if (!r || !b) return;
    const auto* t = reinterpret_cast<const TuningHealth*>(ENEMY_FindTuning072(r->chain.current));
    STATE_PlayBody(instance, t ? t->alignAnimation : 0, true);
    b->end = STATE_After(t ? t->alignTicks : kAlignTicks);
    b->turnRate = t ? t->alignTurnRate : kAlignTurnRate;
    // Stays 0 through each early return below. The state then plays its animation and turns toward
    // the partner until the end, without moving the enemy.
    b->aligning = 0;
    const auto* request = STATE_Request<AlignRequest>(params, kRequestAlign);
    INSTANCE_RefSet(&b->partner, request ? request->partner : nullptr);
    if (!request || request->partnerBone < 0 || request->ownBone < 0) return;
    Vector theirs, mine;
    if (!BonePoint(request->partner, request->partnerBone, &theirs) || !BonePoint(instance, request->ownBone, &mine))
        return;
    if (request->partnerOffset) {
        // The same lookup has just succeeded in BonePoint, so the matrix is there. The offset is
        // given in the bone's space and has to be brought into the world before it can be compared
        // with the own bone.
        const Matrix* m = INSTANCE_SegmentMatrixAt(request->partner, request->partnerBone, "partner bone");
        Vector p;
        MATH_TransformPoint(&p, *m, *request->partnerOffset);
        theirs = Vector(p.x, p.y, p.z);
    }
    b->aligning = 1;
    b->ownBone = request->ownBone;
    b->startClock = AI_Clock;
    b->alignEnd = STATE_After(request->duration);
    b->startHeading = instance->rotation.z;
    // The change is relative to the current heading. With a step of 90 degrees, a difference of
    // 100 becomes 90 and one of 140 becomes 180, so the enemy lines up with the nearest of the
    // partner's sides.
    float change = MATH_AngleDifference(instance->rotation.z, request->partner->rotation.z + request->angleOffset);
    // A step of 0 leaves the heading unrounded.
    if (request->angleStep > 0.0f) change = std::round(change / request->angleStep) * request->angleStep;
    b->change = change;
    b->start = instance->position;
    b->offset = Minus(theirs, mine);
    b->ownBoneFrom = Minus(mine, instance->position);
}

void EnemyStateAlignToPartner::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AlignBlock* b = Align(instance, channel);
    if (!r || !b || (r->stateMachine.channels[channel].flags & kChannelAcceptAny)) return;
    // The state's end is separate from the alignment's: the enemy can arrive early and stay in the
    // animation until this clock runs out.
    if (AI_Clock.HasReached(b->end)) {
        STATE_Finish(instance, channel, true);
        return;
    }
    Instance* partner = Referenced(b->partner);
    if (partner)
        TurnToward(instance, MATH_HeadingBetweenPoints(instance->position, partner->position), b->turnRate,
                   r->stateMachine.GetDeltaTime());
    // While aligning, the heading set below replaces the turn just made. The turn toward the
    // partner therefore shows before no alignment or after a finished one.
    if (!b->aligning || AI_Clock.HasReached(b->alignEnd)) return;
    const float total = b->alignEnd.Elapsed(b->startClock, 1.0f);
    // The share of the way covered, from 0 to 1. An alignment of 10 ticks stands at 0.5 after 5; a
    // length of 0 counts as fully covered and avoids the division.
    const float f = total > 0.0f ? AI_Clock.Elapsed(b->startClock, 1.0f) / total : 1.0f;
    // The animation moves the own bone off the origin as it plays; what it
    // moved is taken back so the bone, not the origin, arrives.
    Vector mine;
    Vector drift(0.0f, 0.0f, 0.0f);
    if (BonePoint(instance, b->ownBone, &mine)) drift = Minus(Minus(mine, instance->position), b->ownBoneFrom);
    // Each update starts from the stored position. With an offset of 40 along x, half the time
    // gone and the bone 3 ahead by animation, the origin goes to start + 20 - 3, and the bone
    // itself stands 20 further than at the start.
    instance->position = Vector(b->start.x + f * b->offset.x - drift.x, b->start.y + f * b->offset.y - drift.y,
                                b->start.z + f * b->offset.z - drift.z);
    instance->rotation.z = MATH_WrapAngle2Pi(b->startHeading + f * b->change);
}

bool EnemyStateAlignToPartner::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    AlignBlock* b = Align(instance, channel);
    if (!b) return false;
    const Instance* partner = Referenced(b->partner);
    const uint32_t word = PTR32_Address(data);
    switch (id) {
        case kMsgPartnerAnswer:
            // An answer counts if it comes from this partner and its code is not 0. Answers from
            // others are swallowed without effect.
            if (const auto* reply = ENEMY_MessageRecordOf<kMsgPartnerAnswer>(id, word))
                if (partner && reply->enemy.Raw() == PTR32_Address(partner) && reply->code != 0)
                    STATE_Finish(instance, channel, true);
            return true;
        case kMsgPartnerDone:
            if (partner && ENEMY_MessageInstance(word) == partner) STATE_Finish(instance, channel, true);
            return true;
        case kMsgTargetNotice:
            // The notice ends the alignment when it is about the partner, but is passed on as
            // unhandled in either case.
            if (partner && ENEMY_MessageInstance(word) == partner) STATE_Finish(instance, channel, true);
            return false;
        default:
            return false;
    }
}

namespace {

// Watch blocks (kind 23).
struct WatchBlock {
    InstanceRef target;
    // Just the pointer is kept, so the arc must outlive the watch.
    const HeadingArc* arc;
    AiClock deadline;
};

WatchBlock* Watch(Instance* instance, int32_t channel) {
    return STATE_Block<WatchBlock, stateblock::Watch>(instance, channel);
}

}  // namespace

void EnemyStateWatch::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    WatchBlock* b = Watch(instance, channel);
    if (!r || !b) return;
    const auto* request = STATE_Request<WatchRequest>(params, kRequestWatch);
    b->target = request ? request->target : InstanceRef{nullptr, 0};
    b->arc = request ? request->arc : nullptr;
    // Without the record there is nothing to watch for: the deadline is now.
    b->deadline = AI_Clock;
    if (const auto* t = reinterpret_cast<const TuningAttacks*>(ENEMY_FindTuning180(r->chain.current))) {
        STATE_PlayBody(instance, t->watchAnimation, true);
        b->deadline = STATE_After(t->watchTicks);
    }
}

void EnemyStateWatch::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    WatchBlock* b = Watch(instance, channel);
    if (!r || !b || (r->stateMachine.channels[channel].flags & kChannelAcceptAny)) return;
    const Instance* target = Referenced(b->target);
    // The alert is raised again on each update that finds the target inside the arc. Seeing it
    // does not end the watch; the deadline or the interrupted tree does.
    if (target && b->arc && AI_IsHeadingInArc(instance->position, instance->rotation, target->position, *b->arc)) {
        r->tactical.SetTimedFlag(1, kWatchAlertSeconds, kWatchAlertKind, int32_t(PTR32_Address(b->arc)), 1);
        r->tree.Interrupt(instance, false);
    }
    if (AI_Clock.HasReached(b->deadline)) STATE_Finish(instance, channel, true);
}

bool EnemyStateWatch::HandleMessage(Instance*, int32_t, uint32_t id, const void*) {
    // A watching enemy takes no notice of hits.
    return id == kMsgHit;
}

namespace {

// Await blocks (kind 24).
struct AwaitBlock {
    // Mode 0 accepts an offer and goes into the paired action. Mode 1 turns it down with a signal,
    // if the tuning allows it.
    uint8_t mode;
    AiClock deadline;
};

AwaitBlock* Await(Instance* instance, int32_t channel) {
    return STATE_Block<AwaitBlock, stateblock::AwaitPartner>(instance, channel);
}

// Tells the second instance named in the offer to let go. An enemy in the paired reaction releases
// its held reference on that message.
void Decline(uint32_t word, uint32_t id) {
    if (const auto* offer = ENEMY_MessageRecordOf<kMsgPairOffer>(id, word))
        if (Instance* partner = ENEMY_MessageInstance(offer->second.Raw())) MSG_Post<kMsgLetGo>(partner, 0);
}

// The asker is found in the question itself and the reply goes straight back to it. The enemy
// field names the one answering, which is what the alignment compares with its partner.
void Answer(Instance* instance, uint32_t word, uint32_t id, int32_t code) {
    const auto* ask = ENEMY_MessageRecordOf<kMsgPartnerAsks>(id, word);
    Instance* asker = ask ? ENEMY_MessageInstance(ask->attacker.Raw()) : nullptr;
    if (!asker) return;
    auto* reply = static_cast<AttackReply*>(MSG_Alloc(sizeof(AttackReply)));
    reply->attacker = asker;
    reply->enemy = instance;
    reply->code = code;
    MSG_Post<kMsgPartnerAnswer>(asker, reply);
}

}  // namespace

void EnemyStateAwaitPartner::Enter(Instance* instance, int32_t channel, const EnemyState*,
                                   const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AwaitBlock* b = Await(instance, channel);
    if (!r || !b) return;
    const auto* mode = STATE_Request<uint8_t>(params, kRequestAwaitPartner);
    b->mode = mode ? *mode : 0;
    // Without the record there is no offer to wait for.
    b->deadline = AI_Clock;
    if (const TuningPartner* t = PartnerTuning(r)) {
        STATE_PlayBody(instance, b->mode == 1 ? t->invite1 : t->invite0, true);
        // Mode 1 has its own animation and waiting time; any other mode uses the first pair.
        b->deadline = STATE_After(t->inviteTicks[b->mode == 1 ? 1 : 0]);
    }
}

void EnemyStateAwaitPartner::PostUpdate(Instance* instance, int32_t channel) {
    EnemyStateMachine* m = STATE_MachineOf(instance);
    const AwaitBlock* b = Await(instance, channel);
    if (!m || !b || (m->channels[channel].flags & kChannelAcceptAny)) return;
    if (AI_Clock.HasReached(b->deadline)) STATE_Finish(instance, channel, true);
}

bool EnemyStateAwaitPartner::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    // Knock-backs are swallowed, so they do not break off the waiting.
    if (id == kMsgKnockBack) return true;
    if (id != kMsgPairOffer) return false;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const AwaitBlock* b = Await(instance, channel);
    const uint32_t word = PTR32_Address(data);
    const auto* offer = ENEMY_MessageRecordOf<kMsgPairOffer>(id, word);
    // From here on the offer counts as handled whatever becomes of it, even if it is unreadable or
    // the mode does not react.
    if (!r || !b || !offer) return true;
    Instance* offering = ENEMY_MessageInstance(offer->first.Raw());
    const TuningPartner* t = PartnerTuning(r);
    if (b->mode == 1) {
        // Without the tuning's consent the offer is ignored silently: no one is told to let go and
        // the wait continues.
        if (!t || !t->declineOffers) return true;
        Decline(word, id);
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        SignalRequest signal{ENEMY_FindTuning188(r->chain.current), InstanceRef{nullptr, 0}, 2};
        INSTANCE_RefSet(&signal.about, offering);
        const StateParams p{&signal, kRequestSignal};
        r->stateMachine.Request(channel, kStateRowSignal, &p);
    } else if (b->mode == 0) {
        // The one who offers becomes the target of the push, and the second instance becomes the
        // partner carried at the bone.
        PairedRequest paired{offering, ENEMY_MessageInstance(offer->second.Raw())};
        const StateParams p{&paired, kRequestPairedAction};
        r->stateMachine.Request(channel, kStateRowPairedAction, &p);
    }
    return true;
}

namespace {

// Paired-action blocks (kind 8).
struct PairedActionBlock {
    InstanceRef target;
    InstanceRef partner;
    AiClock strike;
    // Makes the push happen once. Its address goes to ENEMY_PushTarget, and both the timed strike
    // and Leave check it first.
    uint8_t struck;
};

PairedActionBlock* PairedAction(Instance* instance, int32_t channel) {
    return STATE_Block<PairedActionBlock, stateblock::Paired>(instance, channel);
}

// Paired-reaction blocks (kind 9).
struct PairedReactionBlock {
    InstanceRef held;
    AiClock step;
    uint8_t behind;
};

PairedReactionBlock* PairedReaction(Instance* instance, int32_t channel) {
    return STATE_Block<PairedReactionBlock, stateblock::Paired>(instance, channel);
}

// Moves the position alone and leaves the other's rotation as it is. If the bone is missing, the
// other stays where it was.
void PlaceAtBone(Instance* instance, int32_t bone, Instance* other) {
    Vector p;
    if (other && BonePoint(instance, bone, &p)) other->position = p;
}

}  // namespace

void EnemyStatePairedAction::Enter(Instance* instance, int32_t channel, const EnemyState*,
                                   const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PairedActionBlock* b = PairedAction(instance, channel);
    if (!r || !b) return;
    const auto* request = STATE_Request<PairedRequest>(params, kRequestPairedAction);
    INSTANCE_RefSet(&b->target, request ? request->first : nullptr);
    INSTANCE_RefSet(&b->partner, request ? request->second : nullptr);
    b->struck = 0;
    // Without a partner tuning the strike is due at once, so the target is pushed on the first
    // update.
    b->strike = AI_Clock;
    // The partner is held from here on, and Leave sends the matching 0. The two must stay paired,
    // or the partner would remain held.
    if (Instance* partner = Referenced(b->partner)) MSG_Post<kMsgHoldAnchor>(partner, 1);
    if (const TuningPartner* t = PartnerTuning(r)) {
        STATE_PlayBody(instance, t->paired, true);
        b->strike = STATE_After(t->pairedTicks);
    }
}

void EnemyStatePairedAction::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PairedActionBlock* b = PairedAction(instance, channel);
    // There is no test for a finished channel here, unlike in the other states: the partner must
    // stay at the bone until the state is really left.
    if (!r || !b) return;
    if (AI_Clock.HasReached(b->strike) && !b->struck)
        ENEMY_PushTarget(instance, Referenced(b->target), &b->struck);
    if (const TuningPartner* t = PartnerTuning(r); t && t->partnerBone >= 0)
        PlaceAtBone(instance, t->partnerBone, Referenced(b->partner));
}

bool EnemyStatePairedAction::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    const uint32_t word = PTR32_Address(data);
    switch (id) {
        case kMsgPartnerAsks:
            // A question of another kind is swallowed without an answer.
            if (const auto* ask = ENEMY_MessageRecordOf<kMsgPartnerAsks>(id, word); ask && ask->kind == kAskPaired)
                Answer(instance, word, id, kAnswerPaired);
            return true;
        case kMsgAnimEnd:
        case kMsgAnimLooped:
            // The move has no clock for its end. The end or the first loop of the animation opens
            // the channel and has the tree choose again.
            r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
            r->tree.Interrupt(instance, channel == 1);
            return true;
        case kMsgHit:
            // The hit counts, but the enemy stays in its move.
            if (const auto* hit = ENEMY_MessageRecordOf<kMsgHit>(id, word)) ENEMY_OnHit(instance, hit, false);
            return true;
        case kMsgKnockBack:
            return true;
        case kMsgPairOffer:
            // An enemy already busy with one pair cannot take another, so the offer's second
            // instance is released at once.
            Decline(word, id);
            return true;
        default:
            return false;
    }
}

void EnemyStatePairedAction::Leave(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    PairedActionBlock* b = PairedAction(instance, channel);
    if (!b) return;
    // If the move is broken off before the strike was due, the push is made now, so the target is
    // not left waiting in its part.
    if (!b->struck) ENEMY_PushTarget(instance, Referenced(b->target), &b->struck);
    if (Instance* partner = Referenced(b->partner)) MSG_Post<kMsgHoldAnchor>(partner, 0);
}

void EnemyStatePairedReaction::Enter(Instance* instance, int32_t channel, const EnemyState*,
                                     const StateParams* params) {
    PairedReactionBlock* b = PairedReaction(instance, channel);
    if (!b) return;
    const auto* request = STATE_Request<PairedRequest>(params, kRequestPairedReaction);
    Instance* partner = request ? request->first : nullptr;
    INSTANCE_RefSet(&b->held, request ? request->second : nullptr);
    b->step = AI_Clock;
    b->behind = 0;
    if (partner) {
        // Heading 0 faces -y.
        const float h = instance->rotation.z;
        // Projects the way to the partner onto the facing direction (sin h, -cos h). At heading 0
        // a partner 5 units toward +y gives -5 and is behind; one toward -y gives 5 and is in
        // front. Exactly sideways gives 0 and counts as front.
        const float dot = std::sin(h) * (partner->position.x - instance->position.x) -
                          std::cos(h) * (partner->position.y - instance->position.y);
        b->behind = dot < 0.0f;
        const float toward = MATH_HeadingBetweenPoints(instance->position, partner->position);
        // Snaps to face the partner, or to turn the back squarely to it, so that the front or back
        // animation set fits the partner's position.
        instance->rotation.z = MATH_WrapAngle2Pi(b->behind ? toward + kMathPi : toward);
    }
    if (Instance* held = Referenced(b->held)) MSG_Post<kMsgHoldAnchor>(held, 1);
    // The choice between front and back must be settled before this call, as it selects the
    // sequence.
    ENEMY_PlayNextSequenceAnim(instance, channel, b->behind, &b->step);
}

void EnemyStatePairedReaction::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PairedReactionBlock* b = PairedReaction(instance, channel);
    const TuningPartner* t = r ? PartnerTuning(r) : nullptr;
    if (!b || !t || (r->stateMachine.channels[channel].flags & kChannelAcceptAny)) return;
    const PartnerReactionSet& set = t->sets[b->behind ? 1 : 0];
    // A looping animation sends no end to wait for, so the step clock ends the set's end
    // animation. A set with 0 there moves on by animation ends alone.
    if (AI_Clock.HasReached(b->step) && set.end != 0 && ENEMY_GetPlayingAnim(instance, kAnimSectionBody) == set.end)
        ENEMY_PlayNextSequenceAnim(instance, channel, b->behind, &b->step);
    if (set.bone >= 0) PlaceAtBone(instance, set.bone, Referenced(b->held));
}

bool EnemyStatePairedReaction::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    PairedReactionBlock* b = PairedReaction(instance, channel);
    if (!b) return false;
    const uint32_t word = PTR32_Address(data);
    switch (id) {
        case kMsgPartnerAsks:
            // Unlike the paired action, this answers questions of any kind, and with 0, so an
            // asker that is aligning carries on.
            Answer(instance, word, id, kAnswerReaction);
            return true;
        case kMsgAnimEnd:
            ENEMY_PlayNextSequenceAnim(instance, channel, b->behind, &b->step);
            return true;
        case kMsgGroundRestored:
            ENEMY_RequestTunedLaunch(instance, b->behind);
            return true;
        case kMsgLetGo:
            // The held instance can be released before the state ends. The placing at the bone
            // looks the reference up on each update and skips an empty one.
            ENEMY_ReleaseReference(&b->held);
            return true;
        case kMsgPairOffer:
            Decline(word, id);
            return true;
        default:
            return false;
    }
}

void EnemyStatePairedReaction::Leave(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    // Covers each way out, so an interrupted reaction also lets go of what it holds.
    if (PairedReactionBlock* b = PairedReaction(instance, channel)) ENEMY_ReleaseReference(&b->held);
}
