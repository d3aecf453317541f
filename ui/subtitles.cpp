#include "ui/subtitles.h"

#include "core/trace/call_record.h"

// Subtitles come with the dialogue; until then the box stays empty.
void SUBTITLE_ClearBox() {
    TRACE_NoteCall("SUBTITLE_ClearBox");
}

void SUBTITLE_DrawBox() {
    TRACE_NoteCall("SUBTITLE_DrawBox");
}
