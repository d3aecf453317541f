#include "objects/physob_events.h"

#include "core/trace/call_record.h"

void PHYSOB_PackEventInfo(uint32_t* out, uint16_t head, uint8_t value, uint8_t extra) {
    *out = uint32_t(head & 3u) | uint32_t((head >> 4) & 0x1Fu) << 8 | uint32_t(value) << 16 | uint32_t(extra) << 24;
}

void PHYSOB_TriggerEvent(Instance*, uint32_t event, uint32_t value, uint32_t, const Vector*) {
    TRACE_NoteCallf("PHYSOB_TriggerEvent %u %u", event, value);
}
