#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

struct GameTracker;

// The debug menu's stack object, which the tracker points at. Until the
// menu's pages exist only its head is given a meaning: the number of entries,
// the flag that the top entry is held open, and one word per entry.
struct DebugMenuStack {
    int32_t count;
    uint8_t open;
    uint8_t spare5[3];
    uint32_t entries[1132];
};
static_assert(sizeof(DebugMenuStack) == 4536);

// The switch of the toggle item "Enable keypad" (0 at start): the gated
// action tests of level code read it.
extern uint8_t g_debugKeypadSwitch;

// The menu's drawing switches (0 at start), read by the port's mode words:
// untextured drawing clears the texture bits, wireframe drawing sets bit 11.
struct DebugSwitches {
    uint8_t untextured;
    uint8_t wireframe;
};
extern DebugSwitches g_debugSwitches;

// Allocates and clears the stack object into the tracker field (once; later
// calls clear the one there).
void DEBUGMENU_Create(Ptr32<DebugMenuStack>* field);
// The debug menu's default switches.
void DEBUGMENU_SetDefaults();
// One frame of the debug menu (while the tracker's debug-menu mode is 1).
void DEBUGMENU_Update();
// The debug camera; acts only while the tracker's playState is 4.
void DEBUGMENU_UpdateDebugCamera(GameTracker* tracker);
// Draws the debug overlay and clears the tracker's debug-overlay byte.
void DEBUGMENU_DrawOverlay(GameTracker* tracker);
// When the stack holds its top entry open: that entry's word is cleared, the
// entry removed and the flag cleared; otherwise nothing.
void DEBUGMENU_DropOpenEntry(DebugMenuStack* stack);
