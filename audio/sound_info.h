#pragma once
#include <cstdint>

#include "audio/sound_records.h"

// The sound information ("globalsoundinfo"), taken at start-up: its groups
// become the volume groups; its lists and special groups are read through
// the calls below. Counts and offsets that reach past its size are cut.

// Registers the information (null: none), builds the volume groups from it.
void SOUND_RegisterSoundInfo(const void* data, uint32_t size);
// Drops it and its groups.
void SOUND_ReleaseSoundInfo();
const void* SOUND_GetSoundInfo();
// A special group's index; -1 when the information names none or names one
// outside its groups.
int32_t SOUND_GetSpecialGroup(SoundSpecialGroup which);
// The groups of the first or second mute list (indices outside the groups
// are left out); answers how many, at most capacity.
int32_t SOUND_GetMuteList(int32_t list, int32_t* out, int32_t capacity);
// The time trial's countdown tick; 0 without information.
int32_t SOUND_GetCountdownSoundId();
// The debug menu's move; 0 without information.
int32_t SOUND_GetMenuMoveSoundId();
