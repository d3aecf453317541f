/*
 * Holds the debug menu's global switches, zero at start, and entry points that note their call;
 * the overlay one also clears a byte of the tracker it is given.
 */
#include "ui/debug_menu.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "world/game_tracker.h"

uint8_t g_debugKeypadSwitch;
DebugSwitches g_debugSwitches;

void DEBUGMENU_SetDefaults() {
    TRACE_NoteCall("DEBUGMENU_SetDefaults");
}

void DEBUGMENU_Update() {
    TRACE_NoteCall("DEBUGMENU_Update");
}

void DEBUGMENU_UpdateDebugCamera(GameTracker*) {
    TRACE_NoteCall("DEBUGMENU_UpdateDebugCamera");
}

void DEBUGMENU_DrawOverlay(GameTracker* tracker) {
    TRACE_NoteCall("DEBUGMENU_DrawOverlay");
    tracker->debugOverlayByte = 0;
}
