/*
 * Keeps the player's lasting record in the byte block at g_profileData and answers questions about
 * it. Values move in from the running game through PROFILE_UpdateFromOptions, while the query
 * functions read completion bytes from fixed-size chapter and level rows. A missing block or a row
 * index out of range reads as "not done", so callers need no test of their own. The
 * collected-pickup list grows through PROFILE_AddCollectedIntro and is carried into the live image
 * by PROFILE_ApplyCollectedIntros. PROFILE_MarkChapterIfAllLevels derives a chapter's byte from
 * its level rows, so those must be updated first.
 */
#include "world/save/profile_data.h"

#include <cstdio>
#include <cstring>

#include "audio/sound_environment.h"
#include "audio/sound_groups.h"
#include "camera/camera_options.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "platform/host/host.h"
#include "ui/localization.h"
#include "world/game_tracker.h"
#include "world/progress/rewards.h"

namespace {

// The camera's four input options, in the profile's order.
constexpr void (*kSetOptions[4])(bool) = {CAMERA_SetOption12, CAMERA_SetOption13, CAMERA_SetOption14,
                                          CAMERA_SetOption15};
// The order must match kSetOptions, since both are indexed by the same position in the profile's
// four option bytes.
constexpr bool (*kGetOptions[4])() = {CAMERA_GetOption12, CAMERA_GetOption13, CAMERA_GetOption14, CAMERA_GetOption15};

constexpr uint32_t kDefaultVolume = 128;
constexpr int32_t kCharacterChoiceAtReset = 100;
// Game variable 56 names chapter 0 so in the separate mode.
constexpr int32_t kSeparateChapterZero = 666;

// The list's count as stored; a profile read from disk may claim any.
int32_t CollectedCount() {
    // The result stays within 0 to 140, so loops over the list never leave it: a stored -5 gives 0
    // and a stored 900 gives 140.
    if (!g_profileData) return 0;
    const int32_t count = LE_GetS16(g_profileData, kProfileCollectedCount);
    return count < 0 ? 0 : count > kProfileCollectedCapacity ? kProfileCollectedCapacity : count;
}

// Has no range check: i must be at least 0 and below CollectedCount(). Ids come back as signed
// 16-bit values, so an id has to fit that range to compare equal later.
int16_t CollectedAt(int32_t i) {
    return LE_GetS16(g_profileData, kProfileCollected + 2 * uint32_t(i));
}

uint8_t RowByte(const uint8_t* row, uint32_t field) {
    return row ? row[field] : 0;
}

// -1 is game variable 56, or the current chapter when that is 0; 666 is 0.
int32_t SeparateChapterArgument(int32_t chapter) {
    // The variable's 0 means "not set", which is why chapter 0 needs its own number there. With
    // -1, a variable of 3 gives 3, 0 gives the current chapter and 666 gives 0. The 666 test comes
    // last so that it covers a passed argument as well.
    if (chapter == -1) {
        chapter = GAMEVAR_GetInt(GV_SEPARATE_CHAPTER);
        if (chapter == 0) chapter = SAVE_GetCurrentChapter();
    }
    return chapter == kSeparateChapterZero ? 0 : chapter;
}

}  // namespace

uint8_t* PROFILE_GetChapterRow(int32_t chapter) {
    if (!g_profileData || chapter < 0 || chapter >= kProfileChapterRowCount) return nullptr;
    // Chapter 2 starts at 356 + 24 * 2 = 404.
    return g_profileData + kProfileChapterRows + kProfileRowSize * uint32_t(chapter);
}

uint8_t* PROFILE_GetLevelRow(int32_t level) {
    if (!g_profileData || level < 0 || level >= kProfileLevelRowCount) return nullptr;
    return g_profileData + kProfileLevelRows + kProfileRowSize * uint32_t(level);
}

