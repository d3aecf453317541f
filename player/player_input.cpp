#include "player/player_input.h"

uint8_t g_playerInputSwitch = 1;
