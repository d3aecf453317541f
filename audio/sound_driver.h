#pragma once
#include <cstdint>

// Closes the sound driver; safe when it was never opened.
void SNDDRV_Shutdown();
// Per-tick driver update; the step is in frame units. It calls the one
// registered update function with the step.
void SNDDRV_Update(float timeStep);
using SoundUpdateCallback = void (*)(float timeStep);
void SNDDRV_SetUpdateCallback(SoundUpdateCallback callback);
// Pause and resume every channel.
void SNDDRV_PauseAll();
void SNDDRV_ResumeAll();
// Pitch and time factor of every channel; 1.0 until set.
void SNDDRV_SetTimeScale(float factor);
float SNDDRV_GetTimeScale();
// Master volume of the sound kit, 0 to 255; 255 until set.
void SNDDRV_SetMasterVolume(int32_t volume);
int32_t SNDDRV_GetMasterVolume();
