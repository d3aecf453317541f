#pragma once
#include <cstdint>

// The game's one window; null until the shell creates it.
extern void* g_pcMainWindow;

void PC_HideMainWindow();
void PC_DestroyMainWindow();
// Width and height of the display mode of the graphics settings.
void PC_GetDisplayModeSize(int32_t* width, int32_t* height);
