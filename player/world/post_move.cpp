#include "player/world/post_move.h"

#include "player/player_object.h"

void PLAYER_CorrectGround(Instance*) {}

void PLAYER_MoveProxyAfterMove(Instance*) {}

void PLAYER_ProbeWallsAfterMove(Instance*) {}

void PLAYER_ProbeWaterAfterMove(Instance*) {}

void PLAYER_ProbeStepsAfterMove(Instance*) {}

void PLAYER_RecordTrail(PlayerData*, Instance*) {}

void PLAYER_SampleTrail(const PlayerData* data, float, float, Vector* out) {
    *out = data->trail[data->trailIndex % kPlayerTrailLength];
}

void PLAYER_UpdateLookTarget(Instance*) {}

void CHAR_FollowCarrier(Instance*) {}
