// The equipment's heads-up game variables, collecting from pickups, the
// pickup prompt, the guard on an equipment object's data and the per-frame
// equipment step.
#include "core/game_variables.h"
#include "objects/physical_objects.h"
#include "objects/weapons/weapon.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "player/reach_slots.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/progress/collectables.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kFamilyWeaponA = 0, kFamilyWeaponB = 39, kFamilyItem = 35, kFamilyHealth = 38;
constexpr int32_t kPickupReachSlot = 5;
constexpr uint32_t kPromptPickup = 0x80;
// Slots from here on have a run of game variables of their own, and collecting into them leaves
// the level counter alone.
constexpr int32_t kFirstItemSlot = 8;

Instance* Slot(int32_t slot, int32_t second) {
    return PLAYER_GetSlotInstance(slot, second);
}

// A clip size of 0 gives 0 instead of a division by zero; 7 rounds of 14 give 0.5.
float Ratio(int32_t loaded, int32_t clip) {
    return clip != 0 ? float(loaded) / float(clip) : 0.0f;
}

void Set(int32_t variable, float value) {
    GAMEVAR_Set(variable, value, true);
}

// Reads gPlayer without a test, so a caller must have made sure of the player first. A type
// outside the reserves counts as an empty reserve.
int32_t Reserve(const EquipmentData* data) {
    const int32_t type = EQUIP_AmmoType(data);
    return type >= 0 ? gPlayer->ammoReserve[type] : 0;
}

bool Unlimited(const EquipmentData* data) {
    return data && (data->weaponFlags & WEAPONFLAG_UNLIMITED);
}

// A weapon pair's variables: slots 1 and 2 (slot 0's are published apart).
void PublishPair(int32_t slot, int32_t emptyEntry, int32_t total, int32_t first, int32_t second) {
    const PlayerData& d = *gPlayer;
    Instance* a = Slot(slot, 0);
    Instance* b = Slot(slot, 1);
    if (!a) {
        // With the slot empty only the total is shown, taken from the reserve entry the caller
        // names. An empty reserve leaves the variable as it was.
        if (d.ammoReserve[emptyEntry] != 0) Set(total, d.ammoReserve[emptyEntry]);
        return;
    }
    const EquipmentData* da = EQUIP_GetData(a);
    const EquipmentData* db = EQUIP_GetData(b);
    // A pair is published only when both hands hold an object with readable data, because the sums
    // below need both.
    if (!b || !da || !db) return;
    const int32_t la = EQUIP_Loaded(a), lb = EQUIP_Loaded(b);
    // A reserve of 60 with 7 and 8 rounds loaded gives 75: the total includes what is in the
    // weapons.
    const int32_t sum = Reserve(da) + la + lb;
    Set(total, float(sum));
    if (d.weaponSlot == slot) {
        Set(67, Unlimited(da) ? -1.0f : float(sum));
        Set(68, float(la + lb));
    }
    Set(first, float(la));
    Set(second, float(lb));
    Set(69, Ratio(la + lb, da->clipSize + db->clipSize));
    Set(71, Ratio(lb, db->clipSize));
}

// The count the heads-up display shows for a slot: 999 for a negative one,
// 0 for an empty slot.
float ShownCount(int32_t slot) {
    // There is no record for an empty slot, nor for an object that keeps a weapon record, so both
    // show 0.
    const EquipmentRecord* record = EQUIP_GetRecord(Slot(slot, 0));
    if (!record) return 0.0f;
    return record->count < 0 ? 999.0f : float(record->count);
}

}  // namespace

// The checks run from cheap to exact: instance, block, the answer to query 47, then the block's
// size. Once the pointer is returned, each field of the struct can be read without a further size
// test.
const EquipmentData* EQUIP_GetData(Instance* object) {
    if (!object || !object->object) return nullptr;
    const uint8_t* block = object->object->dataBlock.Get();
    if (!block || MSG_Query<kQueryEquipmentRecord>(object) == 0) return nullptr;
    // Every field is read only when the block reaches past it in its file.
    if (OBJECT_DataBlockBytes(object->object) < kEquipmentDataSize) return nullptr;
    return reinterpret_cast<const EquipmentData*>(block);
}

bool EQUIP_IsWeapon(Instance* object) {
    return object && MSG_Query<kQueryItemRecord>(object) != 0;
}

const EquipmentData* EQUIP_GetWeaponData(Instance* object) {
    const EquipmentData* data = EQUIP_GetData(object);
    return data && EQUIP_IsWeapon(object) ? data : nullptr;
}

// Folds values outside the reserves into -1, so callers need only test for 0 or more before they
// index ammoReserve or the maxima.
int32_t EQUIP_AmmoType(const EquipmentData* data) {
    if (!data) return -1;
    const int32_t type = data->ammoType;
    return type >= 0 && type < kPlayerAmmoTypeCount ? type : -1;
}

