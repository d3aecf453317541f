/*
 * Keeps the player's equipment slots, pairs of object references in gPlayer, and works out from
 * them what is armed, shown, attached and loaded. Selecting a slot sets weaponSlot, which
 * reloading, weapon range and aiming read, while drawing takes a slot argument and holstering
 * works from heldSlot, so the two slots can differ. Moving an object between hand and holster,
 * pausing it and filling its clip are posted to it as messages; visibility and control flags are
 * written directly. Two control flags carry state between calls: PLAYERCTRL_IN_HANDS ties a draw
 * to its later holstering, and PLAYERCTRL_RELOADED ties a reload to its finish.
 */
#include "player/equipment/equipment.h"

#include <initializer_list>

#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/trace/call_record.h"
#include "core/util/little_endian.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment_data.h"
#include "player/player.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_menu_state.h"
#include "player/player_object.h"
#include "player/player_switch.h"
#include "player/player_tuning.h"
#include "player/weapon_state.h"
#include "ui/hud/hud.h"
#include "ui/menus/menu_tables.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_classes.h"
#include "world/instance/object_names.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

// A bit of the game tracker's debug flags: while it is set, a reload takes nothing from the
// reserve, whatever the weapon's own flags say.
constexpr uint32_t kGlobalUnlimitedAmmo = 0x10000;
constexpr int32_t kActionWeaponSwitch = 189;
constexpr int32_t kWeaponStateNone = 0, kWeaponStateReady = 2, kWeaponStatePutAway = 11;
constexpr int32_t kWeaponIdleState = 30;

// The general object list's row of each puzzle item slot: slot 8 takes row 19.
constexpr int32_t kFirstItemSlot = 8, kFirstItemRow = 19;

// Gives null without a player or for a slot out of range, so callers may pass -1 and test only the
// result.
Instance* Slot(int32_t slot, int32_t second) {
    return PLAYER_GetSlotInstance(slot, second);
}

const EquipmentData* Data(Instance* object) {
    return EQUIP_GetData(object);
}

const EquipmentData* Weapon(Instance* object) {
    return EQUIP_GetWeaponData(object);
}


void Set(int32_t variable, float value) {
    GAMEVAR_Set(variable, value, true);
}

bool TopStateIs10Or11() {
    const int32_t top = PLAYER_TopStateIndex();
    return top == 10 || top == 11;
}

// The player object's word that keeps items off her body.
bool CarryWord() {
    return g_playerTuningBlock.Get(kTuningCarryWord) != 0;
}

// Hand and holster use the same message; only the segment tells them apart.
void Attach(Instance* object, int32_t segment) {
    Instance* player = g_gameTracker.playerInstance;
    MSG_Post<kMsgAttachAlso>(object, MSG_PushInstancePair(nullptr, 0, 0, player, segment));
}

// Null is accepted because a slot's second entry may be empty.
void SetHidden(Instance* object, bool hidden) {
    if (!object) return;
    if (hidden)
        object->flags |= INSTANCE_FLAG_HIDDEN;
    else
        object->flags &= ~INSTANCE_FLAG_HIDDEN;
}

bool SpecialAiming(const PlayerData& d) {
    return d.controlFlags & PLAYERCTRL_SPECIAL_AIMING;
}

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < kPlayerSlotCount;
}

// A slot argument where -1 means the current slot; -1 when neither names
// one.
int32_t SlotOrCurrent(int32_t slot) {
    // Only -1 stands for the held slot. Any other invalid number, such as -2, is not replaced and
    // comes back as -1.
    if (slot == -1) slot = gPlayer ? gPlayer->heldSlot : -1;
    return ValidSlot(slot) ? slot : -1;
}

