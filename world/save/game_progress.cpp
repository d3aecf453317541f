/*
 * Carries progress between the saved-memory images, the profile, the game tracker and the game
 * variables. SAVE_PrepareHeader gathers the running game into the live image and SAVE_ApplyHeader
 * spreads it out again; in between, SAVE_UpdatePlayTime keeps the chapter clocks from which the
 * completion calls derive their level and chapter times. The separate mode has its own clock
 * fields and completion marks, so its runs are kept apart from the main game. Finding levels by
 * unit name, the objectives and the dialogue log, which lives in the live image, build on the same
 * data. Both images and the profile may be absent, and the calls then skip that part of the work.
 */
#include "world/save/game_progress.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "audio/playing_sounds.h"
#include "audio/sound_environment.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "platform/host/host.h"
#include "player/equipment/equipment.h"
#include "player/inventory_record.h"
#include "ui/menus/menu_tables.h"
#include "world/eventcode/sound_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/progress/collectables.h"
#include "world/progress/rewards.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"
#include "world/units/stream_units.h"
#include "world/messages/message_catalogue.h"

namespace {

int32_t s_chapterEndLatch;
// A sound handle; 0 stands for none.
int32_t s_saveSound;

constexpr int32_t kCounterCount = 10;
constexpr uint32_t kTrackerRestoredFlag = 0x200000;
// Menu condition 42 keeps the restart point the header has; 21 is the hub.
constexpr int32_t kConditionKeepRestart = 42;
constexpr int32_t kConditionInHub = 21;
// The player's answer: the restart unit's name and start point, 24 bytes.
constexpr uint32_t kRestartPointSize = 24;
// Game variable 56 names chapter 0 so in the separate mode.
constexpr int32_t kSeparateChapterZero = 666;
constexpr int32_t kHardDifficulty = 2;
constexpr int32_t kObjectiveIndexVariable = 48;
constexpr int32_t kObjectiveShownVariable = 49;
constexpr int32_t kObjectiveTextVariable = 50;
constexpr int32_t kChapterElapsedVariable = 277;
constexpr int32_t kPlaySecondsVariable = 279;
constexpr int32_t kItemVariable61 = 61;
constexpr int32_t kItemWeaponVariable = 62;
constexpr int32_t kFirstItemSlot = 5;
constexpr int32_t kSlot3Weapon = 3;
// The carried items are the player's inventory record, written field by field.
static_assert(kItemsVariable61 == offsetof(InventoryRecord, slot0Variant));
static_assert(kItemsWeapon == offsetof(InventoryRecord, slot3Variant));
static_assert(kItemsWeaponHeld == offsetof(InventoryRecord, selectSlot3));
static_assert(kItemsAmmo == offsetof(InventoryRecord, slot3Loaded));
// The six ammunition values take two bytes each, from slot 3's loaded count to slot 1's reserve at
// offset 10; the array in PutCarriedItems must keep that order.
static_assert(kItemsAmmo + 2 * 5 == offsetof(InventoryRecord, slot1Reserve));
static_assert(kItemsCounts == offsetof(InventoryRecord, counts));
static_assert(kItemsCountCount == sizeof(InventoryRecord::counts));

// The dialogue log: a count, the lines' start offsets and their text.
constexpr uint32_t kLogOffsets = kSaveDialogueCount + 4;
// Ten 16-bit offsets, one for each possible line, fill the 20 bytes before the text.
constexpr uint32_t kLogText = kLogOffsets + 20;
constexpr uint32_t kLogTextSize = 256;
constexpr int32_t kLogMaxLines = 10;
constexpr int32_t kLogDropLines = 5;
static_assert(kLogText + kLogTextSize <= 364);

bool InSeparateMode() {
    return GAMEVAR_Get(GV_SEPARATE_MODE) != 0.0f;
}

bool InHub() {
    return MENU_GetConditionCallback(kConditionInHub)(0);
}

// The name goes into its 64-byte field whole or, when longer, cut with a
// warning.
void PutMusicName(uint8_t* live, const char* name) {
    const size_t length = strlen(name);
    char* field = reinterpret_cast<char*>(live + kSaveMusicName);
    memset(field, 0, kSaveMusicNameSize);
    memcpy(field, name, length < kSaveMusicNameSize ? length : kSaveMusicNameSize - 1);
    if (length < kSaveMusicNameSize) return;
    char text[160];
    snprintf(text, sizeof text, "WARNING: the music name %.40s... is longer than %u characters; the saved game keeps it cut\n",
             name, unsigned(kSaveMusicNameSize - 1));
    HOST_DebugOutput(text);
}

void PutCarriedItems(uint8_t* live) {
    uint8_t* items = live + kSaveItems;
    // Bits 1 to 3 are rebuilt from the equipment and the other bits are kept: equipment 0 and 2
    // without 1 adds 2 + 8 = 0x0A.
    uint8_t flags = uint8_t(items[kItemsFlags] & ~0x0E);
    for (int32_t n = 0; n < 3; ++n)
        if (PLAYER_HasEquipment(n)) flags |= uint8_t(2u << n);
    items[kItemsFlags] = flags;
    items[kItemsVariable61] = uint8_t(GAMEVAR_GetInt(kItemVariable61));
    // Signed, so that a negative value means no weapon in the slot: -1 is stored as byte 255, and
    // the held byte below becomes 0 whatever is selected.
    const int8_t weapon = int8_t(GAMEVAR_GetInt(kItemWeaponVariable));
    items[kItemsWeapon] = uint8_t(weapon);
    // The byte says whether the slot-3 weapon is the one selected.
    items[kItemsWeaponHeld] = weapon >= 0 && PLAYER_GetCurrentWeapon() == kSlot3Weapon;
    const int32_t ammo[kItemsAmmoCount] = {PLAYER_GetSingleWeaponAmmo(), PLAYER_GetSingleWeaponReserve(),
                                           PLAYER_GetSecondPairAmmo(),   PLAYER_GetSecondPairReserve(),
                                           PLAYER_GetFirstPairAmmo(),    PLAYER_GetFirstPairReserve()};
    // Only the low 16 bits of each count are kept.
    for (int32_t n = 0; n < kItemsAmmoCount; ++n) LE_Put16(items, kItemsAmmo + 2 * uint32_t(n), uint32_t(ammo[n]));
    SAVE_StoreItemCounts(items);
}

// The tracker's unit name from the restart point, else the first chapter's
// start unit; a stored name need not end inside its field.
void TakeRestartUnit(const uint8_t* live) {
    // The field is cleared first and at most one character less than its size is taken from the
    // stored name, so that copy leaves a terminator.
    char* unit = g_gameTracker.unitName;
    memset(unit, 0, sizeof g_gameTracker.unitName);
    const char* stored = reinterpret_cast<const char*>(live + kSaveRestartUnit);
    if (stored[0]) {
        memcpy(unit, stored, strnlen(stored, sizeof g_gameTracker.unitName - 1));
    } else if (const uint8_t* row = GENERAL_GetChapterRow(0)) {
        const char* start = reinterpret_cast<const char*>(row + kChapterStartUnitOffset);
        memcpy(unit, start, strnlen(start, kChapterStartUnitSize));
    }
}

// A next chapter of 0 in the table, or a missing row, means the one that follows by number:
// chapter 3 then leads to 4.
int32_t NextChapterInTable(int32_t chapter) {
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    const int16_t next = row ? LE_GetS16(row, kChapterNextOffset) : 0;
    return next ? next : chapter + 1;
}

// The code must be exactly two letters, in either case; anything else gives -1. Only the code cn
// looks at the number, so "CN" with 6 is chapter 3, while a number outside 1 to 9 falls back to
// chapter 1.
int32_t ChapterOfCode(const char* code, int32_t number) {
    if (!code || !code[0] || !code[1] || code[2]) return -1;
    const char a = char(tolower(static_cast<unsigned char>(code[0])));
    const char b = char(tolower(static_cast<unsigned char>(code[1])));
    if (a == 'm' && b == 'a') return 0;
    if (a == 'p' && b == 'u') return 1;
    if (a == 'g' && b == 'r') return 2;
    if (a == 'e' && b == 'g') return 3;
    if (a == 'l' && b == 'c') return 4;
    if (a != 'c' || b != 'n') return -1;
    if (number == -1 || (number >= 1 && number <= 3)) return 1;
    if (number == 4) return 2;
    if (number >= 5 && number <= 7) return 3;
    if (number == 8 || number == 9) return 4;
    return 1;
}

// Both images get the flag, so they agree whichever of them is read later.
void SetHeaderFlag(uint8_t flag) {
    for (uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror})
        if (image) LE_Put8(image, kSaveStateFlags, LE_Get8(image, kSaveStateFlags) | flag);
}

