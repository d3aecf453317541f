#pragma once
#include <cstdint>

#include "audio/sound.h"
#include "core/math/vector.h"

// Sounds played at a position, as instances play and move them: a handle
// names one playing sound (0: nothing plays).

int32_t SOUND_PlayAt(int32_t variant, const Vector& position, int32_t soundId, float pitch, int32_t volume,
                     int32_t soundType, float third);
void SOUND_SetSetting(int32_t handle, uint32_t setting);
void SOUND_MoveTo(const Vector& position, int32_t handle);
// A sound made paused at the origin (0 when none can be made), and its start.
int32_t SOUND_PlayPaused(int32_t soundId);
void SOUND_Unpause(int32_t handle);
// The positioned sounds' own side of SOUND_IsPlaying and SOUND_Stop.
bool SOUND_IsPlayingAt(int32_t handle);
void SOUND_StopAt(int32_t handle);

// What the last SOUND_PlayAt was asked, for tests.
struct PlayedSound {
    int32_t variant;
    Vector position;
    int32_t soundId;
    float pitch;
    int32_t volume;
    int32_t soundType;
    float third;
    uint32_t setting;
};
const PlayedSound& SOUND_LastPlayed();
// Tests: where a playing sound is and whether it waits paused; whether the
// next sounds fail to be made.
Vector SOUND_GetPositionAt(int32_t handle);
bool SOUND_IsPausedAt(int32_t handle);
void SOUND_ScriptPlayFailure(bool fails);