// The object is fetched before its reference is cleared, as it could not be reached through the
// slot afterwards. The game variables are left alone, so callers refresh those that depend on the
// slot.
void KillSlot(int32_t slot) {
    for (int32_t i = 0; i < 2; ++i) {
        if (Instance* object = Slot(slot, i)) INSTANCE_KillIfAlive(object);
        PLAYER_SetSlotInstance(slot, i, nullptr);
    }
}

void ResetGroup(PlayerEquipmentGroup* group, std::initializer_list<int8_t> slots) {
    // Entries the list does not name stay -1, so an empty list leaves a group without slots. The
    // list must be no longer than the group's array.
    for (int8_t& s : group->slots) s = -1;
    int32_t i = 0;
    for (int8_t s : slots) group->slots[i++] = s;
    group->cursor = 0;
}

// The weapon keys' list in their alternative mode.
PlayerEquipmentGroup s_debugWeaponGroup;

}  // namespace

Instance* PLAYER_GetSlotInstance(int32_t slot, int32_t second) {
    if (!gPlayer || !ValidSlot(slot)) return nullptr;
    return INSTANCE_RefGet(&gPlayer->equipSlots[slot][second ? 1 : 0]);
}

void PLAYER_SetSlotInstance(int32_t slot, int32_t second, Instance* object) {
    if (!gPlayer || !ValidSlot(slot)) return;
    // Any non-zero second picks entry 1. A null object resets the entry to an empty reference.
    InstanceRef& ref = gPlayer->equipSlots[slot][second ? 1 : 0];
    if (object)
        INSTANCE_RefSet(&ref, object);
    else
        ref = InstanceRef{};
}

// --- Heads-up values --------------------------------------------------------------------

int32_t PLAYER_GetWeaponHudFlag() {
    return gPlayer && gPlayer->hudSlot == 3 ? 0 : -1;
}

int32_t PLAYER_GetSingleWeaponAmmo() {
    return EQUIP_Loaded(Slot(3, 0));
}

void PLAYER_SetSingleWeaponAmmo(int32_t rounds) {
    EQUIP_SetLoaded(Slot(3, 0), rounds);
}

int32_t PLAYER_GetSingleWeaponReserve() {
    if (!gPlayer) return 0;
    Instance* object = Slot(3, 0);
    // With the slot empty the count comes from reserve entry 1, so ammunition can be counted
    // before the weapon is there. A weapon whose ammunition type is negative has no reserve and
    // gives 0.
    if (!object) return gPlayer->ammoReserve[1];
    const int32_t type = EQUIP_AmmoType(Data(object));
    return type >= 0 ? gPlayer->ammoReserve[type] : 0;
}

void PLAYER_SetSingleWeaponReserve(int32_t rounds) {
    if (!gPlayer) return;
    Instance* object = Slot(3, 0);
    // Falls back to entry 1 as the getter does, so a value set without the weapon is read back
    // from the same place. The count is kept in 16 bits: 65536 would be stored as 0.
    const int32_t type = object ? EQUIP_AmmoType(Data(object)) : 1;
    if (type >= 0) gPlayer->ammoReserve[type] = uint16_t(rounds);
}

namespace {

int32_t PairAmmo(int32_t slot) {
    Instance* a = Slot(slot, 0);
    Instance* b = Slot(slot, 1);
    // A pair counts only when both objects are there: 12 and 10 rounds give 22, but a lone object
    // gives 0 whatever it holds.
    return a && b ? EQUIP_Loaded(a) + EQUIP_Loaded(b) : 0;
}

// emptyEntry is the reserve entry read while the slot has no first object. Otherwise the first
// object's ammunition type decides for the pair, since both draw on one reserve.
int32_t PairReserve(int32_t slot, int32_t emptyEntry) {
    if (!gPlayer) return 0;
    Instance* object = Slot(slot, 0);
    if (!object) return gPlayer->ammoReserve[emptyEntry];
    const int32_t type = EQUIP_AmmoType(Data(object));
    return type >= 0 ? gPlayer->ammoReserve[type] : 0;
}

}  // namespace

