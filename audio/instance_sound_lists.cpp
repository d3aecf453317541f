#include "audio/instance_sound_lists.h"

#include "core/trace/call_record.h"

// The sound entries come with the audio layer: until then the calls are
// noted with what they were handed.

void SOUNDMARKER_Enable(void* soundData, int32_t n) {
    TRACE_NoteCallf("SOUNDMARKER_Enable %p %d", soundData, n);
}

void SOUNDMARKER_Disable(void* soundData, int32_t n) {
    TRACE_NoteCallf("SOUNDMARKER_Disable %p %d", soundData, n);
}

void SOUND_StartInstanceSound(void* soundData, int32_t n) {
    TRACE_NoteCallf("SOUND_StartInstanceSound %p %d", soundData, n);
}

void SOUND_StopInstanceSound(void* soundData, int32_t n) {
    TRACE_NoteCallf("SOUND_StopInstanceSound %p %d", soundData, n);
}

void SOUNDMARKER_EnableSecond(void* soundData, int32_t n) {
    TRACE_NoteCallf("SOUNDMARKER_EnableSecond %p %d", soundData, n);
}

void SOUNDMARKER_DisableSecond(void* soundData, int32_t n) {
    TRACE_NoteCallf("SOUNDMARKER_DisableSecond %p %d", soundData, n);
}
