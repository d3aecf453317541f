#pragma once
#include <cstdint>

// The sound layer's start-up, shut-down, global stop, pause and resume, and
// its per-tick update.

// The driver, the music, the curves; any channel for every record; the
// driver calls SOUND_Update every tick from then on.
void SOUND_Init();
// As SOUND_StopAll, then the music and the driver close.
void SOUND_Shutdown();
// Every sound, the music, the streams and the force feedback stop; the
// groups are reset.
void SOUND_StopAll();
// The driver, the music and the force feedback pause or resume.
void SOUND_PauseAll();
void SOUND_ResumeAll();
bool SOUND_IsPaused();
// The driver's update callback; the step is twice the tick's frame value, so
// step / 60 is in seconds: the listener, the groups, the music's group work,
// the streams when the step is 0, the music, the sounds, the force feedback
// and the environment.
void SOUND_Update(float step);
