/*
 * Gives level code its setters and getters for progress, spread over saved memory, the game
 * variables, the current chapter's objective records and the profile. Writes to saved memory or
 * the profile are dropped while g_savedMemoryLive or g_profileData is null. The ten counters are
 * kept in both the saved header and the game variables, the ten flags in the header alone.
 * EVENT_SaveInventory fills a copy block inside saved memory, and EVENT_RestoreInventory brings
 * back whatever that block holds.
 */
#include "world/eventcode/progress_services.h"

#include <cstring>
#include <initializer_list>

#include "ai/enemy_records.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "player/player.h"
#include "player/equipment/equipment.h"
#include "player/weapon_state.h"
#include "ui/localization.h"
#include "world/game_tracker.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"

namespace {

constexpr int32_t kObjectiveIndexVariable = 48;
constexpr int32_t kObjectiveShownVariable = 49;
constexpr int32_t kItemVariable61 = 61;
constexpr int32_t kItemWeaponVariable = 62;
constexpr int32_t kProfileOption36Variable = 36;
constexpr int32_t kVariable126 = 126;
constexpr int32_t kVariable128 = 128;
constexpr int32_t kFirstItemSlot = 5;
constexpr int32_t kProfileFlagCount = 16;
constexpr uint32_t kTrackerFlag22 = 0x400000;

// k counts from 1, so counter 3 lies 4 bytes after kSaveCounters. Without saved memory only the
// game variables' entry changes. Both places take 16 bits: 70000 ends up as 4464.
void SetCounter(int32_t k, int32_t value) {
    if (g_savedMemoryLive) LE_Put16(g_savedMemoryLive, kSaveCounters + 2 * uint32_t(k - 1), uint32_t(value));
    GAMEVAR_SetCounter(k, int16_t(value));
}

// Reads the byte, alters one bit and writes it back, so the other seven flags keep their state.
// Flag 9 is bit 1 (mask 0x02) of the second byte.
void SetFlag(int32_t n, uint8_t on) {
    if (!g_savedMemoryLive) return;
    const uint32_t at = kSaveProgressFlags + uint32_t(n / 8);
    const uint32_t bit = 1u << (n % 8);
    const uint32_t byte = LE_Get8(g_savedMemoryLive, at);
    LE_Put8(g_savedMemoryLive, at, on ? byte | bit : byte & ~bit);
}

// The current chapter's record of the slot; null outside 0 to 63 or
// without a record.
ObjectiveRecord* Objective(int32_t slot) {
    return GENERAL_GetObjective(GENERAL_GetChapterRow(SAVE_GetCurrentChapter()), slot);
}

// Must be asked before shifting: it keeps 1u << n within the 16 bits of the profile words and
// rules out a null g_profileData.
bool IsProfileFlag(int32_t n) {
    return g_profileData && n >= 0 && n < kProfileFlagCount;
}

}  // namespace

void EVENT_SetProgressCounter1(int32_t value) {
    SetCounter(1, value);
}
void EVENT_SetProgressCounter2(int32_t value) {
    SetCounter(2, value);
}
void EVENT_SetProgressCounter3(int32_t value) {
    SetCounter(3, value);
}
void EVENT_SetProgressCounter4(int32_t value) {
    SetCounter(4, value);
}
void EVENT_SetProgressCounter5(int32_t value) {
    SetCounter(5, value);
}
void EVENT_SetProgressCounter6(int32_t value) {
    SetCounter(6, value);
}
void EVENT_SetProgressCounter7(int32_t value) {
    SetCounter(7, value);
}
void EVENT_SetProgressCounter8(int32_t value) {
    SetCounter(8, value);
}
void EVENT_SetProgressCounter9(int32_t value) {
    SetCounter(9, value);
}
void EVENT_SetProgressCounter10(int32_t value) {
    SetCounter(10, value);
}

void EVENT_SetProgressFlag0(uint8_t on) {
    SetFlag(0, on);
}
void EVENT_SetProgressFlag1(uint8_t on) {
    SetFlag(1, on);
}
void EVENT_SetProgressFlag2(uint8_t on) {
    SetFlag(2, on);
}
void EVENT_SetProgressFlag3(uint8_t on) {
    SetFlag(3, on);
}
void EVENT_SetProgressFlag4(uint8_t on) {
    SetFlag(4, on);
}
void EVENT_SetProgressFlag5(uint8_t on) {
    SetFlag(5, on);
}
void EVENT_SetProgressFlag6(uint8_t on) {
    SetFlag(6, on);
}
void EVENT_SetProgressFlag7(uint8_t on) {
    SetFlag(7, on);
}
void EVENT_SetProgressFlag8(uint8_t on) {
    SetFlag(8, on);
}
void EVENT_SetProgressFlag9(uint8_t on) {
    SetFlag(9, on);
}

void EVENT_AddDialogueLogLine(int32_t textId) {
    SAVE_DialogueLogAdd(LOCALS_GetText(textId));
}

void EVENT_SelectObjective(int32_t slot, int32_t force) {
    SAVE_SelectObjective(slot, force);
}

void EVENT_ResetObjective() {
    SAVE_ClearObjective();
}

// Reads game variable 49, not a record, so EVENT_SetObjectiveDone does not by itself change this
// answer; EVENT_IsObjectiveDone asks the record of one slot.
bool EVENT_IsObjectiveComplete() {
    return GAMEVAR_Get(kObjectiveShownVariable) != 0.0f;
}

int32_t EVENT_GetObjectiveIndex() {
    return GAMEVAR_GetInt(kObjectiveIndexVariable);
}

bool EVENT_IsObjectiveDone(int32_t slot) {
    const ObjectiveRecord* record = Objective(slot);
    return record && record->shown != 0;
}

