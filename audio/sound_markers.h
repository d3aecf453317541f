#pragma once
#include <cstdint>

struct UnitSoundMarker;

// Sound markers of the loaded units: started when the unit has loaded,
// stopped and released when it is dumped.
void SOUND_StartMarker(UnitSoundMarker* marker);
void SOUND_StopInstanceSounds(UnitSoundMarker* marker);
void SOUND_ReleaseInstanceData(UnitSoundMarker* marker);
// One marker's per-frame sound step.
void SOUND_UpdateMarker(UnitSoundMarker* marker);
// Music variable n (a byte read by sequence events).
void MUSIC_SetVariable(int32_t n, int32_t value);
int32_t MUSIC_GetVariable(int32_t n);
// The 256 variables, for the sequencer.
uint8_t* MUSIC_Variables();
