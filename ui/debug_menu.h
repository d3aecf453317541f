#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

struct GameTracker;

// The debug menu's stack object, which the tracker points at.
struct DebugMenuStack {
    uint8_t bytes[4536];
};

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
