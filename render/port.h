#pragma once

// Frees the texture slots and releases the graphics port layer.
void GFX_Shutdown();
// Releases the device manager; the last step of every exit path.
void RENDER_ReleaseDeviceManager();
