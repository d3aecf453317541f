/*
 * Runs the moves that sit on top of the base rope grab: catching, swinging, climbing, turning,
 * reeling in, and the grapple swing with its turns and calm hang. A state typically starts a clip
 * on entry, lets the bottom state take its step through ProcessByBottom, then fetches the line
 * with Hold, adds its own damping or push and decides whether to hand over through
 * RopeReplacePushed. What one state leaves for the next lies in the base, chiefly lastClimberSpeed
 * and previousPushed, and in the proxy.
 */
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "physics/rigid_body.h"
#include "physics/rope_proxy.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/rope/rope_routines.h"
#include "player/states/rope/rope_states.h"
#include "player/states/state_routines.h"
#include "ui/hud/fade_groups.h"
#include "world/instance/instance.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kHudRopeHint = 25;
constexpr uint8_t kSideMark = 0x20;

// The base and its proxy while local 59 holds a line; null otherwise.
struct Line {
    PlayerStateRopeGrab* base;
    RopeProxy* proxy;
};
// The proxy can be null while the base is not, so callers test the pointer they use. Process
// methods take a new Line after ProcessByBottom instead of reusing an earlier one, as the hold may
// have ended during that step.
Line Hold() {
    PlayerStateRopeGrab* base = PLAYER_RopeBase();
    return {base, base ? PLAYER_RopeProxy(base) : nullptr};
}

void Play(PlayerState* state, int32_t anim) {
    PLAYER_StatePlayAnim(state, anim, true);
}

// The upper layer of her base section fades the swing pose in and out.
void SetLayerWeight(PlayerState* state, float weight) {
    AnimSection* section = PLAYER_BaseSection(state->owner->instance);
    if (section && section->layerWeights && section->layerCount > 1) section->layerWeights[1] = weight;
}

void SetLayerRate(PlayerState* state, float rate) {
    if (AnimSection* section = PLAYER_BaseSection(state->owner->instance)) section->SetPlaybackRate(rate);
}

// Side 2 is drawn mirrored: the side mark of her first section's flag byte.
void SetSideMark(PlayerState* state, bool on) {
    AnimSection* section = PLAYER_BaseSection(state->owner->instance);
    if (!section) return;
    if (on)
        section->flags |= kSideMark;
    else
        section->flags &= ~kSideMark;
}

void JumpOff(const Line& line) {
    if (line.base) PLAYER_RopeJumpOff(line.base->rope, line.base->owner, line.base->swingAngle, line.base->reversalSpeed);
}

// A positive noJumpTime blocks the jump, and so does a missing base. States 111, 114, 115 and 116
// call JumpOff without asking here.
bool JumpAllowed(const Line& line) {
    return line.base && line.base->noJumpTime <= 0.0f;
}

float Clamp01(float x) {
    return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
}

// The swing damping of the grapple's slow states: calmer the farther she
// swings out.
void DampBySwing(const Line& line) {
    const Vector v = ROPE_GetClimberVelocity(line.proxy);
    const float w = v.x * v.x + v.y * v.y + v.z * v.z;
    // The squared speed is capped at 0.1, then divided by a term that grows from 1 at angle 0 to 2
    // at a quarter turn. At the cap that gives 0.1 hanging straight and 0.1 / 2 = 0.05 at pi / 2.
    // Both pointers are used unchecked, so the caller must have tested them.
    line.proxy->extraDamping = fminf(w * 1.0f, 0.1f) / (2.0f * fabsf(line.base->swingAngle) / kRopePi + 1.0f);
}

// What 102's handler does, shared by 102, 104, 105 and 106.
StateMessage* SwingMessage(PlayerState* state, StateContext* context, StateMessage* message) {
    const Line line = Hold();
    switch (message->code) {
    case kMsgStick:
        if (line.base) PLAYER_RopeHandleStick(line.base, line.proxy);
        return nullptr;
    case MSG_ActionPressed(170):
        if (JumpAllowed(line)) JumpOff(line);
        return nullptr;
    // These codes are swallowed: they stop here and do not reach the bottom state's handler.
    case kMsgAnimEnd:
    case MSG_ActionPressed(169):
    case MSG_ActionReleased(83):
    case 0:
        return nullptr;
    default:
        return state->HandleMessageByBottom(context, message);
    }
}

}  // namespace

