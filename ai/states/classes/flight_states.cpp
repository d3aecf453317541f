/*
 * Carries an enemy through a knock-back or fall: it takes off, flies under gravity, tilts to the
 * ground it hits and gets up. Each state requests the next and passes its data under a numbered
 * parameter kind: 5 for the push, 4 for the flight, 6 and 7 for the flag that selects animations.
 * Landing and getting up each wait for both their animation and a short turn of the body. A
 * landing with no health left leads to the ragdoll death instead, and flight can break off to idle
 * when the enemy moves freely.
 */
#include "ai/states/classes/flight_states.h"

#include <cmath>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/follow_module.h"
#include "ai/states/services/move_services.h"
#include "ai/states/services/voice_death.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kGravity = -3.0f;
constexpr float kSlow = 10.0f;
constexpr int32_t kRightingTicks = 10;
constexpr float kFallDamageScale = 0.0015625f;
constexpr float kLaunchInFlightSpeed = 2.0f;
constexpr float kLaunchImpulse = 0.9f;
constexpr float kNudge = 10.0f;
constexpr int32_t kDamageKindFall = 10;
// Set when the animation ends, or at once when there is none to play.
constexpr uint32_t kAnimDone = 0x1;
// The flag handed over from the flight; it selects the first entry of an animation pair and is
// passed on to the get-up.
constexpr uint32_t kFlagged = 0x2;

// Launch, land and get-up blocks (kind 1).
struct FallBlock {
    AiClock start;
    // When the righting turn is complete; the state stays at least this long even if its animation
    // ends sooner.
    AiClock deadline;
    AiClock contact;  // ground contact began (flagged ground), whole 0 none
    uint32_t flags;
    Quaternion from;
    Quaternion to;
};

FallBlock* Block(Instance* instance, int32_t channel) {
    return STATE_Block<FallBlock, stateblock::Launch>(instance, channel);
}

const TuningMovement* Movement(EnemyRecord* r) {
    return reinterpret_cast<const TuningMovement*>(ENEMY_FindTuning068(r->chain.current));
}

// The flagged entry comes first in the pair, so true maps to index 0.
int32_t Pick(const int32_t pair[2], bool flagged) {
    return pair[flagged ? 0 : 1];
}

// Built from ZYX angles, the same order in which Righting converts back, so the first step of a
// turn does not jump.
Quaternion Orientation(const Instance* instance) {
    Matrix m;
    m.FromEulerZYX(instance->rotation);
    Quaternion q;
    q.FromMatrix(m);
    return q;
}

// The orientation turned by the shortest rotation taking its up axis onto
// the given one.
Quaternion Aligned(const Quaternion& q, const Vector& up) {
    Vector bodyUp;
    q.RotateVector(&bodyUp, Vector(0.0f, 0.0f, 1.0f));
    Quaternion turn;
    Quaternion::FromTwoVectors(&turn, bodyUp, up);
    Quaternion out;
    // The turn is measured from the up axis after q has rotated it, so it has to be applied on top
    // of q.
    MATH_QuaternionMultiply(&out, turn, q);
    out.Normalize();
    return out;
}

void Righting(Instance* instance, const FallBlock* b) {
    // The share of the turn done so far: 5 of 10 ticks give 0.5. Clamping holds the body at the
    // target when the state outlasts the turn.
    const float t = std::fmin(1.0f, std::fmax(0.0f, AI_Clock.Elapsed(b->start, 1.0f) / float(kRightingTicks)));
    Quaternion q;
    Quaternion::Slerp(&q, b->from, b->to, t);
    // The conversion yields only three angles, so w is saved and put back.
    const float order = instance->rotation.w;
    Vector e;
    MATH_QuaternionToEuler(q, &e, EULER_ORDER_ZYX);
    instance->rotation = Vector(e.x, e.y, MATH_WrapAngle2Pi(e.z), order);
}

// Clears the tilt but leaves the heading in z alone.
void Upright(Instance* instance) {
    instance->rotation.x = 0.0f;
    instance->rotation.y = 0.0f;
}

