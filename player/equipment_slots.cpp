/*
 * Moves her carried objects between pickups, slots, hands and the saved inventory, and runs the
 * equipment step of each frame. Filling a slot creates an instance, attaches it to its holster
 * segment and shows or hides it; pickups, gifts and the restore build on that or add to what the
 * slot holds. Cycling only records the wanted weapon in hudSlot, and the frame step later brings
 * weaponSlot into line by putting away and drawing. The routines share the player data behind
 * gPlayer, and a flag raised during a rebuild keeps new items hidden.
 */
#include "player/equipment_slots.h"

#include <cstring>

#include "core/game_variables.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "camera/camera_player_views.h"
#include "core/util/little_endian.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/slow_motion.h"
#include "player/states/interaction_actions.h"
#include "player/states/state_routines.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/targets/target_tests.h"
#include "player/weapon_state.h"
#include "ui/hud/fade_groups.h"
#include "ui/hud/hud.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/screen_stack.h"
#include "objects/physical_objects.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/messages/message_catalogue.h"

namespace {

// Her items go with her from unit to unit and are rebuilt, not saved.
constexpr uint32_t kInstanceOwnedFlags2 = INSTANCE_FLAG2_CARRIED | INSTANCE_FLAG2_NOT_SAVED;
constexpr uint32_t kDebugWeaponList = 0x80000;
constexpr uint32_t kDebugUnlimited = 0x10000;
constexpr uint32_t kEventWeaponSelected = 0x100;
constexpr uint32_t kEventHealthUsed = 0x200;
constexpr int32_t kActionAim = 189;
constexpr int32_t kLocalWeaponIdle = 30;
constexpr int32_t kLocalItemSwitch = 9;
constexpr int32_t kLocalMenu = 10;
constexpr int32_t kGroupSlots = 8;
constexpr uint32_t kContactLetGoA = 0x40000, kContactLetGoB = 0x100;

// Set while the inventory is rebuilt: every item created is hidden.
bool s_restoring = false;

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

Instance* SlotObject(int32_t slot, int32_t second = 0) {
    return PLAYER_GetSlotInstance(slot, second);
}

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < kPlayerSlotCount;
}

// Gives -1 without a state machine, which matches none of the states compared with here.
int32_t BaseState() {
    return g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
}

bool ItemsForbidden() {
    return g_playerTuningBlock.Get(kTuningCarryWord) != 0;
}

void AttachTo(Instance* item, int32_t segment) {
    MSG_Post<kMsgAttach>(item, MSG_PushInstancePair(nullptr, 0, 0, Player(), segment));
}

void ShowOrHide(Instance* item, bool hide) {
    if (hide)
        MSG_Post<kMsgPause>(item);
    else
        MSG_Post<kMsgResume>(item);
}

Instance* BirthItem(ObjectData* object) {
    Instance* item = INSTANCE_BirthFromParent(Player(), object, 0, 0);
    // The carried mark also makes PLAYER_CanCollect refuse the object, so she cannot collect what
    // she already has.
    if (item) item->flags2 |= kInstanceOwnedFlags2;
    return item;
}


// A reserve, never beyond its type's maximum.
void SetReserve(int32_t type, int32_t count) {
    // A type of -1 is ignored, so the result of EQUIP_AmmoType can be passed straight in. The
    // count is limited before it is narrowed, so a negative or too large sum cannot wrap.
    if (!gPlayer || type < 0 || type >= kPlayerAmmoTypeCount) return;
    const int32_t most = g_playerTuningBlock.Get(kTuningReserveMaxima).counts[type];
    if (count > most) count = most;
    gPlayer->ammoReserve[type] = uint16_t(count < 0 ? 0 : count);
}

PlayerEquipmentGroup* GroupList(int32_t group, bool* debug) {
    *debug = group == 4 && (g_gameTracker.debugFlags & kDebugWeaponList);
    // Only group 4 has a debug list. The caller needs to know which list it got, because debug
    // entries may name slots that are still empty.
    return *debug ? PLAYER_DebugWeaponGroup() : &gPlayer->groups[group];
}

// Steps around the eight entries: 0 with step -1 gives 7, and 7 with step 1 gives 0. Any other
// result outside the list also falls back to 0, since a negative sum becomes a large unsigned
// number.
int32_t NextIndex(int32_t i, int32_t step) {
    if (i == 0 && step == -1) return kGroupSlots - 1;
    const uint32_t next = uint32_t(i + step);
    return next >= uint32_t(kGroupSlots) ? 0 : int32_t(next);
}

// Fills the slot first when it is empty, so asking for unlimited ammunition also gives the weapon.
void MakeUnlimited(int32_t slot) {
    if (!SlotObject(slot)) PLAYER_SetSlotItem(int8_t(slot), -1, 0);
    PLAYER_SetSlotInfiniteAmmo(slot, 0, true);
}

constexpr int32_t kFamilyOneShot = 38;
constexpr int32_t kOneShotSegment = 7;
// A one-shot pickup answers its heal amount to query 74 and the frames it
// heals over to query 75.
constexpr uint32_t kFadeItemTaken = 9, kFadeWeaponTaken = 10, kFadeNewWeapon = 5;
// The hints the pickups show: one per ammunition type (0 to 8), one per
// weapon by its ammunition (4 on), the health items' and the rest's by slot.
constexpr int32_t kHintWeaponBase = 4, kHintHealthA = 7, kHintHealthB = 8, kHintFirstItem = 9;

