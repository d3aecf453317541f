#pragma once
#include <cstdint>

// The heads-up fade groups: parts of the heads-up display that fade in, hold
// and fade out by group number (a checkpoint shows group 11). The groups
// come with the heads-up display; until then the requests are only noted.
void HUD_TriggerFadeGroup(int32_t group);
void HUD_FadeOutGroup(int32_t group);
// Hidden at once, without a fade.
void HUD_HideFadeGroup(int32_t group);
