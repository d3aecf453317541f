/*
 * Carries an enemy's attack from aim through turn, fire or melee to recovery, each a state row
 * working on a shared AttackBlock. The aim and melee rows copy the request's target, record and
 * mode into the block, and the turn, fire and recovery rows read them from there, so they depend
 * on an earlier row having filled it. PostUpdate checks deadlines and asks for the next row, while
 * messages such as an animation's end close the animated parts. Leaving aim, turn, melee or fire
 * can stamp the next-attack window; leaving recovery counts hits and misses. The grab keeps its
 * own block and ends in recovery.
 */
#include "ai/states/classes/attack_states.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "ai/jobs/proximity_set.h"
#include "ai/states/classes/idle_states.h"
#include "anim/anim_format.h"
#include "anim/anim_object_data.h"
#include "ai/states/perception.h"
#include "ai/states/services/attack_services.h"
#include "ai/states/services/move_services.h"
#include "ai/states/services/voice_death.h"
#include "camera/camera.h"
#include "camera/camera_effects.h"
#include "core/math/angles.h"
#include "core/memory/ptr32.h"
#include "physics/collision_classes.h"
#include "player/equipment/equipment.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/stream_units.h"

namespace {

constexpr uint32_t kEnemyAttacking = 0x400000;  // record flag while an attack that asks for it runs
constexpr uint32_t kEnemyReadied = 0x20;        // record flag the ready animation's end clears
constexpr int32_t kPlayerStateHeld = 49;  // her state that a push must not disturb
constexpr int32_t kRequestHitKindless = 0;
constexpr float kAimLineRise = -0.08726646f;  // radians: the aim line starts 5 degrees low
constexpr float kTurnPointReach = 10000.0f;
constexpr float kFacingSlack = 1e-4f;
constexpr int32_t kObjectTypeCreature = 12;
constexpr int32_t kNoReturnTicks = 2;  // an aim limit already passed is pushed this far out
// Marks a deadline that has not been set. Melee parks its strike timer and hit window here until
// the strike animation is asked for, so that neither can count as reached before that.
const AiClock kNever{0xFFFFFFFFu, 0xFFFFFFFFu};

// The attack rows read the channel's block as the same type, which is how the record, target, shot
// count and hit mark pass from one row to the next. The result can be null, and the rows test it
// before use.
AttackBlock* BlockOf(Instance* instance, int32_t channel) {
    return static_cast<AttackBlock*>(ENEMY_GetStateBlock(instance, channel));
}

// The block of a row still at work; null once it finished (its channel
// takes any request), so a finished row neither acts nor finishes again.
AttackBlock* Working(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->stateMachine.channels[channel].flags & kChannelAcceptAny)) return nullptr;
    return BlockOf(instance, channel);
}

// Dereferences the block, so b must not be null. The record itself may be null when the request
// brought no data, which is why callers test the result.
const EnemyAttackRecord* RecordOf(const AttackBlock* b) { return static_cast<const EnemyAttackRecord*>(b->record); }

bool Reached(const AiClock& deadline) { return AI_Clock.HasReached(deadline); }

int32_t ObjectTypeOf(const Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    return data ? data->objectType : 0;
}

// Copies only what the request carries; timers, hit mark and shot count are left for the row's
// Enter. The request's value becomes the mode the rows branch on: 1 aims without waiting for the
// window, 3 has its own firing test and may earn a follow-up, 5 allows a grab, 6 and 7 strike from
// the side.
void CopyTarget(AttackBlock* b, const AttackRequest* request) {
    b->targetPoint = request->point;
    b->targetInstance = request->instance;
    b->targetSlot = request->target;
    b->record = request->data;
    b->mode = request->value;
    b->alternativePoint = request->secondPoint;
    b->useAlternative = request->flag;
}

// The mark is set only for records that ask for it. StopAiming and the melee row's Leave take it
// off, so aim, melee, fire and recovery each set it on entry; the turn row does not.
void MarkAttacking(Instance* instance, const EnemyAttackRecord* a) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (r && a && (a->flags & kAttackMarksRecord)) r->flags |= kEnemyAttacking;
}

// What every attack row undoes on leaving: the attacking mark, the
// perception's no-probe byte and the aim pose.
void StopAiming(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    r->flags &= ~kEnemyAttacking;
    r->perception.noProbe = 0;
    ENEMY_ClearAimPose(instance);
}

bool IsWeaponAttack(const EnemyAttackRecord* a) { return a && (a->flags & kAttackWeapon); }

// The weapon hears the code without data (a record's code with none).
template <auto entry>
void TellWeapon(Instance* instance) {
    // Speaks to weapon slot 0 only, and an enemy with nothing there is passed over. Which form of
    // MSG_Post applies is settled at compile time by whether the message entry carries data.
    Instance* weapon = ENEMY_GetWeapon(instance, 0);
    if (!weapon) return;
    if constexpr (kMsgCarries<msgdetail::Data<entry>>)
        MSG_Post<entry>(weapon, nullptr);
    else
        MSG_Post<entry>(weapon);
}

// A hit reaction of hit kind 0 leaves no next-attack window behind.
bool SkipsWindow(const EnemyState* next, const StateParams* params) {
    if (!next || next->row != kStateRowHitReaction) return false;
    const auto* hit = STATE_Request<HitReactionRequest>(params, kRequestHitReaction);
    return hit && hit->hitKind == kRequestHitKindless;
}

// The tactical module's next-attack window: the after-hit pair when a hit
// landed and the record gives one, else the after-miss pair.
void StampWindow(Instance* instance, const AttackBlock* b) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const EnemyAttackRecord* a = RecordOf(b);
    if (!r || !a) return;
    // A first entry of -1 means the record has no after-hit pair. With hitWindow {20, 40} a landed
    // hit gives a window of 20 to 40; with -1 in front the same hit falls back to drawCooldown and
    // missWindowMost.
    const bool afterHit = b->hitLanded && a->hitWindow[0] != -1;
    const int32_t least = afterHit ? a->hitWindow[0] : a->drawCooldown;
    const int32_t most = afterHit ? a->hitWindow[1] : a->missWindowMost;
    AI_SetTimeWindow(&r->tactical, AI_Clock, r->tactical.lastAttackKind, least, most, b->hitLanded != 0, a->rest);
}

// The difference is wrapped to half a turn either way, so that the shorter side is measured. A
// heading of 3.0 against a rotation of -3.0 differs by 6.0, which wraps to about -0.28 radians.
// The sign gives the side, and callers comparing with a limit take the absolute value.
float OffHeading(const Instance* instance, const Vector& point) {
    return MATH_WrapAnglePi(MATH_HeadingBetweenPoints(instance->position, point) - instance->rotation.z);
}

// Chooses between two ways of facing the target. When the turn set's conditions hold, aim and fire
// may hand over to the turn row once the target is too far off heading; when they fail, the body
// is simply turned at the record's rate. A null record counts as failing.
bool TurnConditions(Instance* instance, const EnemyAttackRecord* a) {
    return a && AI_TestConditionPairs(a->turnSet.entries, instance);
}

