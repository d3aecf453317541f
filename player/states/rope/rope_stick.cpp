/*
 * Turns the stick into movement on a rope or grapple line, and measures and launches her from it.
 * PLAYER_RopeHandleStick picks a turn, a climb or a push from the stick's angle, the debounced
 * action 169 and whether the line is the grapple's; the chosen routine then feeds the rope proxy
 * or replaces the pushed state on top. The base state carries what must last between frames: the
 * heading, the push flag, the hold debounce and the earlier climber speed. The small helpers give
 * neutral answers, such as 0 or null, when the target, stick or state machine is missing.
 * PLAYER_RopeJumpOff is a separate path that ends in the take-off.
 */
#include <cmath>

#include "core/math/angles.h"
#include "physics/rigid_body.h"
#include "physics/rope_proxy.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_stick.h"
#include "player/states/rope/rope_routines.h"
#include "player/states/rope/rope_states.h"
#include "player/states/state_routines.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kActionSteady = 169;
// Loaded into holdDebounce when action 169 changes; the change is taken over once that timer is
// back at 0 or below.
constexpr float kHoldDebounce = 8.0f;
// A grapple swing this small, with the climber this slow along the rope,
// counts as hanging still.
constexpr float kCalmSwing = 0.1f;
constexpr float kCalmClimberSpeed = 10.0f;

// Reads the debounced hold state, not the action itself, so the push tests agree with the mode
// PLAYER_RopeHandleStick has settled on.
bool SteadyHeld(const PlayerStateRopeGrab* state) {
    return state->holdState != 0;
}

// (-pi, pi] through x / 2pi − floor.
float WrapPi(float a) {
    // The fraction of a turn is shifted by half so that 0 stays 0. An angle of 3pi/2 gives 1.25
    // turns, fraction 0.25, result -pi/2; exactly pi gives fraction 0 and comes out as -pi.
    const float turns = a / (2.0f * kRopePi) + 0.5f;
    return (turns - floorf(turns)) * 2.0f * kRopePi - kRopePi;
}

Instance* GrappleTarget() {
    return PLAYER_GetGrabbedLinkedObject();
}

float StickMagnitude() {
    const PlayerStick* stick = RopeStick();
    return stick ? stick->deflection : 0.0f;
}

// Lets a held stick ask for the same state frame after frame. Without the test, previousPushed
// would be overwritten with the state that is already on top.
void ReplaceUnlessOnTop(PlayerStateRopeGrab* state, int32_t global) {
    if (RopeTopIndex() != global) RopeReplacePushed(state, global, 0);
}

}  // namespace

PlayerTuning RopeTuning() {
    return g_playerTuningBlock;
}

float RopeFrameTime() {
    return g_gameTracker.timeMult;
}

int32_t RopeTopIndex() {
    // Without a machine the result is -1, which matches none of the rope state constants and is
    // also previousPushed's value for none.
    return g_playerStateMachine ? g_playerStateMachine->TopIndex() : -1;
}

PlayerStick* RopeStick() {
    return g_playerStateMachine ? &g_playerStateMachine->stick : nullptr;
}

void RopeSetLocal(int32_t local) {
    PLAYER_SetState(g_playerStateMachine, local, 0);
    // Cleared after the change, so a request raised while the state was being set is dropped as
    // well.
    gPlayerDeferredState = -1;
}

void RopeReplacePushed(PlayerStateRopeGrab* base, int32_t global, uintptr_t argument) {
    // Must come before the replacement, since afterwards the top index would no longer name the
    // state that went.
    if (base) base->previousPushed = RopeTopIndex();
    PLAYER_ReplacePushedState(g_playerStateMachine, global, argument);
}

void RopeSetStickPreset(TuningField<int8_t> field) {
    PlayerStick* stick = RopeStick();
    if (!stick) return;
    PLAYER_SetupStick(stick, PLAYER_GetStickPreset(RopeTuning(), field));
}

Matrix RopeFrameOf(const Vector& rotation) {
    Matrix m;
    m.FromEulerZYX(rotation);
    return m;
}

