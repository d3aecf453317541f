/*
 * Moves the game between chapters by copying rows of the chapter table into the live saved header
 * and repeating the same values in game variables. CHAPTER_Select is the full path: it places the
 * start unit, starts the chapter, clears progress and then sets up the carried items. A jump by
 * name only stores its request in the saved images and ends play. The separate mode changes both
 * starting and carrying: the saved chapter number stays, and items come from the row of the
 * current unit's level. Without live saved memory most steps do nothing.
 */
#include "world/progress/chapters.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/fade_channels.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/game_frame.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "world/game_tracker.h"
#include "world/progress/collectables.h"
#include "world/progress/rewards.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"

namespace {

constexpr int32_t kItemVariable61 = 61;
constexpr int32_t kItemWeaponVariable = 62;
constexpr int32_t kFirstItemSlot = 5;
// As a row's weapon byte this means the row gives none, so CHAPTER_ApplyRewardExtras leaves the
// weapon alone. TakeVariables still copies it, and the game variable then reads -1.
constexpr uint8_t kNoWeapon = 255;
constexpr int32_t kCounterCount = 10;
constexpr uint32_t kProgressFrom = 60;  // counters, progress flags and the dialogue log
// The end is exclusive: bytes 60 to 363 are cleared, 304 in all.
constexpr uint32_t kProgressTo = 364;
constexpr uint32_t kRewardNoVariable61 = 1u << 3;
constexpr uint32_t kRewardItemFlag2 = 1u << 4;
constexpr uint32_t kRewardNoWeapon = 1u << 5;
constexpr uint32_t kRewardItemFlag3 = 1u << 6;
// Bits 0x04 and 0x08, the same two that reward bits 4 and 6 set.
constexpr uint8_t kRewardItemFlags = 0x0C;
constexpr int32_t kLevelEndPlay = 8;

bool InSeparateMode() {
    return GAMEVAR_Get(GV_SEPARATE_MODE) != 0.0f;
}

void SetVariable(int32_t row, int32_t value) {
    GAMEVAR_Set(row, float(value), true);
}

// A row's start unit (16 characters, not always ended) into the restart
// point, when the row names a start point.
void TakeStartPoint(uint8_t* live, const uint8_t* row) {
    const int16_t point = LE_GetS16(row, kChapterStartPointOffset);
    // A row with point 0 leaves the restart point and unit of the earlier chapter standing.
    if (point == 0) return;
    LE_Put32(live, kSaveRestartPoint, uint32_t(point));
    char* unit = reinterpret_cast<char*>(live + kSaveRestartUnit);
    memset(unit, 0, kSaveRestartUnitSize);
    // The length is capped at the field's size, so a unit name that fills it without an end does
    // not pull in the bytes after it.
    memcpy(unit, row + kChapterStartUnitOffset, strnlen(reinterpret_cast<const char*>(row + kChapterStartUnitOffset),
                                                        kChapterStartUnitSize));
}

// The name field need not end inside its 32 bytes.
bool HasName(const uint8_t* row, const char* name) {
    // The extra zeroed byte ends a name that uses all 32 bytes.
    char rowName[kChapterNameSize + 1] = {};
    memcpy(rowName, row + kChapterNameOffset, kChapterNameSize);
    return UTIL_CompareNoCase(rowName, name) == 0;
}

// Counts by asking for rows until one is missing, so the table is walked on every call.
int32_t ChapterCount() {
    int32_t count = 0;
    while (GENERAL_GetChapterRow(count)) ++count;
    return count;
}

void PublishItemCount(int32_t k, uint8_t count) {
    // Slots start at 5, so k = 2 asks for slot 7. A variable number of 0 means the slot's count is
    // not published.
    if (const int32_t row = GAMEVAR_GetItemCountVariable(kFirstItemSlot + k)) SetVariable(row, count);
}

// The values of game variables 61 and 62 a carried-item block gives.
void TakeVariables(uint8_t* items, const uint8_t* block) {
    items[kItemsVariable61] = block[kItemsVariable61];
    SetVariable(kItemVariable61, block[kItemsVariable61]);
    items[kItemsWeapon] = block[kItemsWeapon];
    // The byte is read as signed here: 255 is stored unchanged in the items but published as -1.
    SetVariable(kItemWeaponVariable, int8_t(block[kItemsWeapon]));
}

// Replaces what is carried with the level's block. Unlike ChapterInventory it overwrites
// ammunition and counts, so both can go down. A unit that belongs to no level row changes nothing.
void SeparateInventory(uint8_t* live) {
    const uint8_t* level = GENERAL_GetLevelRow(SAVE_FindLevelIndex(g_gameTracker.unitName, -1));
    if (!level) return;
    const uint8_t* block = level + kLevelItemsOffset;
    uint8_t* items = live + kSaveItems;
    TakeVariables(items, block);
    items[kItemsWeaponHeld] = block[kItemsWeaponHeld];
    memcpy(items + kItemsAmmo, block + kItemsAmmo, 2 * kItemsAmmoCount);
    items[kItemsSize - 1] = 0;
    items[kItemsFlags] = block[kItemsFlags];
    for (int32_t k = 0; k < kItemsCountCount; ++k) {
        items[kItemsCounts + uint32_t(k)] = block[kItemsCounts + uint32_t(k)];
        PublishItemCount(k, block[kItemsCounts + uint32_t(k)]);
    }
    // Has to come last: the assignments above replace the flags, the weapon and variable 61, and
    // would wipe out what the rewards add or take away.
    CHAPTER_ApplyRewardExtras();
}

// Merges a chapter's block into what is already carried: ammunition is added, counts are only
// raised, while flags, the weapon and variable 61 are replaced.
void ChapterInventory(uint8_t* live) {
    const int16_t chosen = LE_GetS16(live, kSaveItemsChapter);
    // A negative number, such as the -1 CHAPTER_JumpByName stores, means the items follow the
    // current chapter.
    const int32_t chapter = chosen >= 0 ? chosen : SAVE_GetCurrentChapter();
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    if (!row) return;
    const uint8_t* block = row + kChapterItemsOffset;
    uint8_t* items = live + kSaveItems;
    TakeVariables(items, block);
    // A chapter's ammunition is given once.
    const uint8_t due = LE_Get8(live, kSaveAmmoChapters);
    // One bit per chapter, for chapters 0 to 7 only. With due = 0x08, chapter 3 gets its
    // ammunition and the byte becomes 0, so a second setup adds nothing.
    if (chapter < 8 && (due >> chapter & 1u)) {
        for (int32_t n = 0; n < kItemsAmmoCount; ++n) {
            const uint32_t at = kItemsAmmo + 2 * uint32_t(n);
            LE_Put16(items, at, LE_Get16(items, at) + LE_Get16(block, at));
        }
        // The held weapon changes only together with the ammunition; repeating the setup keeps the
        // one in hand.
        items[kItemsWeaponHeld] = block[kItemsWeaponHeld];
        LE_Put8(live, kSaveAmmoChapters, due & ~(1u << chapter));
    }
    items[kItemsFlags] = block[kItemsFlags];
    for (int32_t k = 0; k < kItemsCountCount; ++k) {
        uint8_t& count = items[kItemsCounts + uint32_t(k)];
        // The larger count stays: 3 carried against 2 in the block remains 3, against 5 it becomes
        // 5.
        if (block[kItemsCounts + uint32_t(k)] > count) count = block[kItemsCounts + uint32_t(k)];
        PublishItemCount(k, count);
    }
}

}  // namespace

