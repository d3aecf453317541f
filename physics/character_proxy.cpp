#include "physics/character_proxy.h"

#include "core/trace/call_record.h"

// The proxies come with the physics: until then their calls are noted.

void PHYS_SetCharacterProxyYaw(CharacterProxy*, float) {
    TRACE_NoteCall("PHYS_SetCharacterProxyYaw");
}

void PHYS_GatherCharacterProxyContacts(CharacterProxy*) {
    TRACE_NoteCall("PHYS_GatherCharacterProxyContacts");
}

void PHYS_SuspendCharacterProxy(CharacterProxy*) {
    TRACE_NoteCall("PHYS_SuspendCharacterProxy");
}

void PHYS_ResumeCharacterProxy(CharacterProxy*) {
    TRACE_NoteCall("PHYS_ResumeCharacterProxy");
}
