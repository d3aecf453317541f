#include "ai/nav_clients.h"

#include "core/trace/call_record.h"

// The navigation mesh comes with the enemy AI; it has no clients yet.
void NAV_InitClients() {
    TRACE_NoteCall("NAV_InitClients");
}

void NAV_ShutdownClients() {
    TRACE_NoteCall("NAV_ShutdownClients");
}

// No instance is a navigation agent until the navigation mesh exists.
void NAV_RemoveAgent(Instance*) {}

void NAV_UpdateAgent(Instance*) {}
