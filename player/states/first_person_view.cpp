/*
 * Keeps the camera at the player's eyes while her equipment is out, and puts things back when the
 * view ends. Enter takes over her control mode, head controllers and carried objects; Process
 * copies her fade to the equipment and, once no weapon is out, queues kMsgPlayerStepDone, which
 * HandleMessage turns into the change of state. Exit blends the head back, shows the carried
 * objects again and leaves the overlay. Enter, Process and Exit share s_equipmentFade, the last
 * fade handed on.
 */
#include "player/states/first_person_view.h"

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "camera/camera_player_views.h"
#include "player/equipment/equipment.h"
#include "player/motion/control_modes.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/targets/aim_point.h"
#include "player/weapon_state.h"
#include "ui/hud/hud.h"
#include "world/instance/instance_fades.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_catalogue.h"

uint8_t gEquipmentFadeRefresh = 0;

namespace {

constexpr int32_t kHeadControllerType = 14;
constexpr float kHeadBlendBack = 300.0f;
constexpr int32_t kStateGroundMove = 33;
constexpr int32_t kJumpKindStanding = 2;

// The fade last handed to the equipment, and the eye the camera looks from.
float s_equipmentFade = 0.0f;
Vector s_eyePoint{};

// Her three head controllers, by the segments her tuning names.
const TuningField<int32_t> kHeadControllers[] = {kTuningSegment516, kTuningSegment512, kTuningSegment500};

// Null covers a missing player, a player without an animation component and a component with no
// sections, so callers need just one test.
AnimSection* BaseSection(const Instance* player) {
    return player && player->anim && player->anim->count > 0 ? &player->anim->sections[0] : nullptr;
}

void SetEquipmentFade(float value) {
    // A slot can hold two objects, and either may be absent.
    for (int32_t slot = 0; slot < kPlayerEquipmentSlotCount; ++slot)
        for (int32_t second = 0; second < 2; ++second)
            if (Instance* object = PLAYER_GetSlotInstance(slot, second)) object->fade = value;
}

}  // namespace

void PlayerStateFirstPersonView::Enter(StateContext*, const StateMessage&) {
    Instance* player = owner->instance;
    PLAYER_SetControlMode(player, 0);
    gPlayerMoveFlags = 0x48;
    gPlayerMotionMode = 3;
    if (player) {
        // s_eyePoint has static storage, so the address handed over stays valid after Enter
        // returns.
        CAMERA_SetEyePoint(player, &s_eyePoint);
        CAMERA_HoldLook();
    }
    if (AnimSection* section = BaseSection(player))
        for (TuningField<int32_t> field : kHeadControllers)
            section->ActivateController(g_playerTuningBlock.Get(field), kHeadControllerType);
    if (player) owner->data.savedHeading = player->rotation.z;
    PLAYER_RefreshAimController(owner->data.aimController);
    s_equipmentFade = 0.0f;
    if (player) MSG_Post<kMsgHideCarried>(player);
    g_hud.EnterViewOverlay();
}

StateMessage* PlayerStateFirstPersonView::HandleMessage(StateContext*, StateMessage* message) {
    PlayerStateMachine* machine = g_playerStateMachine;
    switch (message->code) {
    case kMsgPlayerStepDone:
        // A returnState of -1 means that no state was kept to go back to; ground movement takes
        // its place.
        PLAYER_SetState(machine, machine && machine->returnState != -1 ? machine->returnState : kStateGroundMove, 0);
        return nullptr;
    case kMsgPlayerLowerHealth:
        PLAYER_SetState(machine, kStateGroundMove, 0);
        // Leaving the view does not consume the message: the loss of health still has to reach
        // whatever handles it next.
        return message;
    case kMsgHit: {
        // Hurt by someone else she keeps looking; by nothing or by herself
        // (a fall, a blast of her own) she stops.
        const HitPayload* hit = MSG_Read<kMsgHit>(*message);
        // A hit whose payload cannot be read counts as having no source, and so ends the view.
        Instance* source = hit ? hit->source.Get() : nullptr;
        if (!source || source == owner->instance) PLAYER_SetState(machine, kStateGroundMove, 0);
        return message;
    }
    case MSG_ActionPressed(85):
        PLAYER_HolsterNonWeapon(-1);
        PLAYER_StartJump(owner->instance, kJumpKindStanding);
        return nullptr;
    // Swallowed here, so nothing beneath this state acts on these presses during the view.
    case MSG_ActionPressed(81):
    case MSG_ActionPressed(84):
    case MSG_ActionPressed(210):
    case MSG_ActionPressed(213):
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateFirstPersonView::Process(StateContext*, uintptr_t) {
    Instance* player = owner->instance;
    if (player) {
        const float fade = INSTANCE_GetFade(player);
        // Written on change only: with the cached value at 0, a fade of 0 writes nothing, 0.5 is
        // written once, and further frames at 0.5 are skipped.
        if (fade != s_equipmentFade) {
            s_equipmentFade = fade;
            SetEquipmentFade(fade);
        }
    }
    // The view ends a frame after the equipment was put away.
    if (!PLAYER_IsWeaponOut()) MSG_QueueAdd<kMsgPlayerStepDone>(&owner->deferred, 0, 0);
}

void PlayerStateFirstPersonView::Exit(StateContext*, const StateMessage&) {
    Instance* player = owner->instance;
    gEquipmentFadeRefresh = 1;
    CAMERA_CancelOverrideMode();
    if (AnimSection* section = BaseSection(player))
        for (TuningField<int32_t> field : kHeadControllers)
            section->BlendController(g_playerTuningBlock.Get(field), kHeadControllerType, kHeadBlendBack);
    s_equipmentFade = 0.0f;
    // Bypasses the comparison in Process, so the equipment is reset whatever fade was last cached.
    SetEquipmentFade(0.0f);
    // A hit or lowered health can end the view with the weapon still out; on the usual way out it
    // is already away.
    if (PLAYER_IsWeaponOut()) PLAYER_PutAwayEquipment();
    if (player) MSG_Post<kMsgShowCarried>(player);
    g_hud.LeaveViewOverlay();
}