// 101: the catch plays out, then the swing idles.
void PlayerStateRopeEnter::Enter(StateContext*, const StateMessage&) {
    frames = 0;
    Play(this, 241);
}
StateMessage* PlayerStateRopeEnter::HandleMessage(StateContext* context, StateMessage* message) {
    const Line line = Hold();
    switch (message->code) {
    case kMsgStick:
        // frames stays 0 until the first Process, so a stick message that arrives right after
        // entry cannot start another move before the catch has run for a frame.
        if (frames > 0 && line.base) PLAYER_RopeHandleStick(line.base, line.proxy);
        return nullptr;
    case kMsgAnimEnd:
        RopeReplacePushed(line.base, kRopeStateSwing, 0);
        return nullptr;
    case MSG_ActionPressed(170):
        if (JumpAllowed(line)) JumpOff(line);
        return nullptr;
    case MSG_ActionPressed(169):
    case MSG_ActionReleased(83):
    case 0:
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}
void PlayerStateRopeEnter::Process(StateContext* context, uintptr_t word) {
    ++frames;
    ProcessByBottom(context, word);
}

// 102.
void PlayerStateRopeSwing::Enter(StateContext*, const StateMessage&) {
    Play(this, 230);
}
StateMessage* PlayerStateRopeSwing::HandleMessage(StateContext* context, StateMessage* message) {
    return SwingMessage(this, context, message);
}
void PlayerStateRopeSwing::Process(StateContext* context, uintptr_t word) {
    // The angle is read before the bottom state's step and again after it, so the two values
    // bracket one frame and the zero crossing below can be seen.
    const Line before = Hold();
    const float previous = before.base ? before.base->swingAngle : 0.0f;
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (!line.base || !line.proxy) return;
    if (RopeTuning().Get(kTuningRopeSwingAnimMode) == 0) {
        const float now = line.base->swingAngle;
        // The clip changes only in the frame where the angle crosses zero: from -0.02 to 0.01
        // starts 231, from 0.01 to -0.02 starts 230. Zero itself counts as the positive side.
        if (previous < 0.0f && now >= 0.0f) PLAYER_StateSwitchAnimInPhase(this, 231);
        if (previous >= 0.0f && now < 0.0f) PLAYER_StateSwitchAnimInPhase(this, 230);
        // 1.27324 is 4 / pi, so the pose reaches full weight at pi / 4, or 45 degrees; 0.5 radians
        // gives about 0.64.
        SetLayerWeight(this, Clamp01(fabsf(now) * 1.27324f));
    } else {
        const int32_t anim = line.base->climberSpeed < 0.0f ? 231 : 230;
        // The direction is tested every frame in this mode, so the comparison keeps the switch
        // from being issued again while the clip is already the right one.
        if (int32_t(owner->ownerWords[2]) != anim) PLAYER_StateSwitchAnimInPhase(this, anim);
        const Vector v = ROPE_GetClimberVelocity(line.proxy);
        // Full weight comes at a speed of 100, half at 50.
        SetLayerWeight(this, Clamp01(sqrtf(v.x * v.x + v.y * v.y + v.z * v.z) * 0.01f));
    }
    HUD_TriggerFadeGroupIfEnabled(kHudRopeHint);
}
void PlayerStateRopeSwing::Exit(StateContext*, const StateMessage&) {
    if (Instance* player = owner->instance) PLAYER_PlayAnim(player, -1, 0, 0, 0, 1, 0);
}

// 103: a push along the stick.
void PlayerStateRopeSwingA::Enter(StateContext*, const StateMessage&) {
    const Line line = Hold();
    Play(this, RopeTuning().Get(kTuningRopeAnimStyle) == 0 ? 236 : 238);
    // The base still holds a speed from an earlier state, so it is replaced before the first peak
    // test in Process; with no proxy it becomes 0.
    if (line.base) line.base->lastClimberSpeed = line.proxy ? ROPE_GetClimberSpeed(line.proxy) : 0.0f;
    owner->data.effortCounter += RopeTuning().Get(kTuningRopePushEffort);
    owner->data.actionFlags |= 1;
}
StateMessage* PlayerStateRopeSwingA::HandleMessage(StateContext* context, StateMessage* message) {
    const Line line = Hold();
    switch (message->code) {
    case kMsgStick:
        if (line.base) PLAYER_RopeHandleStick(line.base, line.proxy);
        return nullptr;
    case MSG_ActionPressed(170):
        if (JumpAllowed(line)) JumpOff(line);
        return nullptr;
    case kMsgAnimEnd:
    case MSG_ActionPressed(83):
    case MSG_ActionReleased(83):
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}
void PlayerStateRopeSwingA::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (!line.base || !line.proxy) return;
    // 0.63662 is 2 / pi: 0.785 radians gives 0.5 and pi / 2 gives full weight. The angle keeps its
    // sign, so a swing to the negative side clamps to 0.
    if (RopeTuning().Get(kTuningRopeAnimStyle) == 1) SetLayerWeight(this, Clamp01(line.proxy->swingAngle * 0.63662f));
    if (PLAYER_RopeSwingPeaked(line.base, line.proxy)) {
        RopeReplacePushed(line.base, kRopeStateSwingB, 0);
        return;
    }
    // Stored after the peak test, so that during the test the base still holds the previous
    // frame's speed.
    line.base->lastClimberSpeed = ROPE_GetClimberSpeed(line.proxy);
}
void PlayerStateRopeSwingA::Exit(StateContext*, const StateMessage&) {
    // The swing input is cleared on the way out, whatever ends the push, so that it does not carry
    // into the next state.
    if (const Line line = Hold(); line.proxy) ROPE_ClearSwingInput(line.proxy);
}

// 104: the push's return.
void PlayerStateRopeSwingB::Enter(StateContext*, const StateMessage&) {
    // With another style no clip is started here, and the one from the push is left in place.
    if (RopeTuning().Get(kTuningRopeAnimStyle) == 0) Play(this, 237);
}
void PlayerStateRopeSwingB::Process(StateContext* context, uintptr_t word) {
    const Line before = Hold();
    if (before.base && before.proxy && before.proxy->climberBody) {
        const Vector back = PHYS_BodyVectorToWorld(before.proxy->climberBody, Vector(0.0f, -1.0f, 0.0f));
        const Vector v = ROPE_GetClimberVelocity(before.proxy);
        // The return is over when three things hold together: the proxy's angle is under 0.05
        // radians (about 3 degrees) or negative, she moves toward her own back, and she is still
        // descending. Testing before ProcessByBottom spares the finished state another step.
        if (before.proxy->swingAngle < 0.05f && RopeDot(v, back) > 0.0f && v.z < 0.0f) {
            RopeReplacePushed(before.base, kRopeStateSwing, 0);
            return;
        }
    }
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (line.proxy && RopeTuning().Get(kTuningRopeAnimStyle) == 1)
        SetLayerWeight(this, Clamp01(line.proxy->swingAngle * 0.63662f));
}

// 105 and 106: climbing while the stick asks for it.
void PlayerStateRopeClimbUp::Enter(StateContext*, const StateMessage&) {
    const Line line = Hold();
    Play(this, line.base && line.base->grapple ? 282 : 232);
}
void PlayerStateRopeClimbDown::Enter(StateContext*, const StateMessage&) {
    const Line line = Hold();
    Play(this, line.base && line.base->grapple ? 283 : 233);
}
StateMessage* PlayerStateRopeClimbUp::HandleMessage(StateContext* context, StateMessage* message) {
    return SwingMessage(this, context, message);
}
void PlayerStateRopeClimbUp::Process(StateContext* context, uintptr_t word) {
    const Line line = Hold();
    // Once the base stops reporting movement the climb ends before the bottom step: to the calm
    // hang 111 on a grapple, to the swing 102 on a plain rope. The return is needed because this
    // state has just been replaced.
    if (line.base && !line.base->moving) {
        RopeReplacePushed(line.base, line.base->grapple ? kRopeStateMoveA : kRopeStateSwing, 0);
        return;
    }
    ProcessByBottom(context, word);
}

// 107 and 108: turning on the rope while the stick asks for it.
void PlayerStateRopeTurnA::Enter(StateContext*, const StateMessage&) {
    Play(this, 234);
}
void PlayerStateRopeTurnB::Enter(StateContext*, const StateMessage&) {
    Play(this, 235);
}
StateMessage* PlayerStateRopeTurnA::HandleMessage(StateContext* context, StateMessage* message) {
    const Line line = Hold();
    switch (message->code) {
    case kMsgStick:
        if (line.base) PLAYER_RopeHandleStick(line.base, line.proxy);
        return nullptr;
    case MSG_ActionPressed(170):
        if (JumpAllowed(line)) JumpOff(line);
        return nullptr;
    case 0:
    case kMsgAnimEnd:
    case MSG_ActionReleased(83):
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(169):
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}
void PlayerStateRopeTurnA::Process(StateContext* context, uintptr_t word) {
    const Line line = Hold();
    if (line.base && !line.base->moving) {
        RopeReplacePushed(line.base, kRopeStateSwing, 0);
        return;
    }
    ProcessByBottom(context, word);
}

// 109: the line reels her in to its allowed length.
void PlayerStateRopeShorten::Enter(StateContext*, const StateMessage& message) {
    const Line line = Hold();
    // The length travels as a whole number inside the message's data pointer. A value of 0 cannot
    // be told from no data, so both fall back to the proxy's span, and to 0 without a proxy.
    length = message.data ? float(int32_t(intptr_t(message.data))) : line.proxy ? line.proxy->span : 0.0f;
}
StateMessage* PlayerStateRopeShorten::HandleMessage(StateContext* context, StateMessage* message) {
    switch (message->code) {
    // The stick, the clip's end and the listed actions are dropped so that they cannot break off
    // the reeling. Action 170 is not among them and goes on to the bottom state.
    case kMsgStick:
    case kMsgAnimEnd:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(85):
    case MSG_ActionReleased(83):
    case 0:
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}
void PlayerStateRopeShorten::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (!line.base || !line.proxy) return;
    // The reel input is renewed each frame while she is farther out than length. With length 200,
    // a distance of 201 still reels and 200 hands over to the swing.
    if (ROPE_GetClimberDistance(line.proxy) > length)
        ROPE_SetClimbInput(line.proxy, RopeTuning().Get(kTuningGrappleReelSpeed));
    else
        RopeReplacePushed(line.base, kRopeStateSwing, 0);
}

// 110: the grapple line pulls her in, then she turns to the target.
void PlayerStateRopeAttach::Enter(StateContext*, const StateMessage& message) {
    const Line line = Hold();
    // Holds back the re-attachment until one frame of Process has passed, even if she already
    // hangs within length on entry.
    firstFrame = 1;
    length = message.data ? float(int32_t(intptr_t(message.data))) : line.proxy ? line.proxy->span : 0.0f;
    Play(this, 238);
    SetLayerWeight(this, 1.0f);
}
void PlayerStateRopeAttach::Process(StateContext* context, uintptr_t word) {
    const Line pre = Hold();
    if (pre.base) pre.base->stickResult = 3;
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (!line.base || !line.proxy) return;
    const PlayerTuning t = RopeTuning();
    if (ROPE_GetClimberDistance(line.proxy) > length) {
        ROPE_SetClimbInput(line.proxy, t.Get(kTuningGrappleReelSpeed));
    } else if (!firstFrame && PLAYER_GrappleLateral(line.base) > 0.98f) {
        Instance* target = PLAYER_GetGrabbedLinkedObject();
        Instance* player = owner->instance;
        if (target && player) {
            // She re-attaches square to the target: her point taken off its
            // facing line, measured from the target (from the world's origin
            // it would throw her to a plane through that origin).
            player->rotation = target->rotation;
            const Vector facing = RopeFrameOf(target->rotation).Row(1);
            const Vector p = line.proxy->climberPlace;
            // Only the part of off along the facing is removed. With the target at (100,0,0)
            // facing (0,1,0) and her at (103,5,-20), off is (3,5,-20), the dot product is 5 and
            // she lands at (103,0,-20), keeping her sideways offset and height.
            const Vector off(p.x - target->position.x, p.y - target->position.y, p.z - target->position.z, 0.0f);
            const Vector at = RopeAdd(p, RopeScale(facing, -RopeDot(off, facing)));
            player->position = at;
            // Built only after rotation and position are set, because the description is taken
            // from the player and is what she is attached with below.
            const ClimberDescription c = RopeDescribeClimber(player, Vector(0.0f, 0.0f, 0.0f, 0.0f));
            PlayerStateRopeGrab* base = line.base;
            RopeProxy* proxy = line.proxy;
            RopeReplacePushed(base, base->alongFacing ? kRopeStateMoveB : kRopeStateGrappleSwing, 0);
            // The old attachment goes before the new one is made. This state has already been
            // replaced by now, hence the return before its members are written again.
            ROPE_DetachClimber(proxy);
            ROPE_AttachClimber(proxy, c, false, t.Get(kTuningGrappleAttachRadius));
            return;
        }
    }
    line.base->lastClimberSpeed = ROPE_GetClimberSpeed(line.proxy);
    firstFrame = 0;
}

// 111: hanging calm on the grapple line.
void PlayerStateRopeMoveA::Enter(StateContext*, const StateMessage&) {
    const Line line = Hold();
    if (line.base) SetSideMark(this, PLAYER_RopeSwingSide(line.base) == 2);
    if (line.base && line.base->previousPushed == kRopeStateMoveD) {
        Play(this, 290);
        // A negative timer marks clip 290: Process leaves the timer alone and the stick is
        // ignored. When the clip ends the timer becomes 0, the next Process makes it positive, and
        // only then is the stick heard. On the other path it starts at one frame's time, so the
        // stick counts at once.
        timer = -1.0f;
    } else {
        Play(this, 279);
        timer = RopeFrameTime();
    }
}
StateMessage* PlayerStateRopeMoveA::HandleMessage(StateContext* context, StateMessage* message) {
    const Line line = Hold();
    switch (message->code) {
    case MSG_ActionPressed(170):
        JumpOff(line);
        return nullptr;
    case kMsgAnimEnd:
        timer = 0.0f;
        Play(this, 279);
        return nullptr;
    case kMsgStick:
        if (timer > 0.0f && line.base) PLAYER_RopeHandleStick(line.base, line.proxy);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}
void PlayerStateRopeMoveA::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (!line.base || !line.proxy) return;
    line.base->lastClimberSpeed = ROPE_GetClimberSpeed(line.proxy);
    DampBySwing(line);
    if (timer >= 0.0f) timer += RopeFrameTime();
}

// 112: the line pulled taut along the target's facing.
void PlayerStateRopeMoveB::Enter(StateContext*, const StateMessage&) {
    Play(this, 278);
    // Set once on entry; Process here does not change it, unlike 111 and 114, which write the
    // damping each frame.
    if (const Line line = Hold(); line.proxy) line.proxy->extraDamping = RopeTuning().Get(kTuningGrappleCalmDamping);
}
StateMessage* PlayerStateRopeMoveB::HandleMessage(StateContext* context, StateMessage* message) {
    const Line line = Hold();
    if (message->code == kMsgAnimEnd && line.base) {
        // 0.175 radians is about 10 degrees: inside that she goes straight to the calm hang,
        // outside it the swing must first die down in 116.
        RopeReplacePushed(line.base, fabsf(line.base->swingAngle) < 0.175f ? kRopeStateMoveA : kRopeStateMoveD, 0);
        return nullptr;
    }
    return HandleMessageByBottom(context, message);
}
void PlayerStateRopeMoveB::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (line.base && line.proxy) line.base->lastClimberSpeed = ROPE_GetClimberSpeed(line.proxy);
}

// 113: letting go, then the fall.
void PlayerStateRopeDrop::Enter(StateContext*, const StateMessage&) {
    Play(this, 240);
}
StateMessage* PlayerStateRopeDrop::HandleMessage(StateContext* context, StateMessage* message) {
    if (message->code == kMsgAnimEnd) {
        // Cleared before the change, so that the player data carries no speed from the rope into
        // the fall.
        owner->data.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        RopeSetLocal(kRopeStateFall);
        return nullptr;
    }
    return HandleMessageByBottom(context, message);
}
void PlayerStateRopeDrop::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}

