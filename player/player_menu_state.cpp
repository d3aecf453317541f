/*
 * Holds the menus' shared player record and zeroes it on reset.
 */
#include "player/player_menu_state.h"

PlayerMenuState g_playerMenuState = {0, 0, 0};

void PLAYER_ResetMenuState() {
    g_playerMenuState = PlayerMenuState{0, 0, 0};
}
