#include "ui/debug_menu.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "world/game_tracker.h"

uint8_t g_debugKeypadSwitch;
DebugSwitches g_debugSwitches;

// The debug menu's pages come with the user interface; until then it has
// nothing to show.
void DEBUGMENU_Create(Ptr32<DebugMenuStack>* field) {
    TRACE_NoteCall("DEBUGMENU_Create");
    if (!*field) *field = static_cast<DebugMenuStack*>(MEM_Alloc(sizeof(DebugMenuStack)));
    memset(field->Get(), 0, sizeof(DebugMenuStack));
}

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

void DEBUGMENU_DropOpenEntry(DebugMenuStack* stack) {
    if (!stack || !stack->open) return;
    if (stack->count > 0 && stack->count <= int32_t(sizeof stack->entries / sizeof stack->entries[0]))
        stack->entries[--stack->count] = 0;
    stack->open = 0;
}
