#include "world/instance/sound_stream_slots.h"

#include "core/trace/call_record.h"

// Instances play no sound streams until their sounds exist.
void STREAMSLOT_UpdateAll() {
    TRACE_NoteCall("STREAMSLOT_UpdateAll");
}
