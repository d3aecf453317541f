#pragma once
#include <cstdint>

struct Instance;

// Collectables: pickups of three counted kinds (and a fourth that only plays
// a sound), counted per chapter and per level in the profile data so they
// survive new games, with the totals the chapter and level tables promise;
// the statistics go to game variables, and the completion percentage follows
// from them. Two per-level counters (enemy deaths, item pickups) live in the
// saved header.
constexpr int32_t kCollectableKinds = 3;

// The player took a collectable instance.
void COLLECT_OnPickup(Instance* instance);
// One more of a kind in the current chapter and in the level with that id
// (the level only for ids 0 to 14); nothing without a saved-memory image.
void COLLECT_AddKind0(int32_t levelId);
void COLLECT_AddKind1(int32_t levelId);
void COLLECT_AddKind2(int32_t levelId);
// A chapter's count and total of a kind (0 outside the tables).
int32_t COLLECT_GetChapterCount(int32_t kind, int32_t chapter);
int32_t COLLECT_GetChapterTotal(int32_t kind, int32_t chapter);
// Level code's form of the chapter count of kind 2.
int32_t COLLECT_GetChapterCountKind2(int32_t chapter);
// Over the chapters that count for the whole game (chapter 0 never does).
int32_t COLLECT_SumCollected(int32_t kind);
int32_t COLLECT_SumTotal(int32_t kind);

// Writes the collectable statistics into their game variables; with partial
// set only the current chapter's, the whole game's and the specials.
void COLLECT_Publish(int32_t partial);
// The completion percentage into the progress value.
void COLLECT_UpdateCompletion();

// The per-level counters of the current level (game variable 53): enemy
// deaths (A) and item pickups (B), published to game variables 481 and 482.
void COLLECT_AddLevelCounterA();
void COLLECT_AddLevelCounterB();
void COLLECT_PublishLevelCounters();
// Zeroes the counters of all 15 levels and both game variables.
void COLLECT_ResetLevelCounters();

// The countdown ran out: the level counts as finished and the rewards screen
// (62) opens.
void COLLECT_OpenRewardsScreen();
// The time-trial timer, game variable 549, in seconds: it counts down while
// the direction is negative and up while it is positive. The frame timing
// plays a tick sound each time it falls below the mark, and lowers the mark
// by one second.
extern float g_timeTrialDirection;
extern float g_timeTrialMark;
// Clears the 11-byte level-progress block of the statistics (every level
// start).
void COLLECT_ClearLevelProgress();
