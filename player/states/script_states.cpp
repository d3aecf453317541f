/*
 * Runs the player while a level script controls her, and the stance in which she aims a weapon.
 * PLAYER_ScriptControl begins and ends the script's hold; in between, local 10 takes the level's
 * events and local 11 walks her to a point, then posts her a step-done message that brings 10
 * back. What these two do not handle themselves goes to PLAYER_HandleScriptEvent, where null means
 * consumed. They share stateFlag: it must be 1 before one changes to the other, or Exit drops
 * forcedDraw. The weapon stance, local 30, stands apart from this exchange.
 */
#include "player/states/script_states.h"

#include <cmath>
#include <cstdio>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "platform/host/host.h"
#include "player/blend/interpo_blend.h"
#include "objects/projectiles/projectile.h"
#include "player/equipment/equipment.h"
#include "player/look/look_at.h"
#include "player/markup/path_geometry.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "player/world/water_level.h"
#include "player/targets/aim_point.h"
#include "player/weapon_state.h"
#include "world/eventcode/hud_services.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/statemachine/state_messages.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"


namespace {

constexpr int32_t kStateScript = 10, kStateScriptMove = 11, kStateSwimming = 21, kStateGroundMove = 33;
constexpr int32_t kUseAnim = 68, kStepAnim = 135;
// The states assign these sets whole instead of adding bits. 0x40020208 contains the value 8, so
// kMoveFlagFloat is on from the start of local 10, but not 0x1000, so entering drops
// kMoveFlagLink. The stance's 72 is 64 + 8 and has the float flag as well.
constexpr uint32_t kMoveFlagsScript = 0x40020208, kMoveFlagLink = 0x1000, kMoveFlagFloat = 8;
constexpr uint32_t kMoveFlagsStance = 72;
constexpr uint32_t kToolKept = 0x2000;
constexpr int32_t kToolSlot = 4;
constexpr int32_t kReturnTransition = 999;
constexpr float kHurtAfterScript = 30.0f;
constexpr int32_t kHurtKindScript = 7;
constexpr float kShownFade = 4096.0f;


// The walk also passes this when it goes back to local 10, whose Enter takes a nonzero payload as
// the cue for kUseAnim. Taking her over passes 0 and so starts no animation.
uintptr_t GroundMovePayload() {
    return MSG_Word(MSG_PushInstanceInts(nullptr, 0, -1));
}

// Only the record's place and size are checked, not its contents, so T must be the type that
// belongs to the message's code.
template <class T>
const T* Payload(const StateMessage* message) {
    return static_cast<const T*>(PLAYER_ScriptPayload(message->data, sizeof(T), message->code));
}

void PlayFullBody(Instance* player, int32_t anim, int32_t start, int32_t blend) {
    if (player) PLAYER_PlayAnim(player, anim, start, blend, -1, 0, 0);
}

// Takes back both flags that kMsgLookAt sets; lookTargetPoint keeps its last value.
void ClearLink(PlayerData& d) {
    d.touchFlags &= ~PLAYERTOUCH_LOOK_TARGET;
    gPlayerMoveFlags &= ~kMoveFlagLink;
}

// These key presses are consumed with no effect under script control, so nothing beneath the
// script states acts on them. The default case adds the run from 93 to 97, both ends included.
bool PressedSwallowed(uint32_t code) {
    switch (code) {
        case MSG_ActionPressed(83):
        case MSG_ActionPressed(84):
        case MSG_ActionPressed(210):
        case MSG_ActionPressed(211):
        case MSG_ActionPressed(212):
            return true;
        default:
            return code >= MSG_ActionPressed(93) && code <= MSG_ActionPressed(97);
    }
}

// The state to go back to: the machine's return state, else ground
// movement; the deferred request goes.
void BackToReturnState() {
    // Without a machine the deferred request is left standing. Otherwise it is cleared after the
    // state change, so a request made during the change goes too.
    PlayerStateMachine* machine = g_playerStateMachine;
    if (!machine) return;
    const int32_t next = machine->returnState != -1 ? machine->returnState : kStateGroundMove;
    PLAYER_SetState(machine, next, 0);
    gPlayerDeferredState = -1;
}

// Whether the volume she is in is deep enough to swim where she stands.
bool DeepInWater(Instance* player, const PlayerData& d) {
    // Outside a water volume the depth is not tested and the answer is no. The probe mode is bit
    // 18 of contactFlags as 0 or 1, and only the PLAYERWATER_DEEP bit of the result counts, so
    // shallower water also gives no.
    if (!player || !d.waterVolume) return false;
    const PlayerTuning& t = g_playerTuningBlock;
    PlayerWaterStatus status{};
    status.probeMode = int16_t((d.contactFlags >> 18) & 1);
    status.bands[0] = t.Get(kTuningWaterBand1);
    status.bands[1] = t.Get(kTuningWaterBand2);
    status.bands[2] = t.Get(kTuningWaterBand3);
    status.bands[3] = t.Get(kTuningWaterBand4);
    status.verticalSpeed = d.contactNormal.z;
    return (PLAYER_TestWaterDepth(player, &status, 1) & PLAYERWATER_DEEP) != 0;
}

}  // namespace