int32_t PLAYER_GetFirstPairAmmo() {
    return PairAmmo(1);
}

int32_t PLAYER_GetFirstPairReserve() {
    return PairReserve(1, 0);
}

int32_t PLAYER_GetSecondPairAmmo() {
    return PairAmmo(2);
}

int32_t PLAYER_GetSecondPairReserve() {
    return PairReserve(2, 2);
}

// --- Selection and slots ----------------------------------------------------------------

void PLAYER_SelectEquipment(int32_t slot) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // A valid slot with nothing in it is refused and the old selection stays. A number out of
    // range is not refused: the next line turns it into -1, which disarms her.
    if (ValidSlot(slot) && !Slot(slot, 0)) return;
    if (slot < -1 || slot >= kPlayerSlotCount) slot = -1;
    // Must come before weaponSlot is written: it compares the old armed slot with the new one to
    // raise the switch request. Called afterwards, it would find them equal for a weapon and raise
    // none.
    PLAYER_ShowSlotWeapons(slot);
    // An object that is not a weapon leaves her unarmed, so weaponSlot is either -1 or a slot
    // whose first object is a weapon at this moment.
    d.weaponSlot = int8_t(slot != -1 && EQUIP_IsWeapon(Slot(slot, 0)) ? slot : -1);
    d.hudSlot = d.weaponSlot;
    d.groups[4].cursor = d.weaponSlot == 3 ? 1 : 0;
    const EquipmentData* armed = d.weaponSlot != -1 ? Data(Slot(d.weaponSlot, 0)) : nullptr;
    // The aim record is armed anew only outside targeting and special aiming, so a selection made
    // during either keeps the present aim value and spread.
    if (d.targetingMode == 0 && !SpecialAiming(d) && armed && d.aimController)
        d.aimController->Set(armed->firstAimValue, armed->initialSpread);
    PLAYER_UpdateWeaponGameVariables();
}

void PLAYER_ShowSlotWeapons(int32_t slot) {
    TRACE_NoteCallf("PLAYER_ShowSlotWeapons %d", slot);
    // Only slots 0 to 2 share this hiding. Slot 3, the items and -1 leave the visibility of all
    // objects as it was.
    if (!gPlayer || slot < 0 || slot > 2) return;
    // Hiding all three pairs first means the previous slot need not be known; the loop below then
    // shows the chosen pair.
    for (int32_t s = 0; s <= 2; ++s)
        for (int32_t i = 0; i < 2; ++i) SetHidden(Slot(s, i), true);
    for (int32_t i = 0; i < 2; ++i) SetHidden(Slot(slot, i), false);
    const uint8_t mode = g_gameTracker.playState;
    const ActionMap* map = PAD_GetActionMap(0);
    const bool held = map && (map->GetAction(kActionWeaponSwitch).flags & ACTION_HELD);
    // The request is raised only while the switch action is held and the slot really changes, so
    // showing the armed slot again asks for nothing.
    if ((mode == 4 || mode == 6) && g_playerInputEnabled && held && gPlayer->weaponSlot != slot)
        gPlayer->weaponSwitchRequest = 1;
}

void PLAYER_SetHudItemSlot(int32_t slot) {
    if (!gPlayer) return;
    // An empty slot is treated like -1 and clears the item slot, unlike PLAYER_SelectEquipment,
    // which keeps the old choice.
    if (slot != -1 && Slot(slot, 0)) {
        gPlayer->itemSlot = int8_t(slot);
        g_hud.OnWeaponSelected(int8_t(slot));
        PLAYER_UpdateAmmoGameVariables();
    } else {
        gPlayer->itemSlot = -1;
    }
}

