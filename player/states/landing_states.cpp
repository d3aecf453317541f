/*
 * Runs the player's touchdown after a jump or fall and two states that each play one action
 * animation. The landing works mostly in its Enter: it presses on the carrier, settles fall
 * damage, then sets movement, camera and blend for the ground, while its Process keeps the landing
 * weight current and watches for death. The action animations are driven by messages instead, and
 * animation event 5 moves both of them on. Enter and Exit work in pairs over shared player data,
 * such as the weapon permissions, the face group flag and the upper animation layer, so what one
 * takes the other must give back.
 */
#include "player/states/landing_states.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "audio/sound_groups.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "physics/rigid_body.h"
#include "player/blend/blend_graph.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/markup/path_geometry.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_messages.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_routines.h"
#include "player/player_tuning.h"
#include "player/states/ground_locomotion.h"
#include "player/states/jump_takeoff.h"
#include "player/timed_impulses.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "physics/instance_physics.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kLandMoveFlags = 0x59;
constexpr uint32_t kContactLanded = 0x1000;
constexpr uint32_t kActionMoveFlags = 0x408;
constexpr uint32_t kMoveFlagApex = 0x8;
constexpr int32_t kKindRoll = 19;
constexpr int32_t kKindDodge = 20;
constexpr int32_t kKindLandingHang = 108;
constexpr int32_t kKindStanding = 2;
constexpr int32_t kCarrierPushKind = 4;
constexpr int32_t kHangPayloadKind = 4;
constexpr int32_t kTransitionRoll = 50;
constexpr int32_t kTransitionDodge = 51;
constexpr int32_t kTransitionDodgeLanding = 53;
constexpr int32_t kLandingSet = 8;
constexpr int32_t kLocalDeath = 16;
constexpr int32_t kLocalDrop = 48;
constexpr int32_t kLocalGroundMove = 33;
constexpr int32_t kLocalLedgeHang = 54;

constexpr TuningField<float> kTuningLandPushScale{3356};
constexpr TuningField<float> kTuningLandPushFrames{3360};
constexpr TuningField<int32_t> kTuningLandCarry{84};
constexpr TuningField<float> kTuningDodgeDamageFactor{188};
constexpr TuningField<float> kTuningDodgeLandingTime{192};
constexpr TuningField<int32_t> kTuningFaceGroup{516};
constexpr TuningField<Ptr32<PlayerProxyShape>> kTuningActionShapeA{2568};
constexpr TuningField<Ptr32<PlayerProxyShape>> kTuningActionShapeB{2572};
constexpr TuningField<int16_t> kTuningActionAnimA{2612};
constexpr TuningField<int16_t> kTuningActionAnimA2{2614};
constexpr TuningField<int16_t> kTuningActionAnimB{2616};
constexpr TuningField<int16_t> kTuningActionAnimBFall{2618};
constexpr TuningField<int16_t> kTuningLandingAnim{2832};

const PlayerTuning& Tuning() {
    return g_playerTuningBlock;
}

bool BlendActive(const PlayerData& d) {
    return d.blend && d.blend->active;
}

void SetState(int32_t state, uintptr_t argument) {
    PLAYER_SetState(g_playerStateMachine, state, argument);
}

// Answers for actions 1 to 4 together; the landing uses it to tell a moving jump from a standing
// one.
bool AnyMoveActionDown() {
    for (int32_t action = 1; action <= 4; ++action)
        if (PLAYER_IsActionDown(action)) return true;
    return false;
}

// Her landing presses down on the carrier by her fall speed relative to it.
void PressOnCarrier(PlayerData& d, Instance* player) {
    Instance* carrier = d.carrier;
    if (!carrier || !g_playerStateMachine) return;
    Vector world;
    // Her velocity is kept relative to her heading, so it is turned into the world before the
    // carrier's is taken from it.
    MATH_RotateXY(&world, player->velocity, player->rotation.z);
    if (carrier->physicsBody) {
        const Vector body = PHYS_GetBodyPointVelocity(carrier->physicsBody, player->position);
        world = Vector(world.x - body.x, world.y - body.y, world.z - body.z);
    }
    // Only a relative descent presses. Falling at -30 onto a point moving at -10 leaves -20 and
    // presses; a carrier dropping faster than she does leaves a positive value and gets no push.
    if (world.z >= 0.0f) return;
    const PlayerTuning& t = Tuning();
    const float frames = t.Get(kTuningLandPushFrames);
    // A push spread over no time has no size.
    const float scale = frames > 0.0f ? t.Get(kTuningLandPushScale) / frames * t.Get(kTuningGroundPressWeight) : 0.0f;
    TimedImpulse push{};
    // The push is vertical only and acts at her position. With a push scale of 60 over 6 frames
    // and a press weight of 2 the scale is 20, so a relative speed of -20 gives -400.
    push.Set(kCarrierPushKind, carrier, player, player->position, Vector(0.0f, 0.0f, world.z * scale), frames);
    PLAYER_AddTimedImpulse(g_playerStateMachine->timedImpulses, push);
}

