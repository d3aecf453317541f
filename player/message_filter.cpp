/*
 * Stands between the player's messages and her states: a message is either returned to be passed
 * on or used up by answering null. On the way it drives weapons, the grab tool, health items, slot
 * visibility, impact sounds and manual targeting. The helpers for single actions follow the same
 * convention, so their result is handed straight back. They share the player's data, above all
 * weapon state, held slot and control flags, and many choices depend on the machine's base state.
 * A second entry point turns the interaction mask into a state change.
 */
#include "player/message_filter.h"

#include "audio/playing_sounds.h"
#include "objects/physical_objects.h"
#include "player/blend/interpo_blend.h"
#include "player/blend/state_pair_table.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/equipment_slots.h"
#include "player/player.h"
#include "player/player_camera.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_routines.h"
#include "player/player_tuning.h"
#include "player/states/jump_flight.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kStateHeldObject = 30;  // holding an object with the grab tool
constexpr int32_t kSlotTool = 4;
constexpr int32_t kSlotHealthA = 5;
constexpr int32_t kSlotHealthB = 6;
constexpr uint32_t kControlQueuedTool = 0x2000;
constexpr uint32_t kControlKeepAimPoint = 0x10000;
constexpr uint32_t kControlToolCaught = 0x1000;
constexpr uint32_t kControlGrappleHolds = 0x800;
constexpr uint32_t kControl29 = 0x20000000;
constexpr int32_t kSoundNone = 0;

PlayerData& Data(PlayerObject* owner) {
    return owner->data;
}

// The -1 given without a machine equals none of the state numbers compared in here, so those tests
// simply fail.
int32_t BaseState() {
    return g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
}

bool ItemsLocked() {
    return g_gameTracker.gameFlags2 & kGameFlag2ItemsLocked;
}

bool Aiming(const PlayerData& d) {
    return d.controlFlags & PLAYERCTRL_AIMING;
}

bool AimArmed(const PlayerData& d) {
    return d.controlFlags & PLAYERCTRL_AIM_ARMED;
}

// Weapon input is read only while a state hands it out.
bool WeaponInputBlocked(const PlayerData& d) {
    return !d.weaponInputAllowed;
}

// Where a finished fire cycle goes: on aiming, else put away.
int32_t AfterFire(const PlayerData& d) {
    // One reason to stay ready is enough. With neither aim flag set and 0.5 left on the hold timer
    // the answer is 2; at 0 it is 11, unless she is in state 30.
    return Aiming(d) || AimArmed(d) || d.weaponHoldTimer > 0.0f || BaseState() == kStateHeldObject ? 2 : 11;
}

const PlayerTuning& Tuning() {
    return g_playerTuningBlock;
}

// Hides or shows both objects of a slot.
void SetSlotShown(int32_t slot, bool shown) {
    for (int32_t second = 0; second < 2; ++second) {
        Instance* object = PLAYER_GetSlotInstance(slot, second);
        if (!object) continue;
        if (shown)
            object->flags &= ~INSTANCE_FLAG_HIDDEN;
        else
            object->flags |= INSTANCE_FLAG_HIDDEN;
    }
}

// Asked only by the show messages. Hiding goes ahead regardless, so while this holds, items can be
// hidden by message but not shown again.
bool ShownItemsForbidden() {
    return Tuning().Get(kTuningCarryWord) != 0;
}

void SetAllShown(bool shown) {
    for (int32_t slot = 0; slot < kPlayerEquipmentSlotCount; ++slot) {
        // The health slots and kind 3 items keep their visibility when everything is switched at
        // once. A message that names one slot can still reach them.
        if (slot == kSlotHealthA || slot == kSlotHealthB || PLAYER_IsSlotItemKind3(slot)) continue;
        SetSlotShown(slot, shown);
    }
}

