#pragma once
#include <cstdint>

// Group volumes of effects, music and voice, 0 to 128; 128 until set.
void SOUND_SetSfxVolume(int32_t volume);
void SOUND_SetMusicVolume(int32_t volume);
void SOUND_SetVoiceVolume(int32_t volume);
int32_t SOUND_GetSfxVolume();
int32_t SOUND_GetMusicVolume();
int32_t SOUND_GetVoiceVolume();
