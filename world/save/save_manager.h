#pragma once
#include <cstdint>

// The save manager owns the saved-games folder, profiles, save files and the
// autosave. Until it is built these do the least start-up and the tick need.

// Creates the one save manager.
void SAVE_CreateManager();
// Takes over a save ("-SAVEGAME") or profile ("-PROFILE") named on the
// command line; false when the one named cannot be used.
bool SAVE_ParseCommandLine(const char* commandLine);
// Per-tick work: file I/O polling and the autosave sequence.
void SAVE_Tick();
// The saves and the profile need writing.
void SAVE_MarkDirty();
// The save manager's part of entering the front end.
void SAVE_EnterFrontEnd();
// Opens the save menu during play.
void SAVE_OpenSaveMenuInGame();
// Adds the frame's play time to the statistics.
void SAVE_UpdatePlayTime();