// Zero means no payload and gives null without a warning. The sum is tested for wrapping because a
// wrapped end would be a small number and pass the limit test. A record may end exactly at the
// limit: 16 bytes at limit - 16 are accepted, at limit - 15 refused.
const void* PLAYER_ScriptPayload(uintptr_t data, size_t size, uint32_t code) {
    if (!data) return nullptr;
    if (data < 0x10000 || data + size < data || data + size > HOST_LowLimit()) {
        char line[128];
        snprintf(line, sizeof line, "WARNING: level event 0x%X: payload %#lx is no record of %zu bytes; ignored\n", code,
                 static_cast<unsigned long>(data), size);
        HOST_DebugOutput(line);
        return nullptr;
    }
    return reinterpret_cast<const void*>(data);
}

// Here data only answers yes or no; the record behind it is not read. returnState becomes 10 on
// taking over, so a state that ends by going to the return state, as the weapon stance does on a
// step-done, comes back under the script. Handing her back sets it to ground movement again.
void PLAYER_ScriptControl(PlayerObject* owner, PlayerStateMachine* machine, uintptr_t data) {
    if (!owner || !machine) return;
    PlayerData& d = owner->data;
    if (data) {
        if (d.blend) d.blend->Reset(true);
        machine->returnState = kStateScript;
        machine->SetState(owner, kStateScript, 0);
        // Whatever waits was meant for the state she left; the drain under
        // way reads its queue afresh, so it simply finds it empty.
        MSG_QueueClear(&owner->pending);
        // Both queues are emptied after the state change, so what was queued during the change
        // goes as well.
        MSG_QueueClear(&owner->deferred);
        if (const int32_t text = EVENT_GetHudText(); text != -1) EVENT_ClearHudText(text, text, text, text);
        return;
    }
    // The reset has to come before the request, so that the transition is asked of a blend already
    // cleared.
    if (d.blend) {
        d.blend->Reset(true);
        d.blend->RequestTransition(kReturnTransition);
    }
    ClearLink(d);
    machine->returnState = kStateGroundMove;
    // Into the water only where she stands deep in a water volume.
    if (DeepInWater(owner->instance, d))
        PLAYER_SetState(machine, kStateSwimming, 0);
    else
        PLAYER_SetState(machine, kStateGroundMove, GroundMovePayload());
    MSG_QueueClear(&owner->pending);
    MSG_QueueClear(&owner->deferred);
    // Set on handing her back only; taking her over leaves both fields as they were.
    d.hurtTimer = kHurtAfterScript;
    d.hurtKind = kHurtKindScript;
}

