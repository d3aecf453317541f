#pragma once
#include <cstdint>

// The progress of the game: the saved header's chapter, level, restart
// point, play time, carried items and dialogue log, and what moves between
// them, the profile data and the game variables at checkpoints, restores
// and the ends of levels, chapters and the game.

// The values that live outside the live image go into its header.
void SAVE_PrepareHeader();
// The header back into the game variables and the tracker; freshStart as
// passed to the restore.
void SAVE_ApplyHeader(int32_t freshStart);

// The chapter's start second from the play clock (microseconds).
void SAVE_SetChapterStartTime(int32_t chapter, uint64_t playClockUs);
// The frame's play time into the header, the profile and the chapter's
// elapsed time (each frame of play).
void SAVE_UpdatePlayTime();
// The end of a level, a chapter and the game in the profile.
void SAVE_CompleteLevel();
void SAVE_CompleteChapter();
void SAVE_CompleteGame();
// A chapter is left: the dialogue log empties and the records of other
// units than the hub's are purged (in the separate mode only once the
// chapter or the game was completed).
void SAVE_LeaveChapter();
// The completion percentage into both headers; the profile keeps the best.
void SAVE_SetProgressValue(int32_t percent);

// The level id of a unit name (null: the player's unit, else the tracker's
// unit name): 0 in the hub, else the id of the first level row that names
// the unit (without regard to case), -1 when none does.
int32_t SAVE_FindLevelByUnitName(const char* name);
// The level table row of a unit name and level id: in the hub the id counts
// as 0; with id -1 the first row naming the unit (else as id 0); otherwise
// the row with that id, 0 when none has it.
int32_t SAVE_FindLevelIndex(const char* name, int32_t levelId);
// Saved memory takes the level from the unit's name where it has none yet.
void SAVE_SetLevelFromUnitName(const char* name);
void SAVE_NextLevel();
// Sets the current chapter from a unit code and its number: "ma" 0, "pu" 1,
// "gr" 2, "eg" 3, "lc" 4 by the first two letters without regard to case;
// "cn" by the number (1 to 3 and -1 give 1, 4 gives 2, 5 to 7 give 3, 8 and 9
// give 4, anything else 1). Any other code, or one that is not exactly two
// letters long, gives chapter 0 and loading mode 2. The chapter goes to both
// images' headers.
void SAVE_SetChapterFromUnitName(const char* code, int32_t number);
// Game variable 126 := the current level's countdown value.
void SAVE_ApplyLevelValue();

// The chapters' objective slots: at start-up every empty or invalid slot
// takes the last valid one before it (slot 0 when none).
void SAVE_FillObjectiveSlots();
// Objective index (0 to 63) of the current chapter becomes the current one
// when its text value is not 0; with force, or when it was shown before, it
// counts as shown.
void SAVE_SelectObjective(int32_t index, int32_t force);
void SAVE_ClearObjective();

// The dialogue log of the header: at most 10 lines in 256 bytes.
void SAVE_DialogueLogAdd(const char* text);
const char* SAVE_DialogueLogLine(int32_t index);
int32_t SAVE_DialogueLogCount();
void SAVE_DialogueLogDrop(int32_t n);

// The sound of the save screens.
void SAVE_SetSaveSound(int32_t handle);
// Forgets the handle once the sound has ended.
bool SAVE_IsSaveSoundPlaying();
void SAVE_StopSaveSound();
// The once-per-chapter-end flag: 0 clears it, 1 sets it, 2 reads it.
int32_t SAVE_ChapterEndLatch(int32_t command);
// The tracker's mark that a game was restored.
void SAVE_MarkRestored();