void TurnToward(Instance* instance, const Vector& point, float rate) { ENEMY_TurnTowardPoint(instance, point, rate); }

bool InArc(Instance* instance, const Vector& point, const HeadingArc& arc) {
    return AI_IsHeadingInArc(instance->position, instance->rotation, point, arc);
}

// A mounted enemy whose target left the record's arc ends the attack.
bool MountedTargetLeft(Instance* instance, const AttackBlock* b, const AttackTargetEval& eval) {
    // The arc tested is a->arc, not the secondArc that gates the shot, so a target outside the
    // firing arc does not by itself end a mounted attack.
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const EnemyAttackRecord* a = RecordOf(b);
    return r && a && r->mounted && !InArc(instance, eval.targetPoint, a->arc);
}

// With the side-probe flag, the slot target's probes must all be clear.
bool SidesHold(const AttackBlock* b) {
    // Without the flag, or when the target has no perception slot to ask, nothing holds the shot
    // back and the answer is true.
    const EnemyAttackRecord* a = RecordOf(b);
    if (!a || !(a->flags & kAttackNeedsClearSides)) return true;
    const PerceptionTarget* slot = ENEMY_AttackSlot(b);
    return !slot || slot->AllSidesClear();
}

// The strike flag travels as the request's value and decides where the turn row goes afterwards:
// aim passes false and gets the aim back, fire passes true and resumes firing. The record must not
// be null, since the address of its turn set is taken; TurnConditions has tested that for both
// callers.
void RequestTurn(Instance* instance, const EnemyAttackRecord* a, const Vector& point, bool strike) {
    TurnRequest turn;
    ENEMY_InitMoveRequestWithValue(&turn, &a->turnSet, point, strike ? 1 : 0);
    ENEMY_RequestStateWithMove(instance, kStateRowAttackTurn, &turn);
}

}  // namespace

// ---------------------------------------------------------------------------
// Aim.

void EnemyStateAttackAim::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    AttackBlock* b = BlockOf(instance, channel);
    if (!b) return;
    // A request begins a new attack, so every deadline starts afresh and the hit mark is cleared.
    // An entry without one, as after a turn, carries on the attack in the block with its deadlines
    // still running, so turning does not buy more aiming time.
    if (const auto* request = STATE_Request<AttackRequest>(params, kRequestTarget)) {
        CopyTarget(b, request);
        const EnemyAttackRecord* a = RecordOf(b);
        b->aimLimit = STATE_After(a ? a->aimTicks : 0);
        b->window = STATE_After(a ? a->windowTicks : 0);
        b->companionEnd = STATE_After(a ? a->companionAimTicks : 0);
        b->hitLanded = 0;
        if (ENEMY_GetAttackTarget(b) && ENEMY_GetAttackTarget(b) == g_gameTracker.playerInstance.Get())
            ENEMY_PlayAttackVoice(instance);
    } else if (Reached(b->aimLimit)) {
        // The first thing PostUpdate tests is this limit. Left in the past, it would end the
        // attack at once after a turn that outlasted it, before the enemy had any chance to fire.
        b->aimLimit = STATE_After(kNoReturnTicks);
    }
    const EnemyAttackRecord* a = RecordOf(b);
    if (a) STATE_PlayBody(instance, a->leadIn, true);
    ENEMY_InitAttackTarget(instance, b);
    if (IsWeaponAttack(a)) TellWeapon<kMsgAlternateOn>(instance);
    MarkAttacking(instance, a);
}

// A chain of gates: time limit, valid target, heading, mounted arc, blocked line, window, side
// probes and strike arc. The fire row is requested only when those that apply to the mode have
// passed. Most early returns just leave the row aiming until the next update; the time limit and
// the mounted arc end the attack instead.
void EnemyStateAttackAim::PostUpdate(Instance* instance, int32_t channel) {
    AttackBlock* b = Working(instance, channel);
    const EnemyAttackRecord* a = b ? RecordOf(b) : nullptr;
    if (!a) {
        if (b) STATE_Finish(instance, channel, true);
        return;
    }
    // Tested before the target is looked at, so an invalid target or a line that stays blocked
    // cannot keep the enemy aiming past the limit.
    if (Reached(b->aimLimit)) {
        ENEMY_EndAttack(instance, b);
        return;
    }
    AttackTargetEval eval;
    ENEMY_EvalAttackTarget(&eval, instance, b);
    // An invalid target drops the aim pose but does not end the row. Aiming resumes if the target
    // becomes valid again before the limit.
    if (!eval.valid) {
        ENEMY_ClearAimPose(instance);
        return;
    }
    // The line starts low and rises to the record's angle as the companion time runs out. With
    // companionAimTicks 30 and 12 ticks left, done is 1 - 12/30 = 0.6 and the offset is 0.4 of -5
    // degrees, or -2 degrees. A span of zero counts as done, which avoids the division. The fire
    // row makes the same test with no offset.
    if (IsWeaponAttack(a) && !Reached(b->companionEnd)) {
        const float span = float(a->companionAimTicks);
        const float left = b->companionEnd.Elapsed(AI_Clock, 1.0f);
        const float done = span > 0.0f ? std::fmin(std::fmax(1.0f - left / span, 0.0f), 1.0f) : 1.0f;
        ENEMY_TestLineOfFire(instance, eval.companionPoint, eval.target, a->aimLineAngle,
                             kAimLineRise * (1.0f - done));
    }
    ENEMY_AimAt(instance, eval.aimPoint, eval.position);
    if (TurnConditions(instance, a)) {
        // The record gives its limit in degrees. An aimTurnDegrees of 45 is about 0.785 radians,
        // so a target 1.0 radian off heading goes to the turn row, while one 0.5 off is followed
        // by the plain turning below.
        if (std::fabs(OffHeading(instance, eval.targetPoint)) > float(a->aimTurnDegrees) * kMathRadiansPerDegree) {
            RequestTurn(instance, a, eval.targetPoint, false);
            return;
        }
        // With an alternative point the body faces that point rather than the target, although the
        // limit above was measured to the target.
        if (b->useAlternative) {
            ENEMY_SetWeaponMuzzle(instance, ENEMY_GetWeapon(instance, 0), b);
            TurnToward(instance, b->alternativePoint, a->turnRate);
        } else {
            TurnToward(instance, eval.targetPoint, a->turnRate);
        }
    } else {
        TurnToward(instance, b->useAlternative ? b->alternativePoint : eval.targetPoint, a->turnRate);
    }
    if (MountedTargetLeft(instance, b, eval)) {
        ENEMY_EndAttack(instance, b);
        return;
    }
    const bool lineWaits = eval.lineBlocked && (a->flags & kAttackLineBlockWaits);
    // Mode 1 goes on past a blocked line so that it keeps turning to the target, but the second
    // lineWaits test further down still stops it from firing.
    if (b->mode != 1 && lineWaits) return;
    // Mode 3 fires on its own terms: it looks for the strike point in the arc instead of
    // eval.point, wants eval.sidesClear as well, and does not ask ENEMY_IsShotArcClear.
    if (b->mode == 3) {
        TurnToward(instance, b->useAlternative ? b->alternativePoint : eval.targetPoint, a->turnRate);
        if (!SidesHold(b)) return;
        if (Reached(b->window) && eval.sidesClear && InArc(instance, eval.strikePoint, a->secondArc))
            ENEMY_RequestState(instance, kStateRowAttackFire);
        return;
    }
    if (b->mode != 1 && !Reached(b->window)) return;
    // From here the body is brought to the target point itself, even if it has been facing an
    // alternative point until now, because the arc test below is made from the body's rotation.
    TurnToward(instance, eval.targetPoint, a->turnRate);
    if (!SidesHold(b)) return;
    if (!InArc(instance, eval.point, a->secondArc) || lineWaits) return;
    if (ENEMY_IsShotArcClear(instance, eval.targetPoint, b)) ENEMY_RequestState(instance, kStateRowAttackFire);
}

