#pragma once

struct Instance;

// Instance fades: opacity ramps that level code requests in 1/4096 over a
// number of frames (`fadeTargetRaw`, `fadeFrames`), advanced by the
// instance pass while `fading`. A fade whose mode has bit 7 drives bit
// (mode - 128) of `filterMask2` through `maskFade` instead.

// Starts the requested fade from the current one; clears `hidden`.
void INSTANCE_StartFade(Instance* instance);
// Sets fade and target at once, then runs one step.
void INSTANCE_SetFadeNow(Instance* instance, float value);
// One frame of the fade; a hidden instance other than the player drops its
// fade instead.
void INSTANCE_UpdateFade(Instance* instance);
float INSTANCE_GetFade(const Instance* instance);