// Takes the present rotation as the starting pose, so any change of heading must come before it.
// The deadline equals the length of the turn, so the body has reached the target once it passes.
void StartRighting(Instance* instance, FallBlock* b, const Vector& up) {
    b->start = AI_Clock;
    b->deadline = STATE_After(kRightingTicks);
    b->from = Orientation(instance);
    b->to = Aligned(b->from, up);
}

// Plays the entry; with none the state does not wait for an end.
void PlayOrDone(Instance* instance, FallBlock* b, int32_t entry) {
    if (entry == 0)
        b->flags |= kAnimDone;
    else
        STATE_PlayBody(instance, entry, true);
}

// A looping animation sends no plain end, so its first loop counts as done too. The message is
// taken even when there is no block to mark.
bool HandleAnimEnd(Instance* instance, int32_t channel, uint32_t id) {
    if (id != kMsgAnimEnd && id != kMsgAnimLooped) return false;
    if (FallBlock* b = Block(instance, channel)) b->flags |= kAnimDone;
    return true;
}

uint8_t FlagOf(const StateParams* params, int32_t kind) {
    const auto* flag = STATE_Request<uint8_t>(params, kind);
    return flag ? *flag : 0;
}

}  // namespace

float ENEMY_FallDamage(float verticalSpeed, float safeHeight, float factor) {
    // Squaring drops the sign, so a falling, negative speed works as it is. At -60 the height is
    // 3600 / 6 = 600; with a safe height of 280 and a factor of 2 the damage is 320 * 2 / 640 = 1.
    // A fall of exactly the safe height does none.
    const float height = verticalSpeed * verticalSpeed / 6.0f;
    return height > safeHeight ? (height - safeHeight) * factor * kFallDamageScale : 0.0f;
}

void EnemyStateLaunch::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    FallBlock* b = Block(instance, channel);
    if (!r || !b) return;
    *b = FallBlock{};
    const TuningMovement* m = Movement(r);
    if (m) STATE_PlayBody(instance, m->flightSlow[0], true);
    const auto* impulse = STATE_Request<Vector>(params, 5);
    // Only a push with a small vertical part turns the enemy; a steeper one leaves its heading
    // alone. The tuning's offset is in degrees, so 180 makes it face against the push.
    if (impulse && std::fabs(impulse->z) < 0.5f) {
        const float offset = m ? float(m->launchHeading) * kMathRadiansPerDegree : 0.0f;
        instance->rotation.z = MATH_WrapAngle2Pi(MATH_HeadingOfVector(*impulse) + offset);
    }
    r->flags |= kEnemyBodyDriven;
}

void EnemyStateLaunch::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    FallBlock* b = Block(instance, channel);
    if (!r || !b) return;
    const TuningMovement* m = Movement(r);
    // Waits for the take-off animation only if there is one; without tuning or with entry 0 the
    // flight is requested on the first update.
    if (m && m->flightSlow[0] != 0 && !(b->flags & kAnimDone)) return;
    // Flight starts from a zero request velocity with flag 1. Airborne keeps that flag and passes
    // it on, so flight, landing and get-up all use the first entries of their pairs.
    LaunchRequest flight{Vector(0.0f, 0.0f, 0.0f), 1};
    const StateParams p{&flight, 4};
    r->stateMachine.Request(0, kStateRowAirborne, &p);
}

bool EnemyStateLaunch::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd) return false;
    if (FallBlock* b = Block(instance, channel)) b->flags |= kAnimDone;
    return true;
}

void EnemyStateLaunch::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->flags &= ~kEnemyBodyDriven;
}

void EnemyStateAirborne::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    auto* b = STATE_Block<stateblock::Airborne, stateblock::Airborne>(instance, channel);
    if (!r || !b) return;
    const auto* request = STATE_Request<LaunchRequest>(params, 4);
    b->backward = request ? request->flag : 0;
    ENEMY_DetachFromGround(instance);
    // A death that follows the flight therefore no longer takes the mounted animation.
    r->mounted = 0;
    ENEMY_StartBallistic(instance, request ? request->velocity : Vector(0.0f, 0.0f, 0.0f), b->backward != 0, true,
                         kGravity);
    r->flags |= kEnemyBodyDriven;
}

