#pragma once
#include <cstdint>

// Plays a sound without position; returns its handle (a play serial in the
// high 16 bits, the sound id in the low), 0 when nothing plays.
int32_t SOUND_Play(int32_t soundId);
// Whether the sound of the handle still plays; stopping it.
bool SOUND_IsPlaying(int32_t handle);
void SOUND_Stop(int32_t handle);
// The lone-sound slot: the sound it held is stopped, the new handle is kept,
// and the player (when there is one) hears of it through event 183.
void SOUND_ReplaceLoneSound(int32_t handle);
int32_t SOUND_GetLoneSound();
// The countdown's tick sound, from the registered sound information; 0 while
// its layout is not known.
int32_t SOUND_GetCountdownSoundId();

// Starts the sound layer (start-up): the driver calls SOUND_Update every tick
// from then on.
void SOUND_Init();
// The sound layer's per-tick work; the step is twice the tick's frame value,
// so step / 60 is in seconds.
void SOUND_Update(float step);
void SOUND_StopAll();
void SOUND_PauseAll();
void SOUND_ResumeAll();
bool SOUND_IsPaused();
// The level's queued event sound, contact sounds of the physics step.
void SOUND_UpdateQueuedLevelSound();
void SOUND_UpdateContactSounds(float timeMult);
// The sound information of the "globalsoundinfo" object: registered at
// start-up, released at shut-down.
void SOUND_RegisterSoundInfo(const void* data, uint32_t size);
void SOUND_ReleaseSoundInfo();
const void* SOUND_GetSoundInfo();
// Restores the sound instances' state (start-up with the sound-off value).
void SOUND_RestoreInstances(int32_t mode);
