#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The level's sound streams as the instances' stream slots use them: a
// stream is named by an id (0: none), created for a unit, started, placed
// at a position with a volume and radius, asked whether it is held (opened,
// not yet playing) or active, and destroyed or released.
int32_t EVENT_CreateSoundStream(const char* name, int32_t unitId, int32_t a, int32_t b);
void EVENT_StartSoundStreamQuiet(int32_t id);
void EVENT_PlaceSoundStream(int32_t id, const Vector& position, int32_t volume, int32_t radius);
bool EVENT_IsSoundStreamHeld(int32_t id);
bool EVENT_IsSoundStreamActive(int32_t id);
void EVENT_DestroySoundStream(int32_t id);
void EVENT_ReleaseSoundStreamQuiet(int32_t id);
// The name a stream was created with ("" for an unknown id).
const char* EVENT_GetSoundStreamName(int32_t id);
// Ramps of a sound group's volume or pitch.
void EVENT_RampSoundGroupVolume(int32_t group, int32_t value, int32_t time);
void EVENT_RampSoundGroupPitch(int32_t group, int32_t value, int32_t time);

// Until the streams exist: a created stream is active and not held until a
// test says otherwise, and creation fails while a test asks it to.
void EVENT_ScriptSoundStream(int32_t id, bool held, bool active);
void EVENT_ScriptSoundStreamCreation(bool fails);
// The streams created so far and not destroyed or released.
int32_t EVENT_LiveSoundStreams();
