#include "core/game_frame.h"

#include "world/game_tracker.h"

// The game frame comes with the main states; until then a pause only marks
// the tracker as paused, and no pause screen exists to open.
void GAMELOOP_Pause(int32_t, int32_t) {
    g_gameTracker.playState = PLAYSTATE_PAUSED;
}