// A best time of 0 is no time yet: the first run sets it.
void KeepBest(uint8_t* row, uint32_t field, uint32_t time) {
    const uint32_t best = LE_Get32(row, field);
    if (best == 0 || time < best) LE_Put32(row, field, time);
}

int32_t CurrentLevel() {
    return GAMEVAR_GetInt(GV_STATISTICS_LEVEL);
}

// The difficulty picks per-difficulty tuning: a profile file's value
// outside 0 to 3 is taken as the reset value, 1.
int32_t ProfileDifficulty(const uint8_t* profile) {
    const int32_t difficulty = LE_GetS16(profile, kProfileDifficulty);
    if (difficulty >= 0 && difficulty <= 3) return difficulty;
    HOST_DebugOutput("WARNING: the profile's difficulty is out of range; 1 is taken\n");
    return 1;
}

// Unused name entries are null and are passed over, so a gap does not end the search.
bool RowNamesUnit(const uint8_t* row, const char* name) {
    for (int32_t n = 0; n < kLevelUnitNameCount; ++n) {
        const char* unit = GENERAL_GetLevelUnitName(row, n);
        if (unit && UTIL_CompareNoCase(unit, name) == 0) return true;
    }
    return false;
}

// The unit the player stands in comes first; the tracker's name serves while there is no player or
// the unit is not found.
const char* CurrentUnitName() {
    if (Instance* player = g_gameTracker.playerInstance)
        if (const StreamUnit* unit = STREAM_FindUnit(player->unitId)) return unit->name;
    return g_gameTracker.unitName;
}

