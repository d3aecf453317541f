#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"
#include "ui/debug/debug_menu_stack.h"

struct GameTracker;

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

// The debug menu's default switches.
void DEBUGMENU_SetDefaults();
// One frame of the debug menu (while the tracker's debug-menu mode is 1).
void DEBUGMENU_Update();
// The debug camera; acts only while the tracker's playState is 4.
void DEBUGMENU_UpdateDebugCamera(GameTracker* tracker);
// Draws the debug overlay and clears the tracker's debug-overlay byte.
void DEBUGMENU_DrawOverlay(GameTracker* tracker);
