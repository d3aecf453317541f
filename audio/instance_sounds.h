#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// An instance's sound data: the sound entries built from its object's
// sound information.

// The per-instance data for the object's sound information, or null.
void* SOUND_AllocInstanceData(const void* soundInfo);
// Moves and services the instance's sound entries (skipped while paused).
void SOUND_UpdateInstanceSounds(void* soundData, const Vector& position, int32_t flag, Instance* instance);
// Stops every sound of the data; null is ignored.
void SOUND_StopInstanceSounds(void* soundData);
// Releases the data; null is ignored.
void SOUND_ReleaseInstanceData(void* soundData);