void PLAYER_RemoveSlotObjects(int32_t slot) {
    if (!gPlayer || !ValidSlot(slot)) return;
    // Both objects go first, so the ammunition variables of slots 4 and up are worked out from the
    // emptied slot. Slots 1 and 2 have no variable to reset here.
    KillSlot(slot);
    if (slot == 3) {
        gPlayer->slot3Variant = -1;
        Set(62, -1.0f);
    } else if (slot == 0) {
        Set(60, 0.0f);
        Set(61, -1.0f);
    } else if (slot >= 4) {
        PLAYER_UpdateAmmoGameVariables();
    }
}

void PLAYER_ResetEquipment() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    Set(60, 0.0f);
    const uint8_t* saved = g_savedMemoryLive;
    // Objects are killed only when live saved memory exists and either the menu condition holds or
    // the saved chapter is not 0. Without saved memory the condition is not asked at all.
    const bool strip = saved && (MENU_GetConditionCallback(21)(0) || LE_GetS16(saved, kSaveChapter) != 0);
    if (strip) {
        KillSlot(4);
        PLAYER_UpdateAmmoGameVariables();
    }
    // The groups are rebuilt whether or not the objects are stripped.
    ResetGroup(&d.groups[0], {4});
    if (strip) {
        KillSlot(5);
        PLAYER_UpdateAmmoGameVariables();
    }
    ResetGroup(&d.groups[1], {5});
    if (strip) {
        KillSlot(6);
        PLAYER_UpdateAmmoGameVariables();
    }
    ResetGroup(&d.groups[2], {6});
    ResetGroup(&d.groups[3], {});
    if (strip) {
        KillSlot(0);
        Set(60, 0.0f);
        Set(61, -1.0f);
        KillSlot(1);
        KillSlot(2);
        PLAYER_RemoveSlotObjects(3);
    }
    ResetGroup(&d.groups[4], {0, 1, 2, 3});
    ResetGroup(&s_debugWeaponGroup, {0, 1, 2, 3, 3, 3, 3});
    // Also runs without stripping: the objects are then not killed, only no longer reachable
    // through the slots. It has to follow the kills above, which find their objects through these
    // references.
    for (int32_t s = 0; s < kPlayerSlotCount; ++s) d.equipSlots[s][0] = d.equipSlots[s][1] = InstanceRef{};
}

ObjectData* PLAYER_GetEquipmentObject(int32_t slot, int32_t variant) {
    const char* name = nullptr;
    switch (slot) {
        case 0:
            // Slot 0 has an object for variant 0 only; any other variant ends in null. The other
            // slots ignore the variant.
            name = variant == 0 ? "handgun_rbweapon" : nullptr;
            break;
        case 1:
            name = "magnum_rbweapon";
            break;
        case 2:
            name = GAMEVAR_Get(44) != 0.0f ? "chrome_uzi_rbweapon" : "uzi_rbweapon";
            break;
        case 3:
            name = GAMEVAR_Get(45) != 0.0f ? "golden_shotgun_rbweapon" : "shotgun_rbweapon";
            break;
        case 4:
            name = "grapple_hook";
            break;
        case 5:
            name = "g_healthpack";
            break;
        case 6:
            name = "g_healthpack_small";
            break;
        default:
            // Slot 10 gives row 10 - 8 + 19 = 21. Slot 7 matches no case and stays without a name,
            // so the result is null.
            if (slot >= kFirstItemSlot && slot < kPlayerSlotCount)
                name = g_namedObjects[slot - kFirstItemSlot + kFirstItemRow].name;
            break;
    }
    // A row the object list does not know has no object.
    const int32_t id = name ? OBJECT_GetIdByName(name) : 0;
    if (id <= 0) return nullptr;
    if (ObjectData* loaded = OBJECT_GetLoadedData(id)) return loaded;
    // Reached only when the object is not loaded yet, so a call can stall the caller. The lookup
    // is then repeated, and its result is returned even if it is null.
    PLAYER_RequestObjectAndWait(id);
    return OBJECT_GetLoadedData(id);
}