// 114: the grapple swing, driven by run-ups along the target's facing.
float PLAYER_GrappleSwingBoost(const PlayerStateRopeGrab* base) {
    // Only a swing that comes out of the turn in 115 earns a boost. The bands are tested from the
    // first up, so the tuned angles must rise for each band to be reachable. With 10, 20 and 30
    // degrees, a swing at -15 takes boost B and one at 40 takes the last.
    if (base->previousPushed != kRopeStateMoveC) return 0.0f;
    const PlayerTuning t = RopeTuning();
    const float a = fabsf(base->swingAngle);
    if (a <= t.Get(kTuningGrappleBoostAngleA) * kMathRadiansPerDegree) return t.Get(kTuningGrappleBoostA);
    if (a <= t.Get(kTuningGrappleBoostAngleB) * kMathRadiansPerDegree) return t.Get(kTuningGrappleBoostB);
    if (a <= t.Get(kTuningGrappleBoostAngleC) * kMathRadiansPerDegree) return t.Get(kTuningGrappleBoostC);
    return t.Get(kTuningGrappleBoostLast);
}

namespace {

void StartTurnaround(PlayerStateGrappleSwing* state, const PlayerStateRopeGrab* base) {
    SetSideMark(state, false);
    Play(state, PLAYER_GrappleSide(base) == 1 ? 287 : 286);
    SetLayerRate(state, RopeTuning().Get(kTuningGrappleTurnRate));
    // This flag keeps Process from starting the turn clip twice and from overwriting its playback
    // rate.
    state->turnaround = 1;
}
}  // namespace

