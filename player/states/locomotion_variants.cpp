/*
 * Gives the player her special ways of moving: sliding, getting up, turning against a surface,
 * walking with a weapon, the close-aim stance and the attacks on a locked target. Each state sets
 * shapes, flags and weapon permissions in Enter, answers or swallows messages while it runs, and
 * undoes its permissions in Exit. The states share the general fields of the player data, so a
 * scalar, vector or phase means something different in each of them. The targeted attack is the
 * longest path: an animation end solves and launches a leap, Process times the strike in flight,
 * and a contact or landing message closes it.
 */
#include "player/states/locomotion_variants.h"

#include <cmath>

#include "physics/collision_geometry.h"
#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/message_filter.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/markup_slots.h"
#include "player/player_tuning.h"
#include "player/states/ground_locomotion.h"
#include "player/states/interaction_actions.h"
#include "player/states/state_routines.h"
#include "player/equipment/aim_record.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "world/instance/instance_messages.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"

namespace {

constexpr float kPi = 3.14159274f;
constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kStickRest = 0;
constexpr uint32_t kActionButton = 0x2000000;
constexpr uint32_t kControlQuietAction = 0x2000000;
constexpr uint32_t kControlTilt = 0x400000;
constexpr uint32_t kControlAimHeld = 0x40000000;
constexpr uint32_t kCameraTargetFlag = 0x10000;
constexpr uint32_t kTouchStill = 0x4;
constexpr uint32_t kTouchCloseAim = 0x200;
constexpr uint32_t kMoveFlagTurnAround = 0x88;
constexpr uint32_t kMoveFlagSteer = 0x10;
constexpr int32_t kJumpKindTurnAway = 12;
constexpr int32_t kTimerTurnAway = 11;
constexpr float kSlideBlendNew = 0.2f;
constexpr int32_t kSlideTransition = 888;
constexpr int32_t kWeaponWalkTransition = 120;

// A press is the action number with the top bit set, so action 85 arrives as 0x80000055.
constexpr uint32_t Pressed(uint32_t action) {
    return 0x80000000u | action;
}

// Returns a copy of the whole block, so a value kept from it does not follow later changes to the
// tuning.
PlayerTuning Tuning() {
    return g_playerTuningBlock;
}

const PlayerProxyShape* Shape(TuningField<Ptr32<PlayerProxyShape>> field) {
    return Tuning().Get(field).Get();
}

bool QuietAction(const PlayerObject* owner) {
    return owner->data.controlFlags & kControlQuietAction;
}

Vector CarrierVelocity(Instance* carrier) {
    // Starts at zero, so a call that writes nothing counts as no carrier motion.
    Vector v(0.0f, 0.0f, 0.0f, 0.0f);
    PLAYER_GetCarrierVelocity(&v, carrier);
    return v;
}

void SetAllowed(PlayerData& d, uint8_t value) {
    d.weaponsAllowed = d.weaponsAllowedB = d.weaponInputAllowed = value;
}

}  // namespace

int32_t PLAYER_AimTurnDegrees(const Instance* player, const Vector& aimPoint) {
    if (!player) return 0;
    const float h = MATH_HeadingBetweenPoints(player->position, aimPoint);
    // The conversion to a whole number cuts towards zero: 0.5 radians is 28.6 degrees and gives
    // 28, and -0.5 gives -28. Anything under one degree either way becomes 0.
    return int32_t(MATH_AngleDifference(player->rotation.z, h) * kMathDegreesPerRadian);
}

void PLAYER_ApplyAimTurn(InterpoBlend* blend, const Instance* player, const Vector& aimPoint) {
    // With no active controller nothing is written, so an earlier turn value stays in place.
    if (!blend || !blend->active) return;
    blend->turnValue = PLAYER_AimTurnDegrees(player, aimPoint);
    blend->turnValueOn = true;
}

// Picks the animation and target heading from how squarely she faces the surface. The two headings
// are in radians and the last argument in degrees. Facing straight into the surface makes the
// difference 0 and gives the half turn. With 30 degrees as the limit, a difference of -45 gives
// animation 149, one of 45 gives 147, and 10 or 120 falls through to the half turn. The target is
// not wrapped here.
PlayerTurnChoice PLAYER_ChooseTurn(float h, float c, float a) {
    const float quarter = a * (kPi / 180.0f);
    const float d = MATH_AngleDifference(h + kPi, c);
    // The right angles as the wrap computes them, so that a difference of
    // exactly a right angle is within (the wrap's rounding can carry it an
    // ulp beyond the plain constant).
    const float lowest = MATH_WrapAnglePi(-kHalfPi), highest = MATH_WrapAnglePi(kHalfPi);
    if (d >= lowest && d <= -quarter) return {149, c - kHalfPi, false};
    if (d >= quarter && d <= highest) return {147, c + kHalfPi, false};
    return {7, c + kPi, true};
}

