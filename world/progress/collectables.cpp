/*
 * Counts collected items in the profile's chapter and level rows and turns those counts into game
 * variables and a completion percentage. A pickup goes through COLLECT_OnPickup, which raises the
 * counts for an item newly added to the profile and then publishes everything again. Collected
 * numbers come from the profile, totals from the general data's tables. The per-level counters are
 * kept apart from this, in the live saved header, and have their own add, publish and reset calls.
 */
#include "world/progress/collectables.h"

#include <cstring>

#include "audio/playing_sounds.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/save_manager.h"
#include "world/units/stream_units.h"

float g_timeTrialDirection;
float g_timeTrialMark;

namespace {

// The collectable intro data: its block type, the collectable's type, a
// special's id (type 2) and a sound (type 3).
constexpr uint32_t kCollectableBlockType = 17;
// Offsets from the start of the intro block, whose first 32-bit word is the block type.
constexpr uint32_t kCollectableType = 28;     // int16
constexpr uint32_t kCollectableSpecial = 30;  // int16
constexpr uint32_t kCollectableSound = 32;    // int32
constexpr int32_t kSoundOnlyType = 3;

// Game variables of the statistics.
constexpr int32_t kChapterCollected = 145;  // 145, 147, 149; totals at + 1
constexpr int32_t kGameCollected = 151;     // 151, 153, 155; totals at + 1
// Kind 1 in chapter 3 has its count at 200 and its total at 220.
constexpr int32_t kPerChapterCollected[kCollectableKinds] = {157, 197, 237};  // + chapter; totals at + 20
constexpr int32_t kPerLevelCollected[kCollectableKinds] = {320, 360, 400};    // + level
// These blocks lie between those of kPerLevelCollected: kind 0 has counts from 320 and totals from
// 340, then kind 1 has counts from 360.
constexpr int32_t kLevelTotals = 340;       // + id + 40 x kind
// An id of 20 would already land on 360, the first count of the next kind.
constexpr int32_t kLevelTotalIds = 20;      // the ids one block of totals has room for
constexpr int32_t kSpecialVariables = 444;  // 444 to 451
// Receives the special's index in the table, not its id.
constexpr int32_t kLastSpecialVariable = 51;
constexpr int32_t kSpecialCounterId = 13;
constexpr int32_t kSpecialCounterValue = 12;
constexpr int32_t kFirstBitSpecial = 41;  // specials 41 to 47 have a variable of their own
constexpr int32_t kLastBitSpecial = 47;
constexpr int32_t kConditionInHub = 21;
constexpr int32_t kRewardsScreen = 62;

void Publish(int32_t row, int32_t value) {
    GAMEVAR_Set(row, float(value), true);
}

// Gives the index that picks a level's pair of counters in the saved header.
int32_t CurrentLevel() {
    return GAMEVAR_StatisticsLevel(GAMEVAR_Get(GV_STATISTICS_LEVEL));
}

// Adds one to the chapter's and the level's count of a kind (0 to 2). Either row may be missing
// and is then passed over. Only the chapter's count is published here; the level's follows with a
// full COLLECT_Publish.
void AddKind(int32_t kind, int32_t levelId) {
    if (!g_savedMemoryLive) return;
    const int32_t chapter = SAVE_GetCurrentChapter();
    if (uint8_t* row = PROFILE_GetChapterRow(chapter)) {
        row[kChapterRowCounts + uint32_t(kind)]++;
        Publish(kChapterCollected + 2 * kind, row[kChapterRowCounts + uint32_t(kind)]);
        Publish(kPerChapterCollected[kind] + chapter, row[kChapterRowCounts + uint32_t(kind)]);
    }
    if (uint8_t* row = PROFILE_GetLevelRow(levelId)) row[kLevelRowCounts + uint32_t(kind)]++;
    // Completion sums the chapter counts, so it is worked out after they have been raised.
    COLLECT_UpdateCompletion();
}

// Chapters 1 to count - 1 whose flag says they count for the whole game.
template <class Value>
int32_t SumOverCountingChapters(Value value) {
    int32_t sum = 0;
    for (int32_t c = 1; const uint8_t* row = GENERAL_GetChapterRow(c); ++c)
        if (row[kChapterFlagsOffset] & kChapterCountsForGame) sum += value(c);
    return sum;
}

void RecordSpecial(int16_t special) {
    for (int32_t j = 0; j < kGeneralSpecialCount; ++j) {
        int16_t id;
        int16_t value;
        // The id is matched against the whole table without stopping at the first hit; if it
        // appears twice, both entries are recorded and the later one stays in the variables.
        if (!GENERAL_GetSpecial(j, &id, &value) || id != special) continue;
        GAMEVAR_SetCounter(kSpecialCounterId, special);
        GAMEVAR_SetCounter(kSpecialCounterValue, value);
        Publish(kLastSpecialVariable, j);
        const uint32_t bits = LE_Get32(g_profileData, kProfileSpecialBits);
        // Table index 43 sets bit 2, which COLLECT_Publish later shows as variable 446. The mask
        // keeps the shift within 0 to 31.
        LE_Put32(g_profileData, kProfileSpecialBits, bits | 1u << ((j - kFirstBitSpecial) & 31));
        // Indices 41 to 47 have variables 444 to 450; the rest share 451.
        if (j >= kFirstBitSpecial && j <= kLastBitSpecial)
            GAMEVAR_Set(kSpecialVariables + j - kFirstBitSpecial, 1.0f, true);
        else
            GAMEVAR_Set(kSpecialVariables + 7, 1.0f, true);
    }
}

uint8_t* LevelCounters() {
    // Each level has 8 bytes, two 32-bit counters, so level 3 starts 24 bytes in. Null when there
    // is no live saved memory.
    return g_savedMemoryLive ? g_savedMemoryLive + kSaveLevelCounters + 8 * uint32_t(CurrentLevel()) : nullptr;
}

// The offset is 0 or 4 within the pair, and row is the game variable that shows that counter.
void AddLevelCounter(uint32_t at, int32_t row) {
    uint8_t* counters = LevelCounters();
    if (!counters) return;
    LE_Put32(counters, at, LE_Get32(counters, at) + 1);
    Publish(row, int32_t(LE_Get32(counters, at)));
}

}  // namespace