void PLAYER_GrappleSwingAnim(PlayerStateGrappleSwing* state, PlayerStateRopeGrab* base) {
    // Records where this swing began; Process compares against it to tell a turn on the far side
    // from a reversal on the same side.
    state->side = PLAYER_RopeSwingSide(base);
    const int32_t previous = base->previousPushed;
    if (previous == kRopeStateMoveD || previous == kRopeStateAttach) {
        // A single clip serves both sides here, mirrored by the mark for side 2. The last branch
        // has a clip for each side and so clears the mark.
        SetSideMark(state, state->side == 2);
        Play(state, previous == kRopeStateMoveD ? 291 : 293);
    } else if (previous == kRopeStateMoveB) {
        SetSideMark(state, state->side == 2);
        Play(state, 281);
    } else {
        SetSideMark(state, false);
        Play(state, state->side == 1 ? 284 : state->side == 2 ? 285 : 279);
    }
}

void PlayerStateGrappleSwing::Enter(StateContext*, const StateMessage&) {
    idleTimer = 0.0f;
    turnaround = 0;
    frameCount = 0;
    const Line line = Hold();
    if (!line.base) return;
    if (line.base->previousPushed == kRopeStateMoveA && line.proxy && line.proxy->climberBody && owner->instance) {
        Vector x = RopeFrameOf(owner->instance->rotation).Row(0);
        x.Normalize();
        float push = RopeTuning().Get(kTuningGrappleHangPush);
        // Out of the calm hang the swing has to be started: her velocity is replaced by one along
        // her own x axis, or against it when the stick reading is positive.
        if (PLAYER_GrappleStickAlong(line.base, false) > 0.0f) push = -push;
        PHYS_SetBodyLinearVel(line.proxy->climberBody, RopeScale(x, push));
    }
    boost = PLAYER_GrappleSwingBoost(line.base);
    PLAYER_GrappleSwingAnim(this, line.base);
}
StateMessage* PlayerStateGrappleSwing::HandleMessage(StateContext* context, StateMessage* message) {
    const Line line = Hold();
    switch (message->code) {
    case MSG_ActionPressed(85):
        JumpOff(line);
        return nullptr;
    case kMsgAnimEnd: {
        if (!line.base) return nullptr;
        SetSideMark(this, false);
        // During a turnaround the side member is left as it was, because Process still needs the
        // starting side to see that she has reached the other one. The clip then follows
        // PLAYER_GrappleSide instead.
        const int32_t s = turnaround ? PLAYER_GrappleSide(line.base) : PLAYER_RopeSwingSide(line.base);
        if (!turnaround) side = s;
        Play(this, s == 1 ? 284 : s == 2 ? 285 : 279);
        return nullptr;
    }
    default:
        return HandleMessageByBottom(context, message);
    }
}
void PlayerStateGrappleSwing::Process(StateContext* context, uintptr_t word) {
    if (const Line pre = Hold(); pre.base) pre.base->stickResult = 3;
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (!line.base || !line.proxy) return;
    const PlayerTuning t = RopeTuning();
    const float c = line.base->lastClimberSpeed, l = ROPE_GetClimberSpeed(line.proxy);
    line.base->lastClimberSpeed = l;
    // Written afresh each frame, so the calm damping of the braking branch below lasts only while
    // the stick works against the motion.
    line.proxy->extraDamping = t.Get(kTuningGrappleSwingDamping);
    const float dt = RopeFrameTime();
    // The first frame is skipped because c then comes from the state that ran before, and a dt of
    // zero would be divided by.
    if (frameCount > 0 && !turnaround && dt > 0.0f) {
        const float acceleration = (l - c) / dt;
        if (acceleration != 0.0f) {
            // The time until her speed reaches zero at the present rate. With c = 120, l = 100 and
            // dt = 0.05 the acceleration is -400 and stop is 0.25, so the turn clip starts if the
            // lead is at least that. While she speeds up stop is negative and is passed over.
            const float stop = -(l / acceleration);
            if (stop > 0.0f && stop <= t.Get(kTuningGrappleTurnLead)) StartTurnaround(this, line.base);
        }
    }
    // A change of sign alone is not enough: she must also have left the side where the swing
    // began. If the prediction above has not fired, the turn is started here, so that 115 takes
    // over with it already begun.
    if (PLAYER_SignsOpposite(l, c) && PLAYER_RopeSwingSide(line.base) != side) {
        if (!turnaround) StartTurnaround(this, line.base);
        RopeReplacePushed(line.base, kRopeStateMoveC, 0);
        return;
    }
    const float angle = line.base->swingAngle;
    if (PLAYER_GrappleStickPushes(line.base, l)) {
        idleTimer = 0.0f;
        const float push = t.Get(kTuningGrapplePushBase) + boost;
        ROPE_PushClimber(line.proxy, l < 0.0f ? -push : push);
    } else if (fabsf(l) > 0.0f && PLAYER_SignsOpposite(angle, l) && PLAYER_GrappleStickPushes(line.base, -l)) {
        // She is coming back toward the middle while the stick works the other way, so she brakes.
        // That still counts as using the stick, and the idle time starts over.
        idleTimer = 0.0f;
        line.proxy->extraDamping = t.Get(kTuningGrappleCalmDamping);
    } else {
        // Dying down needs both a spent idle time and a moment when she is not swinging back
        // toward the middle. Until then the timer just keeps growing.
        if (idleTimer >= t.Get(kTuningGrappleIdleTime) && l != 0.0f && !PLAYER_SignsOpposite(angle, l)) {
            RopeReplacePushed(line.base, kRopeStateMoveD, 0);
            return;
        }
        idleTimer += dt;
    }
    if (!turnaround && t.Get(kTuningGrappleRateOn)) {
        const float divisor = t.Get(kTuningGrappleRateDivisor);
        // The clip follows her speed: l = -150 with a divisor of 300 plays at 0.5. The floor of
        // 0.01 keeps it from standing still at the end of a swing, and is also the rate when the
        // divisor is 0.
        SetLayerRate(this, fmaxf(divisor != 0.0f ? fabsf(l / divisor) : 0.0f, 0.01f));
    }
    // Reached only in frames that stay in this state; the early returns above skip the ledge
    // search.
    PLAYER_RopeCatchLedge(line.base);
    ++frameCount;
}

