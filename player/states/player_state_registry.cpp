#include "player/states/player_state_registry.h"

int32_t g_playerStateClimbRangeId = 64;
int32_t g_playerStateHeightLimitsId = 92;
int32_t g_playerStateMarkupMoveBId = 85;
int32_t g_playerStateHangGrabId = 69;
