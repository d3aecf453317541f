#pragma once
#include <cstdint>

// The progress of the game as the main loop and the frame read and change
// it.

// Sets the current chapter from a unit code and its number: "ma" 0, "pu" 1,
// "gr" 2, "eg" 3, "lc" 4 by the first two letters without regard to case;
// "cn" by the number (1 to 3 and -1 give 1, 4 gives 2, 5 to 7 give 3, 8 and 9
// give 4, anything else 1). Any other code, or one that is not exactly two
// letters long, gives chapter 0 and loading mode 2. The chapter goes to both
// images' headers.
void SAVE_SetChapterFromUnitName(const char* code, int32_t number);
// The end of a level, a chapter and the game in the statistics and the
// profile.
void SAVE_CompleteLevel();
void SAVE_CompleteChapter();
void SAVE_CompleteGame();
// The once-per-chapter-end flag: 0 clears it, 1 sets it, 2 reads it.
int32_t SAVE_ChapterEndLatch(int32_t command);
// The sound of the save screens.
bool SAVE_IsSaveSoundPlaying();
void SAVE_StopSaveSound();
// Whether the profile records the game as completed.
bool PROFILE_IsGameCompleted();
// Game variable 126 := the current level's countdown value.
void SAVE_ApplyLevelValue();
// Whether the profile has a level unlocked for the chapter (-1: any).
bool PROFILE_IsLevelUnlocked(int32_t chapter);
// Whether the profile's list of collected intros holds the id.
bool PROFILE_IsIntroCollected(int32_t introId);

// Fields of the profile data (little-endian, as the profile file stores
// them).
constexpr uint32_t kProfileFlags = 0;             // u16
constexpr uint32_t kProfileVersion = 2;           // u16
constexpr uint32_t kProfileChapter = 12;          // s16
constexpr uint32_t kProfileGameTimeMs = 16;       // u32
constexpr uint32_t kProfileLanguage = 26;         // s16
constexpr uint32_t kProfileCharacterChoice = 42;  // s16, 100 at reset
constexpr uint32_t kProfileMusicVolume = 48;      // u32
constexpr uint32_t kProfileSfxVolume = 52;        // u32
constexpr uint32_t kProfileVoiceVolume = 56;      // u32
constexpr uint32_t kProfileCollectedCount = 68;   // s16
constexpr uint32_t kProfileCollected = 70;        // 140 x s16 intro ids
constexpr int32_t kProfileCollectedCapacity = 140;
constexpr uint32_t kProfileChapterRows = 356;     // 5 x 24 bytes
constexpr uint32_t kProfileRowSize = 24;
constexpr uint32_t kProfileChapterSeparateTime = 20;  // u32 within a chapter row
constexpr int32_t kProfileChapterRowCount = 5;

// The profile data zeroed and set to its start values; with keepOptions
// the options survive it.
void PROFILE_Reset(int32_t keepOptions);
// The options and the play state into the profile data (every checkpoint).
void PROFILE_UpdateFromOptions();
// Marks every intro of the profile's collected list dead.
void PROFILE_ApplyCollectedIntros();
// Fills the empty objective slots of the chapter rows (start-up).
void SAVE_FillObjectiveSlots();
// The values that live outside the live image go into its header.
void SAVE_PrepareHeader();
// The header back into the game variables and the tracker; freshStart as
// passed to the restore.
void SAVE_ApplyHeader(int32_t freshStart);
// Saved memory takes the level from the unit's name where it has none yet.
void SAVE_SetLevelFromUnitName(const char* name);