void EnemyStateAttackAim::Leave(Instance* instance, int32_t channel, const EnemyState* next,
                                const StateParams* params) {
    AttackBlock* b = BlockOf(instance, channel);
    // Only the fire row counts as carrying on the same attack. Leaving for the turn row also
    // stamps the window and sends the weapon the off message; Enter sends the on message again
    // when the aim comes back.
    if (b && !(next && next->row == kStateRowAttackFire)) {
        if (!SkipsWindow(next, params)) StampWindow(instance, b);
        if (IsWeaponAttack(RecordOf(b))) TellWeapon<kMsgAlternateOff>(instance);
    }
    StopAiming(instance);
}

// ---------------------------------------------------------------------------
// Turn: a turn-in-place that keeps aiming, then back to the aim or on to the
// shot.

namespace {

// Returns to whichever row asked for the turn. The request carries no new target, so the row picks
// up the attack left in the block.
void EndAttackTurn(Instance* instance, const AttackBlock* b) {
    ENEMY_RequestState(instance, b->strikeAfterTurn ? kStateRowAttackFire : kStateRowAttackAim);
}

}  // namespace

void EnemyStateAttackTurn::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    AttackBlock* b = BlockOf(instance, channel);
    if (!b) return;
    const auto* request = STATE_Request<TurnRequest>(params, kRequestTurn);
    b->turnPoint = request ? request->point : instance->position;
    b->turnPlanned = instance->rotation.z;
    b->turnSpeed = 0.0f;
    b->turnRemaining = 0.0f;
    b->turnAnimated = 0;
    b->strikeAfterTurn = request && request->flag != 0;
    if (request) {
        int32_t entry = 0;
        const float covered = ENEMY_ChooseTurnAnim(instance, request->turnSet, OffHeading(instance, request->point), &entry);
        // Decides how the turn ends. With an animation, its end or loop message finishes the turn;
        // without one, PostUpdate finishes it once the body faces the point.
        b->turnAnimated = entry != 0;
        // The planned heading is where the chosen animation will leave the body, not the exact
        // heading of the point. From a rotation of 0.5 with 1.57 covered, the plan is 2.07.
        b->turnPlanned = instance->rotation.z + covered;
        b->turnRemaining = STATE_TurnAnimTicks(instance, entry);
        if (request->turnSet) {
            b->turnLargestRate = request->turnSet->largestRate;
            b->turnAcceleration = request->turnSet->acceleration;
        }
    }
    ENEMY_InitAttackTarget(instance, b);
}

void EnemyStateAttackTurn::PostUpdate(Instance* instance, int32_t channel) {
    AttackBlock* b = Working(instance, channel);
    if (!b) return;
    AttackTargetEval eval;
    ENEMY_EvalAttackTarget(&eval, instance, b);
    if (eval.valid) {
        // The turn follows a moving target. When the target becomes invalid, the last point stays
        // in the block and the turn is completed toward it.
        b->turnPoint = eval.targetPoint;
        ENEMY_AimAt(instance, eval.aimPoint, eval.position);
    } else {
        ENEMY_ClearAimPose(instance);
    }
    ENEMY_UpdateTurnInPlace(instance, b->turnPoint, &b->turnPlanned, &b->turnSpeed, b->turnAcceleration,
                            b->turnLargestRate, &b->turnRemaining);
    // The slack of 1e-4 radians is about 0.006 degrees, so a turn without an animation runs until
    // the heading is practically exact.
    if (!b->turnAnimated && std::fabs(OffHeading(instance, b->turnPoint)) <= kFacingSlack) EndAttackTurn(instance, b);
}

bool EnemyStateAttackTurn::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd && id != kMsgAnimLooped) return false;
    if (AttackBlock* b = BlockOf(instance, channel)) EndAttackTurn(instance, b);
    return true;
}

void EnemyStateAttackTurn::Leave(Instance* instance, int32_t channel, const EnemyState* next,
                                 const StateParams* params) {
    AttackBlock* b = BlockOf(instance, channel);
    // Going back to aim or on to fire keeps the attack alive, so no window is stamped. Any other
    // exit ends it and stamps one, unless SkipsWindow objects.
    const bool staysInAttack = next && (next->row == kStateRowAttackAim || next->row == kStateRowAttackFire);
    if (b && !staysInAttack && !SkipsWindow(next, params)) StampWindow(instance, b);
    StopAiming(instance);
}

// ---------------------------------------------------------------------------
// Melee.

namespace {

constexpr int32_t kGrabTuningOffset = 228;
constexpr float kGrabAngle = 60.0f * kMathRadiansPerDegree;
constexpr int32_t kObjectTypeGrabber = 11;

// The angle between the two bodies' forward directions.
float FacingAngle(const Instance* a, const Instance* b) {
    // Zero when both face the same way and pi when they are face to face. Rotations of 0.2 and 3.0
    // give 2.8 radians, about 160 degrees, which is over Strike's 60-degree limit. A target facing
    // much the same way as the enemy can therefore be grabbed by type 11 only.
    return std::fabs(MATH_WrapAnglePi(a->rotation.z - b->rotation.z));
}

// A strike that reaches the target: a grab when the mode and the tuning
// allow one and the target can be held, else the melee hit. True for a
// grab.
bool Strike(Instance* instance, int32_t channel, AttackBlock* b, Instance* target) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const bool grabber = ObjectTypeOf(instance) == kObjectTypeGrabber;
    const bool grabTuned = r && r->chain.current && ENEMY_FindTuning(r->chain.current, kGrabTuningOffset);
    if (b->mode == 5 && grabTuned && (grabber || FacingAngle(instance, target) > kGrabAngle) &&
        INSTANCE_Query(target, kQueryInterruptible) != 0) {
        // The flag goes on before the request so that the melee row, still at work, does not keep
        // the grab out. The record pointer cannot be null here, because grabTuned already required
        // it.
        r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
        GrabRequest grab{target, FacingAngle(instance, target)};
        ENEMY_RequestStateOnChannelKind24(instance, 0, kStateRowAttackGrab, &grab);
        return true;
    }
    ENEMY_DeliverMeleeHit(instance, target, b);
    return false;
}