void EnemyStateAirborne::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    auto* b = STATE_Block<stateblock::Airborne, stateblock::Airborne>(instance, channel);
    if (!r || !b) return;
    ENEMY_IntegrateMotion(instance, r->stateMachine.GetDeltaTime(), kGravity);
    const TuningMovement* m = Movement(r);
    if (m) {
        const bool slow = MATH_VectorLengthXY(instance->velocity) < kSlow;
        const int32_t entry = Pick(slow ? m->flightSlow : m->flightFast, b->backward != 0);
        // Played only when the choice changes, for instance as the speed drops below kSlow;
        // otherwise every update would start it again.
        if (entry != ENEMY_GetPlayingAnim(instance, kAnimSectionBody)) STATE_PlayBody(instance, entry, true);
    }
    // Checked before the landing test, so an enemy that moves freely goes to idle without a
    // landing or fall damage.
    if (ENEMY_MovesFreely(instance)) {
        r->stateMachine.RequestPrimary(instance, kStateRowIdle, nullptr);
        return;
    }
    // Touching the ground is not enough: a body still rising at 1 or more is taking off, not
    // landing.
    if (!(r->follow.flags & kFollowOnGround) || instance->velocity.z >= 1.0f) return;
    if (m) {
        // Needs the impact speed, so it must come before the vertical velocity is zeroed below.
        const float damage = ENEMY_FallDamage(instance->velocity.z, float(m->safeFallHeight), m->fallDamageFactor);
        if (damage > 0.0f) ENEMY_ApplyDamage(instance, nullptr, damage, kDamageKindFall);
    }
    const uint8_t flag = b->backward;
    const StateParams p{const_cast<uint8_t*>(&flag), 6};
    r->stateMachine.Request(0, kStateRowLand, &p);
    // Only the vertical part is cleared; Land reads the horizontal speed to choose between its
    // slow and fast animations.
    instance->velocity.z = 0.0f;
    instance->acceleration = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

bool EnemyStateAirborne::HandleMessage(Instance* instance, int32_t, uint32_t id, const void* data) {
    if (id == kMsgPairOffer) return true;
    if (id != kMsgProxyTouchedWorld && id != kMsgProxyTouchedObject) return false;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // The push: the world's contact normal, or the first vector of an
    // object's contact record.
    const ContactPayload* contact = ENEMY_MessageRecordOf<kMsgProxyTouchedObject>(id, data);
    const Vector* impulse = contact ? &contact->first : ENEMY_MessageRecordOf<kMsgProxyTouchedWorld>(id, data);
    if (!r || !impulse) return true;
    const float push = MATH_VectorLengthXY(*impulse);
    // A new launch needs both a moving body and a mostly sideways contact. A contact of (0.95, 0,
    // 0.3) has a push of 0.95: at speed 5 it launches, at speed 1 it falls through to the nudge.
    if (MATH_VectorLengthXY(instance->velocity) > kLaunchInFlightSpeed && push > kLaunchImpulse) {
        const StateParams p{const_cast<Vector*>(impulse), 5};
        r->stateMachine.Request(0, kStateRowLaunch, &p);
    } else if (impulse->z > 0.0f && push < 1.0f) {
        Vector step;
        // Shifts a slow body 10 units along its own negative y axis, so that it does not stay
        // resting on the contact. At heading 0 that is (0, -10).
        MATH_RotateXY(&step, Vector(0.0f, -kNudge, 0.0f), instance->rotation.z);
        instance->position.x += step.x;
        instance->position.y += step.y;
    }
    return true;
}

void EnemyStateAirborne::Leave(Instance* instance, int32_t, const EnemyState* next, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Ground following is switched back on for a landing alone, since Land depends on the ground
    // flags and normal.
    if (next && next->row == kStateRowLand) r->follow.flags |= kFollowActive;
    r->flags &= ~kEnemyBodyDriven;
}

int32_t EnemyStateAirborne::RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                                            const StateParams* params) {
    // Asking has a side effect here: a freely moving enemy ends its flight and answers with the
    // request's own priority. Playing an animation is excepted and goes by the base rules.
    if (requested && requested->row != kStateRowPlayAnim && ENEMY_MovesFreely(instance)) {
        STATE_FinishQuietly(instance, channel);
        return requested->priority;
    }
    return OverridingState::RequestPriority(instance, channel, requested, params);
}