// The option snapshot has to be taken before anything is cleared, and restored last so that it
// wins over the defaults set in between. Fields without a default here, such as the completion
// rows, are left zeroed.
void PROFILE_Reset(int32_t keepOptions) {
    uint8_t* profile = g_profileData;
    if (!profile) return;
    if (keepOptions) GAMEVAR_SnapshotOptions();
    memset(profile, 0, kProfileDataSize);
    GAMEVAR_Set(GV_CONTROL_SCHEME, 0.0f, true);
    GAMEVAR_Set(GV_PROFILE_OPTION_34, 1.0f, true);
    GAMEVAR_Set(GV_DIFFICULTY, 1.0f, true);
    // The language is taken from the current setting in either case, not put back to a fixed
    // default.
    LE_Put16(profile, kProfileLanguage, uint32_t(LOCALS_GetLanguage()));
    for (void (*set)(bool) : kSetOptions) set(false);
    LE_Put32(profile, kProfileWidescreen, 0);
    LE_Put16(profile, kProfileCharacterChoice, kCharacterChoiceAtReset);
    LE_Put16(profile, kProfileCollectedCount, 0);
    LE_Put16(profile, kProfileVersion, SAVE_GetVersion());
    LE_Put32(profile, kProfileGameTimeMs, uint32_t(g_gameTracker.gameTimeMs));
    LE_Put32(profile, kProfileMusicVolume, kDefaultVolume);
    LE_Put32(profile, kProfileSfxVolume, kDefaultVolume);
    LE_Put32(profile, kProfileVoiceVolume, kDefaultVolume);
    if (keepOptions) GAMEVAR_RestoreOptions();
}

// Copies one way, from the running game into the profile. Play seconds, completion rows and the
// pickup list are not written here.
void PROFILE_UpdateFromOptions() {
    uint8_t* profile = g_profileData;
    if (!profile) return;
    LE_Put16(profile, kProfileVersion, SAVE_GetVersion());
    LE_Put32(profile, kProfileGameTimeMs, uint32_t(g_gameTracker.gameTimeMs));
    LE_Put16(profile, kProfileMetRewards, uint32_t(COLLECT_CountMetRewards(GENERAL_GetRewardList())));
    LE_Put16(profile, kProfileChapter, uint32_t(SAVE_GetCurrentChapter()));
    LE_Put32(profile, kProfileMusicVolume, uint32_t(SOUND_GetMusicVolume()));
    LE_Put32(profile, kProfileSfxVolume, uint32_t(SOUND_GetSfxVolume()));
    LE_Put32(profile, kProfileVoiceVolume, uint32_t(SOUND_GetVoiceVolume()));
    LE_Put16(profile, kProfileLanguage, uint32_t(LOCALS_GetLanguage()));
    for (uint32_t option = 0; option < 4; ++option)
        LE_Put8(profile, kProfileSenseOptions + option, kGetOptions[option]());
    LE_Put8(profile, kProfileOption33, uint32_t(GAMEVAR_GetInt(GV_PROFILE_OPTION_33)));
    LE_Put8(profile, kProfileOption36, uint32_t(GAMEVAR_GetInt(GV_PROFILE_OPTION_36)));
    LE_Put8(profile, kProfileOption34, uint32_t(GAMEVAR_GetInt(GV_PROFILE_OPTION_34)));
    int32_t environment[2];
    SOUND_GetEnvironment(&environment[0], &environment[1]);
    LE_Put32(profile, kProfileSoundEnvironment, uint32_t(environment[0]));
    LE_Put32(profile, kProfileSoundEnvironment + 4, uint32_t(environment[1]));
    // Only bit 0 belongs to the widescreen option; the other 31 bits are carried over. A stored 6
    // becomes 7 with the option on and stays 6 with it off.
    const uint32_t widescreen = LE_Get32(profile, kProfileWidescreen);
    LE_Put32(profile, kProfileWidescreen, GAMEVAR_Get(GV_WIDESCREEN) != 0.0f ? widescreen | 1u : widescreen & ~1u);
    // The flag word also holds the game-completed bit, so the vibration bit is merged in rather
    // than the word overwritten: 0x40 becomes 0x42 with vibration on.
    const uint16_t flags = LE_Get16(profile, kProfileFlags);
    LE_Put16(profile, kProfileFlags,
             GAMEVAR_Get(GV_VIBRATION) != 0.0f ? flags | PROFILEFLAG_VIBRATION : flags & ~PROFILEFLAG_VIBRATION);
}

