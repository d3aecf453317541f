#pragma once
#include <cstdint>

// The heads-up fade groups: parts of the heads-up display that fade in, hold
// and fade out by group number (a checkpoint shows group 11).
void HUD_TriggerFadeGroup(int32_t group);
