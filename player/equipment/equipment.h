#pragma once
#include <cstdint>

struct Instance;
struct PlayerObject;

// The player's equipment operations as the shell calls them until her
// equipment and weapons exist: nothing is selected, cycled or given, and
// weapons cannot be used.
void PLAYER_SelectEquipment(int32_t slot);
void PLAYER_ChooseEquipmentIdle(Instance* player, int32_t mode);
void PLAYER_CycleEquipment(int32_t group, int32_t step, PlayerObject* owner);
bool PLAYER_CanUseWeapons();
// Gives slot `slot` its item: message 0x40070 to an item it holds, else a
// new item of the variant (-1 the slot's own).
void PLAYER_GiveSlotItem(Instance* player, int32_t slot, int32_t variant);
// The weapon object in her hand, or null.
Instance* PLAYER_GetHeldWeapon();
// The per-frame equipment and weapon logic.
void PLAYER_UpdateEquipment(Instance* player);
// Restores the equipment record from the saved game.
void PLAYER_RestoreEquipment();
// The equipment routines told a non-weapon slot (0x40080, 0x40089; -1 none).
void PLAYER_NoteEquipmentSlot(uint32_t code, int32_t slot);
// Sets a slot's ammunition (0x400a4).
void PLAYER_SetSlotAmmunition(int32_t slot, int32_t count);
// The global option word: 0x40, 0x2000 and 0x80000 are read by her messages.
uint32_t PLAYER_GlobalOptionWord();

// The weapon predicates the blend controller drives its buttons with: no
// weapon is busy or out; no slot holds a non-weapon item.
bool PLAYER_IsWeaponBusy();
bool PLAYER_IsArmedWeaponOut();
bool PLAYER_IsSlotNonWeapon(int32_t slot);
// Control flag 0x2000000 of her control-flag word.
bool PLAYER_TestControlFlag21();
