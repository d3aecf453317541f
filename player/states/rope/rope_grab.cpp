/*
 * Runs the base state under every rope and grapple state, from taking the line to leaving it.
 * Enter attaches a climber body to the rope's proxy, turns her animation controllers over to it
 * and pushes the first state on top. Process then reads the swing back from that body each frame,
 * moves her after it and tests for obstacles, while Exit undoes what Enter took. The obstacle time
 * lives in the player data's stateScalar, which both TestObstacles and HandleMessage read.
 */
#include <cmath>
#include <cstdio>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/resources/section_bounds.h"
#include "physics/character_proxy.h"
#include "physics/mass.h"
#include "physics/rigid_body.h"
#include "physics/rope_proxy.h"
#include "player/motion/motion.h"
#include "player/resolve/resolve_hit.h"
#include "player/world/ground_probe.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_report.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_stick.h"
#include "player/player_tuning.h"
#include "player/states/rope/rope_states.h"
#include "player/states/rope/rope_routines.h"
#include "player/states/state_routines.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kHoldOptionVariable = 33;
constexpr int32_t kActionHold = 231;
// Bit i of savedControllers stands for entry i, so taking and giving back must use the same order.
// The point and rotation controllers, 32 and 8, are entries too.
constexpr int32_t kControllerTypes[6] = {38, 100, 32, 34, 8, 14};
constexpr int32_t kControllerPoint = 32, kControllerRotation = 8;
constexpr uint32_t kObjectPassThrough = 0x2000;
constexpr uint32_t kTouchObstacle = 0x4;
constexpr float kClimberMass = 55.0f;
constexpr float kGripHeight = 256.0f;

// A contact with an object marked pass-through never holds her back.
bool PassesThrough(const Instance* instance) {
    return instance && instance->object && (instance->object->flags & kObjectPassThrough);
}

void DropToFall(PlayerStateRopeGrab* state) {
    // The launch speed is cleared before the switch, so the fall starts from rest and not with a
    // speed left from before the rope.
    state->owner->data.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    RopeSetLocal(kRopeStateFall);
}

// A climber the proxy refuses leaves her hanging without one: the states
// then act as on a line without a climber body.
void AttachClimber(RopeProxy* proxy, const ClimberDescription& c, bool turnMotor, float radius) {
    static bool warned = false;
    if (!ROPE_AttachClimber(proxy, c, turnMotor, radius) && !warned) {
        warned = true;
        fprintf(stderr, "Rope: the climber could not be attached\n");
    }
}

// The grapple attach: she turns to the target and comes in from its side.
void AttachToGrappleTarget(PlayerStateRopeGrab* state, RopeProxy* proxy, ClimberDescription* c,
                           const Vector& entry, Instance* target) {
    const PlayerTuning t = RopeTuning();
    Instance* player = state->owner->instance;
    state->heading = target->rotation.z;
    player->rotation = Vector(0.0f, 0.0f, target->rotation.z);
    const Matrix frame = RopeFrameOf(target->rotation);
    const Vector x = frame.Row(0), y = frame.Row(1);
    // The lateral measure is stretched from 0..1 to -1..1 and weighted by the along measure. Along
    // 1 and lateral 0.75 give k = 1 × (1.5 - 1) = 0.5; lateral 0.5 gives 0.
    const float k = fabsf(PLAYER_GrappleAlong(state)) *
                    (2.0f * MATH_Clamp(PLAYER_GrappleLateral(state), 0.0f, 1.0f) - 1.0f);
    const float offset = t.Get(kTuningGrappleSideOffset);
    Vector v = c->startVelocity;
    const float a = RopeDot(entry, x);
    // The side she comes from picks the hang mode and the sign of the sideways speed. With k = 0.5
    // and a positive a, she gains half the offset along x, and below half of it against y. An a of
    // exactly zero takes mode 2 with no sideways speed.
    if (a > 0.0f) {
        proxy->hangMode = 1;
        v = RopeAdd(v, RopeScale(x, offset * k));
    } else {
        proxy->hangMode = 2;
        if (a < 0.0f) v = RopeAdd(v, RopeScale(x, -offset * k));
    }
    v = RopeAdd(v, RopeScale(y, -(1.0f - k) * offset));
    c->startVelocity = v;
    proxy->attachWord = t.Get(kTuningGrappleAttachWord);
    AttachClimber(proxy, *c, false, t.Get(kTuningGrappleAttachRadius));
    Vector flat(entry.x, entry.y, 0.0f, 0.0f);
    const float length = sqrtf(flat.x * flat.x + flat.y * flat.y);
    // Entering with no level speed leaves the vector at zero instead of dividing by zero; the dot
    // product below is then 0.
    if (length > 0.0f) flat = RopeScale(flat, 1.0f / length);
    // The absolute value makes moving with her facing and straight against it count alike; only
    // the angle to that axis matters.
    state->alongFacing = fabsf(RopeDot(y, flat)) > cosf(t.Get(kTuningGrappleAlongAngle) * kMathRadiansPerDegree);
}

