/*
 * Holds 256 one-byte music variables; the marker calls do no sound work. Writing keeps a value's
 * low eight bits, so 300 becomes 44. An index outside the table is ignored when written and reads
 * as 0.
 */
#include "audio/sound_markers.h"

#include "core/trace/call_record.h"

namespace {

constexpr int32_t kMusicVariableCount = 256;
uint8_t s_musicVariables[kMusicVariableCount];

}  // namespace

// Markers play nothing until the sound layer's markers exist.
void SOUND_StartMarker(UnitSoundMarker*) {
}

void SOUND_StopInstanceSounds(UnitSoundMarker*) {
}

void SOUND_ReleaseInstanceData(UnitSoundMarker*) {
}

void SOUND_UpdateMarker(UnitSoundMarker*) {
    TRACE_NoteCall("SOUND_UpdateMarker");
}

void MUSIC_SetVariable(int32_t n, int32_t value) {
    if (n >= 0 && n < kMusicVariableCount) s_musicVariables[n] = uint8_t(value);
}

int32_t MUSIC_GetVariable(int32_t n) {
    return n >= 0 && n < kMusicVariableCount ? s_musicVariables[n] : 0;
}

uint8_t* MUSIC_Variables() {
    return s_musicVariables;
}
