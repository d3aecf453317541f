#include "player/states/item_states.h"

#include "objects/physical_objects.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/equipment_slots.h"
#include "player/interaction_contacts.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/reach_slots.h"
#include "player/weapon_state.h"
#include "world/instance/instance_messages.h"

namespace {

constexpr int32_t kPickupReach = 5;
constexpr uint32_t kMessageTaken = 0x800002;
constexpr uint32_t kMessageActivate = 0x800077;
constexpr uint32_t kMessageDone = 0x800078;
// The end of her animation: the engine's own end report and the second
// end code the item states share.
constexpr uint32_t kAnimEnd = 0x8000005, kAnimEndB = 0x8000001;
constexpr uint32_t Pressed(uint32_t action) {
    return 0x80000000u | action;
}
constexpr int32_t kFamilyWeaponA = 0, kFamilyWeaponB = 39;
constexpr int32_t kStateCrouched = 23, kStateSwimming = 21, kStateGroundMove = 33;
// An item this far above her is reached for high.
constexpr float kHighItem = 250.0f;
constexpr uint32_t kMoveFlags = 72;
constexpr uint32_t kFlagsPickingUp = 16, kFlagsWeaponItem = 128;
constexpr uint32_t kWeaponPairAbsorbs = 0x2000000;

bool IsWeaponFamily(const Instance* item) {
    return PHYSOB_IsFamily(item, kFamilyWeaponA) || PHYSOB_IsFamily(item, kFamilyWeaponB);
}

}  // namespace

void PlayerStateSwitchEquipment::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    Instance* target = PLAYER_GetReachSlotInstance(kPickupReach);
    INSTANCE_RefSet(&item, target);
    gPlayerMoveFlags = kMoveFlags;
    gPlayerMotionMode = 3;
    d.contactFlags |= PLAYERSTATUS_HELD_ITEM;
    d.touchFlags |= PLAYERTOUCH_FACE_GROUP;
    PLAYER_SetFlags(kFlagsPickingUp);
    if (d.blend) d.blend->Reset(true);
    const PlayerTuning tuning = g_playerTuningBlock;
    int32_t anim = tuning.Get(kTuningPickUpAnim);
    if ((d.contactFlags & PLAYERSTATUS_IN_WATER) && tuning.Get(kTuningPickUpAnimWater) >= 0)
        anim = tuning.Get(kTuningPickUpAnimWater);
    else if (target && player && target->position.z - player->position.z > kHighItem)
        anim = tuning.Get(kTuningPickUpAnimHigh);
    else if (g_playerStateMachine && g_playerStateMachine->GetHistory(1) == kStateCrouched)
        anim = tuning.Get(kTuningPickUpAnimCrouched);
    // Without an animation of hers to wait for she takes it at once.
    if (player && anim >= 0)
        PLAYER_PlayAnim(player, anim, -1, -1, -1, 0, 0);
    else
        PLAYER_Post(kAnimEnd, 0);
    if (!target) return;
    if (IsWeaponFamily(target)) {
        if (PLAYER_IsWeaponOut() && PLAYER_IsSlotWeaponValid(d.heldSlot)) PLAYER_PutAwayEquipment();
        if (const EquipmentData* weapon = EQUIP_GetWeaponData(target); weapon && uint8_t(weapon->counterKind) != 255)
            PLAYER_SetFlags(kFlagsWeaponItem);
    }
    INSTANCE_Post(target, kMessageActivate, 0);
}

void PlayerStateSwitchEquipment::TakeItem(Instance* target) {
    owner->data.contactFlags &= ~PLAYERSTATUS_HELD_ITEM;
    PLAYER_PickUpItem(owner->instance, target);
}

StateMessage* PlayerStateSwitchEquipment::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* target = INSTANCE_RefGet(&item);
    switch (message->code) {
        case kMessageTaken:
            if (d.contactFlags & PLAYERSTATUS_HELD_ITEM) {
                TakeItem(target);
                if (IsWeaponFamily(target) && d.hudSlot == 0) PLAYER_SelectEquipment(3);
            }
            return nullptr;
        case 0x4000001:
        case 0x4020000:
        case Pressed(83):
        case Pressed(84):
            return nullptr;
        case kAnimEnd:
        case kAnimEndB: {
            PlayerStateMachine* machine = g_playerStateMachine;
            const int32_t next = (d.contactFlags & PLAYERSTATUS_IN_WATER) ? kStateSwimming
                                 : machine && machine->GetHistory(1) == kStateCrouched ? kStateCrouched
                                                                                      : kStateGroundMove;
            PLAYER_SetState(machine, next, message->data);
            if (machine) machine->returnState = -1;
            return nullptr;
        }
        default:
            return message;
    }
}

void PlayerStateSwitchEquipment::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    gPlayerMoveFlags &= ~0x40000000u;
    d.touchFlags &= ~PLAYERTOUCH_FACE_GROUP;
    Instance* target = INSTANCE_RefGet(&item);
    if ((d.contactFlags & PLAYERSTATUS_HELD_ITEM) && target && target->classData) {
        TakeItem(target);
        if (IsWeaponFamily(target) && d.hudSlot == 0) {
            const EquipmentData* weapon = EQUIP_GetWeaponData(target);
            const EquipmentData* data = EQUIP_GetData(target);
            if (!(weapon && (weapon->weaponFlags & kWeaponPairAbsorbs)) && data && data->slot >= 0 && data->slot <= 3)
                PLAYER_SelectEquipment(data->slot);
        }
        INSTANCE_Post(target, kMessageDone, 0);
    }
    // An item gone before it was taken leaves nothing pending.
    d.contactFlags &= ~PLAYERSTATUS_HELD_ITEM;
}
