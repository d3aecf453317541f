#include "audio/sound_markers.h"

#include "core/trace/call_record.h"

namespace {

constexpr int32_t kMusicVariableCount = 256;
uint8_t s_musicVariables[kMusicVariableCount];
int32_t s_environment[2];

}  // namespace

// Markers play nothing until the sound layer's markers exist.
void SOUND_StartMarker(UnitSoundMarker*) {}

void SOUND_StopInstanceSounds(UnitSoundMarker*) {}

void SOUND_ReleaseInstanceData(UnitSoundMarker*) {}

void SOUND_UpdateMarker(UnitSoundMarker*) {
    TRACE_NoteCall("SOUND_UpdateMarker");
}

// The environment is applied by the sound layer; until it exists the two
// settings are only kept.
void SOUND_SetEnvironment(int32_t environment, int32_t value) {
    s_environment[0] = environment;
    s_environment[1] = value;
}

void SOUND_GetEnvironment(int32_t* environment, int32_t* value) {
    *environment = s_environment[0];
    *value = s_environment[1];
}

void MUSIC_SetVariable(int32_t n, int32_t value) {
    if (n >= 0 && n < kMusicVariableCount) s_musicVariables[n] = uint8_t(value);
}

int32_t MUSIC_GetVariable(int32_t n) {
    return n >= 0 && n < kMusicVariableCount ? s_musicVariables[n] : 0;
}
