/*
 * Walks the linked records and notes each slot in the call trace; a null first record notes
 * nothing.
 */
#include "render/bound_records.h"

#include "core/trace/call_record.h"
#include "fx/effect_manager.h"

void GFX_DrawBoundRecords(const EffectRecord* first) {
    for (const EffectRecord* r = first; r; r = r->next) TRACE_NoteCallf("GFX_DrawBoundRecords %d", int(r->slot));
}