// --- 26: sliding on the ground --------------------------------------------------------------

void PlayerStateLocoVariantA::Enter(StateContext*, const StateMessage&) {
    PLAYER_SetCollisionProxyShape(Shape(kTuningStanceShape));
    // The running average starts empty, so the first step counts for a fifth only.
    owner->data.stateVector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

// Keeps a smoothed copy of her real movement, taken from positions and not from her velocity. Each
// Process keeps 0.8 of the old value and adds 0.2 of the new step: a steady step of 10 gives 2,
// then 3.6, then 4.88. The ground message later turns this average into her velocity.
void PlayerStateLocoVariantA::Process(StateContext*, uintptr_t) {
    const Instance* player = owner->instance;
    if (!player) return;
    Vector& s = owner->data.stateVector;
    const Vector step(player->position.x - player->previousPosition.x, player->position.y - player->previousPosition.y,
                      player->position.z - player->previousPosition.z, 0.0f);
    const float keep = 1.0f - kSlideBlendNew;
    s = Vector(keep * s.x + kSlideBlendNew * step.x, keep * s.y + kSlideBlendNew * step.y,
               keep * s.z + kSlideBlendNew * step.z, 0.0f);
}

StateMessage* PlayerStateLocoVariantA::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgProxyContact:
        // A push of length 1 or less is treated as mere touching. The message is consumed either
        // way.
        if (d.slideContactCount > 0 && d.slidePushVector.Length() > 1.0f && d.blend && d.blend->active)
            d.blend->RequestTransition(kSlideTransition);
        return nullptr;
    case kMsgEnemyTouch:
    case Pressed(81):
        return nullptr;
    case kMsgNoGround:
        gPlayerMotionMode = 10;
        PLAYER_SetGravityFromData();
        // Losing the ground switches on gravity but does not end the slide at once. The fall
        // begins only when her vertical speed is below the limit, so with a limit of -10 a speed
        // of -4 keeps her sliding and -12 drops her. Her velocity is stored before the change of
        // state.
        if (player && player->velocity.z < d.slideFallSpeed) {
            d.velocity = player->velocity;
            PLAYER_SetState(g_playerStateMachine, 2, 0);
        }
        return nullptr;
    case kMsgGroundPressed: {
        InterpoBlend::SetFlagByte(d.blend, true);
        // The y component changes sign both before and after the conversion. The two belong
        // together: around a turn about the vertical axis they reverse the direction of the turn,
        // so removing one alone would send her off along a different line.
        Vector v = PLAYER_VelocityToWorld(Vector(d.stateVector.x, -d.stateVector.y, d.stateVector.z, 0.0f));
        v.y = -v.y;
        d.velocity = v;
        return nullptr;
    }
    case Pressed(85):
        // Only notes the jump kind; the slide requests no change of state here.
        d.jumpKind = 20;
        return nullptr;
    default:
        return message;
    }
}

// --- 27: getting up ------------------------------------------------------------------------

void PlayerStateLocoVariantB::Enter(StateContext*, const StateMessage&) {
    PLAYER_SetCollisionProxyShape(Shape(kTuningRiseShape));
    InterpoBlend* blend = owner->data.blend;
    if (blend) blend->StartSet(12, true);
    Instance* player = owner->instance;
    // Without an active controller the rise animation is started by hand, on the first section and
    // only if there is one.
    if ((!blend || !blend->active) && player && player->anim && player->anim->count > 0)
        player->anim->sections[0].ChangeState(Tuning().Get(kTuningRiseAnimState), 0);
    owner->data.weaponsAllowed = owner->data.weaponInputAllowed = 1;
}

StateMessage* PlayerStateLocoVariantB::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
    case kMsgEnemyTouch:
        PLAYER_StartHeldReaction(uintptr_t(message));
        return nullptr;
    // The plain end of the animation is swallowed, because event 5 is what decides how she leaves.
    case kMsgAnimEnd:
        return nullptr;
    case kMsgAnimEvent5:
        // Standing needs her full height above her; without it she stays low.
        PLAYER_SetState(g_playerStateMachine, PLAYER_IsHeadroomClear(owner->instance) ? 33 : 23, 0);
        return nullptr;
    case Pressed(83):
        // Consumed while the quiet-action flag is up; otherwise the press goes on to whatever lies
        // beneath.
        return QuietAction(owner) ? nullptr : message;
    case Pressed(84):
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateLocoVariantB::Exit(StateContext*, const StateMessage&) {
    owner->data.weaponsAllowed = owner->data.weaponInputAllowed = 0;
}

// --- 28: turning against a surface ------------------------------------------------------------