// The push of a landed hit (0x200007): strength, the heading from the enemy
// to the target, and the angle as a fraction of a turn.
void PushTarget(Instance* instance, Instance* target, const EnemyAttackRecord* a) {
    // The player is left alone while she is in the held state, since a push would break it; other
    // targets are pushed whatever they are doing.
    if (target == g_gameTracker.playerInstance.Get() && PLAYER_TopStateIndex() == kPlayerStateHeld) return;
    const float heading = MATH_HeadingBetweenPoints(instance->position, target->position);
    // The reaction carries its values as integer words, so the floats go over with their bits
    // unchanged. A pushAngle of 90 degrees is sent as the fraction 0.25.
    ReactionPayload* reaction = MSG_NewReaction(instance, std::bit_cast<int32_t>(a->pushStrength), std::bit_cast<int32_t>(heading),
                                     std::bit_cast<int32_t>(a->pushAngle / 360.0f), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0);
    MSG_Post<kMsgKnockBack>(target, reaction);
}

// The target's predicted place turned about the enemy so that it comes to
// the middle of the strike arc, or 90 degrees beside it.
void TurnIntoArc(Instance* instance, const AttackBlock* b, Instance* target) {
    const EnemyAttackRecord* a = RecordOf(b);
    float offset = 0.0f;
    if (ObjectTypeOf(instance) != kObjectTypeCreature) {
        if (b->mode == 6) offset = kMathHalfPi;
        if (b->mode == 7) offset = -kMathHalfPi;
    }
    const HeadingArc& arc = a->secondArc;
    // The middle is the mean of the two limits. Limits of -30 and 50 give 10 degrees, so the point
    // is turned by -10 and the target ends up 10 degrees to the side, in the middle of the arc.
    // When lower exceeds upper the arc runs through the back, and half a turn is added: 150 and
    // -170 average to -10, which becomes 170.
    float middle = 0.5f * float(arc.lower + arc.upper) * kMathRadiansPerDegree;
    if (arc.lower > arc.upper) middle += kMathPi;
    const float turn = MATH_WrapAnglePi(offset - middle);
    Vector predicted;
    ENEMY_PredictTargetPosition(instance, target, &predicted, a->leadTime);
    const Vector relative(predicted.x - instance->position.x, predicted.y - instance->position.y, 0.0f);
    Vector turned;
    MATH_RotateXY(&turned, relative, turn);
    const Vector point(instance->position.x + turned.x, instance->position.y + turned.y, predicted.z);
    TurnToward(instance, point, a->turnRate);
}

}  // namespace

void EnemyStateAttackMelee::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    AttackBlock* b = BlockOf(instance, channel);
    if (!b) return;
    if (const auto* request = STATE_Request<AttackRequest>(params, kRequestTarget)) CopyTarget(b, request);
    const EnemyAttackRecord* a = RecordOf(b);
    if (a) STATE_PlayBody(instance, a->leadIn, true);
    b->turnUntil = STATE_After(a ? int32_t(a->meleeTurnTicks) : 0);
    b->strikeRestart = STATE_After(a ? int32_t(a->strikeRestartDelay) : 0);
    // No hit can land until PostUpdate has asked for the strike animation and replaced these with
    // real deadlines.
    b->strikeTimer = b->window = b->closing = kNever;
    // Modes 5 to 8 are kept and everything else becomes 4. A request with mode 3 thus loses it
    // here, and the follow-up chance on leaving recovery cannot apply to melee.
    if (b->mode < 5 || b->mode > 8) b->mode = 4;
    b->hitLanded = 0;
    b->turnTime = 0.0f;
    MarkAttacking(instance, a);
    ENEMY_PlayMeleeVoice(instance);
}

// Started by the first update that has a target: the strike animation is asked for and the timers
// are stamped. Later updates turn the enemy, test the hit window and warn the target. The row
// itself ends through HandleMessage when the animation ends or loops, or through a grab.
void EnemyStateAttackMelee::PostUpdate(Instance* instance, int32_t channel) {
    AttackBlock* b = Working(instance, channel);
    const EnemyAttackRecord* a = b ? RecordOf(b) : nullptr;
    if (!a) {
        if (b) STATE_Finish(instance, channel, true);
        return;
    }
    Instance* target = ENEMY_GetAttackTarget(b);
    const int32_t strike = int32_t(a->animation.Raw());
    const bool striking = strike != 0 && ENEMY_GetPlayingAnim(instance, kAnimSectionBody) == strike;
    if (Reached(b->strikeTimer) && striking) {
        // Parking the timer makes this block run once per strike. The restart delay begins again
        // here, which holds off the test of the player's flags below.
        b->strikeTimer = kNever;
        b->strikeRestart = STATE_After(int32_t(a->strikeRestartDelay));
        if (a->flags & kAttackWarns) ENEMY_NotifyCurrentTarget(instance, b);
    }
    if ((a->flags & kAttackResetOnPlayerFlags) && (PLAYER_TestControlFlag29() || PLAYER_TestControlFlag21()) &&
        Reached(b->strikeRestart)) {
        // A deadline at clock zero is already past, so the TurnIntoArc test below fails and the
        // enemy stops following the target from this update on.
        b->turnUntil = AiClock{0, 0};
        b->turnTime = 0.0f;
    }
    // Without a target nothing more happens in this update: no hit test, no turning and no new
    // strike.
    if (!target) return;
    // The window counts from the request for the strike animation. With meleeOpen 8 and meleeClose
    // 14, hits are tested from 8 ticks after it until 14 are reached. While the deadlines are
    // unset, it stays shut.
    const bool open = Reached(b->window) && !Reached(b->closing);
    const bool hadHit = b->hitLanded != 0;
    bool grabbed = false;
    if (a->flags & kAttackHitVolumes) {
        if (striking && open && !b->hitLanded) {
            AttackTargetEval eval;
            ENEMY_EvalAttackTarget(&eval, instance, b);
            // One hit per strike, however many volumes reach.
            if (ENEMY_TestHitVolumeAt(instance, a->volumes[0], eval) ||
                ENEMY_TestHitVolumeAt(instance, a->volumes[1], eval))
                grabbed = Strike(instance, channel, b, target);
        }
    } else if (open && !b->hitLanded) {
        // Records without hit volumes rely on the arc and the window alone; the strike need not be
        // the animation now playing.
        AttackTargetEval eval;
        ENEMY_EvalAttackTarget(&eval, instance, b);
        if (InArc(instance, eval.point, a->secondArc)) grabbed = Strike(instance, channel, b, target);
    }
    // Comparing with the state before the strike limits the push to the update in which the hit
    // landed. A grabbed target is not pushed, as that would work against the hold.
    if (!hadHit && b->hitLanded && !grabbed && a->pushStrength > 0.0f) PushTarget(instance, target, a);
    if (!AI_Clock.IsAfter(b->turnUntil) && b->turnTime <= 0.0f) TurnIntoArc(instance, b, target);
    // Until the strike shows up as the body's playing animation, it is asked for again and the
    // timers are stamped anew, so they count from the last update in which it was not yet seen.
    if (!striking) {
        STATE_PlayBody(instance, strike, true);
        b->strikeTimer = STATE_After(a->strikeRestartTicks);
        b->window = STATE_After(a->meleeOpen);
        b->closing = STATE_After(a->meleeClose);
        b->turnTime = 0.0f;
    }
}

