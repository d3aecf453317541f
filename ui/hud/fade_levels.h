#pragma once
#include <cstdint>

// The current level (0 to 1) of a heads-up fade group, by the index text
// elements carry; every group is fully shown until the fade groups run.
float HUD_GetFadeLevel(int32_t group);