// The grab tool's use in local state 30, from its object test on.
PlayerMessage* ToolInHeldState(PlayerData& d) {
    Instance* held = d.toolObject;
    const auto live = [held](int32_t category) {
        const TargetCandidate* c = held ? PLAYER_FindTargetCandidate(held, category) : nullptr;
        return c && c->IsValid();
    };
    // The object must be a valid candidate in category 3 or 8, and toolReach must be strictly
    // below the tuned value. A reach equal to it, or no object, leads to the ordinary use further
    // down.
    if (held && (live(3) || live(8)) && d.toolReach < Tuning().Get(kTuningToolReach)) {
        // The tool isn't used at once: the weapon goes to state 11, and the queued flag and the
        // delay are left in the player's data for later.
        PLAYER_SetWeaponState(11);
        d.controlFlags |= kControlQueuedTool;
        d.toolShotDelay = Tuning().Get(kTuningToolDelay);
        d.jumpKind = 1;
        if (d.blend) d.blend->RequestTransition(2);
        d.controlFlags |= kControlKeepAimPoint;
        return nullptr;
    }
    // Whatever is in hand is put away before the tool is taken up.
    PLAYER_PutAwayEquipment();
    PLAYER_UseItem(kSlotTool);
    d.controlFlags |= kControlKeepAimPoint;
    return nullptr;
}

PlayerMessage* UseSelectedItem(PlayerData& d, PlayerMessage* message) {
    const int32_t slot = d.itemSlot;
    if (slot < 0 || !PLAYER_GetSlotInstance(slot, 0) || !PLAYER_CanUseWeapons()) return message;
    // With no aim and no held object, the item is used only while no weapon is out. Otherwise the
    // press goes on to the states.
    if (!Aiming(d) && !AimArmed(d) && BaseState() != kStateHeldObject) {
        if (PLAYER_IsWeaponOut()) return message;
        PLAYER_UseItem(int8_t(slot));
        return nullptr;
    }
    // Kind 3 items can be used even while she aims or holds an object.
    if (PLAYER_IsSlotItemKind3(slot)) {
        PLAYER_UseItem(int8_t(slot));
        return nullptr;
    }
    if (BaseState() == kStateHeldObject && slot == kSlotTool) {
        d.controlFlags |= kControlKeepAimPoint;
        return ToolInHeldState(d);
    }
    // Other items do nothing while she aims or holds an object, yet the press is used up so that
    // no state acts on it.
    return nullptr;
}

PlayerMessage* UseTool(PlayerData& d, PlayerMessage* message) {
    // Tested first, so a press under the lock is used up, while the conditions that fail below
    // pass it on.
    if (ItemsLocked()) return nullptr;
    Instance* tool = PLAYER_GetSlotInstance(kSlotTool, 0);
    const int32_t base = BaseState();
    if (!tool || !PLAYER_CanUseWeapons() || MSG_Query<kQueryUsable>(tool) == 0 || base == 3 || base == 52)
        return message;
    if (base == kStateHeldObject) {
        // In state 30 the press is used up either way; blocked input only keeps the tool from
        // acting.
        if (WeaponInputBlocked(d)) return nullptr;
        return ToolInHeldState(d);
    }
    if (PLAYER_IsWeaponOut()) {
        Instance* target = PLAYER_GetWeaponTargetInstance();
        // With a weapon out, the tool is taken up only for a weapon target of family 10. Another
        // target, or none, sends the press on to the states.
        if (!(target && PHYSOB_IsFamily(target, 10))) return message;
    }
    PLAYER_UseItem(kSlotTool);
    return nullptr;
}

PlayerMessage* AimToggle(PlayerData& d, PlayerMessage* message) {
    if (d.targetingMode < 1 || d.targetingMode > 3) return message;
    if (!PLAYER_AreWeaponsEnabled()) return nullptr;
    const int32_t base = BaseState();
    // These states and the control bit let the press through with the aim untouched, whereas
    // disabled weapons use it up.
    if (base == 24 || base == 31 || (d.controlFlags & kControl29)) return message;
    if (Aiming(d) || AimArmed(d)) {
        PLAYER_ReleaseWeaponTarget();
        return message;
    }
    if (base != kStateHeldObject) PLAYER_EndAim();
    return message;
}