bool EnemyStateAttackMelee::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    AttackBlock* b = BlockOf(instance, channel);
    const EnemyAttackRecord* a = b ? RecordOf(b) : nullptr;
    if (!a) return false;
    Instance* target = ENEMY_GetAttackTarget(b);
    switch (id) {
        case kMsgAttackHit:
            CAMERA_StartShake(&g_camera, int32_t(a->cameraShake[0]), int32_t(a->cameraShake[1]));
            if (target)
                MSG_Post<kMsgAttackHit>(target,
                              MSG_NewHit(instance, instance, 0, 0.0f, 0, 0, 0, -1, a->shotValue, 0, -1, 0,
                                                  nullptr, nullptr, 255, -1, 0, nullptr, 0, 1.0f));
            return false;
        case kMsgEnemyTouch:
            // A landed hit lets the row cut the rest of the strike short when the touch shows the
            // target covered. Before a hit the touch is ignored.
            if (b->hitLanded && ENEMY_IsTargetCovered(instance, data))
                ENEMY_RequestState(instance, kStateRowAttackRecover);
            return false;
        case kMsgMeleeEvent:
            if (target) ENEMY_DeliverMeleeHit(instance, target, b);
            return false;
        case kMsgAnimEnd:
        case kMsgAnimLooped: {
            StampWindow(instance, b);
            EnemyRecord* r = ENEMY_GetRecord(instance);
            r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
            // A record with recovery ticks goes to recovery, which tries the chain when its time
            // is up. With none, the chain is tried at once, and recovery follows only if nothing
            // could be chained. The accept flag set above lets either request through.
            if (!(a->recoverTicks <= 0 && ENEMY_ChainAttack(instance, b)))
                ENEMY_RequestState(instance, kStateRowAttackRecover);
            return true;
        }
        default:
            return false;
    }
}

void EnemyStateAttackMelee::Leave(Instance* instance, int32_t channel, const EnemyState* next,
                                  const StateParams* params) {
    AttackBlock* b = BlockOf(instance, channel);
    if (b && !SkipsWindow(next, params)) StampWindow(instance, b);
    // Only the mark needs clearing, since the melee row sets no aim pose.
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->flags &= ~kEnemyAttacking;
}

// ---------------------------------------------------------------------------
// Fire.

void EnemyStateAttackFire::Enter(Instance* instance, int32_t channel, const EnemyState* previous,
                                 const StateParams*) {
    AttackBlock* b = BlockOf(instance, channel);
    const EnemyAttackRecord* a = b ? RecordOf(b) : nullptr;
    if (!a) return;
    STATE_PlayBody(instance, int32_t(a->animation.Raw()), true);
    const bool fromTurn = previous && previous->row == kStateRowAttackTurn;
    // A burst broken by a turn goes on where it stopped: with 5 shots in the record and 2 already
    // fired, shotsLeft is 3 and stays 3. Any other entry loads the full count.
    b->shotsLeft = fromTurn ? std::min<int32_t>(a->shots, b->shotsLeft) : a->shots;
    const AiClock timeout = STATE_After(a->fireTimeout);
    // After a turn the earlier timeout stands unless the aim limit lies beyond the new one. A
    // fresh entry always gets a new timeout.
    if (!fromTurn || b->aimLimit.IsAfter(timeout)) b->window = timeout;
    // In this row closing is the time of the next shot and window the time after which an emptied
    // burst ends, unlike in melee, where the pair bounds the hit window.
    b->closing = STATE_After(a->firstShotTicks);
    ENEMY_InitAttackTarget(instance, b);
    MarkAttacking(instance, a);
}

namespace {

void FireOne(Instance* instance, AttackBlock* b, const EnemyAttackRecord* a, const AttackTargetEval& eval) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    Vector direction;
    // The shot leaves along the aim the animation holds, not straight at the target, so a body
    // that has not finished aiming fires where it points.
    ENEMY_GetAimDirection(&r->anim, &direction, instance);
    STATE_PlayBody(instance, a->shotAnimation, true);
    // Read before the count goes down, so 1 means that this is the last shot.
    const int32_t value = b->shotsLeft == 1 ? a->lastShotValue : a->shotValue;
    // Without a weapon in the slot no shot leaves, but the animation, the noise and the count go
    // on, so the burst still comes to an end.
    if (Instance* weapon = ENEMY_GetWeapon(instance, a->weapon)) {
        ShotOrder order{};
        order.weapon = weapon;
        order.direction = direction;
        order.coneDegrees = a->coneDegrees;
        order.damage = a->damage;
        order.value = value;
        order.targetPoint = eval.targetPoint;
        order.alternativePoint = eval.aimPoint;
        order.target = eval.target;
        order.aim = eval.valid;
        order.pointChoice = (a->flags & kAttackShotFlag) ? 1 : 0;
        order.words[0] = a->shotWords[0];
        order.words[1] = a->shotWords[1];
        order.nearMiss[0] = a->nearMiss[0];
        order.nearMiss[1] = a->nearMiss[1];
        order.nearMissChance = a->nearMissChance;
        ENEMY_FireShot(instance, order);
    }
    // Those near hear the shot: a noise record from the shooter toward its
    // target, as every other noise is.
    if (eval.target)
        AI_Broadcast<kMsgNoise>(instance, static_cast<const NoiseMessage*>(
                                              MSG_InitContact(MSG_Alloc(sizeof(NoiseMessage)), instance, eval.target,
                                                              instance->position, eval.target->position, 0, 0)));
    // With firstShotTicks 10, shotTicks 6, fireTimeout 20 and 3 shots, the shots fall at 10, 16
    // and 22 ticks. Each pushes the timeout out again, so the attack ends at 42, 20 ticks after
    // the last one.
    b->closing = STATE_After(a->shotTicks);
    --b->shotsLeft;
    b->window = STATE_After(a->fireTimeout);
}

}  // namespace