PlayerHintLookup s_hintLookup = nullptr;

bool HintShown(int32_t hint) {
    // The mask has 32 bits. A hint outside 0 to 31 counts as not shown, which also keeps the shift
    // in range.
    return hint >= 0 && hint < 32 && (g_playerProgress.hintMask & (1u << hint));
}

}  // namespace

PlayerProgress g_playerProgress;

namespace {
ObjectData* s_toolMarkerObject = nullptr;
}  // namespace

void PLAYER_SetToolMarkerObject(ObjectData* object) {
    s_toolMarkerObject = object;
}

// Creates a marker object at the best category-2 target, first after one delay and then at a
// repeat interval for as long as the target stays the same. The timer counts down with the game's
// time scale.
void PLAYER_UpdateToolTargetMarker() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (!PLAYER_AreWeaponsEnabled()) {
        // The target is forgotten along with the timer, so when weapons are enabled again the same
        // target counts as new and gets the first delay.
        d.toolMarkerTimer = 0.0f;
        d.toolMarkerTarget = InstanceRef{};
        return;
    }
    TargetCandidate* best = PLAYER_GetCategoryBestTarget(2);
    Instance* target = best ? INSTANCE_RefGet(&best->instance) : nullptr;
    if (!target) {
        d.toolMarkerTimer = 0.0f;
        return;
    }
    const PlayerTuning& t = g_playerTuningBlock;
    // A change of target only starts the first delay; the marker comes in a later frame.
    if (target != INSTANCE_RefGet(&d.toolMarkerTarget)) {
        INSTANCE_RefSet(&d.toolMarkerTarget, target);
        d.toolMarkerTimer = t.Get(kTuningToolMarkerFirst);
        return;
    }
    // A timer at 0 means no marker is due, so a first delay of 0 in the tuning shows none for that
    // target.
    if (!(d.toolMarkerTimer > 0.0f)) return;
    // With a delay of 2 and a time multiplier of 1, the first frame leaves 1 and returns, and the
    // second reaches 0 and goes on to create the marker.
    d.toolMarkerTimer -= g_gameTracker.timeMult;
    if (d.toolMarkerTimer > 0.0f) return;
    // Reloaded before the tests below, so a failed attempt waits the repeat interval instead of
    // trying again next frame.
    d.toolMarkerTimer = t.Get(kTuningToolMarkerRepeat);
    Instance* player = Player();
    Vector point(0.0f, 0.0f, 0.0f);
    if (!s_toolMarkerObject || !player || !TARGET_GetCandidatePoint(best, &point)) return;
    Instance* marker = INSTANCE_BirthFromParent(player, s_toolMarkerObject, 0, 0);
    if (!marker) return;
    // Position and matrices are moved together with their previous values, so the marker does not
    // appear to travel from where it was created.
    marker->position = marker->previousPosition = point;
    if (marker->matrices) marker->matrices[0].SetTranslation(point);
    if (marker->previousMatrices) marker->previousMatrices[0].SetTranslation(point);
}

void PLAYER_SetHintLookup(PlayerHintLookup lookup) {
    s_hintLookup = lookup;
}

// Publishes the hint's text and number before the screen is pushed, so the screen finds them set.
// Without a lookup or a text nothing changes and the result is false.
bool PLAYER_ShowHint(int32_t hint) {
    int32_t text = 0;
    if (!s_hintLookup || !s_hintLookup(hint, &text)) return false;
    GAMEVAR_SetCounter(kCounterHintText, int16_t(text));
    GAMEVAR_Set(kVariableHint, float(hint), true);
    UI_PushScreen(kScreenPickupHint, 0);
    return true;
}

void PLAYER_ShowHintOnce(int32_t hint) {
    if (HintShown(hint)) return;
    // Marked before the attempt, so a hint that turns out to have no text counts as shown too.
    if (hint >= 0 && hint < 32) g_playerProgress.hintMask |= 1u << hint;
    PLAYER_ShowHint(hint);
}

