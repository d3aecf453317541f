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

uint8_t gEquipmentFadeRefresh = 0;

namespace {

constexpr uint32_t kStepDone = 0x100000;
constexpr uint32_t kLevelEvent = 0x40027;
constexpr uint32_t kDamage = 0x1000000;
constexpr uint32_t kHideCarried = 0x40079;
constexpr uint32_t kShowCarried = 0x4007a;
constexpr int32_t kHeadControllerType = 14;
constexpr float kHeadBlendBack = 300.0f;
constexpr int32_t kStateGroundMove = 33;
constexpr int32_t kJumpKindStanding = 2;

// The fade last handed to the equipment, and the eye the camera looks from.
float s_equipmentFade = 0.0f;
Vector s_eyePoint{};

// Her three head controllers, by the segments her tuning names.
const TuningField<int32_t> kHeadControllers[] = {kTuningSegment516, kTuningSegment512, kTuningSegment500};

AnimSection* BaseSection(const Instance* player) {
    return player && player->anim && player->anim->count > 0 ? &player->anim->sections[0] : nullptr;
}

void SetEquipmentFade(float value) {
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
        CAMERA_SetEyePoint(player, &s_eyePoint);
        CAMERA_HoldLook();
    }
    if (AnimSection* section = BaseSection(player))
        for (TuningField<int32_t> field : kHeadControllers)
            section->ActivateController(g_playerTuningBlock.Get(field), kHeadControllerType);
    if (player) owner->data.savedHeading = player->rotation.z;
    PLAYER_RefreshAimController(owner->data.aimController);
    s_equipmentFade = 0.0f;
    if (player) INSTANCE_Post(player, kHideCarried, 0);
    g_hud.EnterViewOverlay();
}

StateMessage* PlayerStateFirstPersonView::HandleMessage(StateContext*, StateMessage* message) {
    PlayerStateMachine* machine = g_playerStateMachine;
    switch (message->code) {
    case kStepDone:
        PLAYER_SetState(machine, machine && machine->returnState != -1 ? machine->returnState : kStateGroundMove, 0);
        return nullptr;
    case kLevelEvent:
        PLAYER_SetState(machine, kStateGroundMove, 0);
        return message;
    case kDamage: {
        // Hurt by someone else she keeps looking; by nothing or by herself
        // (a fall, a blast of her own) she stops.
        const auto* hit = reinterpret_cast<const HitPayload*>(message->data);
        Instance* source = hit ? hit->source.Get() : nullptr;
        if (!source || source == owner->instance) PLAYER_SetState(machine, kStateGroundMove, 0);
        return message;
    }
    case 0x80000055:
        PLAYER_HolsterNonWeapon(-1);
        PLAYER_StartJump(owner->instance, kJumpKindStanding);
        return nullptr;
    case 0x80000051:
    case 0x80000054:
    case 0x800000d2:
    case 0x800000d5:
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateFirstPersonView::Process(StateContext*, uintptr_t) {
    Instance* player = owner->instance;
    if (player) {
        const float fade = INSTANCE_GetFade(player);
        if (fade != s_equipmentFade) {
            s_equipmentFade = fade;
            SetEquipmentFade(fade);
        }
    }
    // The view ends a frame after the equipment was put away.
    if (!PLAYER_IsWeaponOut()) MSG_QueueAdd(&owner->deferred, kStepDone, 0, 0);
}

void PlayerStateFirstPersonView::Exit(StateContext*, const StateMessage&) {
    Instance* player = owner->instance;
    gEquipmentFadeRefresh = 1;
    CAMERA_CancelOverrideMode();
    if (AnimSection* section = BaseSection(player))
        for (TuningField<int32_t> field : kHeadControllers)
            section->BlendController(g_playerTuningBlock.Get(field), kHeadControllerType, kHeadBlendBack);
    s_equipmentFade = 0.0f;
    SetEquipmentFade(0.0f);
    if (PLAYER_IsWeaponOut()) PLAYER_PutAwayEquipment();
    if (player) INSTANCE_Post(player, kShowCarried, 0);
    g_hud.LeaveViewOverlay();
}