// --- The dialogue log ---------------------------------------------------------

int32_t LogCount(const uint8_t* live) {
    return LE_GetS32(live, kSaveDialogueCount);
}

uint32_t LogOffset(const uint8_t* live, int32_t line) {
    return LE_Get16(live, kLogOffsets + 2 * uint32_t(line));
}

const char* LogLine(const uint8_t* live, int32_t line) {
    return reinterpret_cast<const char*>(live + kLogText + LogOffset(live, line));
}

// The log comes from save files too: a count beyond ten, a line that does
// not begin where the one before it ends or that runs past the text, and
// the log is emptied instead of read.
bool CheckLog(uint8_t* live) {
    const int32_t count = LogCount(live);
    bool sound = count >= 0 && count <= kLogMaxLines;
    // Where the next line has to begin. A first line of 3 characters takes bytes 0 to 3 with its
    // terminator, so the second must have offset 4.
    uint32_t expected = 0;
    for (int32_t line = 0; sound && line < count; ++line) {
        sound = LogOffset(live, line) == expected;
        // An accepted line ends with its terminator inside the text, so this never drops below 0.
        // With 0 left, nothing is read and the line is refused.
        const uint32_t room = kLogTextSize - expected;
        const size_t length = sound ? strnlen(LogLine(live, line), room) : room;
        sound = sound && length < room;
        expected += uint32_t(length) + 1;
    }
    // Clearing the count is enough to empty the log, since offsets and text are read only for
    // lines below it.
    if (!sound) LE_Put32(live, kSaveDialogueCount, 0);
    return sound;
}

// The first free byte of the text: a last line at offset 4 with 5 characters ends at 4 + 5 + 1 =
// 10. The log must have passed CheckLog, because strlen relies on the terminator.
uint32_t LogUsed(const uint8_t* live) {
    const int32_t count = LogCount(live);
    if (count == 0) return 0;
    return LogOffset(live, count - 1) + uint32_t(strlen(LogLine(live, count - 1))) + 1;
}

}  // namespace

// --- Header ---------------------------------------------------------------------

void SAVE_StoreItemCounts(uint8_t* items) {
    // The first count belongs to item slot 5. A slot without a variable stores 0, and larger
    // counts keep only their low byte.
    for (int32_t k = 0; k < kItemsCountCount; ++k) {
        const int32_t row = GAMEVAR_GetItemCountVariable(kFirstItemSlot + k);
        items[kItemsCounts + uint32_t(k)] = row ? uint8_t(GAMEVAR_GetInt(row)) : 0;
    }
}

