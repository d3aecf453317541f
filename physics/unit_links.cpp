/*
 * Neither call changes the proxy; setting its base is just noted.
 */
#include "physics/unit_links.h"

#include "core/trace/call_record.h"

void PHYS_SetCharacterProxyBase(CharacterProxy*, const Vector&) {
    TRACE_NoteCall("PHYS_SetCharacterProxyBase");
}

void PHYS_SyncCharacterProxy(CharacterProxy*) {}
