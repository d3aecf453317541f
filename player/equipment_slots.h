#pragma once
#include <cstdint>

#include "player/inventory_record.h"

struct Instance;

// The heroine's equipment slots as the game fills and uses them: creating
// a slot's items (from the saved inventory, level events and the debug
// menu), using an item, stepping the selection with the weapon keys,
// rebuilding the inventory at her creation, and the per-frame equipment
// update that glues the weapon machine, aiming and the selections together.

// The screen that shows a pickup hint, and the places the hint on show is
// published: its text number in game counter 13, its number in variable 51.
constexpr int32_t kScreenPickupHint = 59;
constexpr int32_t kCounterHintText = 13;
constexpr int32_t kVariableHint = 51;

// What the game remembers of her progress beside the saved inventory: a bit
// per hint already shown (hint n is bit 1 << n; hints past 31 are never
// remembered), and a statistics byte (bit 0x4: she used the slow-motion
// phase).
struct PlayerProgress {
    uint32_t hintMask = 0;
    uint8_t statistics = 0;
};
extern PlayerProgress g_playerProgress;

// The text number of a hint: the user interface installs the lookup; while
// none is installed no hint has a text.
using PlayerHintLookup = bool (*)(int32_t hint, int32_t* textNumber);
void PLAYER_SetHintLookup(PlayerHintLookup lookup);
// Shows hint n when it has a text: true when it was shown.
bool PLAYER_ShowHint(int32_t hint);
// Shows hint n only the first time; later calls do nothing.
void PLAYER_ShowHintOnce(int32_t hint);

// Creates the item (and its pair) of a slot 0 to 39; a count other than 0
// is told to the first item. Items created while restoring are hidden.
void PLAYER_SetSlotItem(int8_t slot, int8_t variant, uint8_t count);
// A level or script gives an item: one more of an item held, else a new one.
void PLAYER_GiveItem(int8_t slot, int8_t variant);
// The debug menu gives an item: created as a level gives it, the slot-3
// weapon selected when weapons may be used and slot 0 is not in hand, and
// the slot's weapon made unlimited.
void PLAYER_GiveItemDebug(int8_t slot, int8_t variant);
// Takes an item found in the world into her slots: a one-shot pickup
// heals her; ammunition and items already held are absorbed by what she
// carries; a new weapon or item becomes the slot's own.
void PLAYER_PickUpItem(Instance* player, Instance* item);
// Uses the item of a slot (-1: the selected item slot).
void PLAYER_UseItem(int8_t slot);
// Steps group 0 to 4's cursor by +1 or -1 to the next occupied slot.
void PLAYER_CycleEquipment(int8_t group, int8_t step);
// Rebuilds the inventory at her creation from the saved header's record or
// the starting one. The record is read, never changed.
void PLAYER_RestoreInventory();
// Rebuilds the inventory from a given record (the restore's second half).
void PLAYER_RestoreInventoryFrom(const InventoryRecord& record);
// The per-frame equipment update.
void PLAYER_UpdateEquipment(Instance* player);
// The object born to mark the grab tool's target (null: none is shown).
struct ObjectData;
void PLAYER_SetToolMarkerObject(ObjectData* object);
// Once a frame: while category 2's best candidate stays the same, a marker
// is born at its point after the first delay and again after each repeat.
void PLAYER_UpdateToolTargetMarker();

// Weapons allowed and not blocked by control flag 22.
bool PLAYER_CanCycleWeapons();
// True while the weapon keys are not to be read.
bool PLAYER_IsWeaponInputBlocked();
// Whether a slot's weapon fires while the button is held.
bool PLAYER_IsAutomaticWeapon(int32_t slot);
// A weapon of the selected slot out whose item is no longer a weapon is
// put away (slot -1: the weapon slot).
void PLAYER_CheckArmedWeapon(int32_t slot);