// Without a player, the restart point and the carried items in the image stay as they were, while
// times, character and music name are still written.
void SAVE_PrepareHeader() {
    uint8_t* live = g_savedMemoryLive;
    if (!live) return;
    const GameTracker& tracker = g_gameTracker;
    LE_Put16(live, kSaveVersion, SAVE_GetVersion());
    LE_Put32(live, kSaveGameTimeMs, uint32_t(tracker.gameTimeMs));
    if (Instance* player = tracker.playerInstance) {
        if (!MENU_GetConditionCallback(kConditionKeepRestart)(0)) {
            // The answer is the record's address as a 32-bit number; 0 means the player has none,
            // and the stored restart point is kept.
            if (const uint32_t restart = uint32_t(INSTANCE_Query(player, kQueryRestartRecord)))
                memcpy(live + kSaveRestartUnit, reinterpret_cast<const void*>(uintptr_t(restart)), kRestartPointSize);
        }
        PutCarriedItems(live);
    }
    LE_Put16(live, kSavePlayerCharacter, uint32_t(tracker.playerCharacterId));
    PutMusicName(live, EVENT_GetMusicName());
}

// Run this after the images and the profile are loaded. The order inside matters: the mode
// variable has to be set before InSeparateMode is asked, and the character number before the
// character choice.
void SAVE_ApplyHeader(int32_t freshStart) {
    uint8_t* live = g_savedMemoryLive;
    uint8_t* profile = g_profileData;
    if (!live || !profile) return;
    // The state is reset only when both versions are out of date; one current version is enough to
    // go on.
    if (!SAVE_IsVersionCurrent() && !PROFILE_IsVersionCurrent()) {
        SAVE_ResetGameState(1);
        return;
    }
    GameTracker& tracker = g_gameTracker;
    tracker.gameTimeMs = int32_t(LE_Get32(live, kSaveGameTimeMs));
    tracker.playTimeUs = uint64_t(LE_Get32(live, kSavePlaySeconds)) * 1000000u;
    // Clears what an earlier game left behind. The separate mode is set again from the header just
    // below, so a header saved in that mode keeps it even on a fresh start.
    if (freshStart) {
        GAMEVAR_Set(GV_SEPARATE_CHAPTER, 0.0f, true);
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
        memset(tracker.unitName, 0, sizeof tracker.unitName);
        GAMEVAR_Set(GV_COUNTDOWN, 0.0f, true);
    }
    const int32_t chapter = LE_GetS16(live, kSaveChapter);
    if (LE_Get8(live, kSaveSeparateMode)) {
        // The fresh start above leaves 0 in this variable, so chapter 0 goes in as 666; chapter 3
        // simply goes in as 3.
        GAMEVAR_Set(GV_SEPARATE_CHAPTER, float(chapter ? chapter : kSeparateChapterZero), true);
        GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, true);
        GAMEVAR_Set(GV_CHAPTER, float(chapter), true);
        GAMEVAR_Set(GV_NEXT_CHAPTER, float(chapter), true);
    } else {
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
        GAMEVAR_Set(GV_CHAPTER, float(chapter), true);
    }
    TakeRestartUnit(live);

    const int32_t level = LE_GetS16(live, kSaveLevel);
    // -1 means no level is chosen yet. SAVE_SetLevelFromUnitName waits for that value in the
    // header and then picks the level.
    if (level == -1)
        GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, false);
    else
        GAMEVAR_Set(GV_STATISTICS_LEVEL, float(level), true);
    // The header counts the counters from 0, the game variables from 1.
    for (int32_t k = 0; k < kCounterCount; ++k) GAMEVAR_SetCounter(1 + k, LE_GetS16(live, kSaveCounters + 2 * uint32_t(k)));
    COLLECT_Publish(0);
    GAMEVAR_Set(GV_CONTROL_SCHEME, float(LE_GetS16(profile, kProfileControlScheme)), true);
    tracker.playerCharacterId = LE_GetS16(live, kSavePlayerCharacter);
    GAMEVAR_Set(GV_DIFFICULTY, float(ProfileDifficulty(profile)), true);
    if (!InSeparateMode()) {
        GAMEVAR_Set(GV_NEXT_CHAPTER, float(NextChapterInTable(chapter)), true);
        GAMEVAR_Set(GV_CHARACTER_CHOICE, float(LE_GetS16(profile, kProfileCharacterChoice)),
                    tracker.playerCharacterId == 0);
    }
    GAMEVAR_Set(GV_PROFILE_OPTION_33, float(LE_Get8(profile, kProfileOption33)), true);
    GAMEVAR_Set(GV_PROFILE_OPTION_36, float(LE_Get8(profile, kProfileOption36)), true);
    GAMEVAR_Set(GV_PROFILE_OPTION_34, float(LE_Get8(profile, kProfileOption34)), true);
    // Rewards already met by the loaded progress become unlocked here in silence, so
    // COLLECT_ShowNewRewards does not announce them again.
    COLLECT_RefreshRewardUnlocks(GENERAL_GetRewardList());
    GAMEVAR_PublishLevelTimes();
    SOUND_SetEnvironment(LE_GetS32(profile, kProfileSoundEnvironment), LE_GetS32(profile, kProfileSoundEnvironment + 4));
}