// Her frame as the climber body hangs it. On a side-on line (hang modes 1
// and 2) the climber angles she copies are turned a quarter turn about the
// vertical so that she faces along her swing; measured against the target
// that turn is taken back, or her side axis would always lie across the
// target's and the attach could never square up.
Matrix RopeClimberFrame(const PlayerStateRopeGrab* state, const Instance* player) {
    Vector angles = player->rotation;
    const RopeProxy* proxy = PLAYER_RopeProxy(state);
    // The quarter turn is taken back only while the proxy's climber is this player; otherwise her
    // rotation is used as it stands. In hang mode 2 a heading of 120 degrees is measured as 30.
    if (proxy && proxy->climber.climber == player) {
        if (proxy->hangMode == 2) angles.z -= kRopePi * 0.5f;
        if (proxy->hangMode == 1) angles.z += kRopePi * 0.5f;
    }
    return RopeFrameOf(angles);
}

// Both tests are strict, so zero is opposite to nothing. PLAYER_RopeSwingPeaked relies on this: a
// climber that slows from 60 to 0 still counts as going the same way.
bool PLAYER_SignsOpposite(float a, float b) {
    return (a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f);
}

Vector ROPE_GetClimberVelocity(const RopeProxy* proxy) {
    return proxy && proxy->climberBody ? PHYS_GetBodyLinearVel(proxy->climberBody) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

bool ROPE_IsNearUpperEnd(const RopeProxy* proxy) {
    // The proxy must not be null here, nor in the lower end's test. With insetA at 20, a distance
    // below 21 is the upper end; with the grapple in hand the shortest climb length also counts,
    // so the larger of the two limits decides.
    const float d = ROPE_GetClimberDistance(proxy);
    if (d < proxy->description.insetA + 1.0f) return true;
    return gPlayer && gPlayer->heldSlot == kRopeGrappleSlot && d < RopeTuning().Get(kTuningGrappleShortestClimb);
}

bool ROPE_IsNearLowerEnd(const RopeProxy* proxy) {
    // Measured from the other end: with a span of 500 and insetB at 20, she is near it once her
    // distance passes 479.
    return proxy->span - ROPE_GetClimberDistance(proxy) < proxy->description.insetB + 1.0f;
}

// How far she hangs along the line: the cosine of her up axis against the
// vertical, 1 hanging straight down. Her heading plays no part, so the
// quarter turn of a side-on line does not change it.
float PLAYER_GrappleAlong(const PlayerStateRopeGrab* state) {
    Instance* player = state->owner->instance;
    // The target only has to exist; its rotation does not enter the result.
    if (!GrappleTarget() || !player) return 0.0f;
    return RopeClimberFrame(state, player).Row(2).z;
}

// How squarely her side axis lies along the target's side axis: 1 when she
// hangs untwisted in the target's sideways plane, falling with the twist
// and with a sideways swing.
float PLAYER_GrappleLateral(const PlayerStateRopeGrab* state) {
    Instance* target = GrappleTarget();
    Instance* player = state->owner->instance;
    if (!target || !player) return 0.0f;
    return RopeDot(RopeClimberFrame(state, player).Row(0), RopeFrameOf(target->rotation).Row(0));
}

int32_t PLAYER_GrappleSide(const PlayerStateRopeGrab* state) {
    Instance* target = GrappleTarget();
    Instance* player = state->owner->instance;
    if (!target || !player) return 0;
    const Vector x = RopeFrameOf(target->rotation).Row(0);
    // Projects her offset from the target onto the target's side axis, so height and distance in
    // front do not matter. With an unrotated target, an offset of (-30, 200, 0) gives -30 and
    // therefore side 2.
    const float s = RopeDot(Vector(player->position.x - target->position.x, player->position.y - target->position.y,
                                   player->position.z - target->position.z),
                            x);
    return s > 0.0f ? 1 : s < 0.0f ? 2 : 0;
}

int32_t PLAYER_RopeSwingSide(const PlayerStateRopeGrab* state) {
    return state->swingAngle > 0.0f ? 1 : state->swingAngle < 0.0f ? 2 : 0;
}

float PLAYER_GrappleStickAlong(const PlayerStateRopeGrab*, bool across) {
    Instance* target = GrappleTarget();
    const PlayerStick* stick = RopeStick();
    if (!target || !stick) return 0.0f;
    const float d = WrapPi(target->rotation.z + (across ? kRopePi : kRopePi * 0.5f) - PLAYER_GetStickWorldHeading(stick));
    // Linear in the angle, not a cosine: a difference of 0 gives -1, a quarter turn 0, a half turn
    // 1. Without `across`, a stick heading a quarter turn above the target's gives -1 and one a
    // quarter turn below gives 1.
    return MATH_Clamp(2.0f * fabsf(d) / kRopePi - 1.0f, -1.0f, 1.0f);
}

bool PLAYER_GrappleStickPushes(const PlayerStateRopeGrab* state, float v) {
    const float along = PLAYER_GrappleStickAlong(state, false);
    const bool strong = StickMagnitude() > RopeTuning().Get(kTuningGrappleCalmStick);
    // Climber speed and stick value have opposite signs when the stick goes with the swing: speed
    // 40 with -0.6 pushes if the stick is strong enough, speed 40 with 0.6 does not. At speed 0
    // either direction is accepted.
    if ((v > 0.0f && along < 0.0f) || (v < 0.0f && along > 0.0f)) return strong;
    return v == 0.0f;
}

void PLAYER_GrappleOrientStick(PlayerStateRopeGrab* state) {
    if (Instance* target = GrappleTarget()) state->heading = target->rotation.z;
}

void PLAYER_RopeTwistToHeading(PlayerStateRopeGrab* state, RopeProxy* proxy) {
    if (!proxy) return;
    const PlayerTuning t = RopeTuning();
    // Wrapping picks the shorter way round: from -170 degrees to a heading of 170 the difference
    // is -20, not 340. Inside the dead angle no turn input is sent.
    const float d = WrapPi(state->heading - proxy->climberAngles.z);
    if (fabsf(d) > float(t.Get(kTuningRopeTwistDeadAngle)) * kMathRadiansPerDegree)
        ROPE_SetTurnInput(proxy, d * t.Get(kTuningRopeTwistGain));
}

bool PLAYER_RopeSwingPeaked(const PlayerStateRopeGrab* state, const RopeProxy* proxy) {
    if (!proxy || !proxy->climberBody) return false;
    // lastClimberSpeed has to hold an earlier speed than the present one, or the peak is not seen.
    // From 60 to 50 is peaked, from 60 to 70 or from 5 to -10 is not.
    const float now = ROPE_GetClimberSpeed(proxy), before = state->lastClimberSpeed;
    return !PLAYER_SignsOpposite(now, before) && fabsf(now) < fabsf(before);
}

bool PLAYER_RopeCanSwingPush(const PlayerStateRopeGrab* state, const RopeProxy* proxy) {
    if (!proxy || !proxy->climberBody || SteadyHeld(state)) return false;
    // The state on top decides: the plain swing can take a push at any speed, the three listed
    // next refuse one, and from the rest a push is refused once the climber is slowing.
    switch (RopeTopIndex()) {
    case kRopeStateSwing:
        return true;
    case kRopeStateMoveA:
    case kRopeStateGrappleSwing:
    case kRopeStateSwingA:
        return false;
    default:
        return !PLAYER_RopeSwingPeaked(state, proxy);
    }
}

bool PLAYER_GrappleCanSwingPush(const PlayerStateRopeGrab* state, const RopeProxy* proxy) {
    if (!proxy || !proxy->climberBody || SteadyHeld(state)) return false;
    // The grapple's rules differ from the rope's: here 111 and 116 may start a push, while 102
    // refuses it.
    switch (RopeTopIndex()) {
    case kRopeStateMoveA:
    case kRopeStateMoveD:
        return true;
    case kRopeStateSwing:
    case kRopeStateGrappleSwing:
        return false;
    default:
        return !PLAYER_IsGrappleSwingCalm(state, proxy);
    }
}

bool PLAYER_IsGrappleSwingCalm(const PlayerStateRopeGrab* state, const RopeProxy* proxy) {
    if (!state || !proxy || RopeTopIndex() != kRopeStateGrappleSwing) return false;
    // The tilt limit of 0.1 radians is about 5.7 degrees to either side.
    return fabsf(state->swingAngle) < kCalmSwing && fabsf(ROPE_GetClimberSpeed(proxy)) < kCalmClimberSpeed &&
           StickMagnitude() < RopeTuning().Get(kTuningGrappleCalmStick);
}

void PLAYER_RopeTurn(PlayerStateRopeGrab* state, RopeProxy* proxy) {
    const PlayerStick* stick = RopeStick();
    if (!proxy || !stick) return;
    const PlayerTuning t = RopeTuning();
    // Taking the climber's present angle as the heading leaves PLAYER_RopeTwistToHeading no
    // difference to steer back against this turn.
    state->heading = proxy->climberAngles.z;
    float s = stick->x;
    if (t.Get(kTuningRopeTurnReversed)) s = -s;
    // This flip and the tuning's reversal cancel when both apply. The sign after both picks the
    // turn state, so the animation follows the input sent to the proxy.
    if (!proxy->climberBody) s = -s;
    state->moving = 1;
    // The tuning is in degrees and scaled by the stick: 90 at half deflection sends about 0.785
    // radians. At exactly 0 the state on top stays as it is.
    ROPE_SetTurnInput(proxy, t.Get(kTuningRopeTurnSpeed) * kMathRadiansPerDegree * s);
    if (s < 0.0f) ReplaceUnlessOnTop(state, kRopeStateTurnA);
    if (s > 0.0f) ReplaceUnlessOnTop(state, kRopeStateTurnB);
}

void PLAYER_RopeClimb(PlayerStateRopeGrab* state, RopeProxy* proxy) {
    const PlayerStick* stick = RopeStick();
    if (!proxy || !stick) return;
    const PlayerTuning t = RopeTuning();
    state->heading = proxy->climberAngles.z;
    // Pushing the stick up is negative y. Between -0.25 and 0.25, or at the end she is heading
    // for, nothing is sent and `moving` stays 0.
    if (stick->y <= -0.25f && !ROPE_IsNearUpperEnd(proxy)) {
        state->moving = 1;
        ROPE_SetClimbInput(proxy, t.Get(kTuningRopeClimbUpSpeed));
        ReplaceUnlessOnTop(state, kRopeStateClimbUp);
    } else if (stick->y >= 0.25f && !ROPE_IsNearLowerEnd(proxy)) {
        state->moving = 1;
        // Climbing down is the same input with a negative sign.
        ROPE_SetClimbInput(proxy, -t.Get(kTuningRopeClimbDownSpeed));
        ReplaceUnlessOnTop(state, kRopeStateClimbDown);
    }
}

void PLAYER_RopeSwingPush(PlayerStateRopeGrab* state, RopeProxy* proxy) {
    const PlayerStick* stick = RopeStick();
    if (!stick || !PLAYER_RopeCanSwingPush(state, proxy)) return;
    const PlayerTuning t = RopeTuning();
    if (!(stick->deflection > t.Get(kTuningGrappleCalmStick))) return;
    state->heading = proxy->climberAngles.z;
    const float world = PLAYER_GetStickWorldHeading(stick);
    const float d = fabsf(WrapPi(world - state->heading));
    // With bands of 45 and 135 degrees, a stick 30 degrees off her heading starts a push, 90 does
    // nothing, and 150 ends a push under way. The `pushing` flag keeps a held stick from
    // restarting the push unless the tuning allows it.
    if (d < float(t.Get(kTuningRopeTurnBandLow)) * kMathRadiansPerDegree && (!state->pushing || t.Get(kTuningRopePushRestart) == 1)) {
        // The heading moves to the stick's, so the twist routine can turn her toward the push.
        state->heading = world;
        RopeReplacePushed(state, kRopeStateSwingA, 0);
        state->pushing = 1;
    } else if (d > float(t.Get(kTuningRopeTurnBandHigh)) * kMathRadiansPerDegree && state->pushing) {
        RopeReplacePushed(state, kRopeStateSwingA, 0);
        state->pushing = 0;
    }
}

void PLAYER_GrappleSwingPush(PlayerStateRopeGrab* state, RopeProxy* proxy) {
    if (!PLAYER_GrappleCanSwingPush(state, proxy)) return;
    if (!(StickMagnitude() > RopeTuning().Get(kTuningGrappleCalmStick))) return;
    // On this linear scale, more than 0.5 means the stick lies within 45 degrees of the target's
    // sideways line, in either direction.
    if (!(fabsf(PLAYER_GrappleStickAlong(state, false)) > 0.5f)) return;
    // From 111 the stick's direction need not agree with the climber's speed.
    if (PLAYER_GrappleStickPushes(state, ROPE_GetClimberSpeed(proxy)) || RopeTopIndex() == kRopeStateMoveA)
        RopeReplacePushed(state, kRopeStateGrappleSwing, 0);
}

void PLAYER_RopeHandleStick(PlayerStateRopeGrab* state, RopeProxy* proxy) {
    // Cleared before the early return, so a frame without usable input reports nothing. A stick at
    // rest also skips the debounce below, so a change of action 169 waits until the stick moves.
    state->moving = 0;
    state->stickResult = 0;
    const PlayerStick* stick = RopeStick();
    if (!proxy || !stick || !INSTANCE_RefGet(&state->rope) || stick->deflection == 0.0f) return;
    // Action 169 changes her mode only once it has stayed changed through
    // the debounce.
    const int32_t held = g_playerInputEnabled == 1 && PLAYER_IsActionDown(kActionSteady) ? 1 : 0;
    if (!state->holdPending && held != state->holdState && state->holdDebounce <= 0.0f) {
        state->holdPending = 1;
        state->holdDebounce = kHoldDebounce;
    }
    // Cannot run in the frame that armed it, as the timer was just set to 8. The reading at expiry
    // is taken: if the action is back to its old state by then, the mode stays as it was.
    if (state->holdPending && state->holdDebounce <= 0.0f) {
        state->holdPending = 0;
        state->holdState = held;
    }
    const PlayerTuning t = RopeTuning();
    // Measured from the stick angle of pi, so 0 is one end of the climbing axis and pi the other.
    // With bands of 45 and 135, a stick angle of 90 degrees gives 90 and is sideways; 180 gives 0
    // and is not.
    const float a = fabsf(WrapPi(stick->angle + kRopePi));
    const bool band = a > float(t.Get(kTuningRopeTurnBandLow)) * kMathRadiansPerDegree &&
                      a < float(t.Get(kTuningRopeTurnBandHigh)) * kMathRadiansPerDegree;
    const bool grapple = state->grapple != 0;
    // In this mode she swings: a sideways stick turns her on a rope, other directions push, and
    // climbing is left out. Holding the action, or lacking a climber body, leads to the branches
    // below.
    if (state->holdState == 0 && proxy->climberBody) {
        if (grapple) {
            PLAYER_GrappleSwingPush(state, proxy);
        } else if (band) {
            PLAYER_RopeTurn(state, proxy);
            state->stickResult = 1;
        } else {
            PLAYER_RopeSwingPush(state, proxy);
            state->stickResult = 3;
        }
        return;
    }
    if (band) {
        if (grapple) {
            PLAYER_GrappleSwingPush(state, proxy);
            state->stickResult = 3;
        } else {
            PLAYER_RopeTurn(state, proxy);
            state->stickResult = 1;
        }
        return;
    }
    const int32_t top = RopeTopIndex();
    // On the grapple's line a climb can begin only from 111 or carry on from one of the climb
    // states.
    if (grapple && top != kRopeStateClimbDown && top != kRopeStateClimbUp && top != kRopeStateMoveA) return;
    PLAYER_RopeClimb(state, proxy);
    // Names the branch taken, not its success: at the end of the line this is 2 while `moving` is
    // still 0.
    state->stickResult = 2;
}

void PLAYER_RopeJumpOff(const InstanceRef& ropeRef, PlayerObject* owner, float a, float b) {
    if (!owner) return;
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    Instance* rope = INSTANCE_RefGet(&const_cast<InstanceRef&>(ropeRef));
    RopeProxy* proxy = rope ? MSG_Query<kQueryRopeProxy>(rope) : nullptr;
    // Such a line has no body at either end and both ends fixed, and gets the plain jump, turned
    // to the stick's heading first.
    const bool fixedBoth = proxy && !proxy->description.bodyA && !proxy->description.bodyB &&
                           proxy->description.fixedA && proxy->description.fixedB;
    if (!proxy || !proxy->climberBody || fixedBoth) {
        if (player) player->rotation.z = d.stickHeading;
        PLAYER_StartJump(player, 16);
        return;
    }
    const PlayerTuning t = RopeTuning();
    float v = ROPE_GetClimberSpeed(proxy);
    int32_t kind = 18;
    PlayerStateRopeGrab* base = PLAYER_RopeBase();
    const bool grapple = base && base->grapple;
    if (t.Get(kTuningRopeJumpMode) == 0) {
        const Vector fromAngle(0.0f, a * t.Get(kTuningRopeJumpAngleForward), a * t.Get(kTuningRopeJumpAngleUp));
        if (v > 0.0f) {
            const Vector u = ROPE_GetClimberVelocity(proxy);
            const Vector fromSpeed(0.0f, sqrtf(u.x * u.x + u.y * u.y) * t.Get(kTuningRopeJumpSpeedFactor),
                                   u.z * t.Get(kTuningRopeJumpRiseFactor));
            // The larger value wins for each component: (0, 200, 300) from the angle and (0, 350,
            // 250) from the speed launch her with (0, 350, 300). Swinging backward, the angle
            // alone counts.
            d.launchVelocity = Vector(0.0f, fmaxf(fromSpeed.y, fromAngle.y), fmaxf(fromSpeed.z, fromAngle.z));
        } else {
            d.launchVelocity = fromAngle;
        }
    } else if (grapple) {
        float m = 0.0f, o = 0.0f;
        const PlayerStick* stick = RopeStick();
        // Below -0.7 means within 27 degrees of the direction opposite the target's heading. That,
        // or being in 111, chooses the jump backward.
        if ((stick && stick->deflection > 0.3f && PLAYER_GrappleStickAlong(base, true) < -0.7f) ||
            RopeTopIndex() == kRopeStateMoveA) {
            kind = 9;
            m = -1.0f;
        } else if (fabsf(v) < 15.0f) {
            const bool forward = b > 0.0f;
            // Too slow to tell a direction, so the last fast reversal decides: speed 4 with a
            // reversal speed of -22 gives -15 and kind 8. The replaced speed also enters the kick
            // test further down.
            v = forward ? 15.0f : -15.0f;
            kind = forward ? 7 : 8;
            o = forward ? 1.0f : -1.0f;
        } else {
            kind = v < 0.0f ? 8 : 7;
            o = v < 0.0f ? -1.0f : 1.0f;
        }
        d.launchVelocity = Vector(o * t.Get(kTuningGrappleJumpSide), m * t.Get(kTuningGrappleJumpBack),
                                  t.Get(kTuningGrappleJumpUp));
    } else {
        const Vector u = ROPE_GetClimberVelocity(proxy);
        Vector facing;
        MATH_DirectionFromHeading(&facing, player ? player->rotation.z : 0.0f);
        // Motion along her facing and upward can add to the fixed launch, but a negative product
        // is cut to 0. With a base of 300 and a factor of 0.5, a forward speed of 100 gives 350
        // and -100 still gives 300.
        const float p = RopeDot(u, facing), q = u.z;
        d.launchVelocity =
            Vector(0.0f, t.Get(kTuningRopeJumpFixedC) * t.Get(kTuningRopeJumpFixedA) + fmaxf(0.0f, p * t.Get(kTuningRopeJumpFixedE)),
                   t.Get(kTuningRopeJumpFixedD) * t.Get(kTuningRopeJumpFixedB) + fmaxf(0.0f, q * t.Get(kTuningRopeJumpFixedF)));
    }
    const float kick = t.Get(kTuningRopeJumpReaction);
    // The kick depends on the swing: with a reaction of 100, speed -60 gives none, 20 gives 100
    // and 60 gives 200.
    if (player && v > -kick * 0.5f) {
        const Vector back = RopeFrameOf(player->rotation).Row(1);
        const Vector reaction = RopeScale(back, v > kick * 0.5f ? kick * 2.0f : kick);
        ROPE_ProxyLocalImpulse(proxy, proxy->climberPlace, t.Get(kTuningPlayerHeight) * 0.5f, reaction);
    }
    PLAYER_StartJump(player, kind);
}