void PlayerStateTurnAround::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    PLAYER_SetCollisionProxyShape(Shape(kTuningTurnShape));
    if (d.turnCarrier) {
        Vector c = PLAYER_VelocityToLocal(CarrierVelocity(d.turnCarrier));
        // Stores her velocity relative to the carrier and in her own frame, before the heading is
        // changed below. EndTurn reflects this vector off the surface, so it must be taken while
        // her velocity is still the one she arrived with.
        d.stateVector = Vector(player->velocity.x - c.x, player->velocity.y - c.y, player->velocity.z - c.z, 0.0f);
    }
    gPlayerMoveFlags |= kMoveFlagTurnAround;
    // These two kinds are turned half round first, and the choice of turn below reads the new
    // heading. The result stays within one full turn: 4.0 becomes 7.14 and wraps to about 0.86.
    if (d.jumpKind == kJumpKindTurnAway || d.jumpKind == 4) player->rotation.z = MATH_WrapAngle2Pi(player->rotation.z + kPi);
    d.stateScalar = player->rotation.z;

    const PlayerTurnChoice turn = PLAYER_ChooseTurn(player->rotation.z, MATH_HeadingOfVector(d.wallNormal),
                                                    float(Tuning().Get(kTuningTurnAroundAngle)));
    // Holds the target heading until a jump away, which copies it into her rotation.
    d.airLean = turn.target;
    if (!turn.halfTurn) {
        // With the flag at 0 the release of action 130 and the timer lead to no jump, so a
        // sideways turn can only play out.
        d.stateFlag = 0;
    } else {
        // A half turn allows a jump away unless she arrived by that same kind of jump. The jump
        // sets kind 12 as it leaves, so one jump away cannot lead directly into another.
        d.stateFlag = d.jumpKind != kJumpKindTurnAway;
        // Only the half turn holds her in place, with no velocity and no gravity, while the
        // control mode brings her round to the target heading.
        PLAYER_LaunchWithVelocity(player, 0.0f, 0.0f, 0.0f, 0.0f);
        gPlayerMotionMode = 3;
        d.turnRate = float(Tuning().Get(kTuningTurnAroundRate));
        PLAYER_SetTurnTargetHeading(turn.target);
        PLAYER_SetControlMode(player, 9);
    }
    PLAYER_StatePlayAnim(this, turn.animation, false);
}

void PlayerStateTurnAround::Process(StateContext*, uintptr_t) {
    Instance* player = owner->instance;
    if (!player || !owner->data.turnCarrier) return;
    const Vector c = CarrierVelocity(owner->data.turnCarrier);
    // Nothing else here makes her follow the carrier, so its motion is added to her position,
    // scaled by the time step: a speed of 2 at a step of 0.5 moves her by 1.
    const float dt = g_gameTracker.timeMult;
    player->position = Vector(player->position.x + c.x * dt, player->position.y + c.y * dt,
                              player->position.z + c.z * dt, player->position.w);
}

void PlayerStateTurnAround::EndTurn() {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // With this touch flag up the turn ends in ground movement; otherwise she falls, and with a
    // carrier she is pushed away from it.
    if (d.touchFlags & kTouchStill) {
        PLAYER_SetState(g_playerStateMachine, 33, 0);
        return;
    }
    d.grabKind = 0x80000000u;
    gPlayerMotionMode = 10;
    PLAYER_SetGravityFromData();
    // The stored velocity handed to the fall is zero; the push is written to the instance itself
    // after the state request.
    d.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    PLAYER_SetState(g_playerStateMachine, 2, 0);
    if (d.turnCarrier && player) {
        // She pushes off what carried her: the push reflected off the surface.
        const Vector s = PLAYER_VelocityToWorld(d.stateVector);
        const Vector& n = d.wallNormal;
        // Mirrors the velocity in the surface, which needs a normal of length 1. With the normal
        // (1, 0, 0) and a velocity of (-5, 3, 0) the product is -5 and k is -10, giving (5, 3, 0).
        // The carrier's own velocity is then added, as the stored one was relative to it.
        const float k = 2.0f * MATH_DotProduct(n, s);
        const Vector c = CarrierVelocity(d.turnCarrier);
        player->velocity = PLAYER_VelocityToLocal(Vector(s.x - k * n.x + c.x, s.y - k * n.y + c.y, s.z - k * n.z + c.z, 0.0f));
        // Cleared after its last use, which also stops Process from moving her with the carrier.
        d.turnCarrier = nullptr;
    }
}