void CHAPTER_Select(int32_t chapter, int32_t keep) {
    TRACE_NoteCall("CHAPTER_Select");
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    // Checked before anything is written, so a bad index leaves the current chapter as it was.
    if (!row) {
        char text[96];
        snprintf(text, sizeof text, "WARNING: chapter %d is not in the chapter table; it is not selected\n", chapter);
        HOST_DebugOutput(text);
        return;
    }
    if (!keep) {
        // The name must be in place before CHAPTER_SetupInventory, which in the separate mode
        // finds the level through it.
        char* unit = g_gameTracker.unitName;
        memset(unit, 0, sizeof g_gameTracker.unitName);
        memcpy(unit, row + kChapterStartUnitOffset,
               strnlen(reinterpret_cast<const char*>(row + kChapterStartUnitOffset), kChapterStartUnitSize));
    }
    // Starting comes before the item setup because that setup falls back on the current chapter,
    // which is recorded here.
    CHAPTER_Start(chapter);
    CHAPTER_ClearProgress();
    if (!keep) CHAPTER_SetupInventory();
    SAVE_LeaveChapter();
}

void CHAPTER_Start(int32_t chapter) {
    TRACE_NoteCall("CHAPTER_Start");
    uint8_t* live = g_savedMemoryLive;
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    if (!live || !row) return;
    // Must run before the chapter number is stored below, or the comparison would never see a
    // change. Restarting the same chapter keeps its start time, except in the separate mode.
    if (chapter != SAVE_GetCurrentChapter() || InSeparateMode())
        SAVE_SetChapterStartTime(chapter, g_gameTracker.playTimeUs);
    if (InSeparateMode()) {
        // The saved chapter number is not touched in this mode, and both variables show it. Only
        // the start point and the two values come from the requested row.
        SetVariable(GV_CHAPTER, SAVE_GetCurrentChapter());
        SetVariable(GV_NEXT_CHAPTER, SAVE_GetCurrentChapter());
        TakeStartPoint(live, row);
    } else {
        LE_Put16(live, kSaveChapter, uint32_t(chapter));
        SetVariable(GV_CHAPTER, chapter);
        const int16_t next = LE_GetS16(row, kChapterNextOffset);
        // A next chapter of 0 means the following row: chapter 4 publishes 5, unless its row names
        // another.
        SetVariable(GV_NEXT_CHAPTER, next ? next : chapter + 1);
        TakeStartPoint(live, row);
        PROFILE_ApplyCollectedIntros();
    }
    LE_Put32(live, kSaveFilterValue, LE_Get32(row, kChapterValueAOffset));
    LE_Put32(live, kSaveChapterValueB, LE_Get32(row, kChapterValueBOffset));
    // Publishing reads the current chapter, so it has to follow the store above.
    COLLECT_Publish(0);
    COLLECT_RefreshRewardUnlocks(GENERAL_GetRewardList());
}

