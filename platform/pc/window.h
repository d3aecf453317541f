#pragma once

// The game's one window; null until the shell creates it.
extern void* g_pcMainWindow;

void PC_HideMainWindow();
void PC_DestroyMainWindow();
