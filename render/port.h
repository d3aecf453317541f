#pragma once

// Frees the texture slots and releases the graphics port layer.
void GFX_Shutdown();

// The widescreen mode (the camera takes its aspect from it) and the port's
// 16:10 flag.
void GFX_SetWidescreenMode(bool wide);
bool GFX_GetWidescreenMode();
void GFX_SetAspect1610(bool on);
bool GFX_IsAspect1610();

// Resets the device for the main window with the graphics settings and sets
// up the port layer; false lets the shell offer the setup dialog again.
bool GFX_InitForWindow(void* window);