void SetLandingValue(Instance* player, float drop) {
    if (AnimSection* section = PLAYER_BaseSection(player)) section->weightParams[0] = PLAYER_LandingValue(drop);
}

}  // namespace

// A drop of 250 gives 0.25 and one of 1500 is held at 1. Ending higher than the fall began makes
// the drop negative, which gives 0.
float PLAYER_LandingValue(float drop) {
    return fminf(1.0f, fmaxf(0.0f, drop * 0.001f));
}

// --- 5: the landing ---------------------------------------------------------------------

void PlayerStateJumpLand::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const int32_t kind = d.jumpKind;
    // Both releases come before the instance check, so the old path markup and target are let go
    // even when she has no instance.
    PLAYER_ReleasePathMarkup();
    PLAYER_ClearPreviousTarget();
    if (!player) return;
    PressOnCarrier(d, player);

    // Never reached by the jump kinds her tuning has (1 to 26); kept for
    // data that asks for a landing onto markup.
    if (kind == kKindLandingHang) {
        // The hang reads the record through its argument after this frame.
        static NearLedgeResult found;
        // The record outlives this call, so it is emptied first; otherwise a search could start
        // with the result of an earlier landing.
        found = NearLedgeResult{};
        if (PLAYER_FindLandingMarkup(this, &found)) {
            // Catching the markup replaces the landing altogether: the return skips the fall
            // damage and all the ground set-up below.
            gPlayerDeferredState = -1;
            SetState(kLocalLedgeHang, PLAYER_MakeMarkupArgument(kHangPayloadKind, &found));
            return;
        }
    }

    const PlayerTuning& t = Tuning();
    float factor = 1.0f;
    bool dodge = false;
    const bool still = player->velocity.x == 0.0f && player->velocity.y == 0.0f;
    // The scalar must lie above 0 and within the tuned time: with a limit of 10, a value of 4
    // counts, while 0 and 12 do not. A standing jump with no sideways or forward speed is excluded
    // whatever the scalar. Counting changes the damage factor here and the blend transition
    // further down.
    if (!(kind == kKindStanding && still) && d.stateScalar > 0.0f && d.stateScalar <= t.Get(kTuningDodgeLandingTime)) {
        factor = t.Get(kTuningDodgeDamageFactor);
        dodge = true;
    }
    // Positive when she ends below the height where the fall began. The same value feeds the
    // damage and the landing weight.
    const float drop = d.fallStartHeight - player->position.z;
    // A true answer ends Enter at once, so none of the ground set-up below runs. Anything that
    // must happen on such a landing too has to stand above this line.
    if (PLAYER_ApplyFallDamage(drop, factor)) return;

    SOUND_MuteListedGroups(0);
    PLAYER_SetGravity(player, kPhysGravity);
    gPlayerMoveFlags = kLandMoveFlags;
    gPlayerMotionMode = 3;
    d.contactFlags |= kContactLanded;
    if (g_camera.flags & CAMERA_FLAG_TARGET_AIMS) {
        CAMERA_ReleaseTarget(&g_camera, player);
        CAMERA_ClearTargetFlag(&g_camera, player);
    }
    // The carry is written only when the stick is beyond the run threshold; a softer landing
    // leaves both carry values as they were.
    if (d.stickMagnitude > d.runThreshold) {
        d.landCarryValue = float(t.Get(kTuningLandCarry));
        d.landCarryWeight = 1.0f;
    }
    if (PLAYER_IsWeaponOut() && d.heldSlot == 4) PLAYER_SetWeaponState(11);
    SetLandingValue(player, drop);

    if (d.blend) {
        // The jump kind is asked first, so a roll or dodge keeps its own transition even when the
        // timed dodge also applies. A plain landing requests none, but the landing set starts in
        // every case.
        if (kind == kKindRoll)
            d.blend->RequestTransition(kTransitionRoll);
        else if (kind == kKindDodge)
            d.blend->RequestTransition(kTransitionDodge);
        else if (dodge)
            d.blend->RequestTransition(kTransitionDodgeLanding);
        d.blend->StartSet(kLandingSet, true);
    }
    // Without an active blend controller the landing animation is started directly on the base
    // section, and the control mode is set here instead.
    if (!BlendActive(d)) {
        if (AnimSection* section = PLAYER_BaseSection(player)) section->ChangeState(t.Get(kTuningLandingAnim), 0);
        PLAYER_SetControlMode(player, 1);
    }
    // Both permissions last as long as the state; Exit takes them back.
    d.weaponsAllowed = 1;
    d.weaponsAllowedB = 1;
    MSG_Post<kMsgEndAction>(player);
}

void PlayerStateJumpLand::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    // The drop is measured again on each Process, so the weight follows her height if the ground
    // carries her up or down during the landing.
    SetLandingValue(player, d.fallStartHeight - player->position.z);
    // Covers health that runs out while she is landing. The hurt record and any deferred state are
    // cleared before the request for the death state.
    if (d.health <= 0.0f) {
        d.hurtTimer = 0.0f;
        d.hurtKind = 0;
        d.attacker = nullptr;
        gPlayerDeferredState = -1;
        SetState(kLocalDeath, 0);
    }
}

