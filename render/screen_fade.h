#pragma once
#include <cstdint>

// The port's screen fade: a level from 0 (black) to 128 (the picture as
// drawn) that moves toward its target by step per frame unit, and a hold in
// whole ticks after which the fade turns back toward 128.
struct PortFade {
    int32_t level;
    float levelExact;
    int32_t target;
    float step;
    int32_t hold;
    uint8_t active;
};

// Starts a fade toward percent (100 = black) over frames; (0, 0) switches
// the fade off and changes nothing else.
void GFX_StartFade(int32_t percent, int32_t frames, int32_t hold);
const PortFade& GFX_GetFade();
// Once per ended frame: the level moves by the step per frame unit until it
// reaches the target; a fade with a hold then waits that many frames and
// turns back toward 128.
void GFX_AdvanceFade(float frameUnits);
