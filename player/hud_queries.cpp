/*
 * Holds the low-health threshold, zero until other code sets it.
 */
#include "player/hud_queries.h"

float g_playerLowHealthThreshold = 0.0f;

float PLAYER_GetLowHealthThreshold() {
    return g_playerLowHealthThreshold;
}
