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
