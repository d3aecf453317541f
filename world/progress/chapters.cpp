#include "world/progress/chapters.h"

#include "core/trace/call_record.h"

// The chapter rows come with the progress code; until then choosing or
// starting a chapter changes nothing.
void CHAPTER_Select(int32_t, int32_t) {
    TRACE_NoteCall("CHAPTER_Select");
}

void CHAPTER_Start(int32_t) {
    TRACE_NoteCall("CHAPTER_Start");
}

void CHAPTER_SetupInventory() {
    TRACE_NoteCall("CHAPTER_SetupInventory");
}

void CHAPTER_SetInventoryChapter(int32_t) {
    TRACE_NoteCall("CHAPTER_SetInventoryChapter");
}
