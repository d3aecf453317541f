#pragma once
#include <cstdint>

// The music players: eight of them, each holding one music by name (the
// bank "music\<name>.mus", its samples "music\<name>.sam" and, when there,
// the stream "music\<name>.mul" under the data folder). Players 0 to 3
// follow the music volume, 4 to 7 the effects volume. Fades are in frames of
// 1/30 s. A music loads through the file system's pump (bank whole, then
// samples as their bytes come in) and starts once in; selections made while
// it loads take effect then. Requests made while the sound layer is not up
// (before MUSIC_Init, after MUSIC_Shutdown) are ignored. Time advances in
// the kit's mixer unit at priority 500 under the music lock; a music with a
// stream takes its time from the stream and fades in once the stream plays.

void MUSIC_Play(int32_t player, const char* name, int32_t fadeOut, int32_t fadeIn);
void MUSIC_Load(int32_t player, const char* name, int32_t fadeOut);
// The level-code form without fades in and out of their own: frames for both.
void MUSIC_Select(int32_t player, const char* name, int32_t frames);
// A global fade to percent / 100 over frames (0: at once).
void MUSIC_FadeAll(int32_t percent, int32_t frames);
void MUSIC_SetVolume(int32_t percent, int32_t frames);

void MUSIC_Init();
void MUSIC_Shutdown();
void MUSIC_StopAll();
void MUSIC_PauseAll();
void MUSIC_ResumeAll();
bool MUSIC_IsHalted();
// Per tick on the game thread: starts fade-ins of streams that play, unloads
// ended musics and those whose stream stopped, loads pending names.
void MUSIC_Update();
// The stream tracks' levels again, after a volume change.
void MUSIC_UpdateGroups();
// 0 to 1: the volume of players 0 to 3 (music) and 4 to 7 (effects).
void MUSIC_SetMusicVolume(float volume);
void MUSIC_SetSfxVolume(float volume);
float MUSIC_GetMusicVolume();
float MUSIC_GetSfxVolume();
// The mixer unit's callback: the block's length, times the driver's time
// scale, in seconds to MUSIC_Advance while music is not halted.
void* MUSIC_MixerCallback(void* unit, void* buffer, int32_t frames, void* user);
// The advance the mixer unit makes, for tests pumping by hand.
void MUSIC_Advance(float seconds);
void MUSIC_Lock();
void MUSIC_Unlock();

struct MusicState;
// A player's state while a music is loaded, else null.
MusicState* MUSIC_GetPlayerState(int32_t player);
