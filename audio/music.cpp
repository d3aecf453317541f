#include "audio/music.h"

#include "core/trace/call_record.h"

void MUSIC_Play(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn) {
    TRACE_NoteCallf("MUSIC_Play %d %s %d %d", slot, name, fadeOut, fadeIn);
}

void MUSIC_Select(int32_t slot, const char* name, int32_t frames) {
    TRACE_NoteCallf("MUSIC_Select %d %s %d", slot, name, frames);
}
