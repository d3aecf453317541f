#include "camera/shadow_list.h"

#include "core/trace/call_record.h"

// Shadow projections are drawn by the renderer, which does not exist yet.
void SHADOW_DrawList(void*) {
    TRACE_NoteCall("SHADOW_DrawList");
}