void EVENT_SetObjectiveDone(int32_t slot, int32_t value) {
    // The value is cut to a byte: 1 reads back as done, but 256 is stored as 0 and reads as not
    // done.
    if (ObjectiveRecord* record = Objective(slot)) record->shown = uint8_t(value);
}

float EVENT_GetGameVariable(int32_t index) {
    return GAMEVAR_Get(index);
}

void EVENT_SetVariable128(int32_t value) {
    GAMEVAR_Set(kVariable128, float(value), true);
}

void EVENT_SetVariable126(float value) {
    GAMEVAR_Set(kVariable126, value, true);
}

float EVENT_GetVariable126() {
    return GAMEVAR_Get(kVariable126);
}

void EVENT_ClearVariable36() {
    GAMEVAR_Set(kProfileOption36Variable, 0.0f, true);
}

bool EVENT_IsSeparateMode() {
    return GAMEVAR_Get(GV_SEPARATE_MODE) != 0.0f;
}

void EVENT_SaveInventory() {
    uint8_t* live = g_savedMemoryLive;
    if (!live) return;
    // The whole block is copied first, because the lines below replace single entries of the copy
    // with current values; a later memcpy would undo them.
    memcpy(live + kSaveItemsCopy, live + kSaveItems, kSaveItemsSize);
    uint8_t* copy = live + kSaveItemsCopy;
    // A value of -1 is kept as 255, and EVENT_RestoreInventory reads it back through int8_t as -1.
    copy[kItemsVariable61] = uint8_t(GAMEVAR_GetInt(kItemVariable61));
    copy[kItemsWeapon] = uint8_t(GAMEVAR_GetInt(kItemWeaponVariable));
    // The byte says whether the slot-3 weapon is the one shown: the heads-up
    // flag is 0 for slot 3 and -1 otherwise, so it is never compared with the
    // weapon's variant (which would mark a missing weapon as selected).
    copy[kItemsWeaponHeld] = int8_t(copy[kItemsWeapon]) >= 0 && PLAYER_GetWeaponHudFlag() == 0 ? 1 : 0;
    LE_Put16(copy, kItemsAmmo, uint32_t(PLAYER_GetSingleWeaponAmmo()));
    LE_Put16(copy, kItemsAmmo + 2, uint32_t(PLAYER_GetSingleWeaponReserve()));
    SAVE_StoreItemCounts(copy);
}

void EVENT_RestoreInventory() {
    uint8_t* live = g_savedMemoryLive;
    if (!live) return;
    memcpy(live + kSaveItems, live + kSaveItemsCopy, kSaveItemsSize);
    // From here on the live block is changed, not the copy, so the same copy can be restored more
    // than once.
    uint8_t* items = live + kSaveItems;
    const int8_t weapon = int8_t(items[kItemsWeapon]);
    GAMEVAR_Set(kItemVariable61, float(int8_t(items[kItemsVariable61])), true);
    GAMEVAR_Set(kItemWeaponVariable, float(weapon), true);
    // The saved byte is not taken over: a weapon number of 0 or more counts as held after a
    // restore, even if it was not the one shown at the save.
    items[kItemsWeaponHeld] = weapon >= 0 ? 1 : 0;
    PLAYER_SetSingleWeaponAmmo(LE_GetS16(items, kItemsAmmo));
    PLAYER_SetSingleWeaponReserve(LE_GetS16(items, kItemsAmmo + 2));
    // Entry k belongs to item slot 5 + k. A row of 0 is skipped as a slot without a count
    // variable. Counts are read unsigned, so 200 stays 200.
    for (int32_t k = 0; k < kItemsCountCount; ++k)
        if (const int32_t row = GAMEVAR_GetItemCountVariable(kFirstItemSlot + k))
            GAMEVAR_Set(row, float(items[kItemsCounts + uint32_t(k)]), true);
}

// A negative bit number is refused like one of 16 or more.
bool EVENT_TakeProfileFlag(int32_t n) {
    if (!IsProfileFlag(n)) return false;
    const uint32_t bit = 1u << n;
    const uint32_t pending = LE_Get16(g_profileData, kProfileLevelCodeBits);
    const uint32_t taken = LE_Get16(g_profileData, kProfileLevelCodeCommitted);
    // Moving the bit from one word to the other makes a second call fail. For n = 3 the mask is 8:
    // pending 0x000A and taken 0 become 0x0002 and 0x0008. A bit that turns pending again is
    // refused while its taken mark stands.
    if (!(pending & bit) || (taken & bit)) return false;
    LE_Put16(g_profileData, kProfileLevelCodeBits, pending & ~bit);
    LE_Put16(g_profileData, kProfileLevelCodeCommitted, taken | bit);
    return true;
}

void EVENT_ClearProfileFlag(int32_t n) {
    if (!IsProfileFlag(n)) return;
    const uint32_t bit = 1u << n;
    for (uint32_t at : {kProfileLevelCodeBits, kProfileLevelCodeCommitted})
        LE_Put16(g_profileData, at, LE_Get16(g_profileData, at) & ~bit);
}

void EVENT_SetEnemyOneShotFlag() {
    ENEMY_SetOneShotFlag();
}

void EVENT_SetTrackerFlag22(int32_t on) {
    if (on == 1)
        g_gameTracker.gameFlags |= kTrackerFlag22;
    else
        g_gameTracker.gameFlags &= ~kTrackerFlag22;
}

void EVENT_SetTrackerByte(int32_t value) {
    g_gameTracker.levelMenuFlag = uint8_t(value);
}

void EVENT_SetPlayerWord(int32_t value) {
    // Without a player the value is dropped, not kept for later.
    if (gPlayer) gPlayer->aimWord = value;
}