// Replaces whatever the slot holds with a new object, holstered on her body. A variant of -1 asks
// for the slot's own object, and a count of 0 keeps the count the item is created with. The old
// objects are removed first, so if the new one cannot be loaded or created the slot stays empty.
void PLAYER_SetSlotItem(int8_t slot, int8_t variant, uint8_t count) {
    if (!gPlayer || !ValidSlot(slot)) return;
    PlayerData& d = *gPlayer;
    if (SlotObject(slot)) {
        // The slot-3 weapon may be in her hand, so its target is released and it is put away
        // before the object goes.
        if (slot == 3 && d.heldSlot == 3) {
            PLAYER_ReleaseWeaponTarget();
            PLAYER_PutAwayEquipment();
        }
        PLAYER_RemoveSlotObjects(slot);
    }
    ObjectData* object = PLAYER_GetEquipmentObject(slot, variant);
    if (!object) return;
    Instance* first = BirthItem(object);
    if (!first) return;
    PLAYER_SetSlotInstance(slot, 0, first);
    if (slot == 0) {
        GAMEVAR_Set(60, 1.0f, true);
        GAMEVAR_Set(61, float(variant), true);
    } else if (slot == 3) {
        GAMEVAR_Set(62, float(variant), true);
    }
    if (const EquipmentData* data = EQUIP_GetData(first)) {
        AttachTo(first, data->holsterSegment);
        // Kind-3 items and health packs are not seen on her body. Other items are hidden only
        // while the tuning forbids carried items or during a rebuild.
        ShowOrHide(first, data->kind == 3 || slot == 5 || slot == 6 || ItemsForbidden() || s_restoring);
        const EquipmentData* weapon = EQUIP_GetWeaponData(first);
        // The second hand's weapon is another instance of the same loaded object, placed on its
        // own holster segment.
        if (weapon && (weapon->weaponFlags & WEAPONFLAG_SECOND_OBJECT)) {
            if (Instance* second = BirthItem(object)) {
                PLAYER_SetSlotInstance(slot, 1, second);
                AttachTo(second, data->secondHolsterSegment);
                ShowOrHide(second, ItemsForbidden());
            }
        } else if (data->slot == d.itemSlot) {
            PLAYER_SetHudItemSlot(d.itemSlot);
        } else {
            g_hud.OnWeaponSelected(int8_t(slot));
            PLAYER_UpdateAmmoGameVariables();
        }
    }
    if (count) MSG_Post<kMsgItemSetCount>(first, int32_t(count));
    // The variant is reset here, so a caller that wants another one recorded must write it after
    // this call, as PLAYER_CycleEquipment does.
    if (slot == 3) d.slot3Variant = 0;
    // The new weapon was shown by its own rule above; this applies the armed slot's display again.
    if (EQUIP_IsWeapon(first)) PLAYER_ShowSlotWeapons(d.weaponSlot);
}

// Gives one item: a filled slot is told to add one, an empty one is filled. Slot 3 is the
// exception, because it can hold different variants: only the same variant adds one, and another
// replaces the weapon.
void PLAYER_GiveItem(int8_t slot, int8_t variant) {
    if (!gPlayer || !ValidSlot(slot)) return;
    Instance* held = SlotObject(slot);
    if (slot == 3 && held) {
        if (variant == gPlayer->slot3Variant)
            MSG_Post<kMsgItemOneMore>(held, 0);
        else
            PLAYER_SetSlotItem(slot, variant, 0);
    } else if (held) {
        MSG_Post<kMsgItemOneMore>(held, 0);
    } else {
        // Slot 0 takes variant 0 whatever the caller asked for.
        PLAYER_SetSlotItem(slot, slot == 0 ? 0 : variant, 0);
    }
    // The first weapon she receives is armed at once; later ones leave her choice alone.
    if (EQUIP_IsWeapon(SlotObject(slot)) && gPlayer->weaponSlot < 0) PLAYER_SelectEquipment(slot);
    if (slot == 5 || slot == 6) HUD_TriggerFadeGroup(9);
    if (slot >= 0 && slot <= 3) HUD_TriggerFadeGroup(10);
}

void PLAYER_GiveItemDebug(int8_t slot, int8_t variant) {
    if (!gPlayer || !ValidSlot(slot)) return;
    PlayerData& d = *gPlayer;
    // Replaces the object even when the slot is filled, unlike PLAYER_GiveItem.
    PLAYER_SetSlotItem(slot, variant, 0);
    if (!SlotObject(slot)) return;
    // The slot-3 weapon is taken up at once unless weapons are out of use
    // now or the slot-0 weapon is in her hand.
    if (slot == 3 && PLAYER_AreWeaponsEnabled() && d.heldSlot != 0) PLAYER_SelectEquipment(3);
    PLAYER_SetSlotInfiniteAmmo(slot, 0, true);
}

