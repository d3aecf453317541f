#include "world/eventcode/sound_services.h"

#include <cstdio>

#include "core/trace/call_record.h"

namespace {
// Longer than the saved game's field, which cuts it with a warning.
char s_musicName[256];
}  // namespace

// The music layer comes with the audio: the name is kept, nothing plays.
int32_t EVENT_SetMusic(const char* name) {
    TRACE_NoteCall("EVENT_SetMusic");
    snprintf(s_musicName, sizeof s_musicName, "%s", name ? name : "");
    return 0;
}

const char* EVENT_GetMusicName() {
    return s_musicName;
}

void EVENT_UpdateWaveStream() {
    TRACE_NoteCall("EVENT_UpdateWaveStream");
}

void EVENT_StopAllSoundStreams() {
    TRACE_NoteCall("EVENT_StopAllSoundStreams");
}

void EVENT_ServiceSoundStreams() {}

void EVENT_ServicePositionalSounds() {}

void EVENT_ResetWaveStream() {
    TRACE_NoteCall("EVENT_ResetWaveStream");
}
