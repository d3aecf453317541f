#pragma once
#include <cstdint>

struct Instance;

// The effects manager's share of the frame.

// Kills every effect and frees their buffers.
void FX_ResetAll();
// The per-frame effects.
void FX_Update();
// The effects' ticks of the last update: half frames, the remainder kept
// for the next update.
int32_t FX_GetFrameTicks();
// The whole 1/30-second ticks of the last update, the part of a tick left
// over carried into the next (the screen fade's hold counts them).
int32_t FX_GetWholeTicks();
// Prepares an instance's effects for drawing.
void FX_PreDraw(void* effects, Instance* instance);
// Draws particles, effect lists and weather.
void FX_Draw();
// The player's effect records.
void FX_DrawPlayerEffects();