StateMessage* PlayerStateTurnAround::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgMessageTimer:
        // Timers with another number are consumed and do nothing. The right one marks the flag and
        // then acts exactly like a release of action 130.
        if (message->data != uintptr_t(kTimerTurnAway)) return nullptr;
        localFlagA = 1;
        [[fallthrough]];
    case MSG_ActionReleased(130):
        if (d.stateFlag && player) {
            // Her heading is set to the target outright, so a jump that comes before the turn has
            // finished still leaves in the right direction.
            player->rotation.z = d.airLean;
            PLAYER_SetControlMode(player, 0);
            d.jumpKind = kJumpKindTurnAway;
            PLAYER_SetState(g_playerStateMachine, 37, 0);
            // The carrier is dropped only when the jump is taken; a release that the flag refuses
            // leaves her still moving with it.
            d.turnCarrier = nullptr;
        }
        return nullptr;
    case Pressed(130):
        d.heldActionValue = float(Tuning().Get(kTuningTurnHoldValue));
        return nullptr;
    case kMsgGroundPlain:
        // In this state the scalar holds a heading, while the landing reads it as the time of a
        // dodge. Left in place, a small heading could be taken for a well-timed dodge and change
        // the fall damage.
        d.stateScalar = 0.0f;
        d.statePhase = 0;
        PLAYER_SetState(g_playerStateMachine, 5, 0);
        return nullptr;
    case kMsgAnimEnd:
    case kMsgAnimEvent5:
        EndTurn();
        return nullptr;
    // She may well be off the ground during the turn, so the message is kept from the handlers
    // beneath and EndTurn decides about the fall.
    case kMsgNoGround:
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateTurnAround::Exit(StateContext*, const StateMessage&) {
    // Clears the value set by pressing action 130, since the state can end without a release.
    owner->data.heldActionValue = 0.0f;
}

// --- 29 and 32: walking with a weapon ---------------------------------------------------------

void PlayerStateLocoVariantC::Enter(StateContext*, const StateMessage&) {
    PLAYER_SetCollisionProxyShape(Shape(kTuningGroundShape));
    owner->data.controlFlags &= ~kControlTilt;
    // All three permissions are raised together, and Exit lowers the same three.
    SetAllowed(owner->data, 1);
}

StateMessage* PlayerStateLocoVariantC::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
    // When the focus ends the camera goes back to mode 1 while she stays in this state.
    case kMsgFocusEnded:
        CAMERA_SetMode(&g_camera, 1);
        return nullptr;
    case kStickRest:
    case kMsgStick:
    case Pressed(81):
    case Pressed(84):
    case Pressed(85):
        return nullptr;
    // Compared as a whole message code, not tested as a bit, although the value has the same
    // number as a control flag.
    case kActionButton:
        PLAYER_StartInteraction(owner);
        return nullptr;
    case Pressed(83):
        return QuietAction(owner) ? nullptr : message;
    default:
        return message;
    }
}

void PlayerStateLocoVariantC::Process(StateContext*, uintptr_t) {
    PLAYER_TrackFastMove(owner, Tuning().Get(kTuningAimEffortWindow), Tuning().Get(kTuningAimEffortAmount));
    // The turn is worked out afresh on each Process, so the upper body follows an aim point that
    // moves while she walks.
    PLAYER_ApplyAimTurn(owner->data.blend, owner->instance, owner->data.manualAimPoint);
}

void PlayerStateLocoVariantC::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    d.heldActionValue = 0.0f;
    if (owner->instance) PLAYER_EndUpperBodyAnim(owner->instance);
    SetAllowed(d, 0);
    d.runEffortFlag = 0;
}

void PlayerStateLocoVariantD::Enter(StateContext*, const StateMessage&) {
    PLAYER_SetCollisionProxyShape(Shape(kTuningGroundShape));
    // Only two permissions are raised here; weapon input is left alone, and Exit clears the same
    // two.
    owner->data.weaponsAllowed = owner->data.weaponsAllowedB = 1;
}

// Swallows fewer messages than the other weapon walk: the action button and presses of 83 and 84
// pass on to what lies beneath.
StateMessage* PlayerStateLocoVariantD::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
    case kStickRest:
    case kMsgStick:
    case Pressed(81):
    case Pressed(85):
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateLocoVariantD::Process(StateContext*, uintptr_t) {
    InterpoBlend* blend = owner->data.blend;
    // Asked again on each Process for as long as weapons can be used and aim is not held, so it
    // also catches either condition changing during the walk.
    if (blend && PLAYER_CanUseWeapons() && !(owner->data.controlFlags & kControlAimHeld))
        blend->RequestTransition(kWeaponWalkTransition);
    PLAYER_ApplyAimTurn(blend, owner->instance, owner->data.manualAimPoint);
}

void PlayerStateLocoVariantD::Exit(StateContext*, const StateMessage&) {
    if (owner->instance) PLAYER_EndUpperBodyAnim(owner->instance);
    owner->data.weaponsAllowed = owner->data.weaponsAllowedB = 0;
}

// --- 42: the close-aim stance ----------------------------------------------------------------