bool PROFILE_AddCollectedIntro(int32_t introId) {
    if (!g_profileData || PROFILE_IsIntroCollected(introId)) return false;
    const int32_t count = CollectedCount();
    // Equality is enough because the count is already limited to 140. Slot 139 sits at 70 + 278 =
    // 348; one more entry would land on 350, the level code bits.
    if (count == kProfileCollectedCapacity) {
        char text[128];
        snprintf(text, sizeof text,
                 "WARNING: the profile's list of %d collected pickups is full; intro %d is not kept\n",
                 kProfileCollectedCapacity, introId);
        HOST_DebugOutput(text);
        return false;
    }
    LE_Put16(g_profileData, kProfileCollected + 2 * uint32_t(count), uint32_t(introId));
    LE_Put16(g_profileData, kProfileCollectedCount, uint32_t(count + 1));
    return true;
}

bool PROFILE_IsIntroCollected(int32_t introId) {
    const int32_t count = CollectedCount();
    for (int32_t i = 0; i < count; ++i)
        if (CollectedAt(i) == introId) return true;
    return false;
}

// Entries are only marked, never removed from the list, so this can be repeated for another live
// image.
void PROFILE_ApplyCollectedIntros() {
    const int32_t count = CollectedCount();
    for (int32_t i = 0; i < count; ++i) SAVE_SetIntroDead(CollectedAt(i), 1);
}

// Tests the chapter's completed byte. Unlike the two queries below, -1 goes straight to the
// current chapter and 666 is not translated, so it gives false.
bool PROFILE_IsLevelUnlocked(int32_t chapter) {
    if (chapter == -1) chapter = SAVE_GetCurrentChapter();
    return RowByte(PROFILE_GetChapterRow(chapter), kChapterRowCompleted) != 0;
}

bool PROFILE_IsChapterFullyCompleted(int32_t chapter) {
    return RowByte(PROFILE_GetChapterRow(SeparateChapterArgument(chapter)), kChapterRowAllLevels) != 0;
}

bool PROFILE_IsChapterCompletedMode2(int32_t chapter) {
    return RowByte(PROFILE_GetChapterRow(SeparateChapterArgument(chapter)), kChapterRowHardCompleted) != 0;
}

bool PROFILE_IsLevelCompleted(int32_t level) {
    if (level == -1) level = GAMEVAR_GetInt(GV_STATISTICS_LEVEL);
    return RowByte(PROFILE_GetLevelRow(level), kLevelRowSeparateDone) != 0;
}

bool PROFILE_AreAllLevelsCompleted() {
    // Level 0, the hub's id, is skipped. A table of 12 levels checks 1 to 11, one of 20 checks 1
    // to 14, and with a count of 0 or 1 nothing is checked and the answer is true.
    const int32_t count = GENERAL_GetLevelCount();
    const int32_t last = count < kProfileLevelRowCount ? count : kProfileLevelRowCount;
    for (int32_t level = 1; level < last; ++level)
        if (!PROFILE_IsLevelCompleted(level)) return false;
    return true;
}

bool PROFILE_IsGameCompleted() {
    return g_profileData && (LE_Get16(g_profileData, kProfileFlags) & PROFILEFLAG_GAME_COMPLETED);
}

// Level rows are kept by level id; a row whose id names no profile row
// cannot be done and does not hold the chapter back.
void PROFILE_MarkChapterIfAllLevels() {
    // One unfinished level ends the function without touching the chapter's byte, so a mark set
    // earlier is never taken back.
    const int32_t chapter = SAVE_GetCurrentChapter();
    uint8_t* chapterRow = PROFILE_GetChapterRow(chapter);
    if (!chapterRow) return;
    for (int32_t l = 0; l < GENERAL_GetLevelCount(); ++l) {
        const uint8_t* row = GENERAL_GetLevelRow(l);
        if (LE_GetS16(row, kLevelChapterOffset) != chapter) continue;
        // The table index and the level id can differ: a table row at index 7 with id 3 is judged
        // by profile row 3.
        const uint8_t* profileRow = PROFILE_GetLevelRow(LE_GetS16(row, kLevelIdOffset));
        if (profileRow && !profileRow[kLevelRowSeparateDone]) return;
    }
    chapterRow[kChapterRowAllLevels] = 1;
}