// Returns null for a consumed event and the message itself for one the caller should pass on. An
// event it knows is consumed even when its record cannot be read or she has no instance, so it
// does not travel on to the states beneath.
StateMessage* PLAYER_HandleScriptEvent(PlayerObject* owner, StateMessage* message) {
    if (!owner) return message;
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const uint32_t code = message->code;
    switch (code) {
        case kMsgAnimRequest:
            if (const AnimRequestRecord* r = MSG_Read<kMsgAnimRequest>(*message)) {
                Instance* target = EVENT_Instance(r->instance.Get(), "play another's animation");
                Instance* source = EVENT_Instance(r->other.Get(), "play another's animation");
                // The target plays a row that belongs to the source, so both instances must be
                // found; with one missing nothing plays.
                if (target && source)
                    INSTANCE_PlayAnimOfOther(target, source, r->row, r->startFrame, r->blendFrames, r->mode);
            }
            return nullptr;
        case kMsgSetPosition:
            if (const Vector* r = MSG_Read<kMsgSetPosition>(*message); r && player)
                INSTANCE_DropPlayerToGround(player, Vector(r->x, r->y, r->z));
            return nullptr;
        case kMsgSetRotation:
            // Only z is taken from the record. Her x and y rotation stay as they are.
            if (const Vector* r = MSG_Read<kMsgSetRotation>(*message); r && player)
                INSTANCE_SetRotation(player, Vector(player->rotation.x, player->rotation.y, r->z));
            return nullptr;
        case kMsgScriptControl:
        case kMsgScriptControlB:
            PLAYER_ScriptControl(owner, g_playerStateMachine, message->data);
            return nullptr;
        case kMsgLookAt:
            if (const Vector* r = MSG_Read<kMsgLookAt>(*message)) {
                d.lookTargetPoint = Vector(r->x, r->y, r->z, 0.0f);
                d.touchFlags |= PLAYERTOUCH_LOOK_TARGET;
                gPlayerMoveFlags |= kMoveFlagLink;
            }
            return nullptr;
        case kMsgFadeOut:
        case kMsgFadeIn:
            if (player) player->fade = 0.0f;
            return nullptr;
        // On and off are a pair: on goes with motion mode 0, off with mode 3, and both set
        // kPhysGravity. kMsgFloat further down raises the flag alone and leaves mode and gravity
        // untouched.
        case kMsgFloatOn:
            if (player) PLAYER_SetGravity(player, kPhysGravity);
            gPlayerMotionMode = 0;
            gPlayerMoveFlags |= kMoveFlagFloat;
            return nullptr;
        case kMsgFloatOff:
            if (player) PLAYER_SetGravity(player, kPhysGravity);
            gPlayerMoveFlags &= ~kMoveFlagFloat;
            gPlayerMotionMode = 3;
            return nullptr;
        case kMsgDrawWeapons:
            // forcedDraw outlasts this event. It stays 1 until a holster event, or until a script
            // state is left with stateFlag 0.
            d.forcedDraw = 1;
            PLAYER_DrawWeaponsToHands(d.itemSlot);
            return nullptr;
        case kMsgHolsterWeapons:
            d.forcedDraw = 0;
            PLAYER_HolsterWeapons();
            return nullptr;
        case kMsgMoveX:
        case kMsgMoveY:
        case kMsgMoveZ:
            if (player) {
                // The amount is scaled by the frame's time factor and added straight to one world
                // axis: 6 at a factor of 0.5 moves her by 3. One event moves her once, so a steady
                // motion needs an event each frame.
                const float by = float(MSG_ReadAny<kMsgMoveX, kMsgMoveY, kMsgMoveZ>(*message)) * g_gameTracker.timeMult;
                float* axis = code == kMsgMoveX ? &player->position.x : code == kMsgMoveY ? &player->position.y
                                                                                      : &player->position.z;
                *axis += by;
            }
            return nullptr;
        case kMsgFloat:
            gPlayerMoveFlags |= kMoveFlagFloat;
            return nullptr;
        case kMsgPlayAnimRow:
            if (const AnimRowRequest* r = MSG_Read<kMsgPlayAnimRow>(*message); r && player)
                PLAYER_PlayAnim(player, r->row, r->startFrame, r->blendFrames, r->mode, 0, 0);
            return nullptr;
        // Consumed with no effect: hits, knock-backs, steep ground and finished animations do not
        // reach the states beneath while the script has her.
        case kMsgHit:
        case kMsgSecondaryHit:
        case kMsgGroundSteep:
        case kMsgAnimEnd:
        case kMsgLook:
        case kMsgKnockBack:
            return nullptr;
        default:
            return PressedSwallowed(code) ? nullptr : message;
    }
}

