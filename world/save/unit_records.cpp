#include "world/save/unit_records.h"

#include "core/trace/call_record.h"

// The instance and unit records come with their own change.
void SAVE_WriteAllRecords() {
    TRACE_NoteCall("SAVE_WriteAllRecords");
}

void SAVE_WriteUnitRecord(int32_t, StreamUnitData*) {}

void SAVE_RestoreUnitRecord(StreamUnit*) {}

void SAVE_WriteInstanceRecord(Instance*) {}