Instance* PLAYER_GetCurrentSlotObject(int32_t second) {
    return gPlayer && gPlayer->heldSlot != -1 ? Slot(gPlayer->heldSlot, second) : nullptr;
}

Instance* PLAYER_GetHeldWeaponObject(int32_t second) {
    return gPlayer && (gPlayer->controlFlags & PLAYERCTRL_IN_HANDS) ? PLAYER_GetCurrentSlotObject(second) : nullptr;
}

float PLAYER_GetArmedWeaponRange() {
    if (!gPlayer || gPlayer->weaponSlot == -1) return 0.0f;
    const EquipmentData* data = Data(Slot(gPlayer->weaponSlot, 0));
    return data ? data->effectiveRange : 0.0f;
}

Instance* PLAYER_GetHeldWeapon(int32_t second) {
    Instance* object = PLAYER_GetHeldWeaponObject(second);
    // The weapon test is made on the first object even when the second is asked for, so the pair
    // counts as a weapon by its first member.
    return object && EQUIP_IsWeapon(PLAYER_GetCurrentSlotObject(0)) ? object : nullptr;
}

bool PLAYER_TestControlFlag2() {
    return gPlayer && (gPlayer->controlFlags & PLAYERCTRL_FOCUS);
}

bool PLAYER_TestControlFlag21() {
    return gPlayer && (gPlayer->controlFlags & PLAYERCTRL_LOCKED);
}

bool PLAYER_TestControlFlag29() {
    return gPlayer && (gPlayer->controlFlags & PLAYERCTRL_29);
}

void PLAYER_SetSlotInfiniteAmmo(int32_t slot, int32_t, bool on) {
    for (int32_t i = 0; i < 2; ++i) {
        const EquipmentData* weapon = Weapon(Slot(slot, i));
        if (!weapon) continue;
        // The flag lives in the object's loaded data: every object of the
        // kind shares it.
        uint32_t& flags = const_cast<EquipmentData*>(weapon)->weaponFlags;
        flags = on ? flags | WEAPONFLAG_UNLIMITED : flags & ~WEAPONFLAG_UNLIMITED;
        // Set only when a weapon was found, so an empty slot leaves variable 66 untouched.
        Set(66, on ? 1.0f : 0.0f);
    }
}

// --- Predicates -------------------------------------------------------------------------

bool PLAYER_IsWeaponOut() {
    // A weapon being put away already counts as not out, though heldSlot may still name it.
    return gPlayer && gPlayer->heldSlot != -1 && gPlayer->weaponState != kWeaponStateNone &&
           gPlayer->weaponState != kWeaponStatePutAway;
}

bool PLAYER_IsWeaponOutForHud() {
    return PLAYER_IsWeaponOut() && EQUIP_IsWeapon(PLAYER_GetCurrentSlotObject(0));
}

bool PLAYER_IsArmedWeaponOut() {
    // False once another slot has been armed while the old weapon is still held, because heldSlot
    // and weaponSlot then differ.
    return PLAYER_IsWeaponOut() && !SpecialAiming(*gPlayer) && gPlayer->heldSlot == gPlayer->weaponSlot;
}

bool PLAYER_IsWeaponBusy() {
    // The grapple slot is tested first, so it is not busy even in special aiming.
    if (!gPlayer || gPlayer->heldSlot == kPlayerGrappleSlot) return false;
    const PlayerData& d = *gPlayer;
    if (SpecialAiming(d)) return true;
    const int32_t s = d.weaponState;
    // State 7 counts as busy only while the hold timer is above 0; the other states beside 0 and
    // 11 count regardless of the timer.
    return d.heldSlot != -1 && s != kWeaponStateNone && s != kWeaponStatePutAway &&
           !(s == 7 && d.weaponHoldTimer <= 0.0f);
}

bool PLAYER_AreWeaponsEnabled() {
    return gPlayer && gPlayer->weaponsAllowed != 0 && !(gPlayer->controlFlags & PLAYERCTRL_WEAPONS_BLOCKED);
}