int32_t EQUIP_Loaded(Instance* object) {
    // A weapon tells its loaded cartridges itself; an item loads none.
    return EQUIP_GetWeaponData(object) ? int32_t(MSG_Query<kQueryAmount>(object)) : 0;
}

void EQUIP_SetLoaded(Instance* object, int32_t rounds) {
    const EquipmentData* weapon = EQUIP_GetWeaponData(object);
    if (!weapon) return;
    // The clamp comes before the narrowing to a byte. With a clip of 15, 300 becomes 15; cast
    // directly it would wrap to 44.
    if (rounds > weapon->clipSize) rounds = weapon->clipSize;
    const uint8_t loaded = uint8_t(rounds < 0 ? 0 : rounds);
    // The weapon record is tried first because EQUIP_GetRecord answers null for an object that has
    // one.
    if (WeaponRecord* record = PHYSOB_WeaponRecord(object))
        record->clip = loaded;
    else if (EquipmentRecord* own = EQUIP_GetRecord(object))
        own->loaded = loaded;
}

EquipmentRecord* EQUIP_GetRecord(Instance* object) {
    // A hand-held weapon's class record is its own, not an item's count.
    if (!EQUIP_GetData(object) || PHYSOB_WeaponRecord(object)) return nullptr;
    return static_cast<EquipmentRecord*>(object->classData);
}

void PLAYER_UpdateWeaponGameVariables() {
    if (!gPlayer) return;
    const PlayerData& d = *gPlayer;
    // Slot 0: the pair whose rounds never run out.
    {
        Instance* a = Slot(0, 0);
        Instance* b = Slot(0, 1);
        const EquipmentData* wa = EQUIP_GetWeaponData(a);
        const EquipmentData* wb = EQUIP_GetWeaponData(b);
        // Both hands must hold weapons before anything of slot 0 is published.
        if (wa && wb) {
            const int32_t la = EQUIP_Loaded(a), lb = EQUIP_Loaded(b);
            if (d.weaponSlot == 0) {
                // -1 in variable 67 marks unlimited ammunition; the other slots write it when the
                // weapon carries the unlimited flag.
                Set(67, -1.0f);
                Set(68, float(la + lb));
            }
            Set(69, Ratio(la + lb, wa->clipSize + wb->clipSize));
            Set(71, Ratio(lb, wb->clipSize));
        }
    }
    // Slot 3: the single weapon.
    {
        Instance* a = Slot(3, 0);
        const EquipmentData* data = EQUIP_GetData(a);
        // Without the weapon, its collected cartridges still show, from reserve type 1.
        if (!a && d.ammoReserve[1] != 0) Set(73, d.ammoReserve[1]);
        if (data) {
            const int32_t loaded = EQUIP_Loaded(a);
            const int32_t reserve = Reserve(data);
            // Variables 76 and 69 follow the slot chosen on the display, while 67 and 68 also need
            // slot 3 to be armed. The two differ while a weapon change is under way.
            if (d.hudSlot == 3) {
                if (d.weaponSlot == 3) {
                    Set(67, Unlimited(data) ? -1.0f : float(reserve + loaded));
                    Set(68, float(loaded));
                }
                Set(76, float(loaded));
                Set(69, Ratio(loaded, data->clipSize));
            }
            if (data->counterKind != -1) Set(73, float(reserve + loaded));
        }
    }
    PublishPair(1, 0, 75, 77, 78);
    PublishPair(2, 2, 74, 79, 80);
}

void PLAYER_UpdateAmmoGameVariables() {
    if (!gPlayer) return;
    // Cleared first, so that an item slot of -1 or a weapon slot leaves 0 here.
    Set(82, 0.0f);
    if (gPlayer->itemSlot >= 4) Set(82, ShownCount(gPlayer->itemSlot));
    Set(83, ShownCount(5));
    Set(84, ShownCount(6));
    // Slot 8 goes to variable 87 and slot 39 to 118.
    for (int32_t slot = kFirstItemSlot; slot < kPlayerSlotCount; ++slot) Set(87 + slot - kFirstItemSlot, ShownCount(slot));
}

