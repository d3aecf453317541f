#include "audio/contact_sounds.h"

#include "core/trace/call_record.h"

void SOUND_UpdateContactSounds(float) {
    TRACE_NoteCall("SOUND_UpdateContactSounds");
}
