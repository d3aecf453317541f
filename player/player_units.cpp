#include "player/player_units.h"

// The player code keeps no per-unit values yet.
void PLAYER_MoveUnitValues(const Vector&) {}

void PLAYER_ClearUnitValues() {}
