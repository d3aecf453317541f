#include "cine/playback.h"

#include "core/trace/call_record.h"

// Cinematics come with their own subsystem; until then none plays.
void CINE_ServicePlayback() {}

void CINE_UpdatePlayback(CinePlayback*) {
    TRACE_NoteCall("CINE_UpdatePlayback");
}

// No cinematic binds instances yet.
bool CinePlayback::DrivesInstance(const Instance*) const {
    return false;
}
