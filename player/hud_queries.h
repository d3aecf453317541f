#pragma once

// What the heads-up display asks of the player until the rest of her tuning
// exists: the low-health threshold of her object data, which tests set.
extern float g_playerLowHealthThreshold;

float PLAYER_GetLowHealthThreshold();
