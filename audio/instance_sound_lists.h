#pragma once
#include <cstdint>

// The three lists of sound entries in an instance's sound data: arming an
// entry (state 1 to 2, when n is below the list's count) and stopping it
// (its voice released, back to state 1). First list: the markers; second:
// the instance sounds; third: the second markers.
void SOUNDMARKER_Enable(void* soundData, int32_t n);
void SOUNDMARKER_Disable(void* soundData, int32_t n);
void SOUND_StartInstanceSound(void* soundData, int32_t n);
void SOUND_StopInstanceSound(void* soundData, int32_t n);
void SOUNDMARKER_EnableSecond(void* soundData, int32_t n);
void SOUNDMARKER_DisableSecond(void* soundData, int32_t n);
