#include "world/save/game_progress.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "audio/sound_markers.h"
#include "audio/sound_volume.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "ui/localization.h"
#include "ui/menu_conditions.h"
#include "world/eventcode/sound_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/progress/collectables.h"
#include "world/save/saved_memory.h"

namespace {

int32_t s_chapterEndLatch;

constexpr uint32_t kDefaultVolume = 128;
constexpr uint32_t kProfileControlScheme = 24;    // s16
constexpr uint32_t kProfileDifficulty = 32;       // s16
constexpr uint32_t kProfileWidescreen = 44;       // u32, bit 0
constexpr uint32_t kProfileSoundEnvironment = 60;  // 2 x s32
constexpr int32_t kCounterCount = 10;
// Menu condition 42 keeps the restart point the header has.
constexpr int32_t kConditionKeepRestart = 42;
// The player's answer: the restart unit's name and start point, 24 bytes.
constexpr uint32_t kQueryRestartPoint = 87;
constexpr uint32_t kRestartPointSize = 24;
// Game variable 56 names chapter 0 so in the separate mode.
constexpr int32_t kSeparateChapterZero = 666;

int32_t CollectedCount() {
    if (!g_profileData) return 0;
    const int32_t count = LE_GetS16(g_profileData, kProfileCollectedCount);
    return count < 0 ? 0 : count > kProfileCollectedCapacity ? kProfileCollectedCapacity : count;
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

// The tracker's unit name from the restart point, else the first chapter's
// start unit; a stored name need not end inside its field.
void TakeRestartUnit(const uint8_t* live) {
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

int32_t NextChapterInTable(int32_t chapter) {
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    const int16_t next = row ? int16_t(row[kChapterNextOffset] | row[kChapterNextOffset + 1] << 8) : 0;
    return next ? next : chapter + 1;
}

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

}  // namespace

void SAVE_SetChapterFromUnitName(const char* code, int32_t number) {
    TRACE_NoteCall("SAVE_SetChapterFromUnitName");
    int32_t chapter = ChapterOfCode(code, number);
    if (chapter < 0) {
        chapter = 0;
        g_gameTracker.loadingMode = 2;
    }
    for (uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror})
        if (image) LE_Put16(image, kSaveChapter, uint32_t(chapter));
}

// The statistics and the profile come with the saved games.
void SAVE_CompleteLevel() {
    TRACE_NoteCall("SAVE_CompleteLevel");
}

void SAVE_CompleteChapter() {
    TRACE_NoteCall("SAVE_CompleteChapter");
}

void SAVE_CompleteGame() {
    TRACE_NoteCall("SAVE_CompleteGame");
}

int32_t SAVE_ChapterEndLatch(int32_t command) {
    if (command == 0 || command == 1) s_chapterEndLatch = command;
    return s_chapterEndLatch;
}

bool SAVE_IsSaveSoundPlaying() {
    return false;
}

void SAVE_StopSaveSound() {
    TRACE_NoteCall("SAVE_StopSaveSound");
}

bool PROFILE_IsGameCompleted() {
    return false;
}

void SAVE_ApplyLevelValue() {
    TRACE_NoteCall("SAVE_ApplyLevelValue");
}

// The profile's level and collectable lists come with the profile data.
bool PROFILE_IsLevelUnlocked(int32_t) {
    return false;
}

bool PROFILE_IsIntroCollected(int32_t introId) {
    const int32_t count = CollectedCount();
    for (int32_t i = 0; i < count; ++i)
        if (LE_GetS16(g_profileData, kProfileCollected + 2 * uint32_t(i)) == introId) return true;
    return false;
}

void PROFILE_ApplyCollectedIntros() {
    const int32_t count = CollectedCount();
    for (int32_t i = 0; i < count; ++i) SAVE_SetIntroDead(LE_GetS16(g_profileData, kProfileCollected + 2 * uint32_t(i)), 1);
}

void PROFILE_Reset(int32_t keepOptions) {
    if (!g_profileData) return;
    if (keepOptions) GAMEVAR_SnapshotOptions();
    memset(g_profileData, 0, kProfileDataSize);
    GAMEVAR_Set(GV_CONTROL_SCHEME, 0.0f, true);
    GAMEVAR_Set(GV_PROFILE_OPTION_34, 1.0f, true);
    GAMEVAR_Set(GV_DIFFICULTY, 1.0f, true);
    LE_Put16(g_profileData, kProfileLanguage, uint32_t(LOCALS_GetLanguage()));
    LE_Put16(g_profileData, kProfileCharacterChoice, 100);
    LE_Put16(g_profileData, kProfileVersion, SAVE_GetVersion());
    LE_Put32(g_profileData, kProfileGameTimeMs, uint32_t(g_gameTracker.gameTimeMs));
    LE_Put32(g_profileData, kProfileMusicVolume, kDefaultVolume);
    LE_Put32(g_profileData, kProfileSfxVolume, kDefaultVolume);
    LE_Put32(g_profileData, kProfileVoiceVolume, kDefaultVolume);
    if (keepOptions) GAMEVAR_RestoreOptions();
}

// The met rewards and the sound environment come with the rewards and the
// sound layer.
void PROFILE_UpdateFromOptions() {
    uint8_t* profile = g_profileData;
    if (!profile) return;
    LE_Put16(profile, kProfileVersion, SAVE_GetVersion());
    LE_Put32(profile, kProfileGameTimeMs, uint32_t(g_gameTracker.gameTimeMs));
    LE_Put16(profile, kProfileChapter, uint32_t(SAVE_GetCurrentChapter()));
    LE_Put32(profile, kProfileMusicVolume, uint32_t(SOUND_GetMusicVolume()));
    LE_Put32(profile, kProfileSfxVolume, uint32_t(SOUND_GetSfxVolume()));
    LE_Put32(profile, kProfileVoiceVolume, uint32_t(SOUND_GetVoiceVolume()));
    LE_Put16(profile, kProfileLanguage, uint32_t(LOCALS_GetLanguage()));
    LE_Put8(profile, 34, GAMEVAR_Get(GV_INVERT_CAMERA_X) < 0.0f);
    LE_Put8(profile, 35, GAMEVAR_Get(GV_INVERT_CAMERA_Y) > 0.0f);
    LE_Put8(profile, 36, GAMEVAR_Get(GV_INVERT_AIM_X) < 0.0f);
    LE_Put8(profile, 37, GAMEVAR_Get(GV_INVERT_AIM_Y) > 0.0f);
    LE_Put8(profile, 38, uint32_t(GAMEVAR_GetInt(GV_PROFILE_OPTION_33)));
    LE_Put8(profile, 39, uint32_t(GAMEVAR_GetInt(GV_PROFILE_OPTION_36)));
    LE_Put8(profile, 40, uint32_t(GAMEVAR_GetInt(GV_PROFILE_OPTION_34)));
    const uint32_t widescreen = LE_Get32(profile, kProfileWidescreen);
    LE_Put32(profile, kProfileWidescreen, GAMEVAR_Get(GV_WIDESCREEN) != 0.0f ? widescreen | 1u : widescreen & ~1u);
    const uint16_t flags = LE_Get16(profile, kProfileFlags);
    LE_Put16(profile, kProfileFlags, GAMEVAR_Get(GV_VIBRATION) != 0.0f ? flags | 2u : flags & ~2u);
}

void SAVE_FillObjectiveSlots() {
    TRACE_NoteCall("SAVE_FillObjectiveSlots");
}

// The carried items come with the player's equipment.
void SAVE_PrepareHeader() {
    uint8_t* live = g_savedMemoryLive;
    if (!live) return;
    const GameTracker& tracker = g_gameTracker;
    LE_Put16(live, kSaveVersion, SAVE_GetVersion());
    LE_Put32(live, kSaveGameTimeMs, uint32_t(tracker.gameTimeMs));
    if (Instance* player = tracker.playerInstance; player && !MENU_GetConditionCallback(kConditionKeepRestart)()) {
        if (const uint32_t restart = uint32_t(INSTANCE_Query(player, kQueryRestartPoint)))
            memcpy(live + kSaveRestartUnit, reinterpret_cast<const void*>(uintptr_t(restart)), kRestartPointSize);
    }
    LE_Put16(live, kSavePlayerCharacter, uint32_t(tracker.playerCharacterId));
    PutMusicName(live, EVENT_GetMusicName());
}

void SAVE_ApplyHeader(int32_t freshStart) {
    uint8_t* live = g_savedMemoryLive;
    uint8_t* profile = g_profileData;
    if (!live || !profile) return;
    if (!SAVE_IsVersionCurrent() && !PROFILE_IsVersionCurrent()) {
        SAVE_ResetGameState(1);
        return;
    }
    GameTracker& tracker = g_gameTracker;
    tracker.gameTimeMs = int32_t(LE_Get32(live, kSaveGameTimeMs));
    tracker.playTimeUs = uint64_t(LE_Get32(live, kSavePlaySeconds)) * 1000000u;
    if (freshStart) {
        GAMEVAR_Set(GV_SEPARATE_CHAPTER, 0.0f, true);
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
        memset(tracker.unitName, 0, sizeof tracker.unitName);
        GAMEVAR_Set(GV_COUNTDOWN, 0.0f, true);
    }
    const int32_t chapter = LE_GetS16(live, kSaveChapter);
    if (LE_Get8(live, kSaveSeparateMode)) {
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
    if (level == -1)
        GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, false);
    else
        GAMEVAR_Set(GV_STATISTICS_LEVEL, float(level), true);
    for (int32_t k = 0; k < kCounterCount; ++k) GAMEVAR_SetCounter(1 + k, LE_GetS16(live, kSaveCounters + 2 * uint32_t(k)));
    COLLECT_Publish(0);
    GAMEVAR_Set(GV_CONTROL_SCHEME, float(LE_GetS16(profile, kProfileControlScheme)), true);
    tracker.playerCharacterId = LE_GetS16(live, kSavePlayerCharacter);
    GAMEVAR_Set(GV_DIFFICULTY, float(LE_GetS16(profile, kProfileDifficulty)), true);
    if (GAMEVAR_Get(GV_SEPARATE_MODE) == 0.0f) {
        GAMEVAR_Set(GV_NEXT_CHAPTER, float(NextChapterInTable(chapter)), true);
        GAMEVAR_Set(GV_CHARACTER_CHOICE, float(LE_GetS16(profile, kProfileCharacterChoice)),
                    tracker.playerCharacterId == 0);
    }
    GAMEVAR_Set(GV_PROFILE_OPTION_33, float(LE_Get8(profile, 38)), true);
    GAMEVAR_Set(GV_PROFILE_OPTION_36, float(LE_Get8(profile, 39)), true);
    GAMEVAR_Set(GV_PROFILE_OPTION_34, float(LE_Get8(profile, 40)), true);
    GAMEVAR_PublishLevelTimes();
    SOUND_SetEnvironment(LE_GetS32(profile, kProfileSoundEnvironment), LE_GetS32(profile, kProfileSoundEnvironment + 4));
}

// The level table comes with the progress data; until then no unit names a
// level.
void SAVE_SetLevelFromUnitName(const char*) {
    TRACE_NoteCall("SAVE_SetLevelFromUnitName");
}
