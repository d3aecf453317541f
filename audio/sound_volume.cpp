#include "audio/sound_volume.h"

// The mixer's groups come with the sound layer; until then the values are
// only kept for the shell to read back.
namespace {
int32_t s_sfxVolume = 128;
int32_t s_musicVolume = 128;
int32_t s_voiceVolume = 128;
}  // namespace

void SOUND_SetSfxVolume(int32_t volume) {
    s_sfxVolume = volume;
}

void SOUND_SetMusicVolume(int32_t volume) {
    s_musicVolume = volume;
}

void SOUND_SetVoiceVolume(int32_t volume) {
    s_voiceVolume = volume;
}

int32_t SOUND_GetSfxVolume() {
    return s_sfxVolume;
}

int32_t SOUND_GetMusicVolume() {
    return s_musicVolume;
}

int32_t SOUND_GetVoiceVolume() {
    return s_voiceVolume;
}