void CHAPTER_ClearProgress() {
    if (g_savedMemoryLive) memset(g_savedMemoryLive + kProgressFrom, 0, kProgressTo - kProgressFrom);
    // Counters are numbered from 1, and they are reset even when there is no live saved memory.
    for (int32_t c = 1; c <= kCounterCount; ++c) GAMEVAR_SetCounter(c, 0);
}

void CHAPTER_SetupInventory() {
    TRACE_NoteCall("CHAPTER_SetupInventory");
    uint8_t* live = g_savedMemoryLive;
    if (!live) return;
    if (InSeparateMode())
        SeparateInventory(live);
    else
        ChapterInventory(live);
}

void CHAPTER_SetInventoryChapter(int32_t chapter) {
    TRACE_NoteCall("CHAPTER_SetInventoryChapter");
    // Only the upper end is checked. A negative index is stored too and makes the items follow the
    // current chapter.
    if (!g_savedMemoryLive || chapter >= ChapterCount()) return;
    LE_Put16(g_savedMemoryLive, kSaveItemsChapter, uint32_t(chapter));
    CHAPTER_SetupInventory();
}

// Applies the profile's reward bits first and the chapter rows second, so a weapon from a row
// replaces the 0 a reward bit has just stored. Needs both the saved memory and the profile.
void CHAPTER_ApplyRewardExtras() {
    uint8_t* live = g_savedMemoryLive;
    if (!live || !g_profileData) return;
    uint8_t* items = live + kSaveItems;
    const uint32_t rewards = LE_Get32(g_profileData, kProfileRewardBits);
    if (rewards & kRewardNoVariable61) {
        items[kItemsVariable61] = 0;
        SetVariable(kItemVariable61, 0);
    }
    if (rewards & kRewardItemFlag2) items[kItemsFlags] |= 0x04;
    if (rewards & kRewardNoWeapon) {
        items[kItemsWeapon] = 0;
        SetVariable(kItemWeaponVariable, 0);
    }
    if (rewards & kRewardItemFlag3) items[kItemsFlags] |= 0x08;
    for (int32_t i = 0; const uint8_t* row = GENERAL_GetChapterRow(i); ++i) {
        // A row counts when it is unlocked or, from row 2 on, when the row before it is. With only
        // chapter 2 unlocked, rows 2 and 3 pass.
        if (!PROFILE_IsLevelUnlocked(i) && !(i > 1 && PROFILE_IsLevelUnlocked(i - 1))) continue;
        const uint8_t weapon = row[kChapterItemsOffset + kItemsWeapon];
        if (weapon != kNoWeapon) {
            // Rows run upwards, so the last one that passes and has a weapon decides.
            items[kItemsWeapon] = weapon;
            SetVariable(kItemWeaponVariable, int8_t(weapon));
        }
        // Flags add up over the rows; the mask keeps the row's other flags out.
        items[kItemsFlags] |= row[kChapterItemsOffset + kItemsFlags] & kRewardItemFlags;
    }
}

