/*
 * Answers full visibility, 1, for whatever group number is passed.
 */
#include "ui/hud/fade_levels.h"

float HUD_GetFadeLevel(int32_t) {
    return 1.0f;
}
