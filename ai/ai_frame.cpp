#include "ai/ai_frame.h"

#include "core/trace/call_record.h"

// The AI comes with its own subsystem; until then its queues are empty and it
// has no clocks.
void AI_Init() {
    TRACE_NoteCall("AI_Init");
}

void AI_ResetClocks() {
    TRACE_NoteCall("AI_ResetClocks");
}

void AI_BeginFrame() {
    TRACE_NoteCall("AI_BeginFrame");
}

void AI_RunPostInstanceQueue() {
    TRACE_NoteCall("AI_RunPostInstanceQueue");
}

void AI_EndFrame() {
    TRACE_NoteCall("AI_EndFrame");
}