// --- Under the level's control ----------------------------------------------------

void PlayerStateLevelScript::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // From here on 0 means that leaving this state ends the script's hold. The move and step
    // events raise it just before they change to the walk.
    d.stateFlag = 0;
    if (message.data) PlayFullBody(player, kUseAnim, -1, -1);
    gPlayerMoveFlags = kMoveFlagsScript;
    d.contactFlags = 1;
    gPlayerMotionMode = 3;
    if (player) {
        // Mode 0 holds until an event chooses another: 5 for kMsgScriptTurnTo, 4 for
        // kMsgScriptFacePoint.
        PLAYER_SetControlMode(player, 0);
        PLAYER_SetGravity(player, kPhysGravity);
    }
    // Her own movement profile: what a stance left in place would steer
    // her scripted walk.
    d.moveProfile = d.activeMoveProfile = g_playerTuningBlock.Get(kTuningMoveProfileUsual).Get();
    if (d.blend && d.blend->active) d.blend->Reset(true);
    // The script turns her head as it likes; the look waits for the end.
    PLAYER_StopHeadLook(&g_playerHeadLook, 1);
    // What she was busy with is let go here: the weapon target, the focus, equipment that is out,
    // and the hook on an object she has grabbed.
    PLAYER_ReleaseWeaponTarget();
    PLAYER_CancelFocus();
    if (d.weaponState != 0) PLAYER_PutAwayEquipment();
    if (Instance* hook = PLAYER_GetGrabbedObject()) PHYSOB_RemoveHook(hook);
}

void PlayerStateLevelScript::Process(StateContext*, uintptr_t) {
    // The result is dropped here; the walk uses the same call's result as her stride.
    if (owner->instance) PLAYER_UpdateRootDrive(owner->instance);
}

StateMessage* PlayerStateLevelScript::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
        case kMsgScriptTurnTo:
            if (const Vector* r = MSG_Read<kMsgScriptTurnTo>(*message)) {
                // Only z is stored, for control mode 5. kMsgScriptFacePoint stores x, y and z for
                // mode 4 and keeps the old w.
                d.turnPoint.z = r->z;
                if (player) PLAYER_SetControlMode(player, 5);
            }
            return nullptr;
        case kMsgLookAtEnd:
            ClearLink(d);
            return nullptr;
        case kMsgScriptUse: {
            const Instance* held = PLAYER_GetHeldWeaponObject(0);
            // The blend is 255 when the held weapon's fade is exactly kShownFade, else 3, which is
            // also the value when she holds none.
            PlayFullBody(player, kUseAnim, -1, held && held->fade == kShownFade ? 255 : 3);
            PLAYER_ReleasePathMarkup();
            PLAYER_ClearPreviousTarget();
            return nullptr;
        }
        case kMsgScriptStep:
            // A step plays its animation and then goes the way of a move. Without a record the
            // walk is entered with payload 0, and its Enter keeps the scriptMoveTarget already
            // there.
            PlayFullBody(player, kStepAnim, 0, 4);
            [[fallthrough]];
        case kMsgScriptMoveTo:
            // The walk's target is the move's record; a step has none.
            d.stateFlag = 1;
            if (g_playerStateMachine)
                PLAYER_SetState(g_playerStateMachine, kStateScriptMove,
                                reinterpret_cast<uintptr_t>(MSG_Read<kMsgScriptMoveTo>(*message)));
            return nullptr;
        // Losing the ground changes nothing here, whereas the walk answers the same message with
        // motion mode 0 and gravity from the data.
        case kMsgNoGround:
            return nullptr;
        case kMsgScriptFacePoint:
            if (const Vector* r = MSG_Read<kMsgScriptFacePoint>(*message)) {
                d.turnPoint = Vector(r->x, r->y, r->z, d.turnPoint.w);
                if (player) PLAYER_SetControlMode(player, 4);
            }
            return nullptr;
        case kMsgTurnRate:
            // The rate travels as the message's value, not as a record, so there is no null to
            // test for.
            d.turnRate = float(MSG_Read<kMsgTurnRate>(*message));
            return nullptr;
        default:
            return PLAYER_HandleScriptEvent(owner, message);
    }
}

