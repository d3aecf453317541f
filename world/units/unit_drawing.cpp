#include "world/units/unit_drawing.h"

#include "core/trace/call_record.h"

// Units are drawn through the renderer, which does not exist yet: the
// passes only note that they ran.

void STREAM_UpdatePortalVisibility(StreamUnit*) {
    TRACE_NoteCall("STREAM_UpdatePortalVisibility");
}

void STREAM_DrawVisibleUnits(StreamUnit*) {
    TRACE_NoteCall("STREAM_DrawVisibleUnits");
}