// Takes a pickup by one of four ways. A one-shot heals and is attached to her; an ammunition-only
// weapon goes to the reserve; a pickup whose slot already holds its kind is absorbed into that; a
// new weapon becomes the slot's object itself. Hints and event flags come before the slot changes,
// because they depend on whether it was empty.
void PLAYER_PickUpItem(Instance* player, Instance* item) {
    if (!gPlayer || !player || !item || !PLAYER_CanCollect(item, false)) return;
    PlayerData& d = *gPlayer;
    const EquipmentData* data = EQUIP_GetData(item);
    if (!data) {
        // A one-shot pickup heals over time and rides her hand until its
        // own animation ends.
        if (!PHYSOB_IsFamily(item, kFamilyOneShot)) return;
        // Amount and time are added to what is still running, so a second pickup prolongs the
        // healing instead of replacing it.
        d.healAmount += int32_t(MSG_Query<kQueryAmount>(item));
        d.healTime += float(int32_t(MSG_Query<kQueryOneShotTime>(item)));
        // The pickup reads its picker and point first; the record names
        // them again where the attach record keeps its point and holder.
        MSG_Post<kMsgAttach>(item, MSG_PushInstancePair(player, kOneShotSegment, 0, player, kOneShotSegment));
        return;
    }
    const EquipmentData* weapon = EQUIP_GetWeaponData(item);
    const int32_t slot = data->slot;
    if (!ValidSlot(slot)) return;
    if (weapon && (weapon->weaponFlags & WEAPONFLAG_AMMO_ONLY)) {
        // The pickup is absorbed only when rounds were really added; with a full reserve it stays
        // where it is.
        if (PLAYER_CollectAmmoOrItem(PLAYER_GetPlayerObject(player), item)) {
            MSG_Post<kMsgPickupAbsorbed>(item);
            HUD_TriggerFadeGroup(kFadeWeaponTaken);
        }
        PLAYER_ShowHintOnce(EQUIP_AmmoType(weapon));
        return;
    }
    if (weapon) {
        const int32_t type = EQUIP_AmmoType(weapon);
        // Type 2 gives hint 6. A weapon without ammunition keeps -1, which is not moved up to a
        // valid hint number.
        PLAYER_ShowHintOnce(type < 0 ? -1 : type + kHintWeaponBase);
        // A new weapon is always announced, even when its hint was seen.
        if (!SlotObject(slot)) UI_PushScreen(kScreenPickupHint, 0);
        HUD_TriggerFadeGroup(kFadeNewWeapon);
    }
    if (slot == 5 || slot == 6) {
        PLAYER_ShowHintOnce(slot == 5 ? kHintHealthA : kHintHealthB);
        d.eventFlags |= kEventHealthUsed;
    } else if (slot <= 3) {
        d.eventFlags |= kEventWeaponSelected;
    } else if (!weapon) {
        // Slot 8 gives hint 9, which is shown once; the remaining item slots ask for their hint
        // again at each pickup.
        if (slot + 1 == kHintFirstItem)
            PLAYER_ShowHintOnce(slot + 1);
        else
            PLAYER_ShowHint(slot + 1);
    }
    if (!SlotObject(slot) && !weapon) {
        // The slot's own item holds the count; the pickup is absorbed into
        // it below.
        s_restoring = true;
        PLAYER_SetSlotItem(int8_t(slot), -1, 0);
        s_restoring = false;
        // The new item starts from 0, so the collecting below adds only what the pickup gives and
        // not the count it was created with.
        if (Instance* own = SlotObject(slot)) MSG_Post<kMsgItemSetCount>(own, 0);
    }
    if (slot == 5 || slot == 6) HUD_TriggerFadeGroup(kFadeItemTaken);
    if (slot <= 3) HUD_TriggerFadeGroup(kFadeWeaponTaken);
    if (Instance* held = SlotObject(slot)) {
        const EquipmentData* heldData = EQUIP_GetData(held);
        // The same loaded object, or another that names this slot, is merged: a weapon gives its
        // rounds, an item its count. The pickup is absorbed even when nothing more fitted.
        if (held->object == item->object || (heldData && heldData->slot == slot)) {
            PLAYER_CollectAmmoOrItem(PLAYER_GetPlayerObject(player), item);
            MSG_Post<kMsgPickupAbsorbed>(item);
            return;
        }
        // A foreign object in the slot is dropped before the slot is cleared, and the pickup then
        // takes its place.
        MSG_Post<kMsgDrop>(held, nullptr);
        PLAYER_RemoveSlotObjects(slot);
    }
    ShowOrHide(item, data->kind == 3);
    PLAYER_SetSlotInstance(slot, 0, item);
    // An old second object must not stay paired with the new weapon; a new one is created below if
    // the weapon uses two.
    PLAYER_SetSlotInstance(slot, 1, nullptr);
    AttachTo(item, data->holsterSegment);
    if (ItemsForbidden()) ShowOrHide(item, true);
    if (!weapon) {
        if (slot == d.itemSlot) {
            PLAYER_SetHudItemSlot(slot);
        } else {
            g_hud.OnWeaponSelected(int8_t(slot));
            PLAYER_UpdateAmmoGameVariables();
        }
        return;
    }
    item->flags2 |= kInstanceOwnedFlags2;
    // What the weapon held beyond its clip goes to the reserve.
    const int32_t type = EQUIP_AmmoType(weapon);
    const int32_t loaded = EQUIP_Loaded(item);
    // A stated content of 40 with 15 loaded adds 25 to the reserve, up to that type's maximum.
    if (type >= 0 && weapon->statedContent > loaded)
        SetReserve(type, d.ammoReserve[type] + weapon->statedContent - loaded);
    if ((weapon->weaponFlags & WEAPONFLAG_SECOND_OBJECT) && item->object) {
        if (Instance* second = BirthItem(item->object)) {
            PLAYER_SetSlotInstance(slot, 1, second);
            AttachTo(second, data->secondHolsterSegment);
            ShowOrHide(second, ItemsForbidden());
        }
    }
    if (slot == 3) {
        d.slot3Variant = 0;
        GAMEVAR_Set(62, float(weapon->counterKind), true);
    } else if (slot == 0) {
        GAMEVAR_Set(60, 1.0f, true);
        GAMEVAR_Set(61, 0.0f, true);
    }
    // With another weapon armed, that one stays her choice and the new weapon only appears on the
    // display. Otherwise the new one is selected.
    if (d.weaponSlot >= 0 && d.weaponSlot != slot) {
        PLAYER_UpdateWeaponGameVariables();
        g_hud.OnWeaponSelected(int8_t(slot));
        PLAYER_ShowSlotWeapons(d.weaponSlot);
    } else {
        PLAYER_SelectEquipment(slot);
    }
}