bool PLAYER_CanUseWeapons() {
    if (!PLAYER_AreWeaponsEnabled()) return false;
    const int32_t s = gPlayer->weaponState;
    return !(s == 3 || s == 4 || s == 5 || s == 8 || s == 9 || s == 10);
}

bool PLAYER_IsSlotWeaponValid(int32_t slot) {
    // Here -1 asks about the held slot, not the armed one.
    slot = SlotOrCurrent(slot);
    return slot != -1 && EQUIP_IsWeapon(Slot(slot, 0));
}

bool PLAYER_IsSlotNonWeapon(int32_t slot) {
    slot = SlotOrCurrent(slot);
    Instance* object = slot != -1 ? Slot(slot, 0) : nullptr;
    return object && !EQUIP_IsWeapon(object);
}

bool PLAYER_IsSlotItemKind3(int32_t slot) {
    slot = SlotOrCurrent(slot);
    const EquipmentData* data = slot != -1 ? Data(Slot(slot, 0)) : nullptr;
    return data && data->kind == 3;
}

namespace {

bool ArmedWeaponFlag(uint32_t flag) {
    if (!gPlayer || gPlayer->weaponSlot == -1) return false;
    const EquipmentData* weapon = Weapon(Slot(gPlayer->weaponSlot, 0));
    return weapon && (weapon->weaponFlags & flag);
}

}  // namespace

bool PLAYER_ArmedWeaponTestFlag29() {
    return ArmedWeaponFlag(WEAPONFLAG_29);
}

bool PLAYER_ArmedWeaponTestFlag31() {
    return ArmedWeaponFlag(WEAPONFLAG_31);
}

int32_t PLAYER_UpdateWeaponModeFlags() {
    // The result is -1 when no slot is held and 0 when the held slot is empty; in both cases the
    // two hold bytes keep their old values. Otherwise it is the second byte, 0 or 1.
    if (!gPlayer || gPlayer->heldSlot == -1) return -1;
    PlayerData& d = *gPlayer;
    Instance* object = Slot(d.heldSlot, 0);
    if (!object) return 0;
    const EquipmentData* weapon = Weapon(object);
    d.holdByteA = weapon && (weapon->weaponFlags & WEAPONFLAG_KIND_A) ? 1 : 0;
    d.holdByteB = weapon && (weapon->weaponFlags & WEAPONFLAG_KIND_B) ? 1 : 0;
    return d.holdByteB;
}

// --- Hands, holsters and reloading ------------------------------------------------------

void PLAYER_DrawWeaponsToHands(int32_t slot) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // In top states 10 and 11 a draw needs forcedDraw. PLAYER_HolsterWeapons tests it the other
    // way round, so a forced weapon cannot be put away in those states.
    if (!d.forcedDraw && TopStateIs10Or11()) return;
    if (!ValidSlot(slot)) return;
    const bool carry = CarryWord();
    // The armed weapon's second object returns to its holster before the new slot is looked at, so
    // this happens even when the draw stops at the test below.
    if ((d.controlFlags & PLAYERCTRL_SECOND_IN_USE) && d.weaponSlot != -1) {
        if (Instance* second = Slot(d.weaponSlot, 1)) {
            if (const EquipmentData* data = Data(second)) Attach(second, data->secondHolsterSegment);
            if (carry) MSG_Post<kMsgPause>(second);
        }
    }
    Instance* first = Slot(slot, 0);
    // With something already in the hands nothing more is attached. To change weapons, the old one
    // has to be holstered first, which clears the flag.
    if (!first || (d.controlFlags & PLAYERCTRL_IN_HANDS)) return;
    const EquipmentData* data = Data(first);
    if (data && data->kind == 3) {
        MSG_Post<kMsgResume>(first);
        MSG_Post<kMsgEquipmentDrawn>(first, 0);
    }
    if (carry) MSG_Post<kMsgResume>(first);
    // The grapple is hidden instead of attached to a hand, yet it still counts as in the hands
    // below, so holstering will handle it.
    if (slot == kPlayerGrappleSlot) {
        SetHidden(first, true);
    } else {
        if (data) Attach(first, data->handSegment);
        const EquipmentData* weapon = Weapon(first);
        Instance* second = Slot(slot, 1);
        // The first object's weapon data decides whether the pair is used; a second object without
        // that flag stays where it is.
        if (weapon && (weapon->weaponFlags & WEAPONFLAG_SECOND_OBJECT) && second) {
            if (const EquipmentData* secondData = Data(second)) Attach(second, secondData->secondHandSegment);
            if (carry) MSG_Post<kMsgResume>(second);
        }
    }
    d.controlFlags |= PLAYERCTRL_IN_HANDS;
}