void TakeControllers(PlayerStateRopeGrab* state, Instance* player) {
    // Cleared before the section is looked up, so that a player without one has no controllers to
    // give back.
    state->savedControllers = 0;
    AnimSection* section = PLAYER_BaseSection(player);
    if (!section) return;
    const int32_t segment = RopeTuning().Get(kTuningBodySegment);
    for (int32_t i = 0; i < 6; ++i) {
        if (!section->IsControllerActive(segment, kControllerTypes[i])) continue;
        // If only types 38 and 32 were active, bits 0 and 2 are set and the mask is 5.
        state->savedControllers |= 1 << i;
        section->DeactivateController(segment, kControllerTypes[i]);
    }
    // The loop may just have switched this one off. It comes on again here, started at her present
    // position, as the rope's own handle on the segment; the mask still remembers whether it was
    // on before.
    if (section->HasController(segment, kControllerPoint)) {
        section->ActivateController(segment, kControllerPoint);
        section->SetControllerVector(segment, kControllerPoint, player->position);
    }
    if (section->HasController(segment, kControllerRotation)) {
        section->ActivateController(segment, kControllerRotation);
        section->SetControllerVector(segment, kControllerRotation, player->rotation);
    }
}

void GiveBackControllers(const PlayerStateRopeGrab* state, Instance* player) {
    AnimSection* section = PLAYER_BaseSection(player);
    if (!section) return;
    const int32_t segment = RopeTuning().Get(kTuningBodySegment);
    // These two must go off before the saved set comes back. Both are also in the table, and
    // switching them off afterwards would undo their restoring.
    for (int32_t type : {kControllerPoint, kControllerRotation})
        if (section->IsControllerActive(segment, type)) section->DeactivateController(segment, type);
    for (int32_t i = 0; i < 6; ++i)
        if ((state->savedControllers >> i) & 1) section->ActivateController(segment, kControllerTypes[i]);
    section->UnmarkFirstLayer();
}

// Her body weighs on the climber as a capsule as long as the distance
// between the climber body and her grip, always 55 in all.
void WeighClimber(RopeProxy* proxy) {
    if (!proxy->climberBody) return;
    const PlayerTuning t = RopeTuning();
    const float d = MATH_Distance(PHYS_GetBodyPosition(proxy->climberBody), proxy->climberPlace);
    // The capsule's inertia grows with its mass, so building it at 55 is
    // building it at 1 and rescaling.
    MassProperties mass;
    // The length is the distance times the tuning's scale, cut off at 3000 so that a far stretched
    // body does not get a huge inertia.
    MASS_SetCapsule(&mass, kClimberMass, t.Get(kTuningRopeClimberRadius),
                    fminf(d * t.Get(kTuningRopeClimberMassScale), 3000.0f));
    // A mass that does not check out is dropped, and the body keeps the one it had.
    if (MASS_IsValid(mass)) PHYS_SetBodyMass(proxy->climberBody, mass);
}

// Her body follows the climber: the drawn segment through its controllers,
// her instance so that a jump off starts where she hangs.
void FollowClimber(PlayerStateRopeGrab* state, const RopeProxy* proxy) {
    Instance* player = state->owner->instance;
    player->position = proxy->climberPlace;
    // Only the three angles come from the climber; the fourth component stays her own.
    player->rotation = Vector(proxy->climberAngles.x, proxy->climberAngles.y, proxy->climberAngles.z,
                              player->rotation.w);
    AnimSection* section = PLAYER_BaseSection(player);
    if (!section) return;
    const int32_t segment = RopeTuning().Get(kTuningBodySegment);
    // TakeControllers switches on only the controllers the segment has, so each is asked for
    // before it is written.
    if (section->IsControllerActive(segment, kControllerPoint))
        section->SetControllerVector(segment, kControllerPoint, proxy->climberPlace);
    if (section->IsControllerActive(segment, kControllerRotation))
        section->SetControllerVector(segment, kControllerRotation, proxy->climberAngles);
}