void EnemyStateAttackFire::PostUpdate(Instance* instance, int32_t channel) {
    AttackBlock* b = Working(instance, channel);
    const EnemyAttackRecord* a = b ? RecordOf(b) : nullptr;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!a || !r) {
        if (b) STATE_Finish(instance, channel, true);
        return;
    }
    // Sides that are no longer clear end the attack here, whereas the aim row only waits for them.
    if ((a->flags & kAttackNeedsClearSides) && ENEMY_AttackSlot(b) && !ENEMY_AttackSlot(b)->AllSidesClear()) {
        ENEMY_EndAttack(instance, b);
        return;
    }
    AttackTargetEval eval;
    ENEMY_EvalAttackTarget(&eval, instance, b);
    if (eval.valid) {
        ENEMY_AimAt(instance, eval.aimPoint, eval.position);
        if (IsWeaponAttack(a)) ENEMY_TestLineOfFire(instance, eval.companionPoint, eval.target, a->aimLineAngle, 0.0f);
    }
    bool turned = false;
    if (TurnConditions(instance, a)) {
        if (!r->mounted &&
            std::fabs(OffHeading(instance, eval.targetPoint)) > float(a->fireTurnDegrees) * kMathRadiansPerDegree) {
            Instance* target = ENEMY_GetAttackTarget(b);
            Vector point;
            if (target) {
                point = target->position;
            } else {
                // Toward the target point, 10000 out.
                const float heading = MATH_HeadingBetweenPoints(instance->position, b->targetPoint);
                // A heading of 0 points along +y and grows toward -x: 0 gives a point 10000 up the
                // y axis, a quarter turn one 10000 down the x axis. Putting the point far out
                // keeps its direction steady when the target point is close.
                point = Vector(instance->position.x - std::sin(heading) * kTurnPointReach,
                               instance->position.y + std::cos(heading) * kTurnPointReach, instance->position.z);
            }
            RequestTurn(instance, a, point, true);
            // Having asked for the turn, this update neither fires nor ends the burst; the shots
            // left stay in the block for the return.
            turned = true;
        }
    } else if (!r->mounted) {
        TurnToward(instance, b->useAlternative ? b->alternativePoint : eval.targetPoint, a->turnRate);
    }
    if (!turned) {
        const bool lineWaits = eval.lineBlocked && (a->flags & kAttackLineBlockWaits);
        // An empty burst waits out its timeout before ending. A blocked line with the waiting flag
        // ends the attack even with shots left, where the aim row would hold on.
        if ((b->shotsLeft <= 0 && Reached(b->window)) || lineWaits) {
            ENEMY_EndAttack(instance, b);
            return;
        }
        if (b->shotsLeft > 0 && Reached(b->closing)) FireOne(instance, b, a, eval);
    }
    if (MountedTargetLeft(instance, b, eval)) ENEMY_EndAttack(instance, b);
}

bool EnemyStateAttackFire::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    AttackBlock* b = BlockOf(instance, channel);
    const EnemyAttackRecord* a = b ? RecordOf(b) : nullptr;
    if (!a) return false;
    // The mark stays in the block after this row: Leave uses it to choose the after-hit window,
    // and recovery to count hits in a row.
    if (id == kMsgShotLanded && data) b->hitLanded = 1;
    // A dry weapon breaks off the burst only when the record names a ready animation; otherwise
    // the row runs on to its normal end.
    if (id == kMsgWeaponDry && a->ready) ENEMY_RequestState(instance, kStateRowAttackRecover);
    return false;
}

void EnemyStateAttackFire::Leave(Instance* instance, int32_t channel, const EnemyState* next,
                                 const StateParams* params) {
    AttackBlock* b = BlockOf(instance, channel);
    if (b) {
        if (!SkipsWindow(next, params)) StampWindow(instance, b);
        if (IsWeaponAttack(RecordOf(b))) TellWeapon<kMsgAlternateOff>(instance);
    }
    StopAiming(instance);
}

// ---------------------------------------------------------------------------
// Ready: the ready animation, then the weapon is told.

void EnemyStateAttackReady::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams* params) {
    // Reads the record straight from the request and leaves the shared block untouched. The row
    // has no PostUpdate here and closes on the animation's end message.
    const auto* request = STATE_Request<AttackRequest>(params, kRequestTarget);
    const auto* a = request ? static_cast<const EnemyAttackRecord*>(request->data) : nullptr;
    if (a) STATE_PlayBody(instance, a->ready, true);
}

bool EnemyStateAttackReady::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd) return false;
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->flags &= ~kEnemyReadied;
    STATE_Finish(instance, channel, true);
    TellWeapon<kMsgReload>(instance);
    return true;
}

// ---------------------------------------------------------------------------
// Recover.

namespace {

// The lead-in's blend frames must lie below the recovery ticks for the
// recovery to play it.
bool RecoveryPlays(Instance* instance, const EnemyAttackRecord* a) {
    // With a recoverTicks of 10, a lead-in blending over 6 frames plays, while one of 10 does not,
    // because the comparison is strict. A missing record, lead-in or table row also means no.
    if (!a || !a->leadIn) return false;
    const AnimEntry* entry = OBJECT_FindAnimTableRow(instance->object, uint32_t(a->leadIn));
    return entry && int32_t(entry->blendFrames) < a->recoverTicks;
}

void FinishRecovery(Instance* instance, int32_t channel) {
    // Writes the same attackDone pair as Leave does, so that the attack counts as done from the
    // moment the recovery finishes and not only once the row is left.
    STATE_Finish(instance, channel, true);
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) {
        r->attackDone[0] = 1;
        r->attackDone[1] = 0;
    }
}

}  // namespace

void EnemyStateAttackRecover::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    AttackBlock* b = BlockOf(instance, channel);
    const EnemyAttackRecord* a = b ? RecordOf(b) : nullptr;
    if (!a) return;
    if (RecoveryPlays(instance, a)) STATE_PlayBody(instance, a->leadIn, false);
    b->window = STATE_After(a->recoverTicks);
    ENEMY_InitAttackTarget(instance, b);
    MarkAttacking(instance, a);
    // An engaged enemy that warned of its strike takes no older move order
    // after it.
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (r && r->tactical.meterRising && ObjectTypeOf(instance) != kObjectTypeCreature && (a->flags & kAttackWarns))
        r->tactical.ResetStandOrder();
}

void EnemyStateAttackRecover::PostUpdate(Instance* instance, int32_t channel) {
    AttackBlock* b = Working(instance, channel);
    const EnemyAttackRecord* a = b ? RecordOf(b) : nullptr;
    // When the lead-in cannot play there is no waiting either: the row finishes on its first
    // update, without trying to chain another attack.
    if (!a || !RecoveryPlays(instance, a)) {
        if (b) STATE_Finish(instance, channel, true);
        return;
    }
    // The chain comes first, and the recovery is finished only when no further attack follows.
    if (Reached(b->window) && !ENEMY_ChainAttack(instance, b)) FinishRecovery(instance, channel);
}

bool EnemyStateAttackRecover::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    if (id == kMsgEnemyTouch && ENEMY_IsTargetCovered(instance, data)) STATE_Finish(instance, channel, true);
    return false;
}

void EnemyStateAttackRecover::Leave(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    AttackBlock* b = BlockOf(instance, channel);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const EnemyAttackRecord* a = b ? RecordOf(b) : nullptr;
    if (r && a && b->mode == 3 && !(a->flags & kAttackNoFollowUp)) {
        // The follow-up needs a best target, and with the kAttackFollowUpSeen flag that target
        // must not be marked as seen clear. The roll is the remainder by 100, so a followUpChance
        // of 30 passes for 0 to 29 and a chance of 0 never does.
        const PerceptionTarget* best = r->perception.GetBestTarget(-1, true);
        if (best && (!(best->flags & kTargetSeenClear) || !(a->flags & kAttackFollowUpSeen)) &&
            STATE_Rand15() % 100 < a->followUpChance)
            r->followUpMark = 1;
    }
    StopAiming(instance);
    if (!r || !b) return;
    if (b->hitLanded) {
        r->hitsInRow = r->hitsInRow < 0 ? 1 : int16_t(r->hitsInRow + 1);
        // Past 32767 the 16-bit count wraps to a negative number, and this brings it back to 0. A
        // count that was negative beforehand starts again at 1.
        if (r->hitsInRow < 0) r->hitsInRow = 0;
        r->missesInRow = 0;
    } else {
        r->hitsInRow = 0;
        ++r->missesInRow;
    }
    r->attackDone[1] = 0;
    r->attackDone[0] = 1;
}