void PlayerStateWallMove::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PLAYER_SetCollisionProxyShape(Shape(kTuningGroundShape));
    // The chosen and the active profile are changed together; Exit puts the usual one back in
    // both.
    d.moveProfile = d.activeMoveProfile = Tuning().Get(kTuningMoveProfileAim).Get();
    // A camera still held by a target is released first, so the stance does not begin with the
    // view tied to it.
    if (player && (g_camera.flags & kCameraTargetFlag)) {
        CAMERA_ReleaseTarget(&g_camera, player);
        CAMERA_ClearTargetFlag(&g_camera, player);
    }
    // The move flags are replaced outright, so bits left by the state before do not survive into
    // the stance.
    gPlayerMoveFlags = 0x1a49;
    d.contactFlags = 1;
    if (player) PLAYER_SetGravity(player, kPhysGravity);
    gPlayerMotionMode = 3;
    d.poseScale = d.landCarryValue = d.landCarryWeight = d.turnResidual = 0.0f;
    if (player && player->matrices) d.aimSegment = 0;
    d.controlFlags &= ~kControlTilt;
    SetAllowed(d, 1);
}

StateMessage* PlayerStateWallMove::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgAimSegmentA:
    case kMsgAimSegmentB:
        d.aimSegment = Tuning().Get(kTuningArcSegmentD);
        // The z component carries a heading here, half a turn from the camera's, and is not
        // wrapped. It is set before control mode 5 is chosen.
        d.turnPoint.z = g_camera.rotation.z + kPi;
        PLAYER_SetControlMode(owner->instance, 5);
        return nullptr;
    case kMsgStateTimer:
    case kMsgAnimEnd:
        d.idleRecord = nullptr;
        return nullptr;
    case kActionButton:
        PLAYER_StartInteraction(owner);
        return nullptr;
    case kMsgPickupAbsorbed:
    case kMsgStrikeRecord:
    case kMsgStick:
    case kStickRest:
    case Pressed(84):
    case Pressed(85):
    case Pressed(87):
        return nullptr;
    case Pressed(83):
        return QuietAction(owner) ? nullptr : message;
    default:
        return message;
    }
}

void PlayerStateWallMove::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    // The steer bit is cleared again on each Process, in case something raised it since the last
    // one.
    gPlayerMoveFlags &= ~kMoveFlagSteer;
    d.statePhase = 0;
    // The view permission follows the weapon in hand, so a change of weapon takes effect on the
    // next Process.
    d.viewAllowed = PLAYER_ArmedWeaponTestFlag29() ? 1 : 0;
    PLAYER_ApplyAimTurn(d.blend, owner->instance, d.manualAimPoint);
}

void PlayerStateWallMove::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    d.landCarryValue = 0.0f;
    if (owner->instance) PLAYER_DisableAttachmentSet(owner->instance);
    d.touchFlags &= ~kTouchCloseAim;
    d.moveProfile = d.activeMoveProfile = Tuning().Get(kTuningMoveProfileUsual).Get();
    d.aimSegment = 0;
    d.heldActionValue = 0.0f;
    // The view permission is cleared with the rest, although Process and not Enter raises it.
    d.weaponsAllowed = d.viewAllowed = d.weaponsAllowedB = d.weaponInputAllowed = 0;
}

// --- 24 and 25: with a target locked ----------------------------------------------------------

namespace {

constexpr int32_t kJumpKindTargeted = 6;
constexpr uint32_t kTwoHandedA = 0x8000000;
constexpr uint32_t kTwoHandedB = 0x4000000;
constexpr uint32_t kControlNoLock = 0x2000000;

// The strike target the shared holder keeps, while it resolves.
TargetRecord* StrikeTarget(const PlayerData& d) {
    const HandleSlot* slot = d.strikeTarget.slot;
    return slot ? static_cast<TargetRecord*>(static_cast<HandleOwner*>(slot->pointer.Get())) : nullptr;
}

void RaiseAim(PlayerData& d, TuningField<float> field) {
    // Adds to the aim value but never beyond 1: 0.8 raised by 0.5 becomes 1.
    if (d.aimController) d.aimController->aimValue = fminf(d.aimController->aimValue + Tuning().Get(field), 1.0f);
}

// The targeted walk's Exit steps 1 to 4, shared with the targeted idle.
void LeaveTargeted(PlayerObject* owner) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // The state value comes from the message that started the attack. When it is not zero, the
    // saved heading replaces whatever heading the attack left her with.
    if (d.stateValue && player) player->rotation.z = d.savedHeading;
    PLAYER_UpdateTwoHandedFlags();
    d.weaponsAllowed = d.weaponsAllowedB = d.targetedMoveFlag = d.weaponInputAllowed = d.leapAtTarget = 0;
    // Sets every section back to normal speed, so a rate changed during the attack does not carry
    // into the next state.
    if (player && player->anim)
        for (int32_t i = 0; i < player->anim->count; ++i) player->anim->sections[i].SetPlaybackRate(1.0f);
}

}  // namespace

