#pragma once
#include <cstdint>

// Chapters: the rows of the general data's chapter table. Selecting and
// starting one keeps the current chapter in the saved header with its
// values, start point and carried items; level code asks small questions of
// it.

// Selects a chapter: unless keep is set its start unit becomes the current
// unit name and its carried items are set up; then the chapter is left as
// a new start (its progress cleared). An index outside the table is ignored
// with a warning.
void CHAPTER_Select(int32_t chapter, int32_t keep);
// Starts a chapter: its start time, values, start point and statistics.
void CHAPTER_Start(int32_t chapter);
// Zeroes the header's counters, progress flags and dialogue log.
void CHAPTER_ClearProgress();
// Sets up the items carried at the start of the current chapter (in the
// separate mode, of the current unit's level). A chapter's ammunition is
// given once; item counts never decrease.
void CHAPTER_SetupInventory();
// The chapter whose carried items are set up; indices not below the chapter
// count are ignored.
void CHAPTER_SetInventoryChapter(int32_t chapter);
// The extras the rewards give, and the weapons of completed chapters.
void CHAPTER_ApplyRewardExtras();
// A chapter by name (without regard to case); unknown names are fatal.
// Play ends and the main loop starts it.
void CHAPTER_JumpByName(const char* name);
// -1 when no chapter has the name.
int32_t CHAPTER_FindByName(const char* name);

// Level code's questions.
bool CHAPTER_IsCurrent(const char* name);
void CHAPTER_SetSecondaryValue(int32_t value);
int32_t CHAPTER_GetSecondaryValue();
// Sets bit n (0 to 63) of the header's level-code bit set.
void SAVE_SetGameFlag(int32_t n);
// The value the front end keeps with its request to jump to a cinematic.
int32_t CHAPTER_GetSelectedValue();