void COLLECT_OnPickup(Instance* instance) {
    const uint8_t* block = static_cast<const uint8_t*>(instance->introBlock);
    // Blocks of another type are ignored, so this may be called for instances that are not
    // collectables.
    if (!g_savedMemoryLive || !block || LE_Get32(block, 0) != kCollectableBlockType) return;
    const int32_t type = LE_GetS16(block, kCollectableType);
    // This type only plays its sound: nothing is counted, published or saved.
    if (type == kSoundOnlyType) {
        SOUND_SetExclusiveSound(SOUND_Play(LE_GetS32(block, kCollectableSound)));
        return;
    }
    // The profile keeps the intro ids already collected; the counts rise only when this one is
    // newly added, so picking the same item up again does not count twice.
    if (PROFILE_AddCollectedIntro(instance->introId)) {
        const StreamUnit* unit = STREAM_FindUnit(instance->unit);
        const int32_t level = SAVE_FindLevelByUnitName(unit ? unit->name : "");
        // Types 0 to 2 are also the kinds of the statistics. Type 2 additionally records which
        // special it was.
        if (type == 0) COLLECT_AddKind0(level);
        if (type == 1) COLLECT_AddKind1(level);
        if (type == 2) {
            COLLECT_AddKind2(level);
            RecordSpecial(LE_GetS16(block, kCollectableSpecial));
        }
    }
    // Runs for a repeated pickup as well and refreshes the variables from the stored counts.
    COLLECT_Publish(0);
    // The condition callback is asked only outside the separate mode, where a pickup always marks
    // the save as changed.
    if (GAMEVAR_Get(GV_SEPARATE_MODE) != 0.0f || MENU_GetConditionCallback(kConditionInHub)(0)) SAVE_MarkDirty();
}

void COLLECT_AddKind0(int32_t levelId) {
    AddKind(0, levelId);
}