int32_t CHAPTER_FindByName(const char* name) {
    for (int32_t i = 0; const uint8_t* row = GENERAL_GetChapterRow(i); ++i)
        if (HasName(row, name)) return i;
    return -1;
}

void CHAPTER_JumpByName(const char* name) {
    const int32_t chapter = CHAPTER_FindByName(name);
    // The lines below use the number as a valid row, so they depend on this call not returning.
    if (chapter < 0) PC_FatalError("chapter %s doesn't exist\n", name);
    GAMELOOP_SetFadeChannel(11, 0, 15);
    GAMELOOP_SetFadeChannel(10, 0, 15);
    for (uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror})
        if (image) LE_Put16(image, kSaveNextChapter, uint32_t(chapter));
    GAMEVAR_SetCharacterChoice(chapter);
    // Outside the separate mode the mirror takes over the live image's player character, once the
    // choice for the new chapter has been made.
    if (!InSeparateMode() && g_savedMemoryLive && g_savedMemoryMirror)
        LE_Put16(g_savedMemoryMirror, kSavePlayerCharacter, LE_Get16(g_savedMemoryLive, kSavePlayerCharacter));
    GAMELOOP_EndPlay(kLevelEndPlay);
    for (uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror})
        if (image) LE_Put16(image, kSaveItemsChapter, uint16_t(-1));
}

bool CHAPTER_IsCurrent(const char* name) {
    const uint8_t* row = GENERAL_GetChapterRow(SAVE_GetCurrentChapter());
    // A missing row or a null name answers false.
    return row && name && HasName(row, name);
}

void CHAPTER_SetSecondaryValue(int32_t value) {
    // The same field CHAPTER_Start fills from the row, so a value set here lasts until the next
    // start.
    if (g_savedMemoryLive) LE_Put32(g_savedMemoryLive, kSaveChapterValueB, uint32_t(value));
}

int32_t CHAPTER_GetSecondaryValue() {
    return g_savedMemoryLive ? LE_GetS32(g_savedMemoryLive, kSaveChapterValueB) : 0;
}

void SAVE_SetGameFlag(int32_t n) {
    if (!g_savedMemoryLive || n < 0 || n > 63) return;
    // The set is two 32-bit words: bit 37 is bit 5 of the second one. Numbers outside 0 to 63 are
    // ignored.
    const uint32_t at = kSaveLevelCodeBits + (n < 32 ? 0 : 4);
    LE_Put32(g_savedMemoryLive, at, LE_Get32(g_savedMemoryLive, at) | 1u << (n & 31));
}

int32_t CHAPTER_GetSelectedValue() {
    return g_gameTracker.chapterMenuValue;
}
