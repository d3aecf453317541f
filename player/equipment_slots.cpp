#include "player/equipment_slots.h"

#include "core/trace/call_record.h"

void PLAYER_UseItem(int8_t slot) {
    TRACE_NoteCallf("PLAYER_UseItem %d", int(slot));
}