// Uses an item, with -1 standing for the one on the display. Health packs and the items from slot
// 8 on only get a use message; the others are taken into her hand through the draw state. An item
// that does not answer the usable query is ignored.
void PLAYER_UseItem(int8_t slot) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (slot == -1) slot = d.itemSlot;
    if (!ValidSlot(slot)) return;
    Instance* item = SlotObject(slot);
    if (!item || MSG_Query<kQueryUsable>(item) == 0) return;
    // A count of 0 ends here unless the debug flag for unlimited items is set; a negative count
    // passes.
    if (MSG_Query<kQueryAmount>(item) == 0 && !(g_gameTracker.debugFlags & kDebugUnlimited)) return;
    if (slot == 5 || slot == 6) {
        d.eventFlags |= kEventHealthUsed;
        MSG_Post<kMsgItemUse>(item, nullptr);
        return;
    }
    if (slot >= 8) {
        MSG_Post<kMsgItemUse>(item, nullptr);
        return;
    }
    const bool weaponOut = PLAYER_IsWeaponOut() && EQUIP_IsWeapon(PLAYER_GetCurrentSlotObject(0));
    // The grapple may bypass this while the weapon target is of family 10; other items must pass
    // the kind-3 test first.
    if (weaponOut && !(slot == kPlayerGrappleSlot && PLAYER_IsWeaponTargetFamily10())) {
        // Only a kind-3 item interrupts a weapon, and only while it can be
        // used; the weapon comes back afterwards.
        if (!PLAYER_IsSlotItemKind3(slot) || !PLAYER_CanUseWeapons()) return;
        PLAYER_PutAwayEquipment();
        d.controlFlags |= PLAYERCTRL_SECOND_IN_USE;
        d.controlFlags &= ~PLAYERCTRL_IN_HANDS;
    } else if (!weaponOut && d.heldSlot != slot && d.heldSlot >= 0) {
        PLAYER_PutAwayEquipment();
    }
    d.controlFlags &= ~WEAPONCTRL_SECOND_HAND;
    if (slot == kPlayerGrappleSlot) {
        // In top states 1 and 2, or with a queued shot, the hold flag is set and no new target is
        // taken. Otherwise the flag is cleared and a category-2 target is held.
        const int32_t top = PLAYER_TopStateIndex();
        if (top == 1 || top == 2 || (d.controlFlags & WEAPONCTRL_TOOL_QUEUED)) {
            d.controlFlags |= PLAYERCTRL_GRAPPLE_HOLDS;
        } else {
            d.controlFlags &= ~PLAYERCTRL_GRAPPLE_HOLDS;
            PLAYER_HoldCategoryTarget(2);
        }
    }
    if (slot != d.itemSlot) g_hud.OnWeaponSelected(int8_t(slot));
    d.controlFlags &= ~WEAPONCTRL_FIRED;
    // The held slot is set before the draw state is entered, so the state starts with the new item
    // and not the one before.
    d.heldSlot = slot;
    PLAYER_SetWeaponState(WEAPON_DRAW);
    PLAYER_UpdateAmmoGameVariables();
}

// Moves the group's cursor to the next entry that can be chosen. For a weapon it changes hudSlot
// and the display but not weaponSlot; PLAYER_UpdateEquipment sees the difference and carries out
// the change. An item becomes the display's item at once.
void PLAYER_CycleEquipment(int8_t group, int8_t step) {
    if (!gPlayer || group < 0 || group > 4) return;
    PlayerData& d = *gPlayer;
    bool debug = false;
    PlayerEquipmentGroup* list = GroupList(group, &debug);
    // A cursor outside the list starts from entry 0 instead of reading past the array.
    const int32_t start = list->cursor >= 0 && list->cursor < kGroupSlots ? list->cursor : 0;
    auto skip = [&](int32_t i) {
        const int32_t s = list->slots[i];
        // In the debug list an empty slot may be chosen, because the slot-3 weapon is created on
        // selection below.
        return s < 0 || (!debug && !SlotObject(s));
    };
    int32_t i = NextIndex(start, step);
    while (skip(i)) {
        // With a step of 1 or -1 the walk meets its start again after at most eight moves, which
        // ends it when no entry can be chosen.
        if (i == start) break;
        i = NextIndex(i, step);
    }
    if (skip(i)) {
        // The walk came round: only an occupied start entry stays.
        if (debug || list->slots[start] < 0 || !SlotObject(list->slots[start])) return;
        i = start;
    }
    const int32_t slot = list->slots[i];
    if (debug && slot == 3) {
        // The variant follows from the place in the debug list: entry 1 is variant 0, entry 4
        // variant 3.
        const int8_t variant = int8_t(i - 1);
        if (!SlotObject(3) || d.slot3Variant != variant) {
            PLAYER_SetSlotItem(3, variant, 0);
            // Written after the call above, which resets it to 0.
            d.slot3Variant = variant;
        }
    }
    list->cursor = i;
    Instance* item = SlotObject(slot);
    if (EQUIP_IsWeapon(item)) {
        // Choosing the weapon already on the display only refreshes the numbers and brings up
        // their groups.
        if (!debug && d.hudSlot == slot) {
            PLAYER_UpdateWeaponGameVariables();
            HUD_TriggerFadeGroup(3);
            HUD_TriggerFadeGroup(1);
        } else {
            d.hudSlot = int8_t(slot);
            g_hud.OnWeaponSelected(int8_t(slot));
            PLAYER_ShowSlotWeapons(slot);
            d.eventFlags |= kEventWeaponSelected;
            PLAYER_UpdateWeaponGameVariables();
        }
    } else if (item) {
        PLAYER_SetHudItemSlot(slot);
    }
}