// Something in her way for long enough drops her.
void TestObstacles(PlayerStateRopeGrab* state) {
    PlayerData& d = state->owner->data;
    Instance* player = state->owner->instance;
    const PlayerTuning t = RopeTuning();
    const float height = t.Get(kTuningPlayerHeight);
    void* action = MSG_PushAction(player, int32_t(height * 0.25f), int32_t(height / 6.0f), 0, 0, 0, 0.0f);
    const uint32_t saved = gPlayerMoveFlags;
    // The flag is raised for the resolve. Afterwards the flags go back to the saved set, which
    // discards other changes the resolve made, but this bit stays up even if it was down before.
    gPlayerMoveFlags |= PLAYERMOVE_CARRIER_CONTACTS;
    const uint32_t hit = action ? PLAYER_ResolveHitOnObject(player, action, 7, t.Get(kTuningGroundPressWeight) * 3.0f, 0, 0) : 0;
    gPlayerMoveFlags = saved | PLAYERMOVE_CARRIER_CONTACTS;
    if (!(hit & kGroundSupports)) {
        d.touchFlags &= ~kTouchObstacle;
        // Any frame without a supporting contact restarts the clock, so only unbroken contact adds
        // up to a drop.
        d.stateScalar = 0.0f;
        return;
    }
    // A null action gave a hit of 0 and returned above, so the payload can be read here.
    const Instance* touched = static_cast<ActionPayload*>(action)->instance.Get();
    // A live pass-through object neither advances the clock nor restarts it; a dead one counts as
    // an obstacle like the rest.
    if (PassesThrough(touched) && !(touched->flags & INSTANCE_FLAG_DEAD)) return;
    d.stateScalar += RopeFrameTime();
    // The time is compared after this frame's share is added, so the drop comes in the frame that
    // reaches the limit.
    if (float(t.Get(kTuningRopeObstacleTime)) <= d.stateScalar) DropToFall(state);
    d.touchFlags |= kTouchObstacle;
}

}  // namespace

ClimberDescription RopeDescribeClimber(Instance* player, const Vector& velocity) {
    const PlayerTuning t = RopeTuning();
    // Zeroed first, so that a field not set below does not hold garbage.
    ClimberDescription c{};
    c.startVelocity = velocity;
    c.climber = player;
    c.grabPoint = Vector(0.0f, 0.0f, kGripHeight);
    const float radius = t.Get(kTuningRopeClimberRadius);
    c.sides = Vector(radius, radius, t.Get(kTuningPlayerHeight) * 0.95f);
    c.mass = kClimberMass;
    c.size = radius * 20.0f;
    // The tuning keeps these limits and gains in degrees, and the climber takes radians: 90
    // becomes about 1.571.
    c.pushLimitForward = t.Get(kTuningRopePushLimitForward) * kMathRadiansPerDegree;
    c.pushGainForward = t.Get(kTuningRopePushGainForward) * kMathRadiansPerDegree;
    c.pushLimitBackward = t.Get(kTuningRopePushLimitBackward) * kMathRadiansPerDegree;
    c.pushGainBackward = t.Get(kTuningRopePushGainBackward) * kMathRadiansPerDegree;
    return c;
}

PlayerStateRopeGrab* PLAYER_RopeBase() {
    PlayerStateMachine* machine = g_playerStateMachine;
    if (!machine || !machine->owner || !machine->owner->top) return nullptr;
    MachineState* base = machine->owner->top->local;
    // The index test is what permits the cast: any other local state gives null. Callers must
    // expect null whenever she is not on a rope.
    return base && base->index == kRopeStateGrab ? static_cast<PlayerStateRopeGrab*>(base) : nullptr;
}

RopeProxy* PLAYER_RopeProxy(const PlayerStateRopeGrab* state) {
    // The lookup wants a reference it may write to, hence the cast. Null comes back for a null
    // state, a rope that is gone or one without a proxy.
    Instance* rope = state ? INSTANCE_RefGet(&const_cast<PlayerStateRopeGrab*>(state)->rope) : nullptr;
    return rope ? MSG_Query<kQueryRopeProxy>(rope) : nullptr;
}