void PlayerStateLevelScript::Exit(StateContext*, const StateMessage&) {
    // With stateFlag 1 she is only passing to the walk, and a draw the script forced has to last
    // through that. With 0 she leaves script control and the forced draw ends.
    if (!owner->data.stateFlag) owner->data.forcedDraw = 0;
    if (owner->instance) PLAYER_EndUpperBodyAnim(owner->instance);
    // The look is released for whoever starts it next, and left off.
    PLAYER_StartHeadLook(&g_playerHeadLook, true);
    PLAYER_StopHeadLook(&g_playerHeadLook, 0);
}

// --- Walking to a point -------------------------------------------------------------

void PlayerStateLevelScriptMove::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    d.stateFlag = 0;
    // Entered with the walk's record (0x4000c).
    if (const Vector* r = Payload<Vector>(&message)) d.scriptMoveTarget = Vector(r->x, r->y, r->z);
    // Done with or without a new record, so a step that brought none turns her to the target of
    // the walk before.
    PLAYER_FaceTowards(player, d.scriptMoveTarget);
    gPlayerMotionMode = 3;
    if (player) PLAYER_SetControlMode(player, 0);
    d.contactFlags = 0x1000000;
}

void PlayerStateLevelScriptMove::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    // Her stride this frame: the root drive's speed while a walking
    // animation drives her, else how far her root segment lies from where
    // she stands; a slower frame covers more of it, so the radius is per
    // frame.
    float step = PLAYER_UpdateRootDrive(player);
    const Matrix* root = step == 0.0f ? INSTANCE_SegmentMatrixAt(player, 0, nullptr) : nullptr;
    if (root) {
        const float dx = root->m[3][0] - player->position.x, dy = root->m[3][1] - player->position.y,
                    dz = root->m[3][2] - player->position.z;
        step = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const float factor = g_gameTracker.timeMult;
    if (factor != 1.0f && factor != 0.0f) step /= factor;
    const float tx = d.scriptMoveTarget.x - player->position.x, ty = d.scriptMoveTarget.y - player->position.y,
                tz = d.scriptMoveTarget.z - player->position.z;
    // A stride of 12 at a factor of 2 becomes 6, so she has arrived when closer than 24, height
    // included. A stride of 0 gives a radius of 0, which the strict test cannot meet, so she does
    // not arrive on such a frame. Arrival is only posted; HandleMessage makes the state change.
    if (std::sqrt(tx * tx + ty * ty + tz * tz) < 4.0f * step)
        MSG_Post<kMsgPlayerStepDone>(player, 0);
    else
        PLAYER_FaceTowards(player, d.scriptMoveTarget);
}