// --- Times and completion ---------------------------------------------------------

void SAVE_SetChapterStartTime(int32_t chapter, uint64_t playClockUs) {
    uint8_t* row = PROFILE_GetChapterRow(chapter);
    if (!row) return;
    LE_Put32(row, InSeparateMode() ? kChapterRowSeparateStart : kChapterRowStart, uint32_t(playClockUs / 1000000u));
}

// Meant for once a frame, after the play clock has moved on: a second call with the same clock
// could count the same second twice in the profile's total.
void SAVE_UpdatePlayTime() {
    const GameTracker& tracker = g_gameTracker;
    const uint64_t clock = tracker.playTimeUs;
    const uint32_t seconds = uint32_t(clock / 1000000u);
    for (uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror})
        if (image) LE_Put32(image, kSavePlaySeconds, seconds);
    if (g_profileData) {
        // The profile's total spans several games, so it grows by the whole seconds this frame
        // crossed instead of taking the clock. With the clock at 5.010 s after a 16 ms frame,
        // before is 4.994 s and 5 - 4 = 1 is added; most frames add 0. A clock shorter than the
        // frame counts from 0.
        const uint64_t before = clock >= tracker.frameTimeUs ? clock - tracker.frameTimeUs : 0;
        const uint32_t crossed = seconds - uint32_t(before / 1000000u);
        LE_Put32(g_profileData, kProfilePlaySeconds, LE_Get32(g_profileData, kProfilePlaySeconds) + crossed);
    }
    const bool separate = InSeparateMode();
    uint32_t elapsed = 0;
    if (uint8_t* row = PROFILE_GetChapterRow(SAVE_GetCurrentChapter())) {
        const uint64_t start = uint64_t(LE_Get32(row, separate ? kChapterRowSeparateStart : kChapterRowStart)) * 1000000u;
        // A start at 120 s and a clock of 185.9 s give 65. A clock behind the start, as after
        // loading an older game, gives 0 instead of wrapping around.
        elapsed = clock > start ? uint32_t((clock - start) / 1000000u) : 0;
        LE_Put32(row, separate ? kChapterRowSeparateElapsed : kChapterRowElapsed, elapsed);
    }
    GAMEVAR_Set(kChapterElapsedVariable, float(elapsed), true);
    GAMEVAR_Set(kPlaySecondsVariable, float(seconds), true);
}

// Takes its times from the elapsed seconds SAVE_UpdatePlayTime wrote last, so the result is only
// as fresh as that call.
void SAVE_CompleteLevel() {
    TRACE_NoteCall("SAVE_CompleteLevel");
    const int32_t level = CurrentLevel();
    uint8_t* levelRow = PROFILE_GetLevelRow(level);
    if (levelRow) levelRow[kLevelRowReached] = 1;
    COLLECT_UpdateCompletion();
    SetHeaderFlag(SAVEHDR_CHAPTER_DONE);
    const bool separate = InSeparateMode();
    // Time left on the countdown earns the separate mark, so this test must come before the
    // countdown is cleared below.
    if (separate && GAMEVAR_Get(GV_COUNTDOWN) > 0.0f) {
        if (levelRow) levelRow[kLevelRowSeparateDone] = 1;
        PROFILE_MarkChapterIfAllLevels();
    }
    GAMEVAR_Set(GV_COUNTDOWN, 0.0f, true);
    const uint8_t* chapterRow = PROFILE_GetChapterRow(SAVE_GetCurrentChapter());
    if (levelRow && chapterRow && !separate) {
        const uint32_t elapsed = LE_Get32(chapterRow, kChapterRowElapsed);
        // The row keeps where in the chapter the level began. A level that began at 600 s and ends
        // at 900 s takes 300 s, and 900 becomes the start of the next level.
        LE_Put32(levelRow, kLevelRowTime, elapsed - LE_Get32(levelRow, kLevelRowStart));
        // The check against the level count keeps the last level from writing a start into a row
        // no level uses.
        if (uint8_t* next = PROFILE_GetLevelRow(level + 1); next && level + 1 < GENERAL_GetLevelCount())
            LE_Put32(next, kLevelRowStart, elapsed);
    } else if (levelRow && chapterRow) {
        // The separate mode keeps the shortest run, measured from the start of that run and not
        // from the level's start mark.
        KeepBest(levelRow, kLevelRowTime, LE_Get32(chapterRow, kChapterRowSeparateElapsed));
        // The variable's callback clears the profile's copy too.
        if (!PROFILE_IsGameCompleted()) GAMEVAR_Set(GV_PROFILE_OPTION_36, 0.0f, true);
    }
    GAMEVAR_PublishLevelTimes();
}

