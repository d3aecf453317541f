/*
 * Gives the shared game state its single definition, without an initializer.
 */
#include "world/game_tracker.h"

GameTracker g_gameTracker;
