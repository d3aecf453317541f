#pragma once

// Frees the texture slots and releases the graphics port layer.
void GFX_Shutdown();
// Releases the device manager; the last step of every exit path.
void RENDER_ReleaseDeviceManager();

// The widescreen mode (the camera takes its aspect from it) and the port's
// 16:10 flag.
void GFX_SetWidescreenMode(bool wide);
bool GFX_GetWidescreenMode();
void GFX_SetAspect1610(bool on);
bool GFX_IsAspect1610();