StateMessage* PlayerStateJumpLand::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case MSG_ActionPressed(85):
        // A jump pressed during the landing only picks the kind here: 1 with a move action held, 2
        // without. The message is consumed and no state is requested.
        d.jumpKind = AnyMoveActionDown() ? 1 : 2;
        return nullptr;
    case kMsgAnimEnd:
        // The end of the animation changes no state by itself; it raises a condition on the blend
        // controller, which has the landing in hand.
        if (BlendActive(d)) d.blend->conditions |= kCondAnimMayEnd;
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateJumpLand::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // The permissions are withdrawn before the instance check, so they never outlast the state.
    d.weaponsAllowed = 0;
    d.weaponsAllowedB = 0;
    if (!player) return;
    // Leaves her with zero velocity under normal gravity, so nothing of the fall passes into the
    // next state through the instance.
    PLAYER_LaunchWithVelocity(player, kPhysGravity, 0.0f, 0.0f, 0.0f);
    PLAYER_EndUpperBodyAnim(player);
}

// --- 13: the first action animation -----------------------------------------------------

void PlayerStateActionAnimA::Enter(StateContext*, const StateMessage& message) {
    const PlayerTuning& t = Tuning();
    PLAYER_SetCollisionProxyShape(t.Get(kTuningActionShapeA).Get());
    Instance* player = owner->instance;
    if (!player) return;
    // The face group flag is cleared for the length of the animation. A release of action 83 or 84
    // can set it early, and Exit sets it in any case.
    INSTANCE_ClearFaceGroupFlag(player, t.Get(kTuningFaceGroup));
    AnimSection* section = PLAYER_BaseSection(player);
    // She leaves on the end of the queue her state starts: an action that
    // starts none, or one that never ends, is over at once.
    if (!section || !section->ChangeState(message.data == 1 ? t.Get(kTuningActionAnimA2) : t.Get(kTuningActionAnimA), 0) ||
        !PLAYER_PlaysToAnEnd(section))
        PLAYER_Post<kMsgPlayerAnimQueueEnd>(-1);
    PLAYER_SetUpperLayerActive(false);
}

StateMessage* PlayerStateActionAnimA::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgAnimEvent5:
        SetState(kLocalGroundMove, 0);
        return nullptr;
    case MSG_ActionReleased(83):
    case MSG_ActionReleased(84):
        // Each action has its own timer: 83 resets the first and 84 the second.
        d.stateTimers[message->code == MSG_ActionReleased(83) ? 0 : 1] = 0.0f;
        if (player) INSTANCE_SetFaceGroupFlag(player, Tuning().Get(kTuningFaceGroup));
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateActionAnimA::Exit(StateContext*, const StateMessage&) {
    Instance* player = owner->instance;
    if (!player) return;
    INSTANCE_SetFaceGroupFlag(player, Tuning().Get(kTuningFaceGroup));
    PLAYER_SetUpperLayerActive(true);
}

// --- 14: the second action animation ----------------------------------------------------

void PlayerStateActionAnimB::Enter(StateContext*, const StateMessage&) {
    const PlayerTuning& t = Tuning();
    PLAYER_SetCollisionProxyShape(t.Get(kTuningActionShapeB).Get());
    gPlayerMoveFlags |= kActionMoveFlags;
    gPlayerMotionMode = 3;
    // The phase records whether event 5 has already come, so it has to start at 0 for the fall
    // animation to be reached.
    owner->data.statePhase = 0;
    Instance* player = owner->instance;
    if (!player) return;
    if (AnimSection* section = PLAYER_BaseSection(player)) section->ChangeState(t.Get(kTuningActionAnimB), 0);
    // Stops her in place; only the w component is carried over.
    player->velocity = Vector(0.0f, 0.0f, 0.0f, player->velocity.w);
    PLAYER_SetUpperLayerActive(false);
}

StateMessage* PlayerStateActionAnimB::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgNoGround:
        return nullptr;
    case kMsgGroundPlain:
        // The flags raised by Enter include this bit, so ground contact leads to the drop unless
        // the bit has been cleared since.
        if (gPlayerMoveFlags & kMoveFlagApex) SetState(kLocalDrop, 1);
        return nullptr;
    case kMsgAnimEvent5:
        // Only the first event 5 starts the fall animation and gravity; repeats are consumed
        // without restarting them.
        if (d.statePhase == 0) {
            gPlayerMotionMode = 10;
            if (player) {
                if (AnimSection* section = PLAYER_BaseSection(player))
                    section->ChangeState(Tuning().Get(kTuningActionAnimBFall), 0);
                PLAYER_SetGravity(player, kPhysGravity);
            }
            d.statePhase = 1;
        }
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateActionAnimB::Exit(StateContext*, const StateMessage&) {
    // Takes back only 0x400 of the 0x408 that Enter raised; the 0x8 bit is left as it stands for
    // the next state.
    gPlayerMoveFlags &= ~0x400u;
    if (owner->instance) PLAYER_SetUpperLayerActive(true);
}