// Picks the record to restore from: the built-in starting inventory, or the saved header when one
// of its three conditions holds. The cheat variable is applied to the chosen record before it is
// used.
void PLAYER_RestoreInventory() {
    if (!gPlayer) return;
    // The record is copied: the cheats of variable 41 change this game's
    // inventory, never the built-in record or the saved header.
    InventoryRecord record = kStartingInventory;
    const uint8_t* header = g_savedMemoryLive;
    if (header) {
        const bool fromHeader = MENU_GetConditionCallback(21)(0) || LE_GetS16(header, kSaveChapter) != 0 ||
                                LE_GetS16(header, kSaveItemsChapter) != -1;
        if (fromHeader) memcpy(&record, header + kSaveItems, sizeof record);
    }
    if (GAMEVAR_Get(41) != 0.0f) {
        record.flags |= INVENTORY_PAIR1 | INVENTORY_PAIR2;
        record.slot3Variant = 0;
        record.slot1Loaded = record.slot2Loaded = 15;
        record.slot3Loaded = 20;
        record.spare5 = 0;
    }
    PLAYER_RestoreInventoryFrom(record);
}

// Rebuilds all her slots from a record. The reset comes first, then the reserves get their start
// values, and the weapons, items and cheats follow, so a reserve in the record overrides the start
// value of its type.
void PLAYER_RestoreInventoryFrom(const InventoryRecord& record) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    s_restoring = true;
    PLAYER_ResetEquipment();
    const PlayerAmmoTable starts = g_playerTuningBlock.Get(kTuningReserveStarts);
    for (int32_t t = 0; t < kPlayerAmmoTypeCount; ++t) SetReserve(t, starts.counts[t]);
    // The pairs: cartridges split over the hands, the first half rounded
    // down; the reserve goes to the weapon's type, or the slot's own type
    // when the slot stays empty.
    struct Pair {
        uint8_t flag;
        int32_t slot;
        int16_t loaded;
        int16_t reserve;
        int32_t emptyType;
    } pairs[2] = {{INVENTORY_PAIR1, 1, record.slot1Loaded, record.slot1Reserve, 0},
                  {INVENTORY_PAIR2, 2, record.slot2Loaded, record.slot2Reserve, 2}};
    for (const Pair& p : pairs) {
        // A pair whose flag is not set is left out, and its reserve keeps the start value.
        if (!(record.flags & p.flag)) continue;
        PLAYER_SetSlotItem(int8_t(p.slot), -1, 0);
        Instance* first = SlotObject(p.slot);
        const int32_t loaded = p.loaded < 0 ? 0 : p.loaded;
        // 15 rounds become 7 in the first hand and 8 in the second; EQUIP_SetLoaded then limits
        // each to its clip.
        EQUIP_SetLoaded(first, loaded / 2);
        EQUIP_SetLoaded(SlotObject(p.slot, 1), loaded - loaded / 2);
        if (!first)
            SetReserve(p.emptyType, p.reserve);
        else if (const int32_t type = EQUIP_AmmoType(EQUIP_GetWeaponData(first)); type >= 0)
            SetReserve(type, p.reserve);
    }
    GAMEVAR_Set(61, float(record.slot0Variant), true);
    if (record.slot0Variant != -1) {
        PLAYER_SetSlotItem(0, record.slot0Variant, 0);
        // Selected only if the object really came into being.
        if (SlotObject(0)) PLAYER_SelectEquipment(0);
    }
    if (record.flags & INVENTORY_GRAB_TOOL) PLAYER_SetSlotItem(kPlayerGrappleSlot, -1, 0);
    if (SlotObject(kPlayerGrappleSlot))
        PLAYER_SetHudItemSlot(kPlayerGrappleSlot);
    else
        d.itemSlot = -1;
    if (record.flags & INVENTORY_SLOT37) PLAYER_SetSlotItem(37, -1, 0);
    for (int32_t slot = kInventoryFirstCountSlot; slot < kPlayerSlotCount; ++slot) {
        int32_t count = record.counts[slot - kInventoryFirstCountSlot];
        // A count of 0 means the item is not carried, so its slot stays empty.
        if (!count) continue;
        PLAYER_SetSlotItem(int8_t(slot), -1, 0);
        Instance* item = SlotObject(slot);
        const EquipmentData* data = EQUIP_GetData(item);
        // A record may claim more than the slot holds.
        if (data && data->maxCount > 0 && count > data->maxCount) count = data->maxCount;
        if (item) MSG_Post<kMsgItemSetCount>(item, int32_t(count));
    }
    GAMEVAR_Set(62, float(record.slot3Variant), true);
    if (record.slot3Variant != -1) {
        PLAYER_SetSlotItem(3, 0, 0);
        Instance* weapon = SlotObject(3);
        EQUIP_SetLoaded(weapon, record.slot3Loaded);
        // Without the object the rounds go to type 1, the entry the display reads for an empty
        // slot 3.
        const int32_t type = weapon ? EQUIP_AmmoType(EQUIP_GetWeaponData(weapon)) : 1;
        SetReserve(type, record.slot3Reserve);
        if (record.selectSlot3 && weapon) PLAYER_SelectEquipment(3);
    } else {
        SetReserve(1, record.slot3Reserve);
    }
    // Comes after the record's weapons, so a slot they filled keeps its object and only an empty
    // one gets a new weapon.
    if (GAMEVAR_Get(38) != 0.0f) MakeUnlimited(1);
    if (GAMEVAR_Get(45) != 0.0f || GAMEVAR_Get(39) != 0.0f) MakeUnlimited(3);
    if (GAMEVAR_Get(44) != 0.0f || GAMEVAR_Get(40) != 0.0f) MakeUnlimited(2);
    s_restoring = false;
    // Published once at the end, when slots, loaded rounds and reserves are all final.
    PLAYER_UpdateWeaponGameVariables();
    PLAYER_UpdateAmmoGameVariables();
}

