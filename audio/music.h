#pragma once
#include <cstdint>

// The music sequencer as the level's music services use it: music is chosen
// by name for a music slot (the empty name plays nothing), with fade times in
// frames. The sequencer comes with the audio layer; until then the requests
// are only noted.
void MUSIC_Play(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn);
void MUSIC_Select(int32_t slot, const char* name, int32_t frames);
// Ramps the music's volume to percent (100: full) over frames.
void MUSIC_SetVolume(int32_t percent, int32_t frames);

// The sequencer as the sound layer drives it. Until it exists these keep
// what they are told and do nothing else.
void MUSIC_Init();
void MUSIC_Shutdown();
void MUSIC_StopAll();
void MUSIC_PauseAll();
void MUSIC_ResumeAll();
bool MUSIC_IsHalted();
// The per-tick update of the players, and the tick's group work (the state
// volumes re-applied to the streams).
void MUSIC_Update();
void MUSIC_UpdateGroups();
// 0 to 1: the volume of players 0 to 3 (music) and 4 to 7 (effects).
void MUSIC_SetMusicVolume(float volume);
void MUSIC_SetSfxVolume(float volume);
float MUSIC_GetMusicVolume();
float MUSIC_GetSfxVolume();