void PLAYER_HolsterWeapons() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (d.forcedDraw && TopStateIs10Or11()) return;
    // Works on the held slot, so it must run before heldSlot changes; otherwise the old weapon
    // would stay attached to the hand.
    Instance* first = PLAYER_GetCurrentSlotObject(0);
    if (!first || !(d.controlFlags & PLAYERCTRL_IN_HANDS)) return;
    const bool carry = CarryWord();
    if (const EquipmentData* data = Data(first)) Attach(first, data->holsterSegment);
    if (carry) MSG_Post<kMsgPause>(first);
    const EquipmentData* weapon = Weapon(first);
    Instance* second = PLAYER_GetCurrentSlotObject(1);
    if (weapon && (weapon->weaponFlags & WEAPONFLAG_SECOND_OBJECT) && second) {
        if (const EquipmentData* data = Data(second)) Attach(second, data->secondHolsterSegment);
        if (carry) MSG_Post<kMsgPause>(second);
    }
    d.controlFlags &= ~PLAYERCTRL_IN_HANDS;
}

void PLAYER_ReloadWeapon() {
    if (!gPlayer || gPlayer->weaponSlot == -1) return;
    PlayerData& d = *gPlayer;
    Instance* objects[2] = {Slot(d.weaponSlot, 0), Slot(d.weaponSlot, 1)};
    if (!objects[0] && !objects[1]) return;
    // Tells PLAYER_FinishReload that the clips have been seen to, so one reload does not draw on
    // the reserve twice.
    d.controlFlags |= PLAYERCTRL_RELOADED;
    const EquipmentData* weapon = Weapon(objects[0]);
    const int32_t type = EQUIP_AmmoType(weapon);
    // Both objects share the reserve of the first one's ammunition type, and the loop serves them
    // in order. With clips of 15 holding 5 and 9 and a reserve of 12, the first gets 10, leaving
    // 2; the second has room for 6 but gets those 2.
    uint16_t* reserve = type >= 0 ? &d.ammoReserve[type] : nullptr;
    const bool unlimited =
        (weapon && (weapon->weaponFlags & WEAPONFLAG_UNLIMITED)) || (g_gameTracker.debugFlags & kGlobalUnlimitedAmmo);
    for (Instance* object : objects) {
        if (!object) continue;
        if (unlimited) {
            // Unlimited ammunition sends no count, and the reserve stays as it is.
            MSG_Post<kMsgReload>(object, nullptr);
            continue;
        }
        // The weapon fills its clip from the count it is handed; her reserve
        // lies where a message may not point, so the count rides in the
        // ring and she gives up here what the clip has room for.
        const EquipmentData* data = Weapon(object);
        const int32_t room = data ? data->clipSize - EQUIP_Loaded(object) : 0;
        const int32_t have = reserve ? *reserve : 0;
        // Negative when the weapon holds more than its clip size; it is then sent as 0 and the
        // reserve does not grow.
        const int32_t moved = room < have ? room : have;
        auto* request = static_cast<uint16_t*>(MSG_Alloc(sizeof(uint16_t)));
        if (!request) continue;
        *request = uint16_t(moved > 0 ? moved : 0);
        // Taken only after the message memory was obtained: if that fails the object is skipped
        // and no rounds are lost.
        if (reserve && moved > 0) *reserve = uint16_t(*reserve - moved);
        MSG_Post<kMsgReload>(object, request);
    }
    PLAYER_UpdateWeaponGameVariables();
}

