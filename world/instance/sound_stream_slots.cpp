#include "world/instance/sound_stream_slots.h"

#include "core/trace/call_record.h"
#include "world/instance/instance.h"

// Instances play no sound streams until their sounds exist.
void STREAMSLOT_UpdateAll() {
    TRACE_NoteCall("STREAMSLOT_UpdateAll");
}

void STREAMSLOT_Clear() {
    TRACE_NoteCall("STREAMSLOT_Clear");
}

// No sound follows an instance until the instance sounds exist.
void INSTANCE_UpdateAttachedSounds(Instance*) {}

void INSTANCE_FreeAttachedSounds(Instance* instance) {
    instance->attachedSounds = nullptr;
}
