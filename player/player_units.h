#pragma once

#include "core/math/vector.h"

// The player code's per-unit values.

// Moves the player code's per-unit positions when the world origin moves.
void PLAYER_MoveUnitValues(const Vector& offset);
// Clears them when the player changes unit.
void PLAYER_ClearUnitValues();
