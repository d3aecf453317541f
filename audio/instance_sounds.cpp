#include "audio/instance_sounds.h"

#include "core/trace/call_record.h"

// Instances make no sound until the sound entries exist: no data is built,
// so there is nothing to service, stop or release.

void* SOUND_AllocInstanceData(const void*) {
    return nullptr;
}

void SOUND_UpdateInstanceSounds(void*, const Vector&, int32_t, Instance*) {
    TRACE_NoteCall("SOUND_UpdateInstanceSounds");
}

void SOUND_StopInstanceSounds(void*) {}

void SOUND_ReleaseInstanceData(void*) {}