void PlayerStateRopeGrab::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const PlayerTuning t = RopeTuning();
    PLAYER_SetCollisionProxyShape(t.Get(kTuningRopeShape).Get());
    // A reversalSpeed of zero also tells Process to accept the first speed above 15 without
    // waiting for the swing to change sides.
    swingAngle = climberSpeed = reversalSpeed = 0.0f;
    heading = player ? player->rotation.z : 0.0f;
    gPlayerMoveFlags = 0x41;
    gPlayerMotionMode = 3;
    Vector entry(0.0f, 0.0f, 0.0f, 0.0f);
    if (player) {
        PLAYER_SetGravity(player, 0.0f);
        PLAYER_LaunchWithVelocity(player, 0.0f, 0.0f, 0.0f, 0.0f);
        const Vector v = player->characterProxy ? PHYS_GetCharacterProxyVelocity(player->characterProxy) : player->velocity;
        const float carry = t.Get(kTuningRopeEntryCarry);
        // Only a share of the level speed goes into the swing and the vertical part is dropped.
        // With a carry of 0.5, (200, 0, -300) enters as (100, 0, 0).
        entry = Vector(v.x * carry, v.y * carry, 0.0f, 0.0f);
    }
    Instance* line = INSTANCE_RefGet(&d.grabRope);
    // Must come before the proxy lookup, which goes through this member and not through the player
    // data.
    INSTANCE_RefSet(&rope, line);
    RopeProxy* proxy = PLAYER_RopeProxy(this);
    // The message's data pointer carries a plain number here, used below as the longest line she
    // may hang on; it is not to be dereferenced.
    const int32_t argument = int32_t(intptr_t(message.data));
    const bool lineOut = (d.controlFlags & kRopeControlLineOut) != 0;
    grapple = 0;
    bool shorten = false;
    noJumpTime = lineOut ? float(t.Get(kTuningGrappleNoJumpTime)) : 0.0f;
    if (proxy && player) {
        ClimberDescription c = RopeDescribeClimber(player, entry);
        if (!lineOut || !message.data) {
            AttachClimber(proxy, c, true, 100.0f);
        } else {
            const float distance = MATH_Distance(ROPE_GetEndA(proxy), player->position);
            // Beyond the allowed length the entry speed shrinks in proportion and the line is to
            // be shortened. An argument of 1000 at distance 1250 scales the speed by 0.8. An
            // argument of zero or less sets no limit.
            if (argument > 0 && distance > float(argument)) {
                c.startVelocity = RopeScale(c.startVelocity, float(argument) / distance);
                shorten = true;
            }
            Instance* hook = PLAYER_GetGrabbedObject();
            Instance* target = PLAYER_GetGrabbedLinkedObject();
            // A line fixed to something that cannot be targeted is hung on like an ordinary rope,
            // so grapple stays 0.
            if (!PLAYER_IsGrabbedObjectTargetable(hook)) {
                AttachClimber(proxy, c, true, 100.0f);
            } else if (hook && target) {
                grapple = 1;
                AttachToGrappleTarget(this, proxy, &c, entry, target);
            }
        }
    }
    if (player) TakeControllers(this, player);
    PlayerStateMachine* machine = g_playerStateMachine;
    if (machine) {
        // A grapple goes before a shortening when both apply. The length travels on in the message
        // either way; the plain entry gets none.
        if (grapple)
            machine->PushState(owner, kRopeStateAttach, message.data);
        else if (shorten)
            machine->PushState(owner, kRopeStateShorten, message.data);
        else
            machine->PushState(owner, kRopeStateEnter, 0);
    }
    // The grapple itself stays in her hand, since its line runs to it; other equipment goes away.
    if (d.heldSlot != kRopeGrappleSlot) PLAYER_PutAwayEquipment();
    stickTimer = t.Get(kTuningRopeStickTime);
    INSTANCE_RefSet(&d.ropeInstance, line);
    // Held passive for as long as this state lasts, because the climber body moves her now. Exit
    // has to resume it.
    if (player && player->characterProxy) PHYS_SetCharacterProxyPassive(player->characterProxy);
    d.drawContactFlag = 1;
    // Starts the obstacle clock of TestObstacles at zero, whatever the state before left in the
    // shared field.
    d.stateScalar = 0.0f;
    if (machine) {
        if (grapple) {
            RopeSetStickPreset(kTuningStickPresetGrapple);
            PLAYER_GrappleOrientStick(this);
            PLAYER_StickProcess(&machine->stick, true);
        } else {
            RopeSetStickPreset(kTuningStickPresetRope);
        }
    }
    pushing = 0;
    holdState = 0;
    holdDebounce = 0.0f;
    holdPending = 0;
    firstSwing = 1;
    PLAYER_ResetRopeReport();
}