// 115: the swing turns round at the far side.
void PlayerStateRopeMoveC::Enter(StateContext*, const StateMessage&) {
    // Exit answers this with ROPE_ReactivateClimber, so the two must stay paired.
    if (const Line line = Hold(); line.proxy) line.proxy->stopped = true;
}
StateMessage* PlayerStateRopeMoveC::HandleMessage(StateContext* context, StateMessage* message) {
    const Line line = Hold();
    switch (message->code) {
    case MSG_ActionPressed(85):
        JumpOff(line);
        return nullptr;
    case kMsgAnimEnd:
        // The grapple swing then finds this state in previousPushed, which is what earns it the
        // boost.
        RopeReplacePushed(line.base, kRopeStateGrappleSwing, 0);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}
void PlayerStateRopeMoveC::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (!line.base || !line.proxy) return;
    line.base->lastClimberSpeed = ROPE_GetClimberSpeed(line.proxy);
    PLAYER_RopeCatchLedge(line.base);
}
void PlayerStateRopeMoveC::Exit(StateContext*, const StateMessage&) {
    if (const Line line = Hold(); line.proxy) ROPE_ReactivateClimber(line.proxy);
}

// 116: the swing dies down toward the calm hang.
void PlayerStateRopeMoveD::Enter(StateContext*, const StateMessage&) {
    timer = 0.0f;
    const Line line = Hold();
    if (line.base) SetSideMark(this, line.base->swingAngle < 0.0f);
    Play(this, line.base && line.base->previousPushed == kRopeStateMoveB ? 280 : 288);
}
StateMessage* PlayerStateRopeMoveD::HandleMessage(StateContext* context, StateMessage* message) {
    const Line line = Hold();
    switch (message->code) {
    case MSG_ActionPressed(85):
        JumpOff(line);
        return nullptr;
    case kMsgAnimEnd:
        if (!line.base) return nullptr;
        side = PLAYER_RopeSwingSide(line.base);
        SetSideMark(this, side == 2);
        Play(this, 289);
        return nullptr;
    case kMsgStick:
        // A stick message that comes before the tuned time has passed is dropped, not handed to
        // the bottom state.
        if (timer >= RopeTuning().Get(kTuningGrappleReturnStickTime) && line.base)
            PLAYER_RopeHandleStick(line.base, line.proxy);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}
void PlayerStateRopeMoveD::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    const Line line = Hold();
    if (!line.base || !line.proxy) return;
    line.base->lastClimberSpeed = ROPE_GetClimberSpeed(line.proxy);
    // After an attach the proxy keeps the damping it already had.
    if (line.base->previousPushed != kRopeStateAttach) DampBySwing(line);
    const Vector v = ROPE_GetClimberVelocity(line.proxy);
    const float w = v.x * v.x + v.y * v.y + v.z * v.z;
    // Both tests are needed: at the far end of a swing the speed is near zero but the angle large,
    // and in the middle the angle is small but the speed large. 300 is a squared speed, so the
    // limit is about 17.3.
    if (w < 300.0f && fabsf(line.base->swingAngle) < 0.175f) {
        RopeReplacePushed(line.base, kRopeStateMoveA, 0);
        return;
    }
    timer += RopeFrameTime();
    PLAYER_RopeCatchLedge(line.base);
}