void SAVE_CompleteChapter() {
    TRACE_NoteCall("SAVE_CompleteChapter");
    const bool separate = InSeparateMode();
    uint8_t* chapterRow = PROFILE_GetChapterRow(SAVE_GetCurrentChapter());
    if (chapterRow && !separate) chapterRow[kChapterRowCompleted] = 1;
    // Unlike the completed mark, this one is earned in the separate mode too. The difficulty must
    // be read before the branch below puts it back to 1.
    if (chapterRow && GAMEVAR_GetInt(GV_DIFFICULTY) == kHardDifficulty) chapterRow[kChapterRowHardCompleted] = 1;
    COLLECT_UpdateCompletion();
    SetHeaderFlag(SAVEHDR_CHAPTER_DONE);
    uint8_t* levelRow = PROFILE_GetLevelRow(CurrentLevel());
    if (separate && GAMEVAR_Get(GV_COUNTDOWN) > 0.0f) {
        if (levelRow) levelRow[kLevelRowSeparateDone] = 1;
        PROFILE_MarkChapterIfAllLevels();
        GAMEVAR_Set(GV_DIFFICULTY, 1.0f, true);
    }
    GAMEVAR_Set(GV_COUNTDOWN, 0.0f, true);
    // In this mode SAVE_UpdatePlayTime leaves the main elapsed field alone, so that field can hold
    // the best time: a stored 700 becomes 650 after a run of 650 and stays 700 after one of 720.
    // The same run also counts for the current level.
    if (separate && chapterRow) {
        const uint32_t run = LE_Get32(chapterRow, kChapterRowSeparateElapsed);
        KeepBest(chapterRow, kChapterRowElapsed, run);
        if (levelRow) KeepBest(levelRow, kLevelRowTime, run);
    }
    GAMEVAR_PublishLevelTimes();
    // In the hub the log and the unit records are kept, since there is no chapter to leave.
    if (!InHub()) SAVE_LeaveChapter();
}

// The completed flag must be in the header before the chapter is completed: SAVE_LeaveChapter,
// reached from there, checks it and then purges the unit records even in the separate mode.
void SAVE_CompleteGame() {
    TRACE_NoteCall("SAVE_CompleteGame");
    if (g_profileData)
        LE_Put16(g_profileData, kProfileFlags, LE_Get16(g_profileData, kProfileFlags) | PROFILEFLAG_GAME_COMPLETED);
    SetHeaderFlag(SAVEHDR_GAME_COMPLETED);
    SAVE_CompleteChapter();
}

void SAVE_LeaveChapter() {
    uint8_t* live = g_savedMemoryLive;
    if (!live) return;
    // The log belongs to the chapter being left, so it is emptied even when the unit records are
    // kept below.
    LE_Put32(live, kSaveDialogueCount, 0);
    // The unit records survive only in the separate mode, while the game is not completed and the
    // chapter is still locked.
    if (InSeparateMode() && !(LE_Get8(live, kSaveStateFlags) & SAVEHDR_GAME_COMPLETED) &&
        !PROFILE_IsLevelUnlocked(SAVE_GetCurrentChapter()))
        return;
    SAVE_PurgeUnitRecords(0, nullptr);
}

// The images take the value as it is, the profile only a higher one: 42 after 60 leaves 42 in the
// images and 60 in the profile.
void SAVE_SetProgressValue(int32_t percent) {
    for (uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror})
        if (image) LE_Put8(image, kSaveCompletion, uint32_t(percent));
    if (g_profileData && percent > LE_Get8(g_profileData, kProfileBestCompletion))
        LE_Put8(g_profileData, kProfileBestCompletion, uint32_t(percent));
}

// --- Levels and chapters -----------------------------------------------------------

int32_t SAVE_FindLevelByUnitName(const char* name) {
    if (!name) name = CurrentUnitName();
    if (InHub()) return 0;
    for (int32_t l = 0; const uint8_t* row = GENERAL_GetLevelRow(l); ++l)
        if (RowNamesUnit(row, name)) return LE_GetS16(row, kLevelIdOffset);
    return -1;
}