void COLLECT_AddKind1(int32_t levelId) {
    AddKind(1, levelId);
}

void COLLECT_AddKind2(int32_t levelId) {
    AddKind(2, levelId);
}

// The collected side, from the profile. A missing row or a kind outside 0 to 2 gives 0, so callers
// may pass chapters without checking.
int32_t COLLECT_GetChapterCount(int32_t kind, int32_t chapter) {
    const uint8_t* row = PROFILE_GetChapterRow(chapter);
    return row && kind >= 0 && kind < kCollectableKinds ? row[kChapterRowCounts + uint32_t(kind)] : 0;
}

int32_t COLLECT_GetChapterCountKind2(int32_t chapter) {
    return COLLECT_GetChapterCount(2, chapter);
}

int32_t COLLECT_GetChapterTotal(int32_t kind, int32_t chapter) {
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    // The total side, from the chapter table: one int16 per kind, so kind 2 lies 4 bytes after the
    // first.
    return row && kind >= 0 && kind < kCollectableKinds ? LE_GetS16(row, kChapterTotalsOffset + 2 * uint32_t(kind)) : 0;
}

int32_t COLLECT_SumCollected(int32_t kind) {
    return SumOverCountingChapters([kind](int32_t c) { return COLLECT_GetChapterCount(kind, c); });
}

int32_t COLLECT_SumTotal(int32_t kind) {
    // Without live saved memory the game's total is 0, which COLLECT_UpdateCompletion treats as
    // nothing collected.
    if (!g_savedMemoryLive) return 0;
    return SumOverCountingChapters([kind](int32_t c) { return COLLECT_GetChapterTotal(kind, c); });
}

// Rewrites the statistics variables from stored data and changes no counts. A nonzero partial
// stops after the current chapter, the whole game and the specials, skipping the tables per
// chapter and per level.
void COLLECT_Publish(int32_t partial) {
    const int32_t chapter = SAVE_GetCurrentChapter();
    for (int32_t k = 0; k < kCollectableKinds; ++k) {
        // Each kind takes a pair of variables: kind 1 uses 147 and 148 for the chapter, 153 and
        // 154 for the game.
        Publish(kChapterCollected + 2 * k, COLLECT_GetChapterCount(k, chapter));
        Publish(kChapterCollected + 2 * k + 1, COLLECT_GetChapterTotal(k, chapter));
        Publish(kGameCollected + 2 * k, COLLECT_SumCollected(k));
        Publish(kGameCollected + 2 * k + 1, COLLECT_SumTotal(k));
    }
    const uint32_t specials = g_profileData ? LE_Get32(g_profileData, kProfileSpecialBits) : 0;
    // Bits 0 to 7 become variables 444 to 451, each 0 or 1.
    for (int32_t bit = 0; bit < 8; ++bit) GAMEVAR_Set(kSpecialVariables + bit, (specials >> bit & 1u) ? 1.0f : 0.0f, true);
    if (partial) return;

    for (int32_t k = 0; k < kCollectableKinds; ++k) {
        for (int32_t c = 0; c < kProfileChapterRowCount; ++c) {
            Publish(kPerChapterCollected[k] + c, COLLECT_GetChapterCount(k, c));
            Publish(kPerChapterCollected[k] + 20 + c, COLLECT_GetChapterTotal(k, c));
        }
        // Counts are placed by the profile's row number, while the totals below are placed by the
        // id in the level's row.
        for (int32_t l = 0; l < kProfileLevelRowCount; ++l) {
            const uint8_t* row = PROFILE_GetLevelRow(l);
            Publish(kPerLevelCollected[k] + l, row ? row[kLevelRowCounts + uint32_t(k)] : 0);
        }
        // A level whose id has no place in the block of totals is left out.
        for (int32_t l = 0; const uint8_t* row = GENERAL_GetLevelRow(l); ++l) {
            // Id 5 of kind 2 goes to 340 + 5 + 80 = 425.
            const int32_t id = LE_GetS16(row, kLevelIdOffset);
            if (id >= 0 && id < kLevelTotalIds)
                Publish(kLevelTotals + id + 40 * k, LE_GetS16(row, kLevelTotalsOffset + 2 * uint32_t(k)));
        }
    }
    COLLECT_PublishLevelCounters();
    GAMEVAR_ShowLevelStatistics();
}