// ---------------------------------------------------------------------------
// Grab: holds the target for the type's outcome.

namespace {

struct GrabBlock {
    // Where the enemy stands during the hold. Types 11 and 12 stay where they are and pull the
    // target in; other types move here over several updates.
    Vector place;
    InstanceRef target;
    float angle;
    uint8_t placed;
    // Set while a release animation plays, so that the next animation end leads to recovery
    // instead of the hold loop.
    uint8_t ending;
    // While set, the target is kept facing the enemy on every update.
    uint8_t hold;
};

GrabBlock* GrabOf(Instance* instance, int32_t channel) {
    return STATE_Block<GrabBlock, stateblock::Grab>(instance, channel);
}

const TuningGrab* GrabTuning(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->chain.current
               ? reinterpret_cast<const TuningGrab*>(ENEMY_FindTuning(r->chain.current, kGrabTuningOffset))
               : nullptr;
}

constexpr uint32_t kObjectFlagGrabs = 0x4;
constexpr uint32_t kReleasedByGrabber = 0x21;
constexpr int32_t kPlayerStateGrabbed = 52;
constexpr float kGrabApproach = 100.0f;

const TuningType11* GrabberTuning(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->chain.current ? reinterpret_cast<const TuningType11*>(ENEMY_FindTuning248(r->chain.current))
                                 : nullptr;
}

// The address of the animation-table row an entry word names, as the
// player's hold records carry it; 0 for none or a word that names no row.
int32_t AnimRecord(Instance* instance, int32_t entry) {
    return int32_t(PTR32_Address(ENEMY_FindAnimEntry(instance, entry)));
}

template <class T>
int32_t Bits(const T& value) {
    // The word receives the value's bits, not a converted number: 1.0f travels as 0x3F800000. Only
    // types of exactly four bytes fit.
    static_assert(sizeof(T) == sizeof(int32_t));
    int32_t word;
    memcpy(&word, &value, sizeof word);
    return word;
}

// Seizes the target with the hold a grab record describes; `counts`, when
// given, stand for its bites and struggle.
void PostSeizure(Instance* instance, Instance* target, const TuningGrab& g, const int16_t* counts) {
    // Four bytes of the counterHit array travel together as one word. The values below are passed
    // by position and read back as a SeizeRecord, so their order must match that layout.
    int32_t counterHit;
    memcpy(&counterHit, g.counterHit, sizeof counterHit);
    MSG_Post<kMsgSeized>(target,
                  static_cast<SeizeRecord*>(MSG_PushInstanceShortWords(
                      instance, Bits(g.biteDamage), counts ? counts[0] : g.biteCount,
                      counts ? counts[1] : g.struggleNeeded, AnimRecord(instance, g.seizeAnim),
                      AnimRecord(instance, g.finishAnim), AnimRecord(instance, g.biteAnim),
                      AnimRecord(instance, g.breakFreeAnim), g.breakFreeValue, counterHit, g.throwValue,
                      Bits(g.throwDamage), g.throwHeight, g.throwElevation)));
}

// Whether the point lies in the box the two markers of the enemy's unit
// span (x and y); false when either is missing.
bool BetweenMarkers(Instance* instance, const Vector& point, int16_t first, int16_t second) {
    // A marker number of 0 or less means there is none. The corners may come in either order and
    // the edges count as inside: markers at (10, 5) and (2, 9) span x 2 to 10 and y 5 to 9. Height
    // is not looked at.
    const Intro* a = first > 0 ? STREAM_FindIntro(instance->unitId, first) : nullptr;
    const Intro* b = second > 0 ? STREAM_FindIntro(instance->unitId, second) : nullptr;
    if (!a || !b) return false;
    return point.x >= std::fmin(a->position.x, b->position.x) && point.x <= std::fmax(a->position.x, b->position.x) &&
           point.y >= std::fmin(a->position.y, b->position.y) && point.y <= std::fmax(a->position.y, b->position.y);
}

// Type 11 picks its hold: between its markers the marker hold; else its
// grabs so far give the repeat hold past the limit, or the choke; a player
// low on health always gets the weak hold.
int32_t GrabOutcome(Instance* instance, Instance* target, const TuningType11& e) {
    int32_t outcome;
    if (BetweenMarkers(instance, target->position, e.zoneMarkerB, e.markerC)) {
        outcome = 2;
    } else {
        EnemyRecord* r = ENEMY_GetRecord(instance);
        EnemyType11Data* d = r ? ENEMY_GetType11Data(&r->variant) : nullptr;
        // Counts as it asks, so this function must run once per grab. With a grabLimit of 2 the
        // first two grabs outside the markers give outcome 0 and the third gives 1. Grabs between
        // the markers are not counted, and without type data each one passes as the first.
        const int32_t grabs = d ? ++d->grabCount : 1;
        outcome = grabs > e.grabLimit ? 1 : 0;
    }
    const float most = PLAYER_GetMaxHealth();
    // Overrides whatever was chosen above, after the grab has been counted. A health of 20 out of
    // 100 is 0.2, which is below a weakHealth of 0.25. The test on the maximum keeps the division
    // from running on zero.
    if (gPlayer && most > 0.0f && gPlayer->health / most < e.weakHealth) outcome = 3;
    return outcome;
}

void Type11Grab(Instance* instance, Instance* target, const TuningType11& e) {
    const int32_t outcome = GrabOutcome(instance, target, e);
    if (outcome == 0) {
        STATE_PlayBody(instance, e.chokeAnimation, true);
        // {attacker, hits, seize, release, loop}: the choke record's layout.
        MSG_Post<kMsgChoked>(target, static_cast<ChokeRecord*>(MSG_PushInstanceShortInts(
                                         instance, e.chokeHits, AnimRecord(instance, e.chokeSeize),
                                         AnimRecord(instance, e.chokeRelease), AnimRecord(instance, e.chokeLoop))));
        return;
    }
    // Outcome 1 the repeat hold as its record gives it; 2 and 3 the marker
    // and weak holds with the tuning's own counts.
    const int32_t animation[] = {0, e.repeatGrabAnimation, e.markerGrabAnimation, e.weakGrabAnimation};
    // Both tables are indexed by outcome, but the tuning stores its records in another order:
    // outcome 1 takes record 1, outcome 2 record 0 and outcome 3 record 2. Entry 0 is a filler, as
    // the choke has already returned. If the record is missing, the animation plays but no seizure
    // is posted.
    const uint8_t* hold[] = {nullptr, e.holdRecords[1].Get(), e.holdRecords[0].Get(), e.holdRecords[2].Get()};
    STATE_PlayBody(instance, animation[outcome], true);
    if (hold[outcome])
        PostSeizure(instance, target, *reinterpret_cast<const TuningGrab*>(hold[outcome]),
                    outcome == 1 ? nullptr : e.holdCounts);
}

}  // namespace

