#pragma once
#include <cstdint>

// Main states of the main loop.
enum MainState : int32_t {
    MAINSTATE_PLAY = 1,
    MAINSTATE_LOAD_LEVEL = 2,
    MAINSTATE_MOVIE_CHAIN = 3,
    MAINSTATE_ATTRACT_MOVIE = 5,
    MAINSTATE_FRONT_END = 6,
    MAINSTATE_SPLASH_CHAIN = 7,
    MAINSTATE_QUIT = 8,
    MAINSTATE_JUMP_TO_CINE = 9,
    MAINSTATE_ONE_MOVIE = 10,
};

struct MainLoopState {
    int32_t state;
    int32_t previousState;
    int32_t chainIndex;  // negative ends the chain
    int32_t quit;
    int32_t frontEndValue;
    const char* attractOverride;
    uint8_t bytes[4];  // the fourth is the next-level-pending byte
    int32_t soundOff;
    int32_t chapterArgument;
    int32_t chapterVariablesArgument;
    uint8_t alternativePauseScreens;
    uint32_t loadedSection;
    uint8_t completion;
};

extern MainLoopState g_mainLoop;

// Starts the subsystems the main loop runs; so far only the saved-game
// records that the settings' change callbacks write into.
void GAMELOOP_Startup();

// Everything between the window being up and the shell's shut-down. Until the
// main states are built it hands the user's settings to the game, then only
// runs the platform tick until it reports that the application must quit.
int32_t GAMELOOP_Main();
