#pragma once
#include <cstdint>

struct GameTracker;

// Starting the engine and a level, and the tracker's resets between levels.

// Set by level event code to refuse pauses while a pad is present; cleared
// at every level start and reset.
extern uint8_t g_noPauseByte;
extern uint8_t g_noPauseCompanion;

// Once at the start of the main loop: the tracker's scratch buffer, the
// engine's pools and the tracker's first values.
void GAMELOOP_InitEngine();
// The tracker's first values: frame rate, speeds and time factors 1.0,
// pause and menu fields cleared.
void GAMELOOP_InitTracker();
// The tracker's play clocks taken from the saved game (or 0), the per-level
// fields cleared, the "player" object's id noted.
void GAMELOOP_ResetTrackerForLevel();
// Between levels: the speeds back to 1.0, the pause and menu fields cleared.
void GAMELOOP_ResetAfterPlay();
// The presentation drawn while a level loads: 0 chapter screen by the saved
// chapter, 1 by the current chapter, 2 screen by the progress value, 3 a
// model presentation.
void GAMELOOP_SetLoadingMode(int32_t mode);
// Requests the objects every level uses ("particle", "watervolume").
void GAMELOOP_RequestFixedObjects();
// Turns a unit name into running play; always answers 1.
uint8_t GAMELOOP_StartLevel(const char* unitName, GameTracker* tracker);

// One frame of the loading presentation, run by every loading wait; answers
// the platform tick's answer (0: the application must quit), which the
// waits stop on.
uint8_t GAMELOOP_LoadingTick();
// The loading text's alpha: it swings between 64 and 128.
int32_t GAMELOOP_GetLoadingIndicator();
// True between a level start's begin and end of its loading presentation.
bool GAMELOOP_IsLoadingActive();
