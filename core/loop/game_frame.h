#pragma once
#include <cstdint>

struct GameTracker;
struct StreamUnit;

// One game frame of the play state: the controllers, the update in its fixed
// order, a file-system pump, the draw and the frame time. Pausing, resuming
// and the end of play live here too.

// gameFlags bits.
constexpr uint32_t GAMEFLAG_PLAY_ENDING = 0x1;
constexpr uint32_t GAMEFLAG_NO_PAUSE = 0x80;
constexpr uint32_t GAMEFLAG_END_OF_GAME = 0x100;
constexpr uint32_t GAMEFLAG_CINE_JUMP_STARTED = 0x4000;
constexpr uint32_t GAMEFLAG_SINGLE_STEP = 0x10000000;
constexpr uint32_t GAMEFLAG_PAUSED_FOR_SAVE = 0x20000000;
constexpr uint32_t GAMEFLAG_RESUME_REQUESTED = 0x40000000;  // a menu asked to resume
// gameFlags2 bits.
constexpr uint32_t GAMEFLAG2_SEQUENCE = 0x101000;  // a cinematic or scripted sequence holds the simulation
constexpr uint32_t GAMEFLAG2_SEQUENCE_PAUSE = 0x1000;
constexpr uint32_t GAMEFLAG2_LEVEL_CHANGE = 0x80000;  // level data asks for a level change
constexpr uint32_t GAMEFLAG2_KEEP_STATE = 0x200000;
// debugFlags bits.
constexpr uint32_t DEBUGFLAG_NO_AI = 0x100000;  // enemy AI passes and heads-up texts off
// debugFlags2 bits.
constexpr uint32_t DEBUGFLAG2_NO_LEVEL_CODE = 0x800000;  // the player's pre-update and level code off
// debugFlags3 bits.
constexpr uint32_t DEBUGFLAG3_NO_OVERLAYS = 0x8000;

// Exit requests: how play ends, read by the main loop on its next pass.
enum ExitRequest : int8_t {
    EXIT_NONE = 0,
    EXIT_TO_FRONT_END = 2,
    EXIT_GAME_OVER = 3,
    EXIT_RELOAD_UNIT = 4,
    EXIT_RELOAD_5 = 5,
    EXIT_LEVEL_CHANGE = 6,
    EXIT_CHAPTER_CHANGE = 7,
    EXIT_LEVEL_COMPLETED = 8,
    EXIT_RELOAD_9 = 9,
    EXIT_RESTART_FROM_SAVE = 10,
    EXIT_MAIN_MENU = 11,
    EXIT_GAME_OVER_SCREENS = 12,
};

// The frame's own bytes: pause asked by the pause action and by the menu
// action in this frame (cleared by every completed update and by a resume),
// and a deferred pause that any code may ask for (taken by the next update).
extern uint8_t g_pauseActionRequested;
extern uint8_t g_menuActionRequested;
extern uint8_t g_deferredPause;
// Set by the argument file's "-EASYCHEAT".
extern uint8_t g_easyCheat;

void GAMELOOP_Frame(GameTracker* tracker);
void GAMELOOP_Update(GameTracker* tracker);
// Begins the port frame, draws the world, ends the frame.
void GAMELOOP_Draw(GameTracker* tracker);
// Draws the world and the overlays; answers whether the world was drawn.
uint8_t GAMELOOP_DrawWorld(GameTracker* tracker);
// The unit whose view is drawn, or null.
StreamUnit* GAMELOOP_GetDrawUnit();
// Retries the buffered instance restores and births the pending intros of
// every loaded unit.
void GAMELOOP_UpdateUnitIntros();

// Decides each frame whether to pause or resume.
void GAMELOOP_UpdatePause();
// Pauses and opens the pause screens (menu set: the in-game menu). The
// second argument is not used.
void GAMELOOP_Pause(int32_t menu, int32_t unused);
void GAMELOOP_Resume();
void GAMELOOP_PauseForSaveMenu();

// Ends play with an exit request; answers what setting the level music
// answered.
int32_t GAMELOOP_EndPlay(int32_t exitRequest);
// Asks once to end play toward a named unit: a request while one is pending
// changes nothing.
void GAMELOOP_RequestLevelChange(const char* unitName, GameTracker* tracker, int32_t exitRequest);
