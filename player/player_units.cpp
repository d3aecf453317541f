#include "player/player_units.h"

#include "player/blend/interpo_blend.h"
#include "player/player.h"

// Her blend controller holds world positions, and through it her look-at
// controllers: all of them move with the world's origin.
void PLAYER_MoveUnitValues(const Vector& offset) {
    if (gPlayer && gPlayer->blend) gPlayer->blend->ShiftOrigin(offset);
}

void PLAYER_ClearUnitValues() {}
