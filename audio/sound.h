#pragma once
#include <cstdint>

// Plays a sound without position; returns its handle, 0 when nothing plays.
int32_t SOUND_Play(int32_t soundId);
// The countdown's tick sound, from the registered sound information; 0 until
// it is registered.
int32_t SOUND_GetCountdownSoundId();