// Tells whether a pickup would be of use now. It takes nothing itself; with notify set, a refusal
// because she is full triggers the matching display group. Objects that have a parent or are
// marked as carried are refused, which covers the ones in her own slots.
bool PLAYER_CanCollect(Instance* instance, bool notify) {
    if (!gPlayer || !instance) return false;
    const PlayerData& d = *gPlayer;
    if (instance->parent || MSG_Query<kQueryCollectable>(instance) == 0 ||
        (instance->flags2 & INSTANCE_FLAG2_CARRIED))
        return false;
    const EquipmentData* data = EQUIP_GetData(instance);
    if (PHYSOB_IsFamily(instance, kFamilyWeaponA) || PHYSOB_IsFamily(instance, kFamilyWeaponB)) {
        const EquipmentData* weapon = EQUIP_GetWeaponData(instance);
        if (!weapon || weapon->slot < 0 || weapon->slot >= kPlayerSlotCount) return false;
        // An empty slot takes the weapon whatever the reserve holds. An ammunition-only pickup, or
        // a weapon she already has, needs room in the reserve.
        if (!Slot(weapon->slot, 0) && !(weapon->weaponFlags & WEAPONFLAG_AMMO_ONLY)) return true;
        const int32_t type = EQUIP_AmmoType(weapon);
        if (type < 0) return false;
        const PlayerAmmoTable maxima = g_playerTuningBlock.Get(kTuningReserveMaxima);
        return d.ammoReserve[type] < maxima.counts[type];
    }
    if (PHYSOB_IsFamily(instance, kFamilyItem)) {
        if (!data || data->slot < 0 || data->slot >= kPlayerSlotCount) return false;
        const EquipmentRecord* held = EQUIP_GetRecord(Slot(data->slot, 0));
        // An empty slot accepts the item; a filled one needs a record with a count below the
        // maximum.
        if (!Slot(data->slot, 0) || (held && held->count < data->maxCount)) return true;
        if (notify) HUD_TriggerFadeGroup(data->slot == 5 || data->slot == 6 ? 5 : 4);
        return false;
    }
    if (PHYSOB_IsFamily(instance, kFamilyHealth)) {
        // Healing still to come counts as health. With a maximum of 100, health 80 and 30 pending,
        // another pickup is refused, since 110 is not below 100.
        if (PLAYER_GetMaxHealth() > d.health + float(uint32_t(d.healAmount))) return true;
        if (notify) HUD_TriggerFadeGroup(5);
        return false;
    }
    return false;
}

// Turns a pickup into numbers: a weapon's rounds go to the reserve of its type, an item's count to
// the object already in its slot. False means nothing was added, and the pickup itself is left to
// the caller.
bool PLAYER_CollectAmmoOrItem(PlayerObject* player, Instance* pickup) {
    if (!player) return false;
    PlayerData& d = player->data;
    if (const EquipmentData* weapon = EQUIP_GetWeaponData(pickup)) {
        const int32_t type = EQUIP_AmmoType(weapon);
        if (type < 0) return false;
        const PlayerAmmoTable maxima = g_playerTuningBlock.Get(kTuningReserveMaxima);
        const int32_t before = d.ammoReserve[type], most = maxima.counts[type];
        if (before >= most) return false;
        // With 95 in reserve, a pickup of 12 and a maximum of 100, the reserve becomes 100 and
        // variable 81 shows 5, the rounds really added.
        int32_t after = before + int32_t(MSG_Query<kQueryAmount>(pickup));
        after = after > most ? most : after < 0 ? 0 : after;
        d.ammoReserve[type] = uint16_t(after);
        Set(81, float(after - before));
        COLLECT_AddLevelCounterB();
        PLAYER_UpdateWeaponGameVariables();
        return true;
    }
    const EquipmentData* data = EQUIP_GetData(pickup);
    if (!data || data->slot < 0 || data->slot >= kPlayerSlotCount) return false;
    EquipmentRecord* held = EQUIP_GetRecord(Slot(data->slot, 0));
    // The slot must already hold its item, so PLAYER_PickUpItem creates one before it calls here.
    if (!held || held->count >= data->maxCount) return false;
    const int32_t count = held->count + data->countPerPickup;
    // Added and limited as a full integer, then narrowed to the 16-bit count.
    held->count = int16_t(count > data->maxCount ? data->maxCount : count);
    if (data->slot < kFirstItemSlot) COLLECT_AddLevelCounterB();
    PLAYER_UpdateAmmoGameVariables();
    return true;
}

bool PLAYER_UpdatePickupPrompt() {
    if (!gPlayer) return false;
    Instance* candidate = PLAYER_GetReachSlotInstance(kPickupReachSlot);
    // Asked with notify on, so standing at a pickup she has no room for brings up the matching
    // display group.
    if (!candidate || !PLAYER_CanCollect(candidate, true)) return false;
    const EquipmentData* weapon = EQUIP_GetWeaponData(candidate);
    if (weapon && weapon->counterKind != -1) gPlayer->promptFlags |= kPromptPickup;
    if (PLAYER_IsQuickActionState() && PLAYER_CanCollect(candidate, false)) HUD_TriggerFadeGroupIfEnabled(19);
    return false;
}
