#pragma once
#include <cstdint>

struct Instance;

// The sound environment: which reverb room and level apply, cross-faded
// when the player moves between areas; and the listener, where the ears
// are.

// An environment outside 0 to 9 is 0; both become the targets.
void SOUND_SetEnvironment(int32_t environment, int32_t level);
// The target level is 0 until cleared.
void SOUND_SetEnvironmentOverride();
void SOUND_ClearEnvironmentOverride();
// The last target environment and effective target level (saved games keep
// them).
void SOUND_GetEnvironment(int32_t* environment, int32_t* level);
// The tick's cross-fade toward the targets, handed to the reverb.
void SOUND_UpdateEnvironment(float dt);
// Back to environment 0, level 0, the weight full and no override.
void SOUND_ResetEnvironment();
// Current environment, level (1/32768) and cross-fade weight (0 to 4096).
void SOUND_GetEnvironmentState(int32_t* environment, int32_t* level, int32_t* weight);

// With an instance, it becomes the listener; with none and mode 1 the ears
// are at the camera; otherwise the player listens, blended halfway from the
// camera.
void SOUND_SetListener(Instance* instance, int32_t mode);
// Ramps the listener blend (0 camera, 100 the instance) to target over
// frames of 1/30 s.
void SOUND_RampListenerBlend(int32_t target, int32_t frames);
void SOUND_UpdateListener(float dt);
Instance* SOUND_GetListenerInstance();
float SOUND_GetListenerBlend();
// No listener instance, blend 100.
void SOUND_ResetListener();