void PlayerStateRopeGrab::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const PlayerTuning t = RopeTuning();
    Instance* line = INSTANCE_RefGet(&rope);
    // With the hold option on, she stays only while the hold action is down. A line whose instance
    // has a parent is exempt, and so is any time when player input is off.
    if (GAMEVAR_GetInt(kHoldOptionVariable) != 0 && g_playerInputEnabled == 1 && !PLAYER_IsActionDown(kActionHold) &&
        !(line && line->parent)) {
        const int32_t top = RopeTopIndex();
        // Out of a swing, releasing is a jump that takes the swing's angle and speed along; from
        // other states she just falls. Enter took her gravity away, so the fall hands it back
        // first.
        if (top == kRopeStateSwingA || top == kRopeStateSwingB) {
            PLAYER_RopeJumpOff(rope, owner, swingAngle, reversalSpeed);
        } else {
            if (player) PLAYER_LaunchWithVelocity(player, kPhysGravity, 0.0f, 0.0f, 0.0f);
            RopeSetLocal(kRopeStateFall);
        }
        return;
    }
    moving = 0;
    RopeProxy* proxy = PLAYER_RopeProxy(this);
    // The rope can vanish while she hangs on it. The reference is emptied before the drop, so that
    // Exit finds no proxy to detach from.
    if (!line || !proxy) {
        rope = InstanceRef{};
        DropToFall(this);
        return;
    }
    // Without her own climber on the proxy there is nothing to follow, and the body read below
    // could be missing or another's.
    if (!player || proxy->climber.climber != player) return;
    if (grapple)
        PLAYER_GrappleOrientStick(this);
    else
        PLAYER_RopeTwistToHeading(this, proxy);

    const Matrix frame = RopeFrameOf(player->rotation);
    float angle;
    if (grapple) {
        // Her side axis is read as the climber hangs, as the line's
        // measures are: turned a quarter turn it would lie level across a
        // sideways swing and give no side.
        angle = MATH_SafeAcos(MATH_Clamp(PLAYER_GrappleAlong(this), -1.0f, 1.0f));
        if (RopeClimberFrame(this, player).m[0][2] > 0.0f) angle = -angle;
    } else {
        // The arc cosine of the up axis' height gives the tilt without a side, and the next line
        // adds the sign. A tilt of 0.5 has a cosine of about 0.878; with m[1][2] above zero it
        // reads -0.5. The clamp keeps rounding from leaving the arc cosine's range.
        angle = MATH_SafeAcos(MATH_Clamp(frame.m[2][2], -1.0f, 1.0f));
        if (frame.m[1][2] > 0.0f) angle = -angle;
    }
    climberSpeed = ROPE_GetClimberSpeed(proxy);
    // Keeps the speed at which she last passed the bottom, seen as the angle changing sign since
    // the last frame; swingAngle must therefore still hold the old value here. Going from -0.05 to
    // 0.04 at speed 120 stores 120, while at speed 10 the earlier value stays.
    if (fabsf(climberSpeed) > 15.0f && (PLAYER_SignsOpposite(angle, swingAngle) || reversalSpeed == 0.0f))
        reversalSpeed = climberSpeed;
    swingAngle = angle;
    // The first backward movement ends the first swing, and with it the assist below, until the
    // next Enter.
    if (climberSpeed < 0.0f) firstSwing = 0;
    proxy->swingAssist = firstSwing && !(d.controlFlags & kRopeControlLineOut) ? t.Get(kTuningRopeSwingAssist) : 1.0f;

    const float dt = RopeFrameTime();
    if (stickTimer > 0.0f) {
        const PlayerStick* stick = RopeStick();
        // Centring the stick ends the wait at once; a stick still held over from before the grab
        // has to sit out the timer.
        if (stick && fabsf(stick->x) <= 0.25f && fabsf(stick->y) <= 0.25f)
            stickTimer = 0.0f;
        else
            stickTimer -= dt;
    }
    noJumpTime = fmaxf(0.0f, noJumpTime - dt);
    holdDebounce = fmaxf(0.0f, holdDebounce - dt);
    // A push asked for this frame drives the swing forward; otherwise it
    // swings free.
    if (stickResult == 3)
        ROPE_SetSwingInput(proxy);
    else
        ROPE_ClearSwingInput(proxy);
    // Used up each frame, so the state on top has to ask again for every frame of pushing.
    stickResult = 0;
    WeighClimber(proxy);
    FollowClimber(this, proxy);
    PLAYER_ReportRope(ROPE_GetClimberDistance(proxy), proxy->span, swingAngle);
    // Comes last because it tests from the place FollowClimber has just given her, and because it
    // may switch her to the fall state.
    TestObstacles(this);
}