StateMessage* PlayerStateLevelScriptMove::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
        case kMsgNoGround:
            gPlayerMotionMode = 0;
            PLAYER_SetGravityFromData();
            return nullptr;
        case kMsgHit:
        case kMsgSecondaryHit:
        // The water status is consumed here in addition to the hits and knock-backs that the
        // shared handler would consume anyway.
        case kMsgWaterStatus:
        case kMsgKnockBack:
            return nullptr;
        // Being placed somewhere ends the walk. The shared handler moves her first, then the
        // step-done case takes her back to local 10, so the old target no longer pulls at her.
        case kMsgSetPosition:
            PLAYER_HandleScriptEvent(owner, message);
            [[fallthrough]];
        case kMsgPlayerStepDone:
            d.stateFlag = 1;
            if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, kStateScript, GroundMovePayload());
            return nullptr;
        case kMsgScriptStep:
            PlayFullBody(player, kStepAnim, 0, 4);
            [[fallthrough]];
        case kMsgScriptMoveTo:
            // A new target replaces the old one without entering the state again. The next Process
            // measures the distance to it and turns her.
            if (const Vector* r = MSG_Read<kMsgScriptMoveTo>(*message)) d.scriptMoveTarget = Vector(r->x, r->y, r->z);
            return nullptr;
        default:
            return PLAYER_HandleScriptEvent(owner, message);
    }
}

void PlayerStateLevelScriptMove::Exit(StateContext*, const StateMessage&) {
    // The same rule as in local 10: stateFlag is 1 when she goes back to it, and the forced draw
    // is kept.
    if (!owner->data.stateFlag) owner->data.forcedDraw = 0;
    if (owner->instance) PLAYER_EndUpperBodyAnim(owner->instance);
}

// --- The weapon stance ---------------------------------------------------------------

void PlayerStateWeaponIdle::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // Exit undoes part of this: CAMERA_CancelAimMode answers CAMERA_HoldAim, and both weapon
    // permissions return to 0. A new way out of the stance must therefore go through a state
    // change.
    gPlayerMoveFlags = kMoveFlagsStance;
    if (!PLAYER_TestControlFlag21()) gPlayerMotionMode = 3;
    d.toolObject = nullptr;
    CAMERA_HoldAim();
    PLAYER_RefreshAimController(d.aimController);
    if (owner->instance) d.savedHeading = owner->instance->rotation.z;
    d.weaponsAllowed = 1;
    d.weaponInputAllowed = 1;
}

void PlayerStateWeaponIdle::Process(StateContext*, uintptr_t) {
    // Copied each frame so that turnPoint keeps up while the manual aim point moves.
    owner->data.turnPoint = owner->data.manualAimPoint;
}

StateMessage* PlayerStateWeaponIdle::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
        case kMsgPlayerStepDone:
            BackToReturnState();
            return nullptr;
        case kMsgHit: {
            const HitPayload* hit = MSG_Read<kMsgHit>(*message);
            // A blow from someone is the attack states' business; only a
            // hurt from the world reaches her here.
            if (hit && !hit->source.Get() && (g_gameTracker.gameFlags & kGameFlagHealthActive)) {
                // Damage is applied before the state change, and the deferred request is left
                // alone, unlike on a step-done. A hit with a source, or one while health is not
                // active, is consumed: she takes no damage and stays in the stance.
                PLAYER_ApplyDamage(hit->amount, hit->kind, hit);
                PlayerStateMachine* machine = g_playerStateMachine;
                if (machine)
                    PLAYER_SetState(machine, machine->returnState != -1 ? machine->returnState : kStateGroundMove, 0);
            }
            return nullptr;
        }
        case MSG_ActionPressed(188):
        case MSG_ActionPressed(189):
        case MSG_ActionPressed(191):
            // These keys lead to ground movement whatever the return state is, so under a script
            // they do not take her back to local 10.
            if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, kStateGroundMove, 0);
            gPlayerDeferredState = -1;
            return nullptr;
        default:
            return message;
    }
}

void PlayerStateWeaponIdle::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    CAMERA_CancelAimMode();
    d.weaponsAllowed = 0;
    d.weaponInputAllowed = 0;
    // The tool stays hers if she holds slot 4 or controlFlags has 0x2000; otherwise the pointer is
    // cleared.
    if (d.heldSlot != kToolSlot && !(d.controlFlags & kToolKept)) d.toolObject = nullptr;
    // The blend is given the heading she has on leaving, in place of the turn it had during the
    // stance.
    if (d.blend && owner->instance) d.blend->SetTurn(owner->instance->rotation.z, 1, false);
}
