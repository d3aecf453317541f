#include "world/eventcode/value_fades.h"

#include "core/trace/call_record.h"

// The fades come with the lighting and value-fade services; nothing runs yet.
void EVENT_UpdateValueFades() {}

void EVENT_ResetValueFadeState() {
    TRACE_NoteCall("EVENT_ResetValueFadeState");
}