PlayerMessage* UseHealthItem(PlayerData& d, int32_t slot, PlayerMessage* message) {
    if (ItemsLocked()) return nullptr;
    // Health must be strictly below the maximum: at 100 of 100 the item is kept and the press goes
    // on, at 99 it is used.
    if (!PLAYER_GetSlotInstance(slot, 0) || BaseState() == 10 || !(d.health < PLAYER_GetMaxHealth())) return message;
    PLAYER_UseItem(int8_t(slot));
    return nullptr;
}

PlayerMessage* ToolCaught(PlayerObject* owner, PlayerData& d, PlayerMessage* message) {
    if (d.interactBlock) return message;
    // The flags and the tool object change before the weapon test, so they are updated even when
    // the tool is no longer held in weapon state 8.
    d.controlFlags |= kControlToolCaught;
    d.controlFlags &= ~kControlKeepAimPoint;
    d.toolObject = nullptr;
    if (!(d.heldSlot == kSlotTool && d.weaponState == 8)) return nullptr;
    Instance* object = MSG_Read<kMsgProjHooked>(*message);
    const auto fall = [&]() {
        // Copied before state 2 is entered, so the instance's motion is already in the player's
        // data when that state starts.
        if (owner->instance) d.velocity = owner->instance->velocity;
        PLAYER_SetState(g_playerStateMachine, 2, 0);
        PLAYER_SetWeaponState(11);
    };
    if (!object) {
        fall();
        return nullptr;
    }
    if (!PLAYER_GetSlotInstance(kSlotTool, 0)) {
        PLAYER_SetWeaponState(0);
        return nullptr;
    }
    if (d.controlFlags & kControlGrappleHolds) {
        // Weapon state 9 and state 59 are taken only once the rope is attached. A failure ends the
        // same way as a notice with no object, in state 2.
        if (PLAYER_AttachGrappleRope(owner)) {
            PLAYER_SetWeaponState(9);
            PLAYER_SetState(g_playerStateMachine, 59, 0);
        } else {
            fall();
        }
        return nullptr;
    }
    // Without the holding flag only the weapon state moves on, and her own state stays as it is.
    PLAYER_SetWeaponState(9);
    return nullptr;
}

}  // namespace