// Without a counting chapter there is no whole game to measure: 0 %.
void COLLECT_UpdateCompletion() {
    int32_t got = 0;
    int32_t all = 0;
    for (int32_t k = 0; k < kCollectableKinds; ++k) {
        got += COLLECT_SumCollected(k);
        all += COLLECT_SumTotal(k);
    }
    // With no totals at all the share is 0, which also avoids a division by zero.
    const float f = all != 0 ? float(got) / float(all) : 0.0f;
    int32_t counting = 0;
    int32_t chaptersDone = 0;
    for (int32_t c = 0; const uint8_t* row = GENERAL_GetChapterRow(c); ++c) {
        if (!(row[kChapterFlagsOffset] & kChapterCountsForGame)) continue;
        ++counting;
        // The table may have more chapters than the profile has rows; those beyond count as not
        // done.
        if (c < kProfileChapterRowCount && PROFILE_IsLevelUnlocked(c)) ++chaptersDone;
    }
    // Has to come before the division by the number of counting chapters.
    if (counting == 0) {
        SAVE_SetProgressValue(0);
        return;
    }
    int32_t levelsReached = 0;
    for (int32_t l = 0; l < kProfileLevelRowCount; ++l) levelsReached += PROFILE_GetLevelRow(l)[kLevelRowReached] != 0;
    const float chapters = float(chaptersDone) / float(counting);
    // The factor is one fifteenth: 15 levels reached give 1.0, and more would go above it.
    const float levels = float(levelsReached) * 0.06666667f;
    // Progress is whichever is further along, chapters done or levels reached.
    const float p = levels > chapters ? levels : chapters;
    const float w = GENERAL_GetCompletionWeight();
    // The weight shares the result between collecting and progress. With w = 0.25, f = 0.4 and p =
    // 0.8 this is 0.3 + 0.2 = 0.5, stored as 50.
    const float u = (1.0f - w) * f + w * p;
    // When both parts are full the result is 100 whatever the weight, so rounding cannot leave it
    // short.
    if (f == 1.0f && p == 1.0f) {
        SAVE_SetProgressValue(100);
        return;
    }
    // The weight comes from the data: a value that gives no percentage is
    // held to 0 to 100.
    const int32_t percent = MATH_TruncateToInt32(u * 100.0f + 0.5f);
    SAVE_SetProgressValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

void COLLECT_AddLevelCounterA() {
    // The first counter of the current level's pair; the second is at offset 4.
    AddLevelCounter(0, GV_LEVEL_DEATHS);
}

void COLLECT_AddLevelCounterB() {
    AddLevelCounter(4, GV_LEVEL_PICKUPS);
}

// Shows the stored pair of the current level without changing it, or zeros when there is no live
// saved memory.
void COLLECT_PublishLevelCounters() {
    const uint8_t* counters = LevelCounters();
    Publish(GV_LEVEL_DEATHS, counters ? int32_t(LE_Get32(counters, 0)) : 0);
    Publish(GV_LEVEL_PICKUPS, counters ? int32_t(LE_Get32(counters, 4)) : 0);
}

void COLLECT_ResetLevelCounters() {
    // Clears the pairs of all levels, not just the current one. The two variables are zeroed even
    // without saved memory.
    if (g_savedMemoryLive) memset(g_savedMemoryLive + kSaveLevelCounters, 0, kSaveLevelCountersSize);
    GAMEVAR_Set(GV_LEVEL_DEATHS, 0.0f, true);
    GAMEVAR_Set(GV_LEVEL_PICKUPS, 0.0f, true);
}

void COLLECT_OpenRewardsScreen() {
    // The play state is already set when the screen is pushed.
    g_gameTracker.playState = PLAYSTATE_LEVEL_FINISHED;
    UI_PushScreen(kRewardsScreen, 0);
}

void COLLECT_ClearLevelProgress() {
    TRACE_NoteCall("COLLECT_ClearLevelProgress");
}
