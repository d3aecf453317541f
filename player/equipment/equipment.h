#pragma once
#include <cstdint>

struct Instance;
struct ObjectData;
struct PlayerObject;

// The heroine's equipment: 40 slots of up to two objects each (the weapon in
// each hand of a pair, or the single item), the five groups the weapon keys
// step through, the current and the armed slot, the reserve by ammunition
// type, drawing and holstering, reloading, collecting from pickups, the
// predicates her states ask and the game variables the heads-up display
// shows. Slots: 0 to 3 the weapons, 4 the grapple, 5 and 6 health packs, 8 to
// 39 the levels' items.

// Control flags (PlayerData::controlFlags) the equipment and aiming use.
constexpr uint32_t PLAYERCTRL_FOCUS = 0x4;               // the timed focus runs
constexpr uint32_t PLAYERCTRL_LOW_TARGET = 0x20;         // a category-1 target was chosen
constexpr uint32_t PLAYERCTRL_IN_HANDS = 0x400;          // the current slot's objects are in her hands
constexpr uint32_t PLAYERCTRL_GRAPPLE_HOLDS = 0x800;
constexpr uint32_t PLAYERCTRL_CROUCH_TARGET = 0x8000;    // a category-6 target was chosen
constexpr uint32_t PLAYERCTRL_KEEP_AIM_POINT = 0x10000;
constexpr uint32_t PLAYERCTRL_SECOND_IN_USE = 0x20000;   // the armed slot's second object is in use
constexpr uint32_t PLAYERCTRL_SPECIAL_AIM = 0x40000;
constexpr uint32_t PLAYERCTRL_RELOADED = 0x100000;       // reloaded in this cycle
constexpr uint32_t PLAYERCTRL_LOCKED = 0x200000;         // a target is locked (the slow-motion phase)
constexpr uint32_t PLAYERCTRL_WEAPONS_BLOCKED = 0x400000;
constexpr uint32_t PLAYERCTRL_AIM_MARKER = 0x800000;
constexpr uint32_t PLAYERCTRL_AIM_ARMED = 0x1000000;
constexpr uint32_t PLAYERCTRL_AIMING = 0x2000000;
constexpr uint32_t PLAYERCTRL_SPECIAL_AIMING = PLAYERCTRL_AIM_ARMED | PLAYERCTRL_AIMING;
constexpr uint32_t PLAYERCTRL_FOCUS_ENDED = 0x10000000;
constexpr uint32_t PLAYERCTRL_29 = 0x20000000;           // set and cleared by the slow-motion phase
constexpr int32_t kPlayerSlotCount = 40;
constexpr int32_t kPlayerGrappleSlot = 4;

// The objects of a slot; null for an empty place and for a slot outside 0
// to 39.
Instance* PLAYER_GetSlotInstance(int32_t slot, int32_t second);
void PLAYER_SetSlotInstance(int32_t slot, int32_t second, Instance* object);

// Heads-up values of the weapons (0 for an empty slot).
int32_t PLAYER_GetWeaponHudFlag();
int32_t PLAYER_GetSingleWeaponAmmo();
void PLAYER_SetSingleWeaponAmmo(int32_t rounds);
int32_t PLAYER_GetSingleWeaponReserve();
void PLAYER_SetSingleWeaponReserve(int32_t rounds);
int32_t PLAYER_GetFirstPairAmmo();
int32_t PLAYER_GetFirstPairReserve();
int32_t PLAYER_GetSecondPairAmmo();
int32_t PLAYER_GetSecondPairReserve();

// Selection and slots.
void PLAYER_SelectEquipment(int32_t slot);
void PLAYER_ShowSlotWeapons(int32_t slot);
void PLAYER_SetHudItemSlot(int32_t slot);
void PLAYER_RemoveSlotObjects(int32_t slot);
void PLAYER_ResetEquipment();
// The loaded object of the slot's row (variant 0 for slot 0's), loaded and
// waited for when it is not; null when there is none.
ObjectData* PLAYER_GetEquipmentObject(int32_t slot, int32_t variant);
Instance* PLAYER_GetCurrentSlotObject(int32_t second);
Instance* PLAYER_GetHeldWeaponObject(int32_t second);
float PLAYER_GetArmedWeaponRange();
Instance* PLAYER_GetHeldWeapon(int32_t second = 0);
bool PLAYER_TestControlFlag2();
bool PLAYER_TestControlFlag21();
bool PLAYER_TestControlFlag29();
void PLAYER_SetSlotInfiniteAmmo(int32_t slot, int32_t unused, bool on);

// Predicates.
bool PLAYER_IsWeaponOut();
bool PLAYER_IsWeaponOutForHud();
bool PLAYER_IsArmedWeaponOut();
bool PLAYER_IsWeaponBusy();
bool PLAYER_AreWeaponsEnabled();
bool PLAYER_CanUseWeapons();
bool PLAYER_IsSlotWeaponValid(int32_t slot);
bool PLAYER_IsSlotNonWeapon(int32_t slot);
bool PLAYER_IsSlotItemKind3(int32_t slot);
bool PLAYER_ArmedWeaponTestFlag29();
bool PLAYER_ArmedWeaponTestFlag31();
int32_t PLAYER_UpdateWeaponModeFlags();

void PLAYER_DrawWeaponsToHands(int32_t slot);
void PLAYER_HolsterWeapons();
void PLAYER_ReloadWeapon();
void PLAYER_FinishReload();
bool PLAYER_CanCollect(Instance* instance, bool notify);
bool PLAYER_CollectAmmoOrItem(PlayerObject* player, Instance* pickup);
bool PLAYER_UpdatePickupPrompt();
void PLAYER_UpdateWeaponGameVariables();
void PLAYER_UpdateAmmoGameVariables();

// What the heads-up display and the menus ask beyond that: whether a slot
// holds an object, its weapon's flag word, and whether the slot whose item
// count game variable `variable` shows (82 to 84, 87 to 118) is full.
bool PLAYER_IsSlotHeld(int32_t slot);
bool PLAYER_GetSlotWeaponFlags(int32_t slot, uint32_t* flags);
bool PLAYER_IsItemCountFull(int32_t variable);

// The weapon state machine's and the equipment logic's operations, until
// they exist: the shell and the states call them.
void PLAYER_ChooseEquipmentIdle(Instance* player, int32_t mode);
void PLAYER_CycleEquipment(int32_t group, int32_t step, PlayerObject* owner);
// Gives slot `slot` its item: message 0x40070 to an item it holds, else a
// new item of the variant (-1 the slot's own).
void PLAYER_GiveSlotItem(Instance* player, int32_t slot, int32_t variant);
// The per-frame equipment and weapon logic: the aim record, the target
// categories, the pickup prompt and the aim point, in that order.
void PLAYER_UpdateEquipment(Instance* player);
// Restores the equipment record: the reset, then the reserve's start values.
void PLAYER_RestoreEquipment();
// The equipment routines told a non-weapon slot (0x40080, 0x40089; -1 none).
void PLAYER_NoteEquipmentSlot(uint32_t code, int32_t slot);
// Sets a slot's ammunition (0x400a4).
void PLAYER_SetSlotAmmunition(int32_t slot, int32_t count);
// The global option word: 0x40, 0x2000 and 0x80000 are read by her messages.
uint32_t PLAYER_GlobalOptionWord();
// The weapon choice the menus and the saved inventory compare with: the
// armed slot, -1 none.
int32_t PLAYER_GetCurrentWeapon();
// Whether the saved inventory carries equipment n: 0 the grapple, 1 and 2 the
// weapon pairs of slots 1 and 2.
bool PLAYER_HasEquipment(int32_t n);