bool PLAYER_CanCycleWeapons() {
    return PLAYER_AreWeaponsEnabled();
}

bool PLAYER_IsWeaponInputBlocked() {
    return !gPlayer || !g_playerInputEnabled || !gPlayer->weaponsAllowed || PLAYER_TopStateIndex() == kLocalMenu;
}

bool PLAYER_IsAutomaticWeapon(int32_t slot) {
    const EquipmentData* weapon = ValidSlot(slot) ? EQUIP_GetWeaponData(SlotObject(slot)) : nullptr;
    return weapon && (weapon->weaponFlags & WEAPONFLAG_31);
}

// Puts the armed weapon away when its slot no longer holds a weapon. -1 stands for the armed slot;
// any other slot than the armed one is ignored.
void PLAYER_CheckArmedWeapon(int32_t slot) {
    if (!gPlayer) return;
    if (slot == -1) slot = gPlayer->weaponSlot;
    if (!ValidSlot(slot) || slot != gPlayer->weaponSlot || !PLAYER_IsWeaponOut()) return;
    if (!EQUIP_IsWeapon(SlotObject(slot))) PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
}

namespace {

bool ActionHeld(int32_t action) {
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_HELD);
}

bool Aiming(const PlayerData& d) {
    return d.controlFlags & PLAYERCTRL_AIMING;
}

bool AimOnOrArmed(const PlayerData& d) {
    return d.controlFlags & PLAYERCTRL_SPECIAL_AIMING;
}

// The slot-3 item's fade (its instance's fade with the style byte beside
// it) while she looks through the aim view: it goes with the camera's aim
// blend while slot 0 is her weapon, is gone while another weapon is, and
// comes and goes with its own draw and put-away. Outside the view it is
// always seen. A divisor of 0 or less leaves the fade as it is.
void UpdateSlot3Fade(const PlayerData& d, const Instance* player) {
    Instance* item = PLAYER_GetSlotInstance(3, 0);
    if (!item) return;
    item->fadeMode = 0;
    if (BaseState() != kLocalWeaponIdle) {
        item->fade = 0.0f;
        return;
    }
    const float e = float(CAMERA_GetAimBlendTime(&g_camera));
    if (e > 0.0f) {
        const float divisor = g_playerTuningBlock.Get(kTuningSlot3FadeDivisor);
        // Fade 0 is fully seen and 1 is gone. With a divisor of 10, a blend time of 4 gives 0.6,
        // and at 10 the item is fully seen.
        if (d.weaponSlot == 0 && divisor > 0.0f) item->fade = 1.0f - e / divisor;
        return;
    }
    if (d.weaponSlot != 3) {
        item->fade = 1.0f;
        return;
    }
    if (d.heldSlot != 3) return;
    const AnimSection* upper = PLAYER_UpperSection(player);
    const AnimLayer* layer = upper ? upper->CurrentLayer() : nullptr;
    const float length = layer ? layer->Length() : 0.0f;
    // Without a layer or with a length of 0 the played part counts as 0, which avoids a division
    // by zero.
    const float played = length > 0.0f ? layer->time / length : 0.0f;
    // A quarter of the way through, a draw gives 0.75 and a put-away 0.25: the item appears with
    // the one and vanishes with the other.
    item->fade = d.weaponState == WEAPON_DRAW ? 1.0f - played : d.weaponState == WEAPON_PUT_AWAY ? played : 0.0f;
}

bool UpperAnimFinished(Instance* player) {
    const PlayerAnimLayers& l = gPlayer->animLayers;
    // Without an upper animation of either sort there is nothing to end, so the end is not asked
    // about.
    return (l.upperIndex >= 0 || l.upperForeign >= 0) && PLAYER_UpperAnimEnded(player);
}

// Targeting mode 0: aim while the aim key is held (or her state or the
// slow-motion camera wants it), arm the aim while nothing is there to aim
// at, and put a ready weapon away once nothing holds it out.
void UpdateAimMode0(PlayerData& d) {
    const int32_t top = PLAYER_TopStateIndex();
    // The weapon idle rules out this kind of aim. Otherwise the held key, top state 24 or 31, or
    // control flag 29 is enough.
    const bool wantAim = BaseState() != kLocalWeaponIdle &&
                         (ActionHeld(kActionAim) || top == 24 || top == 31 || (d.controlFlags & PLAYERCTRL_29));
    // Released before a new aim can begin, so letting go of the key also ends an aim that was only
    // armed.
    if (AimOnOrArmed(d) && !wantAim) PLAYER_ReleaseWeaponTarget();
    if (!Aiming(d) && wantAim && PLAYER_CanCycleWeapons()) {
        TargetRecord* target = PLAYER_SelectWeaponTarget();
        TargetCandidate* candidate = PLAYER_GetCategoryBestTarget(0);
        if (target || candidate) {
            // The category-0 candidate is made the target before the aim begins; a weapon target
            // alone is enough to start as well.
            if (candidate) PLAYER_SelectCategoryTarget(0, candidate);
            PLAYER_BeginAim();
        } else {
            d.controlFlags |= PLAYERCTRL_AIM_ARMED;
        }
    }
    // Tested after the steps above, so an aim begun or armed in this frame already keeps the
    // weapon out.
    if (!AimOnOrArmed(d) && d.weaponHoldTimer <= 0.0f && BaseState() != kLocalWeaponIdle &&
        d.weaponState == WEAPON_READY)
        PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
}