void PLAYER_FinishReload() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // Reloads now if nothing did so during the animation state; the flag is then cleared so that
    // the next reload starts afresh.
    if (!(d.controlFlags & PLAYERCTRL_RELOADED)) PLAYER_ReloadWeapon();
    d.controlFlags &= ~PLAYERCTRL_RELOADED;
    const PlayerStateMachine* machine = g_playerStateMachine;
    const bool idle = machine && machine->BaseIndex() == kWeaponIdleState;
    // The weapon stays ready in special aiming, in the idle base state or while the hold timer
    // runs; otherwise it is put away.
    PLAYER_SetWeaponState(SpecialAiming(d) || idle || d.weaponHoldTimer > 0.0f ? kWeaponStateReady
                                                                                : kWeaponStatePutAway);
}

// --- What the heads-up display and the menus ask ----------------------------------------

bool PLAYER_IsSlotHeld(int32_t slot) {
    return Slot(slot, 0) != nullptr;
}

bool PLAYER_GetSlotWeaponFlags(int32_t slot, uint32_t* flags) {
    // The output is written only on success, so a caller must not read it after false.
    const EquipmentData* weapon = Weapon(Slot(slot, 0));
    if (!weapon) return false;
    *flags = weapon->weaponFlags;
    return true;
}

bool PLAYER_IsItemCountFull(int32_t variable) {
    // Variable 82 means the chosen item slot, 83 and 84 give slots 5 and 6, and 87 to 118 give
    // slots 8 to 39. Any other variable leaves -1, which finds no object and so reports not full.
    int32_t slot = -1;
    if (variable == 82 && gPlayer) slot = gPlayer->itemSlot;
    if (variable == 83 || variable == 84) slot = variable - 78;
    if (variable >= 87 && variable <= 118) slot = variable - 87 + kFirstItemSlot;
    Instance* object = Slot(slot, 0);
    const EquipmentData* data = Data(object);
    const EquipmentRecord* record = EQUIP_GetRecord(object);
    return data && record && record->count >= data->maxCount;
}

// --- What the shell calls until the weapon logic exists ---------------------------------

void PLAYER_ChooseEquipmentIdle(Instance*, int32_t) {
    TRACE_NoteCall("PLAYER_ChooseEquipmentIdle");
}

PlayerEquipmentGroup* PLAYER_DebugWeaponGroup() {
    return &s_debugWeaponGroup;
}

void PLAYER_NoteEquipmentSlot(uint32_t code, int32_t slot) {
    TRACE_NoteCallf("PLAYER_NoteEquipmentSlot 0x%X %d", code, slot);
}

void PLAYER_SetSlotAmmunition(int32_t slot, int32_t count) {
    TRACE_NoteCallf("PLAYER_SetSlotAmmunition %d %d", slot, count);
}

uint32_t PLAYER_GlobalOptionWord() {
    return g_playerMenuState.optionsWord;
}

int32_t PLAYER_GetCurrentWeapon() {
    return gPlayer ? gPlayer->weaponSlot : -1;
}

bool PLAYER_HasEquipment(int32_t n) {
    // The argument is an index into this table, not a slot number: 0 asks for the grapple, 1 and 2
    // for the weapon slots of the same number.
    static constexpr int32_t kSlots[3] = {kPlayerGrappleSlot, 1, 2};
    return n >= 0 && n < 3 && PLAYER_IsSlotHeld(kSlots[n]);
}
