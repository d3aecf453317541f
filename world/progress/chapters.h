#pragma once
#include <cstdint>

// Chapters as the main loop uses them.

// Selects a chapter: unless keep is set its start unit becomes the current
// unit name and its carried items are set up.
void CHAPTER_Select(int32_t chapter, int32_t keep);
// Starts a chapter: its values, statistics and rewards.
void CHAPTER_Start(int32_t chapter);
// Sets up the items carried at the start of the current chapter.
void CHAPTER_SetupInventory();
// The chapter whose carried items are set up; indices not below the chapter
// count are ignored.
void CHAPTER_SetInventoryChapter(int32_t chapter);