void UpdateAimOtherModes(PlayerData& d) {
    const int32_t top = PLAYER_TopStateIndex();
    // Mode 1 lets go when the key is up, but not before weapon timer B has reached 0.
    if (d.targetingMode == 1 && top != 24 && top != 31 && !(d.controlFlags & PLAYERCTRL_29) && AimOnOrArmed(d) &&
        !ActionHeld(kActionAim) && d.weaponTimerB == 0.0f)
        PLAYER_ReleaseWeaponTarget();
    if (d.targetingMode == 3 && (d.controlFlags & PLAYERCTRL_AIM_ARMED) && d.weaponHoldTimer <= 0.0f)
        PLAYER_ReleaseWeaponTarget();
    if (d.weaponState == WEAPON_READY && (d.controlFlags & PLAYERCTRL_AIM_MARKER)) PLAYER_ReleaseWeaponTarget();
    // An aim without a target ends, except in mode 2 while the target is locked.
    if (Aiming(d) && !PLAYER_SelectWeaponTarget() &&
        !(d.targetingMode == 2 && (d.controlFlags & PLAYERCTRL_LOCKED)))
        PLAYER_EndAim();
    // A queued grapple shot also keeps a ready weapon out.
    if (!AimOnOrArmed(d) && BaseState() != kLocalWeaponIdle && !(d.controlFlags & WEAPONCTRL_TOOL_QUEUED) &&
        d.weaponState == WEAPON_READY)
        PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
}

}  // namespace

// Runs the equipment for one frame. Aim and weapon choice are settled first, then targets are
// scanned and the aim point follows from them, and only after that are queued shots, finished
// animations and draws handled. Later steps read flags that earlier ones set, so the order
// matters. In the menu state nothing runs.
void PLAYER_UpdateEquipment(Instance* player) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (PLAYER_TopStateIndex() == kLocalMenu) return;
    if (d.health <= 0.0f) {
        // The state tests make this happen once: in later frames the weapon is already being put
        // away or gone.
        if (d.heldSlot >= 0 && d.weaponState != WEAPON_NONE && d.weaponState != WEAPON_PUT_AWAY)
            PLAYER_PutAwayEquipment();
        return;
    }
    // Compared by equality: only these two contact words alone let go.
    if (AimOnOrArmed(d) && (d.contactFlags == kContactLetGoA || d.contactFlags == kContactLetGoB)) {
        PLAYER_ReleaseWeaponTarget();
        PLAYER_PutAwayEquipment();
    }
    if (d.targetingMode == 0)
        UpdateAimMode0(d);
    else
        UpdateAimOtherModes(d);
    // A change of weapon takes several frames. With slot 0 armed and 3 wanted, the weapon in her
    // hand is first put away; once the state is none, slot 3 is selected. With an item from slot 4
    // on in hand, the selection is made at once.
    if (d.weaponSlot != d.hudSlot && d.hudSlot >= 0 && PLAYER_CanUseWeapons()) {
        if (d.heldSlot > 3 || d.weaponState == WEAPON_NONE) {
            PLAYER_SelectEquipment(d.hudSlot);
        } else if (d.weaponState != WEAPON_PUT_AWAY) {
            PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
        }
    }
    // Cleared before this frame's animation end is reported further down, so a mark from the last
    // frame is not taken for a new one.
    d.controlFlags &= ~WEAPONCTRL_ANIM_DONE;
    if (d.aimController) d.aimController->Update();
    PLAYER_ScanAllTargets(g_playerTargets, g_gameTracker.timeMult);
    PLAYER_UpdateTargeting();
    PLAYER_UpdateAimPoint(false);
    if ((d.controlFlags & WEAPONCTRL_TOOL_QUEUED) && d.toolShotDelay <= 0.0f) {
        // The queue flag is still set during this call, because PLAYER_UseItem reads it to decide
        // that the grapple holds; it is cleared afterwards.
        PLAYER_UseItem(kPlayerGrappleSlot);
        d.controlFlags &= ~WEAPONCTRL_TOOL_QUEUED;
    }
    if (player && UpperAnimFinished(player)) PLAYER_OnWeaponAnimDone(player);
    if (d.weaponState == WEAPON_NONE && d.weaponSlot >= 0 &&
        (BaseState() == kLocalWeaponIdle || (AimOnOrArmed(d) && BaseState() != kLocalItemSwitch))) {
        // Display and held slot are both set to the armed one, so the mismatch test above does not
        // start putting the weapon away again next frame.
        d.hudSlot = d.weaponSlot;
        d.heldSlot = d.weaponSlot;
        PLAYER_SetWeaponState(WEAPON_DRAW);
    }
    PLAYER_AdvanceWeaponPhase();
    PLAYER_UpdatePickupPrompt();
    if (PLAYER_GetGrabbedObject()) PLAYER_CheckHookedObjectLine(g_playerStateMachine ? g_playerStateMachine->owner : nullptr);
    PLAYER_UpdateWeaponInput();
    // An impact notice plays its sound at most once a frame.
    d.lastImpactId = 0;
    PLAYER_UpdateSlowMotion();
    UpdateSlot3Fade(d, player);
    PLAYER_UpdateToolTargetMarker();
}