// The name counts only when the id is -1; a given id goes straight to the second search. The hub
// forces id 0, and an unknown name falls back to it.
int32_t SAVE_FindLevelIndex(const char* name, int32_t levelId) {
    if (!name) name = CurrentUnitName();
    if (InHub()) levelId = 0;
    if (levelId == -1) {
        for (int32_t l = 0; const uint8_t* row = GENERAL_GetLevelRow(l); ++l)
            if (RowNamesUnit(row, name)) return l;
        levelId = 0;
    }
    for (int32_t l = 0; const uint8_t* row = GENERAL_GetLevelRow(l); ++l)
        if (LE_GetS16(row, kLevelIdOffset) == levelId) return l;
    // An id the table does not hold gives the first row, so the caller cannot tell this from a
    // real match there.
    return 0;
}

void SAVE_SetLevelFromUnitName(const char* name) {
    // A level already in the header wins over the one the unit name suggests.
    if (!g_savedMemoryLive || LE_GetS16(g_savedMemoryLive, kSaveLevel) != -1) return;
    const int32_t level = SAVE_FindLevelByUnitName(name);
    if (level >= 0 && level <= 15) GAMEVAR_Set(GV_STATISTICS_LEVEL, float(level), true);
}

void SAVE_NextLevel() {
    GAMEVAR_Set(GV_STATISTICS_LEVEL, GAMEVAR_Get(GV_STATISTICS_LEVEL) + 1.0f, true);
}

// Writes the chapter into the images only; the chapter variable follows when SAVE_ApplyHeader
// reads the header.
void SAVE_SetChapterFromUnitName(const char* code, int32_t number) {
    TRACE_NoteCall("SAVE_SetChapterFromUnitName");
    int32_t chapter = ChapterOfCode(code, number);
    // An unknown code still gives a usable chapter, 0, and the loading mode records that the unit
    // belongs to none.
    if (chapter < 0) {
        chapter = 0;
        g_gameTracker.loadingMode = 2;
    }
    for (uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror})
        if (image) LE_Put16(image, kSaveChapter, uint32_t(chapter));
}

// The countdown starts from the value in the current level's row; without a level table nothing
// starts.
void SAVE_ApplyLevelValue() {
    const uint8_t* row = GENERAL_GetLevelRow(SAVE_FindLevelIndex(nullptr, CurrentLevel()));
    if (row) GAMEVAR_StartCountdown(float(LE_GetS32(row, kLevelValueOffset)));
}

// --- Objectives --------------------------------------------------------------------

void SAVE_FillObjectiveSlots() {
    TRACE_NoteCall("SAVE_FillObjectiveSlots");
    for (int32_t c = 0; uint8_t* row = GENERAL_GetChapterRow(c); ++c) {
        // Slots without a usable record receive the last usable one before them: with slots 0 and
        // 3 filled, slots 1 and 2 get the record of slot 0. A record needs both of its texts to
        // count.
        ObjectiveRecord* last = GENERAL_GetObjective(row, 0);
        for (int32_t n = 0; n < kChapterObjectiveCount; ++n) {
            ObjectiveRecord* record = GENERAL_GetObjective(row, n);
            if (record && record->text != 0 && record->second != 0)
                last = record;
            else
                GENERAL_SetObjective(row, n, last);
        }
    }
}

// An index without a record or text changes nothing, so the previous objective stays selected.
void SAVE_SelectObjective(int32_t index, int32_t force) {
    ObjectiveRecord* record = GENERAL_GetObjective(GENERAL_GetChapterRow(SAVE_GetCurrentChapter()), index);
    if (!record || record->text == 0) return;
    GAMEVAR_Set(kObjectiveIndexVariable, float(index), true);
    GAMEVAR_Set(kObjectiveShownVariable, 0.0f, true);
    GAMEVAR_Set(kObjectiveTextVariable, float(record->text), true);
    // Forcing also marks the record, so a later selection without force shows the objective again.
    if (force || record->shown) {
        record->shown = 1;
        GAMEVAR_Set(kObjectiveShownVariable, 1.0f, true);
    }
}

void SAVE_ClearObjective() {
    GAMEVAR_Set(kObjectiveIndexVariable, 0.0f, true);
    GAMEVAR_Set(kObjectiveShownVariable, 0.0f, true);
    const ObjectiveRecord* first = GENERAL_GetObjective(GENERAL_GetChapterRow(SAVE_GetCurrentChapter()), 0);
    // A first objective without text leaves the text variable as it was, though index and shown
    // state are cleared.
    if (first && first->text != 0) GAMEVAR_Set(kObjectiveTextVariable, float(first->text), true);
}