// Codes without a case, and calls with a null owner or message, get the message back unchanged. A
// new case has to decide between returning it, so the states see it, and null, which ends it here.
PlayerMessage* PLAYER_FilterMessage(PlayerObject* owner, PlayerMessage* message) {
    if (!owner || !message) return message;
    PlayerData& d = Data(owner);
    switch (message->code) {
    case MSG_ActionPressed(0x55):
        if (d.weaponState == 6 || d.weaponState == 7)
            PLAYER_SetWeaponState(Aiming(d) || AimArmed(d) || d.weaponHoldTimer > 0.0f ||
                                          BaseState() == kStateHeldObject
                                      ? 2
                                      : 11);
        return message;
    case MSG_ActionPressed(0x5f):
    case MSG_ActionPressed(0x60):
    case MSG_ActionPressed(0x61):
        // Weapon state 8 is the one ToolCaught waits in and 9 the one it moves to. During both,
        // these actions are kept from the states.
        return d.weaponState == 8 || d.weaponState == 9 ? nullptr : message;
    case MSG_ActionPressed(0x62):
        return UseSelectedItem(d, message);
    case MSG_ActionPressed(0xbc):
        HUD_TriggerFadeGroups({1, 17, 3, 4, 5});
        return message;
    case MSG_ActionPressed(0xbd):
        return AimToggle(d, message);
    case MSG_ActionReleased(0xbd): {
        const int32_t base = BaseState();
        // Letting go ends the aim only in mode 1 and only with no weapon target. In modes 2 and 3
        // the release changes nothing here.
        if (d.targetingMode == 1 && base != 24 && base != 31 && !(d.controlFlags & kControl29) && Aiming(d) &&
            !PLAYER_GetWeaponTargetInstance())
            PLAYER_ReleaseWeaponTarget();
        return message;
    }
    case MSG_ActionPressed(0xd2):
        return UseTool(d, message);
    case MSG_ActionPressed(0xd3):
        return UseHealthItem(d, kSlotHealthA, message);
    case MSG_ActionPressed(0xd4):
        return UseHealthItem(d, kSlotHealthB, message);
    case MSG_ActionPressed(0xd5): {
        const InterpoBlend* blend = d.blend;
        // A current set of 0 is kept out of the state pair lookup and counts as not holding an
        // object.
        const bool heldSet = blend && blend->currentSet != 0 && PLAYER_StatePairLocalState(blend->currentSet) == kStateHeldObject;
        return ItemsLocked() || heldSet ? nullptr : message;
    }
    case MSG_ActionPressed(0xe7):
        d.hurtFlash = 1;
        return nullptr;
    case kMsgStick:
        // Comes first, so in state 30 the stick doesn't end weapon state 7.
        if (BaseState() == kStateHeldObject) return nullptr;
        if (d.weaponState == 7) PLAYER_SetWeaponState(AfterFire(d));
        return message;
    case kMsgPlayerPlayAnim: {
        const PlayerAnimRequest* request = MSG_Read<kMsgPlayerPlayAnim>(*message);
        // Option 1 alone doesn't use up the request: the weapon code must also claim it, or the
        // states get it.
        if (request && request->option == 1 && PLAYER_OnWeaponAnimDone(owner->instance)) return nullptr;
        return message;
    }
    case kMsgPartnerAnswer:
        // The aim record keeps no companion word for its target: the notice
        // has nowhere to go, and the states never see it.
        return nullptr;
    case kMsgHideSlot:
        // The slot number comes from the message, so it is checked against the slot count. One out
        // of range is used up without effect.
        if (const int32_t slot = MSG_Read<kMsgHideSlot>(*message); slot >= 0 && slot < kPlayerEquipmentSlotCount)
            SetSlotShown(slot, false);
        return nullptr;
    case kMsgShowSlot:
        if (const int32_t slot = MSG_Read<kMsgShowSlot>(*message);
            slot >= 0 && slot < kPlayerEquipmentSlotCount && !ShownItemsForbidden())
            SetSlotShown(slot, true);
        return nullptr;
    case kMsgHideCarried:
        SetAllShown(false);
        return nullptr;
    case kMsgShowCarried:
        if (!ShownItemsForbidden()) SetAllShown(true);
        return nullptr;
    case kMsgProjHooked:
        return ToolCaught(owner, d, message);
    case kMsgLetGo:
        // Only a held tool needs its weapon state changed; the states get the message in both
        // cases.
        if (d.heldSlot == kSlotTool) PLAYER_SetWeaponState(11);
        return message;
    case kMsgItemUse:
        PLAYER_FireWeapon();
        return nullptr;
    case kMsgShotLanded:
        return nullptr;
    case kMsgShotAtPlayer: {
        // {the weapon, where its shot struck}: one impact sound a frame for
        // each weapon, at the impact.
        const InstanceVectorPayload* notice = MSG_Read<kMsgShotAtPlayer>(*message);
        const int32_t sound = Tuning().Get(kTuningImpactSound);
        const int32_t id = notice ? int32_t(notice->instance.Raw()) : 0;
        // The id is stored only when a sound plays, and an immediate repeat is silent: notices
        // from weapons A, A, B give two sounds.
        if (notice && sound != kSoundNone && id != d.lastImpactId) {
            d.lastImpactId = id;
            SOUND_PlayAtPosition(notice->vector, sound);
        }
        return nullptr;
    }
    case kMsgTargetLost: {
        // {the category, its lost candidate}: category 0's names a target
        // record.
        const TargetLostNotice* lost = MSG_Read<kMsgTargetLost>(*message);
        // For other categories the target stays null and the test below fails, so their candidate
        // isn't read as a target record.
        TargetRecord* target = lost && lost->index == 0 ? lost->candidate.Get() : nullptr;
        Instance* instance = target ? INSTANCE_RefGet(&target->instance) : nullptr;
        if (d.aimController && d.aimController->IsActive() && instance &&
            (MSG_Query<kQueryKind>(instance) & 0x200)) {
            d.manualTargetTime = float(Tuning().Get(kTuningHitManualTime));
            // The lost target becomes the manual one, with the same part, for the tuned time set
            // just above.
            PLAYER_SetManualTarget(instance, nullptr, target->part);
        }
        return nullptr;
    }
    default:
        return message;
    }
}