void EnemyStateAttackGrab::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    GrabBlock* g = GrabOf(instance, channel);
    if (!g) return;
    *g = GrabBlock{};
    const auto* request = STATE_Request<GrabRequest>(params, kRequestGrab);
    if (request && request->target) INSTANCE_RefSet(&g->target, request->target);
    g->angle = request ? request->angle : 0.0f;
    g->hold = 1;
    Instance* target = INSTANCE_RefGet(&g->target);
    const TuningGrab* t = GrabTuning(instance);
    if (!target || !t) return;
    const int32_t type = ObjectTypeOf(instance);
    if (type == kObjectTypeGrabber || type == kObjectTypeCreature) {
        // The target is pulled into the hold, the offset in the enemy's frame.
        const float c = std::cos(instance->rotation.z), s = std::sin(instance->rotation.z);
        // The offset is turned by the enemy's rotation and subtracted. At rotation 0 an offset of
        // (0, -50) puts the target at y + 50, straight ahead of the enemy. The target keeps its
        // own height.
        target->position = Vector(instance->position.x - (c * t->offset[0] - s * t->offset[1]),
                                  instance->position.y - (s * t->offset[0] + c * t->offset[1]), target->position.z);
        target->rotation.z = MATH_WrapAngle2Pi(instance->rotation.z + kMathPi);
        g->place = instance->position;
        g->placed = 1;
    } else {
        // The enemy goes to the hold, the offset in the target's frame.
        target->rotation.z = MATH_WrapAngle2Pi(instance->rotation.z + kMathPi);
        // The target was turned to face the enemy first because the offset is laid out in its
        // frame; taking the sine and cosine before that would put the hold on the wrong side. The
        // enemy is not moved here: placed stays 0 and PostUpdate brings it over.
        const float c = std::cos(target->rotation.z), s = std::sin(target->rotation.z);
        g->place = Vector(target->position.x - (c * t->offset[0] - s * t->offset[1]),
                          target->position.y - (s * t->offset[0] + c * t->offset[1]), instance->position.z);
    }
    // Off for as long as the row runs; Leave puts it back on every way out.
    instance->flags &= ~kObjectFlagGrabs;
    const TuningType11* e = type == kObjectTypeGrabber ? GrabberTuning(instance) : nullptr;
    if (e) {
        Type11Grab(instance, target, *e);
        return;
    }
    STATE_PlayBody(instance, t->grab, true);
    // Type 12 takes its hold's bites and struggle from its own tuning.
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* twelve = type == kObjectTypeCreature && r && r->chain.current
                             ? reinterpret_cast<const TuningType12*>(ENEMY_FindTuning252(r->chain.current))
                             : nullptr;
    PostSeizure(instance, target, *t, twelve ? twelve->holdCounts : nullptr);
}

void EnemyStateAttackGrab::PostUpdate(Instance* instance, int32_t channel) {
    GrabBlock* g = GrabOf(instance, channel);
    if (!g) return;
    if (!g->placed) {
        const Vector d(g->place.x - instance->position.x, g->place.y - instance->position.y,
                       g->place.z - instance->position.z);
        // Beyond 100 units the enemy covers a quarter of the remaining distance per update, then
        // jumps the rest. From 400 away the distance goes 300, 225, 169, 127, 95, and the sixth
        // update lands on the place.
        const float k = d.Length() > kGrabApproach ? 0.25f : 1.0f;
        instance->position = Vector(instance->position.x + d.x * k, instance->position.y + d.y * k,
                                    instance->position.z + d.z * k);
        if (k == 1.0f) g->placed = 1;
    }
    if (Instance* target = INSTANCE_RefGet(&g->target); target && g->hold)
        target->rotation.z = MATH_WrapAngle2Pi(instance->rotation.z + kMathPi);
}

bool EnemyStateAttackGrab::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    GrabBlock* g = GrabOf(instance, channel);
    if (!g) return false;
    const TuningGrab* t = GrabTuning(instance);
    const int32_t type = ObjectTypeOf(instance);
    switch (id) {
        case kMsgHit: {
            // Types 11 and 12 do not handle hits here. For the others the row takes the health off
            // itself, never more than is left: a hit of 40 on a health of 25 subtracts 25.
            if (type == kObjectTypeGrabber || type == kObjectTypeCreature) return false;
            EnemyRecord* r = ENEMY_GetRecord(instance);
            const auto* hit = ENEMY_MessageRecordOf<kMsgHit>(id, data);
            if (r && hit) ENEMY_SubtractHealth(&r->health, &r->damageTotal, std::fmin(hit->amount, r->health));
            return true;
        }
        case kMsgHoldEnded: {
            // The message's data is not a pointer to anything but the result number itself, so it
            // must not be dereferenced.
            const uint32_t result = PTR32_Address(data);
            // Result 2 only stops turning the target. The enemy's own animation goes on and the
            // row stays active.
            if (result == 2) {
                g->hold = 0;
                return true;
            }
            const TuningType11* e = type == kObjectTypeGrabber ? GrabberTuning(instance) : nullptr;
            const int32_t release = e ? e->grabReleaseAnimation : t ? t->release[result == 1 ? 1 : 0] : 0;
            if (release) {
                STATE_PlayBody(instance, release, true);
                g->ending = 1;
            } else {
                // The row is finished before recovery is requested, because a finished row's
                // channel takes any request.
                STATE_Finish(instance, channel, false);
                ENEMY_RequestState(instance, kStateRowAttackRecover);
            }
            return true;
        }
        case kMsgAnimEnd:
            if (g->ending) {
                STATE_Finish(instance, channel, false);
                ENEMY_RequestState(instance, kStateRowAttackRecover);
            } else if (t) {
                const TuningType11* e = type == kObjectTypeGrabber ? GrabberTuning(instance) : nullptr;
                // The opening animation is over, so the hold loop begins, and the enemy is set
                // exactly on its place even if the approach had not arrived yet.
                STATE_PlayBody(instance, e ? e->grabLoopAnimation : t->loop, true);
                instance->position = g->place;
            }
            return false;
        default:
            return false;
    }
}

void EnemyStateAttackGrab::Leave(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    instance->flags |= kObjectFlagGrabs;
    GrabBlock* g = GrabOf(instance, channel);
    Instance* player = g_gameTracker.playerInstance.Get();
    // Frees the player when the enemy leaves the row while she is still in the grabbed state. All
    // three tests matter: the message must not reach her when this enemy holds someone else or
    // when she has already got out.
    if (g && player && INSTANCE_RefGet(&g->target) == player && PLAYER_TopStateIndex() == kPlayerStateGrabbed)
        MSG_Post<kMsgRequestLocal>(player, kReleasedByGrabber);
}