void EnemyStateLand::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    FallBlock* b = Block(instance, channel);
    if (!r || !b) return;
    *b = FallBlock{};
    const bool flagged = FlagOf(params, 6) != 0;
    if (flagged) b->flags |= kFlagged;
    // Turns the body onto the slope it hit, not to the vertical; the get-up does the rest.
    StartRighting(instance, b, r->follow.groundNormal);
    if (const TuningMovement* m = Movement(r)) {
        const bool slow = MATH_VectorLengthXY(instance->velocity) < kSlow;
        PlayOrDone(instance, b, Pick(slow ? m->landSlow : m->landFast, flagged));
    } else {
        b->flags |= kAnimDone;
    }
    r->flags |= kEnemyBodyDriven;
}

void EnemyStateLand::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    FallBlock* b = Block(instance, channel);
    if (!r || !b) return;
    Righting(instance, b);
    // Both must be over: the animation alone could end in the middle of the turn, and the turn
    // alone could cut the animation short.
    if (!(b->flags & kAnimDone) || !AI_Clock.HasReached(b->deadline)) return;
    // The fall's own damage may have used up the health. This comes before the ground test, so a
    // dead body need not be on the ground.
    if (r->health <= 0.0f) {
        r->stateMachine.Request(0, kStateRowDieRagdoll, nullptr);
        return;
    }
    if (!(r->follow.flags & kFollowOnGround)) {
        // Losing the ground resets the count, so the wait on flagged ground has to be one unbroken
        // contact.
        b->contact = AiClock{0, 0};
        return;
    }
    // Flagged ground would keep the enemy lying for good; it gets up after
    // a while of contact instead.
    if (r->follow.flags & kFollowSurfaceFlag) {
        // Counting starts only after the animation and the turn are over, so the 300 ticks come on
        // top of them.
        if (b->contact.whole == 0) b->contact = AI_Clock;
        if (AI_Clock.Elapsed(b->contact, 1.0f) < float(kLandFlaggedGroundTicks)) return;
    }
    const uint8_t flag = (b->flags & kFlagged) ? 1 : 0;
    const StateParams p{const_cast<uint8_t*>(&flag), 7};
    r->stateMachine.Request(0, kStateRowGetUp, &p);
}

bool EnemyStateLand::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    return HandleAnimEnd(instance, channel, id);
}

void EnemyStateLand::Leave(Instance* instance, int32_t, const EnemyState* next, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    ENEMY_StopMotion(instance);
    // The get-up turns from the tilted pose, so the tilt is kept for it; for another next state
    // the body is straightened at once.
    if (!next || next->row != kStateRowGetUp) Upright(instance);
    r->flags &= ~kEnemyBodyDriven;
}

void EnemyStateGetUp::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    FallBlock* b = Block(instance, channel);
    if (!r || !b) return;
    *b = FallBlock{};
    const bool flagged = FlagOf(params, 7) != 0;
    const TuningMovement* m = Movement(r);
    PlayOrDone(instance, b, m ? Pick(m->getUp, flagged) : 0);
    // The target is the world's up axis, so the body goes from the slope's tilt to upright within
    // 10 ticks.
    StartRighting(instance, b, Vector(0.0f, 0.0f, 1.0f));
    ENEMY_PlayGetUpVoice(instance);
    r->flags |= kEnemyBodyDriven;
}

void EnemyStateGetUp::PostUpdate(Instance* instance, int32_t channel) {
    FallBlock* b = Block(instance, channel);
    if (!b) return;
    Righting(instance, b);
    // Requests no next state; it just finishes once both the animation and the turn are done.
    if ((b->flags & kAnimDone) && AI_Clock.HasReached(b->deadline)) STATE_FinishQuietly(instance, channel);
}

bool EnemyStateGetUp::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    return HandleAnimEnd(instance, channel, id);
}

void EnemyStateGetUp::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Removes any tilt that remains if the state is left before the turn is complete.
    Upright(instance);
    r->flags &= ~kEnemyBodyDriven;
}