StateMessage* PlayerStateRopeGrab::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    // These messages stop here with no effect, so that losing the ground or ending an animation
    // does not pull her off the rope. Codes not listed go back to the caller unhandled.
    case 0:
    case kMsgNoGround:
    case kMsgAnimEnd:
    case kMsgStick:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(85):
    case MSG_ActionReleased(83):
        return nullptr;
    case MSG_ActionPressed(171):
        gPlayerMoveFlags |= PLAYERMOVE_CARRIER_CONTACTS;
        // Only the state on top is replaced; this base stays, and so does her climber.
        RopeReplacePushed(this, kRopeStateDrop, 0);
        return nullptr;
    case kMsgLetGo:
        gPlayerMoveFlags |= PLAYERMOVE_CARRIER_CONTACTS;
        DropToFall(this);
        return nullptr;
    case kMsgGroundPlain: {
        // What she touches is the ground the probe found.
        const GroundProbeRequest* contact = MSG_Read<kMsgGroundPlain>(*message);
        const Instance* touched = contact ? INSTANCE_Validate(contact->groundInstance) : nullptr;
        if (PassesThrough(touched)) return nullptr;
        // The clock is the one TestObstacles runs, so brushing the ground does not drop her until
        // contact has lasted the full obstacle time.
        if (float(RopeTuning().Get(kTuningRopeObstacleTime)) <= d.stateScalar) {
            // Lowered on this way out, whereas the other two exits here raise it.
            gPlayerMoveFlags &= ~PLAYERMOVE_CARRIER_CONTACTS;
            DropToFall(this);
        }
        return nullptr;
    }
    default:
        return message;
    }
}

void PlayerStateRopeGrab::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // The proxy is missing if the rope has vanished, and then there is no climber left to take
    // off.
    if (RopeProxy* proxy = PLAYER_RopeProxy(this)) ROPE_DetachClimber(proxy);
    if (player) {
        GiveBackControllers(this, player);
        // The swing tilted her with the climber; she leaves upright but keeps her heading.
        player->rotation.x = player->rotation.y = 0.0f;
    }
    d.statePhase = 0;
    d.stateScalar = 0.0f;
    Instance* hook = PLAYER_GetGrabbedObject();
    // A hook still held is told that the line is let go. With none, the leftover tool target is
    // cleared instead.
    if (hook)
        MSG_Post<kMsgLetGo>(hook, 0);
    else
        d.grabToolTarget = InstanceRef{};
    d.ropeInstance = InstanceRef{};
    if (player && player->characterProxy) PHYS_ResumeCharacterProxy(player->characterProxy);
    d.drawContactFlag = 0;
    d.weaponsAllowed = 0;
    d.weaponsAllowedB = 0;
    RopeSetStickPreset(kTuningStickPresetInit);
}

void PLAYER_CheckRopeData(const SectionBounds& bounds, const uint8_t* tuning) {
    const PlayerTuning t{tuning};
    bounds.Record(t.Get(kTuningRopeShape).Get(), "player tuning's rope hang shape", true);
    const TuningField<float> lengths[] = {kTuningRopeClimberRadius, kTuningRopeClimbUpSpeed, kTuningRopeClimbDownSpeed,
                                          kTuningGrappleReelSpeed, kTuningGrappleLineLength};
    for (const TuningField<float>& field : lengths) {
        const float v = t.Get(field);
        // The finite test is needed beside the sign test, because a NaN compares false with zero
        // and would pass as not negative.
        if (!std::isfinite(v) || v < 0.0f) bounds.Fail("player tuning's rope speeds and sizes", "are not all finite and not negative");
    }
}