// True means a state was entered. Bits are tried in a fixed order and the first that applies wins:
// a mask of 0x108 leads to state 7 or 8, but with interactionKind 3 or 11 its low bit is passed
// over and it leads to 63.
bool PLAYER_StartInteraction(PlayerObject* owner) {
    if (!owner) return false;
    PlayerData& d = owner->data;
    PlayerStateMachine* machine = g_playerStateMachine;
    // Bit 7 of the interaction lock refuses every interaction.
    if (d.interactionLock & 0x80) return false;
    // A non-weapon item in use keeps her hands busy.
    if (d.heldSlot >= 0 && d.weaponState != 0 && d.weaponState != 11) {
        // An actual weapon doesn't refuse the interaction, since the entry step below puts it
        // away.
        Instance* object = PLAYER_GetSlotInstance(d.heldSlot, 0);
        if (object && !EQUIP_GetWeaponData(object)) return false;
    }
    // A set interactBlock lifts the need for allowed weapon input instead of refusing.
    if (!d.interactBlock && WeaponInputBlocked(d)) return false;
    const uint32_t mask = d.interactionMask;
    // The state changes first, then the weapon target is dropped and the equipment put away. The
    // pickup branch sets its state directly and so leaves both alone.
    const auto enter = [&](int32_t state, uintptr_t argument) {
        PLAYER_SetState(machine, state, argument);
        PLAYER_ReleaseWeaponTarget();
        PLAYER_PutAwayEquipment();
        return true;
    };
    if ((mask & 0x8) && d.interactionKind != 3 && d.interactionKind != 11) {
        Instance* target = PLAYER_GetReachSlotInstance(3);
        // An empty reach slot 3 gives state 7, the same as a target of a kind other than 9.
        return enter(target && MSG_Query<kQueryObjectKind>(target) == 9 ? 8 : 7, 0);
    }
    if (mask & (0x10 | 0x2000)) return enter(45, 0);
    if (mask & 0x100) return enter(63, 0);
    if (mask & 0x80) return enter(46, 1);
    if (mask & 0x800000) return enter(44, 0);
    if (mask & 0x4000000) return enter(38, 0);
    if (mask & 0x20) {
        Instance* target = PLAYER_GetReachSlotInstance(5);
        // A pickup that can't be collected ends the search, so the two bits after it are not
        // tried.
        if (!target || !PLAYER_CanCollect(target, true)) return false;
        PLAYER_SetState(machine, 9, 0);
        return true;
    }
    // In water this bit and the next are passed over, and a mask with nothing else ends in false.
    if ((mask & 0x8000000) && !(d.contactFlags & PLAYERSTATUS_IN_WATER)) return enter(60, 0);
    if ((mask & 0x10000000) && !(d.contactFlags & PLAYERSTATUS_IN_WATER)) return enter(61, 0);
    return false;
}
