#include "audio/instance_sound_lists.h"

#include "core/trace/call_record.h"

// The sound entries come with the audio layer: until then these are noted.

void SOUNDMARKER_Enable(void*, int32_t) {
    TRACE_NoteCall("SOUNDMARKER_Enable");
}

void SOUNDMARKER_Disable(void*, int32_t) {
    TRACE_NoteCall("SOUNDMARKER_Disable");
}

void SOUND_StartInstanceSound(void*, int32_t) {
    TRACE_NoteCall("SOUND_StartInstanceSound");
}

void SOUND_StopInstanceSound(void*, int32_t) {
    TRACE_NoteCall("SOUND_StopInstanceSound");
}

void SOUNDMARKER_EnableSecond(void*, int32_t) {
    TRACE_NoteCall("SOUNDMARKER_EnableSecond");
}

void SOUNDMARKER_DisableSecond(void*, int32_t) {
    TRACE_NoteCall("SOUNDMARKER_DisableSecond");
}