// Turns her straight to the aimed target, but only if it answers as targetable and lies within the
// tuned angle. With a limit of 45 degrees, a target 30 degrees off is faced exactly and one 60
// degrees off leaves her heading alone; the limit itself counts as within.
void PLAYER_SnapHeadingToAimTarget() {
    Instance* player = g_gameTracker.playerInstance.Get();
    TargetRecord* aim = PLAYER_GetAimTarget();
    Instance* target = aim ? INSTANCE_RefGet(&aim->instance) : nullptr;
    if (!player || !target || !MSG_Query<kQueryTargetable>(target)) return;
    const float heading = MATH_HeadingBetweenPoints(player->position, target->position);
    const float limit = float(Tuning().Get(kTuningSnapDegrees)) * (kPi / 180.0f);
    if (fabsf(MATH_AngleDifference(player->rotation.z, heading)) <= limit) player->rotation.z = heading;
}

void PLAYER_UpdateTwoHandedFlags() {
    if (!gPlayer) return;
    // Starts at zero, so a slot that yields no flags clears both bytes.
    uint32_t flags = 0;
    PLAYER_GetSlotWeaponFlags(gPlayer->heldSlot, &flags);
    gPlayer->holdByteA = (flags & kTwoHandedA) ? 1 : 0;
    gPlayer->holdByteB = (flags & kTwoHandedB) ? 1 : 0;
}

// Works out the launch for the targeted leap from the jump kind's own velocity. With a target it
// aims an arc at a point on it and records the heading and flight time; without one it only adds
// the carrier's motion. ComboStep reads the result at once.
void PLAYER_SolveTargetLeap() {
    PlayerData* dp = gPlayer;
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!dp || !player) return;
    PlayerData& d = *dp;
    Vector launch, alternate;
    PLAYER_GetJumpKindLaunch(d.jumpKind, &launch, &alternate);
    if (const InterpoBlend* blend = d.blend; blend && blend->active && blend->current) {
        // The current blend entry decides the forward part: 11 and 12 reverse it, and 14 removes
        // it for a jump straight up.
        if (blend->currentIndex == 11 || blend->currentIndex == 12) launch.y = -launch.y;
        if (blend->currentIndex == 14) launch.y = 0.0f;
    }
    const Vector carrier = CarrierVelocity(nullptr);
    TargetRecord* record = StrikeTarget(d);
    Instance* target = record ? INSTANCE_RefGet(&record->instance) : nullptr;
    if (!target) {
        Vector local;
        PLAYER_WorldToLocal(&local, &carrier);
        // The launch counts y the opposite way from the local frame, so the carrier's y is
        // subtracted while x and z are added.
        d.launchVelocity = Vector(launch.x + local.x, launch.y - local.y, launch.z + local.z, 0.0f);
        return;
    }
    Vector p;
    PLAYER_GetObjectTargetPoint(&p, target, record->part);
    // Aims below the target point by the tuned amount.
    p.z -= Tuning().Get(kTuningLeapDrop);
    d.hangPoint = p;
    d.baseHeading = d.grabHeading = MATH_HeadingBetweenPoints(player->position, p);
    d.grabRotation = MATH_IdentityMatrix;
    d.grabRotation.RotateZ(d.grabHeading);
    // Into the world about her heading to the point, solved there, and back.
    const float c = cosf(d.grabHeading), s = sinf(d.grabHeading);
    // The sign of y is changed going in and changed back at the end, so the rotation works in
    // ordinary axes. At a heading of 90 degrees, (0, 10, 5) becomes (-10, 0, 5) in the world, and
    // the inverse below returns (0, 10, 5).
    const Vector v(launch.x, -launch.y, launch.z, 0.0f);
    Vector world(v.x * c - v.y * s, v.x * s + v.y * c, v.z, 0.0f);
    const Vector displacement(p.x - player->position.x, p.y - player->position.y, p.z - player->position.z, 0.0f);
    // The solver takes this by address, starting from whether a jump of this kind can reach the
    // point.
    int32_t early = PLAYER_IsReachableByJump(d.jumpKind, displacement) ? 1 : 0;
    // A failed solve leaves the launch velocity as it was, though the hang point and grab heading
    // are already written.
    if (!PLAYER_SolveBallisticLaunch(displacement, &early, &world, kPhysGravity, &d.flightTime)) return;
    const Vector back(world.x * c + world.y * s, -world.x * s + world.y * c, world.z, 0.0f);
    d.launchVelocity = Vector(back.x, -back.y, back.z, 0.0f);
}

