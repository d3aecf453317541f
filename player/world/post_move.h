#pragma once

#include "core/math/vector.h"

struct Instance;
struct PlayerData;

// The corrections after the player moved, her look target and the trail of
// her recent positions, and the carrier she follows, as the shell calls them
// until the player in the world exists: the corrections and the look target
// change nothing, the trail keeps the positions the init filled it with.
void PLAYER_CorrectGround(Instance* player);
void PLAYER_MoveProxyAfterMove(Instance* player);
void PLAYER_ProbeWallsAfterMove(Instance* player);
void PLAYER_ProbeWaterAfterMove(Instance* player);
void PLAYER_ProbeStepsAfterMove(Instance* player);
void PLAYER_RecordTrail(PlayerData* data, Instance* player);
// A point of the trail at (u, v), each 0 to 1; the newest position for now.
void PLAYER_SampleTrail(const PlayerData* data, float u, float v, Vector* out);
void PLAYER_UpdateLookTarget(Instance* player);
// Moves a character with the carrier it stands on.
void CHAR_FollowCarrier(Instance* instance);
