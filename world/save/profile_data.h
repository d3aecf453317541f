#pragma once
#include <cstdint>

#include "world/save/saved_memory.h"

// The profile data: what belongs to the player across games (options,
// completion and times per chapter and level, the total play time, the
// pickups that never come back). 844 bytes at g_profileData, little-endian,
// laid out as the first block of the profile file.
constexpr uint32_t kProfileFlags = 0;             // u16: PROFILEFLAG_*
constexpr uint32_t kProfileVersion = 2;           // u16
constexpr uint32_t kProfileBestCompletion = 8;    // u8, percent
constexpr uint32_t kProfileMetRewards = 10;       // s16
constexpr uint32_t kProfileChapter = 12;          // s16, at the last update
constexpr uint32_t kProfileGameTimeMs = 16;       // u32, at the last update
constexpr uint32_t kProfilePlaySeconds = 20;      // u32, the profile's total
constexpr uint32_t kProfileControlScheme = 24;    // s16, game variable 19
constexpr uint32_t kProfileLanguage = 26;         // s16
constexpr uint32_t kProfileSubtitles = 28;        // s16
constexpr uint32_t kProfileDifficulty = 32;       // s16, restored into game variable 35
constexpr uint32_t kProfileSenseOptions = 34;     // 4 x u8: the camera and aim inversions
constexpr uint32_t kProfileOption33 = 38;         // u8, game variable 33
constexpr uint32_t kProfileOption36 = 39;         // u8, game variable 36
constexpr uint32_t kProfileOption34 = 40;         // u8, game variable 34
constexpr uint32_t kProfileCharacterChoice = 42;  // s16, game variable 59; 100 at reset
constexpr uint32_t kProfileWidescreen = 44;       // u32, bit 0: game variable 18 is set
constexpr uint32_t kProfileMusicVolume = 48;      // u32
constexpr uint32_t kProfileSfxVolume = 52;        // u32
constexpr uint32_t kProfileVoiceVolume = 56;      // u32
constexpr uint32_t kProfileSoundEnvironment = 60;  // 2 x s32
constexpr uint32_t kProfileCollectedCount = 68;   // s16
constexpr uint32_t kProfileCollected = 70;        // 140 x s16 intro ids
constexpr int32_t kProfileCollectedCapacity = 140;
constexpr uint32_t kProfileLevelCodeBits = 350;   // u16, the live set
constexpr uint32_t kProfileLevelCodeCommitted = 352;  // u16
constexpr uint32_t kProfileChapterRows = 356;     // 5 x 24 bytes
constexpr uint32_t kProfileLevelRows = 476;       // 15 x 24 bytes
constexpr uint32_t kProfileRewardBits = 836;      // u32, the rewards' switches
constexpr uint32_t kProfileSpecialBits = 840;     // u32: bits 0 to 7 the specials collected
constexpr uint32_t kProfileRowSize = 24;
constexpr int32_t kProfileChapterRowCount = 5;
constexpr int32_t kProfileLevelRowCount = 15;
static_assert(kProfileCollected + 2 * kProfileCollectedCapacity == kProfileLevelCodeBits);
static_assert(kProfileChapterRows + kProfileRowSize * kProfileChapterRowCount == kProfileLevelRows);
static_assert(kProfileLevelRows + kProfileRowSize * kProfileLevelRowCount == kProfileRewardBits);
static_assert(kProfileSpecialBits + 4 == kProfileDataSize);

constexpr uint16_t PROFILEFLAG_VIBRATION = 0x02;
constexpr uint16_t PROFILEFLAG_GAME_COMPLETED = 0x40;
constexpr uint16_t PROFILEFLAG_SEVEN = 0x80;  // a reward condition reads it; nothing here sets it

// Fields of a chapter row: the collected counts of kinds 0, 1, 2, then the
// completion bytes, the chapter's start seconds and its elapsed seconds.
constexpr uint32_t kChapterRowCounts = 0;          // 3 x u8
constexpr uint32_t kChapterRowCompleted = 3;       // u8
constexpr uint32_t kChapterRowAllLevels = 4;       // u8, every level done in the separate mode
constexpr uint32_t kChapterRowHardCompleted = 5;   // u8, done at difficulty 2
constexpr uint32_t kChapterRowStart = 8;           // u32, normal play
constexpr uint32_t kChapterRowSeparateStart = 12;  // u32
constexpr uint32_t kChapterRowElapsed = 16;        // u32; after a separate-mode run the best
constexpr uint32_t kChapterRowSeparateElapsed = 20;  // u32, the current separate-mode run
// Fields of a level row.
constexpr uint32_t kLevelRowCounts = 0;         // 3 x u8
constexpr uint32_t kLevelRowReached = 3;        // u8, set at every end of the level
constexpr uint32_t kLevelRowSeparateDone = 4;   // u8
constexpr uint32_t kLevelRowStart = 8;          // u32, the chapter second the level began
constexpr uint32_t kLevelRowTime = 16;          // u32, seconds; in the separate mode the best

// Row n of the profile's chapters or levels; null without profile data or
// for an index outside the rows.
uint8_t* PROFILE_GetChapterRow(int32_t chapter);
uint8_t* PROFILE_GetLevelRow(int32_t level);

// The profile data zeroed and set to its start values; with keepOptions
// the options survive it.
void PROFILE_Reset(int32_t keepOptions);
// The options and the play state into the profile data (every checkpoint,
// and before a profile file is built).
void PROFILE_UpdateFromOptions();

// The pickups that never come back: false when the id is listed already or
// the list is full (then a warning; nothing is written past the list).
bool PROFILE_AddCollectedIntro(int32_t introId);
bool PROFILE_IsIntroCollected(int32_t introId);
// Marks every listed intro dead in the live image.
void PROFILE_ApplyCollectedIntros();

// Chapter c completed (false for 5 and above, or without profile data);
// -1 is the current chapter.
bool PROFILE_IsLevelUnlocked(int32_t chapter);
// Chapter c's every level done in the separate mode, and done at difficulty
// 2. -1 is game variable 56, or the current chapter when that is 0; 666
// counts as 0.
bool PROFILE_IsChapterFullyCompleted(int32_t chapter);
bool PROFILE_IsChapterCompletedMode2(int32_t chapter);
// Level l (below 15; -1 is game variable 53) done in the separate mode.
bool PROFILE_IsLevelCompleted(int32_t level);
// Levels 1 to min(level count, 15) - 1 all done in the separate mode.
bool PROFILE_AreAllLevelsCompleted();
bool PROFILE_IsGameCompleted();
// Marks the current chapter's every-level byte once each level row of the
// table that belongs to it is done in the separate mode.
void PROFILE_MarkChapterIfAllLevels();