// --- Dialogue log -------------------------------------------------------------------

void SAVE_DialogueLogAdd(const char* text) {
    uint8_t* live = g_savedMemoryLive;
    if (!live) return;
    CheckLog(live);
    const uint32_t length = uint32_t(strlen(text));
    for (;;) {
        const int32_t count = LogCount(live);
        const uint32_t used = LogUsed(live);
        // With 200 bytes used, a text of 54 characters needs 56 and fills the 256 exactly; one of
        // 55 makes room first. In an empty log the longest text is 254 characters.
        if (count < kLogMaxLines && used + length + 1 < kLogTextSize) {
            char* line = reinterpret_cast<char*>(live + kLogText + used);
            memcpy(line, text, length);
            line[length] = '\n';
            line[length + 1] = 0;
            LE_Put16(live, kLogOffsets + 2 * uint32_t(count), used);
            LE_Put32(live, kSaveDialogueCount, uint32_t(count + 1));
            return;
        }
        // Such a text would not fit even an empty log, and leaving here keeps the loop from
        // dropping every line for nothing. A full log still loses its five oldest lines before
        // this is reached.
        if (count < kLogMaxLines && length >= kLogTextSize - 1) return;
        SAVE_DialogueLogDrop(kLogDropLines);
    }
}

// The pointer leads into the live image, so the next add or drop may change the text behind it. A
// bad index gives a readable message and never null.
const char* SAVE_DialogueLogLine(int32_t index) {
    uint8_t* live = g_savedMemoryLive;
    if (!live || !CheckLog(live) || index < 0 || index >= LogCount(live)) return "DIALOG INDEX OUT OF RANGE";
    return LogLine(live, index);
}

int32_t SAVE_DialogueLogCount() {
    uint8_t* live = g_savedMemoryLive;
    return live && CheckLog(live) ? LogCount(live) : 0;
}

// Drops the n oldest lines but keeps the newest, unless it is the only one: 5 of 3 lines drops 2,
// and a single line is dropped for any n above 0.
void SAVE_DialogueLogDrop(int32_t n) {
    uint8_t* live = g_savedMemoryLive;
    if (!live || !CheckLog(live)) return;
    const int32_t count = LogCount(live);
    if (n <= 0) return;
    if (count == 1) {
        LE_Put32(live, kSaveDialogueCount, 0);
        return;
    }
    if (n > count - 1) n = count - 1;
    if (n <= 0) return;
    const uint32_t from = LogOffset(live, n);
    // Has to be taken before the text moves, because it is found through the last line's old
    // offset.
    const uint32_t used = LogUsed(live);
    // The two ranges may overlap, which memmove allows.
    memmove(live + kLogText, live + kLogText + from, used - from);
    // With offsets 0, 4 and 10 and one line dropped, the remaining two become 0 and 6. Going
    // upwards is safe in place, as each write lands on an entry already read or dropped.
    for (int32_t line = n; line < count; ++line)
        LE_Put16(live, kLogOffsets + 2 * uint32_t(line - n), LogOffset(live, line) - from);
    LE_Put32(live, kSaveDialogueCount, uint32_t(count - n));
}

// --- Save sound, latch, restore mark -------------------------------------------------

void SAVE_SetSaveSound(int32_t handle) {
    s_saveSound = handle;
}

// More than a question: a sound that has ended is stopped and its handle forgotten, so later calls
// answer false without asking the sound system.
bool SAVE_IsSaveSoundPlaying() {
    if (s_saveSound && SOUND_IsPlaying(s_saveSound)) return true;
    if (s_saveSound) SOUND_Stop(s_saveSound);
    s_saveSound = 0;
    return false;
}

void SAVE_StopSaveSound() {
    TRACE_NoteCall("SAVE_StopSaveSound");
    if (s_saveSound) SOUND_Stop(s_saveSound);
    s_saveSound = 0;
}

// Commands 0 and 1 set the latch; any other value only reads it. Either way the answer is the
// state after the call.
int32_t SAVE_ChapterEndLatch(int32_t command) {
    if (command == 0 || command == 1) s_chapterEndLatch = command;
    return s_chapterEndLatch;
}

void SAVE_MarkRestored() {
    g_gameTracker.gameFlags2 |= kTrackerRestoredFlag;
}
