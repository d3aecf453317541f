/*
 * Notes the music requests in the trace and keeps the halt flag and two volumes for their getters;
 * no music is played.
 */
#include "audio/music.h"

#include "core/trace/call_record.h"

void MUSIC_Play(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn) {
    TRACE_NoteCallf("MUSIC_Play %d %s %d %d", slot, name, fadeOut, fadeIn);
}

void MUSIC_Select(int32_t slot, const char* name, int32_t frames) {
    TRACE_NoteCallf("MUSIC_Select %d %s %d", slot, name, frames);
}

void MUSIC_SetVolume(int32_t percent, int32_t frames) {
    TRACE_NoteCallf("MUSIC_SetVolume %d %d", percent, frames);
}

namespace {

// Only reported by MUSIC_IsHalted: requests are noted whether it is set or not.
bool s_halted;
// Both volumes start at full and are kept as given, without clamping to 0 to 1.
float s_musicVolume = 1.0f;
float s_sfxVolume = 1.0f;

}  // namespace

void MUSIC_Init() {
}

void MUSIC_Shutdown() {
}

void MUSIC_StopAll() {
}

void MUSIC_PauseAll() {
    s_halted = true;
}

void MUSIC_ResumeAll() {
    s_halted = false;
}

bool MUSIC_IsHalted() {
    return s_halted;
}

void MUSIC_Update() {
}

void MUSIC_UpdateGroups() {
}

void MUSIC_SetMusicVolume(float volume) {
    s_musicVolume = volume;
}

void MUSIC_SetSfxVolume(float volume) {
    s_sfxVolume = volume;
}

float MUSIC_GetMusicVolume() {
    return s_musicVolume;
}

float MUSIC_GetSfxVolume() {
    return s_sfxVolume;
}
