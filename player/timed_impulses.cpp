/*
 * Gives the clearing and the stepping of timed pushes empty bodies.
 */
#include "player/timed_impulses.h"

void PLAYER_ClearTimedImpulses() {}

void PLAYER_UpdateTimedImpulses() {}