void PlayerStateLocoTargeted::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    d.statePhase = 0;
    if (d.blend) d.blend->RequestTransition(70);
    PLAYER_ReleasePathMarkup();
    d.jumpKind = kJumpKindTargeted;
    d.stateValue = message.data;
    if (TargetRecord* record = StrikeTarget(d)) {
        // The flag suppresses only the lock and the aim; the target is told of the attack either
        // way.
        if (!(d.controlFlags & kControlNoLock)) {
            // Makes the struck target the best of category 0, the place where Strike looks for its
            // target later.
            PLAYER_SelectCategoryTarget(0, static_cast<TargetCandidate*>(PLAYER_FindTargetCandidate(
                                               INSTANCE_RefGet(&record->instance), 0)));
            PLAYER_BeginAim();
        }
        if (Instance* target = INSTANCE_RefGet(&record->instance))
            MSG_Post<kMsgTargetNotice>(target, owner->instance);
    }
    RaiseAim(d, kTuningAimRaiseTargeted);
    d.weaponsAllowed = 1;
}

void PlayerStateLocoTargeted::Strike() {
    PlayerData& d = owner->data;
    // Lowered before the target is looked up, so an attempt with no target uses up the permission
    // too.
    d.weaponInputAllowed = 0;
    TargetCandidate* best = PLAYER_GetCategoryBestTarget(0);
    Instance* target = best ? INSTANCE_RefGet(&best->instance) : nullptr;
    if (!target) return;
    // An interaction action picked for the leap starts at its strike.
    if (d.interactBlock)
        PLAYER_BeginInteraction(d.interactBlock);
    else
        MSG_Post<kMsgTargetNotice>(target, owner->instance);
}

void PlayerStateLocoTargeted::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    const PlayerTuning t = Tuning();
    if (d.leapAtTarget) {
        // The time left reaches exactly 0 once on arrival and is then set to -1, so this block
        // runs a single time per leap.
        if (d.flightTimeLeft == 0.0f) {
            gPlayerMoveFlags = 0x1a49;
            gPlayerMotionMode = 10;
            d.contactFlags = 1;
            d.statePhase = 2;
            if (d.blend) d.blend->RequestTransition(72);
            d.flightTimeLeft = -1.0f;
            Vector v;
            PLAYER_GetTotalVelocity(&v);
            const float kept = t.Get(kTuningLeapSpeedKept);
            // Slows only the horizontal part: with 0.5 kept, (8, 4, -6) becomes (4, 2, -6), so she
            // drops off the target without losing her fall.
            PLAYER_LaunchWithVelocity(player, kPhysGravity, v.x * kept, v.y * kept, v.z);
            // If input is still open on arrival, the strike happens now and not later in the fall.
            if (d.weaponInputAllowed) Strike();
        } else if (d.flightTimeLeft > 0.0f) {
            if (d.weaponInputAllowed) {
                // Input opens after a first stretch of the flight, and the strike comes near its
                // end. For a flight of 20 with limits of 5 after and 4 before, it opens once less
                // than 15 is left and strikes once less than 4 is left. Opening and striking fall
                // in separate Process calls.
                if (float(t.Get(kTuningLeapStrikeBefore)) > d.flightTimeLeft) Strike();
            } else if (float(t.Get(kTuningLeapStrikeAfter)) < d.flightTime - d.flightTimeLeft) {
                d.weaponInputAllowed = 1;
            }
        }
        return;
    }
    Vector v;
    PLAYER_GetTotalVelocity(&v);
    // Without a leap, the falling flags return once she is past the first step and moving down,
    // provided the carrier-contact bit is not already set.
    if (d.statePhase > 0 && !(gPlayerMoveFlags & PLAYERMOVE_CARRIER_CONTACTS) && v.z < 0.0f) {
        gPlayerMoveFlags = 0x1a49;
        gPlayerMotionMode = 10;
    }
}

