#pragma once
#include <cstdint>

// The progress level code keeps: ten counters and ten flags in the saved
// header, the current chapter's objectives, the dialogue log, a copy of the
// carried items it can go back to, game variables, two bit sets of the
// profile and a few flags of the tracker, the enemy AI and the player. All
// of it lives in saved memory, the profile or the game variables, so it is
// saved and restored with them.

// Header counter k (1 to 10) and entry k of the game variables' counters.
void EVENT_SetProgressCounter1(int32_t value);
void EVENT_SetProgressCounter2(int32_t value);
void EVENT_SetProgressCounter3(int32_t value);
void EVENT_SetProgressCounter4(int32_t value);
void EVENT_SetProgressCounter5(int32_t value);
void EVENT_SetProgressCounter6(int32_t value);
void EVENT_SetProgressCounter7(int32_t value);
void EVENT_SetProgressCounter8(int32_t value);
void EVENT_SetProgressCounter9(int32_t value);
void EVENT_SetProgressCounter10(int32_t value);
// Progress flag n: bits 0 to 7 of header byte 80, then bits 0 and 1 of 81.
void EVENT_SetProgressFlag0(uint8_t on);
void EVENT_SetProgressFlag1(uint8_t on);
void EVENT_SetProgressFlag2(uint8_t on);
void EVENT_SetProgressFlag3(uint8_t on);
void EVENT_SetProgressFlag4(uint8_t on);
void EVENT_SetProgressFlag5(uint8_t on);
void EVENT_SetProgressFlag6(uint8_t on);
void EVENT_SetProgressFlag7(uint8_t on);
void EVENT_SetProgressFlag8(uint8_t on);
void EVENT_SetProgressFlag9(uint8_t on);

// The localized text as a new line of the dialogue log.
void EVENT_AddDialogueLogLine(int32_t textId);

// Objective slots 0 to 63 of the current chapter; other slots and slots
// without a record are left alone (and are not done).
void EVENT_SelectObjective(int32_t slot, int32_t force);
void EVENT_ResetObjective();
bool EVENT_IsObjectiveComplete();
int32_t EVENT_GetObjectiveIndex();
bool EVENT_IsObjectiveDone(int32_t slot);
void EVENT_SetObjectiveDone(int32_t slot, int32_t value);

// Game variables; rows outside the table read 0.
float EVENT_GetGameVariable(int32_t index);
void EVENT_SetVariable128(int32_t value);
void EVENT_SetVariable126(float value);
float EVENT_GetVariable126();
void EVENT_ClearVariable36();
bool EVENT_IsSeparateMode();

// The carried items into the header's second block, and back, with the
// game variables and the hand weapon's ammunition they stand for.
void EVENT_SaveInventory();
void EVENT_RestoreInventory();

// Profile bits 0 to 15: a pending bit is taken once (answer 1), after which
// it counts as taken; clearing drops both.
bool EVENT_TakeProfileFlag(int32_t n);
void EVENT_ClearProfileFlag(int32_t n);

void EVENT_SetEnemyOneShotFlag();
// 1 sets the tracker's flag 0x400000, anything else clears it.
void EVENT_SetTrackerFlag22(int32_t on);
void EVENT_SetTrackerByte(int32_t value);
void EVENT_SetPlayerWord(int32_t value);
