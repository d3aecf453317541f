/*
 * Defines the manager pointer, which starts null, and markup entry points that leave their
 * arguments untouched; only the instance refresh does anything, noting its call for the trace.
 */
#include "world/markup/unit_markup.h"

#include "core/trace/call_record.h"

MarkupManager* g_markupManager;

// No markup is registered until the markup manager exists.
void MARKUP_AddRecords(int32_t, UnitMarkupRecord*, int32_t) {}

void MARKUP_RemoveRecords(int32_t, UnitMarkupRecord*) {}

void MARKUP_ShiftWorld(const Vector&) {}

void MARKUP_Create(int32_t, int32_t) {}

void MARKUP_AddInstance(Instance*) {}

void MARKUP_RemoveInstance(Instance*) {}

void MARKUP_RefreshInstance(MarkupManager*, Instance*) {
    TRACE_NoteCall("MARKUP_RefreshInstance");
}