// Advances the attack by one step at each animation end. Phase 0 launches, phase 1 turns to
// falling, and later phases count up through the follow-on transitions.
void PlayerStateLocoTargeted::ComboStep() {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    InterpoBlend* blend = d.blend;
    if (d.statePhase == 0) {
        PLAYER_SolveTargetLeap();
        if (player) {
            PLAYER_SetGravity(player, kPhysGravity);
            PLAYER_LaunchWithVelocity(player, kPhysGravity, d.launchVelocity.x, d.launchVelocity.y, d.launchVelocity.z);
            // The landing measures its fall damage from this height, so it must be taken at the
            // launch.
            d.fallStartHeight = player->position.z;
        }
        gPlayerMotionMode = 10;
        gPlayerMoveFlags = 0x40;
        TargetRecord* record = StrikeTarget(d);
        Instance* target = record ? INSTANCE_RefGet(&record->instance) : nullptr;
        if (target) {
            if (player) player->rotation.z = d.grabHeading;
            // From here Process runs the flight by the time left, and a contact with a body may
            // end it.
            d.leapAtTarget = 1;
            d.flightTimeLeft = d.flightTime;
            PLAYER_SetCollisionProxyShape(Shape(kTuningLeapShape));
            if (blend) blend->RequestTransition(98);
            d.statePhase = 1;
            if (d.targetingMode == 3) PLAYER_SetManualTarget(target, nullptr, 1);
            return;
        }
        d.statePhase = 1;
        if (blend) blend->RequestTransition(71);
        return;
    }
    if (d.statePhase == 1) {
        // During a leap the arrival in Process moves the phase on, so an animation that ends early
        // must not do it first.
        if (d.leapAtTarget) return;
        gPlayerMoveFlags = 0x1a49;
        gPlayerMotionMode = 10;
        d.contactFlags = 1;
        d.statePhase = 2;
        if (blend) blend->RequestTransition(72);
        return;
    }
    const int32_t n = d.statePhase;
    d.statePhase = n + 1;
    // The old phase picks the transition: phase 2 asks for 73 and becomes 3, then phase 3 asks for
    // 74.
    if (blend) blend->RequestTransition(n + 71);
}

StateMessage* PlayerStateLocoTargeted::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgWeaponsAllowed:
        d.weaponsAllowed = 1;
        return nullptr;
    case kMsgWeaponsBlocked:
        d.weaponsAllowed = 0;
        return nullptr;
    case kMsgProxyContact: {
        // The proxy's contact with a body (not the terrain) ends the leap.
        const ProxyContact* contact = MSG_Read<kMsgProxyContact>(*message);
        const bool body = contact && contact->other && contact->other->body;
        if (d.leapAtTarget && d.statePhase > 0 && body && player) {
            PLAYER_SetGravity(player, kPhysGravity);
            // Her velocity is stored before the change to the fall, so the fall can go on from the
            // speed she had at the contact.
            d.velocity = player->velocity;
            PLAYER_SetState(g_playerStateMachine, 2, 1);
        }
        return nullptr;
    }
    case kMsgWeaponFired:
        PLAYER_OnLockedStrike(owner, message->data);
        return nullptr;
    case kMsgAnimEnd:
        ComboStep();
        return nullptr;
    case kMsgGroundPressed:
        InterpoBlend::SetFlagByte(d.blend, true);
        // Being pressed to the ground also clears the stored velocity, then goes on as a plain
        // landing.
        d.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        [[fallthrough]];
    case kMsgGroundPlain:
        // A landing before any step of the combo was no leap: no fall damage.
        if (d.statePhase >= 1 && player) {
            MSG_Post<kMsgLanded>(player);
            PLAYER_ApplyFallDamage(d.fallStartHeight - player->position.z, 1.0f);
            // The ground flags and gravity are set only when she is not yet in mode 3, so a
            // repeated ground message does not reset them.
            if (gPlayerMotionMode != 3) {
                PLAYER_SetGravity(player, kPhysGravity);
                gPlayerMoveFlags = 0x59;
                gPlayerMotionMode = 3;
            }
        }
        return nullptr;
    case kMsgNoGround:
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateLocoTargeted::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    LeaveTargeted(owner);
    // An interaction picked for the leap keeps its strike target; without one the shared holder is
    // emptied.
    if (!d.interactBlock) d.strikeTarget.Assign(nullptr);
    d.jumpKind = 0;
}

void PlayerStateLocoTargetedIdle::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    d.statePhase = 0;
    PLAYER_ReleasePathMarkup();
    d.stateValue = message.data;
    ++d.attackSerial;
    // The standing attack does not leap, so she is turned to the target once, at the start.
    PLAYER_SnapHeadingToAimTarget();
    RaiseAim(d, kTuningAimRaiseIdle);
    d.weaponsAllowed = 1;
}

StateMessage* PlayerStateLocoTargetedIdle::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgWeaponsAllowed:
        d.weaponsAllowed = 1;
        return nullptr;
    case kMsgWeaponsBlocked:
        d.weaponsAllowed = 0;
        return nullptr;
    case kMsgVocalCount:
        // Blocks weapons but lets the message go on, unlike the two cases above, which consume
        // theirs.
        d.weaponsAllowed = 0;
        return message;
    case kMsgWeaponFired:
        PLAYER_OnLockedStrike(owner, message->data);
        return nullptr;
    case kMsgAnimEnd:
        // Only counts the animations that have ended; leaving the state is decided elsewhere.
        ++d.statePhase;
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateLocoTargetedIdle::Exit(StateContext*, const StateMessage&) {
    // Shares the heading, permission and playback clean-up with the leap, but leaves the strike
    // target and jump kind as they are.
    LeaveTargeted(owner);
}
