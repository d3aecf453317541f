#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Writes the HALCYRA_SCREENSHOT picture (unless it was written), frees the
// texture slots and releases the renderer.
void GFX_Shutdown();
// With HALCYRA_SCREENSHOT set: the picture the window shows now, once per
// run (the shut-down calls it before its own black frames; GFX_Shutdown
// when nothing did).
void GFX_SaveScreenshot();

// The widescreen mode (the camera takes its aspect from it) and the port's
// 16:10 flag.
void GFX_SetWidescreenMode(bool wide);
bool GFX_GetWidescreenMode();
void GFX_SetAspect1610(bool on);
bool GFX_IsAspect1610();

struct GraphicsSettings;

// Makes the device for the main window with the graphics settings and the
// renderer over it; false lets the shell offer the setup dialog again.
bool GFX_InitForWindow(void* window, const GraphicsSettings* settings);

struct StreamUnitData;

// One port frame: every loop brackets its drawing with these two and
// flushes the text between them. The end advances the screen fade, submits
// what the frame queued and frees what was dumped during it.
void GFX_BeginFrame(int32_t mode);
void GFX_EndFrame(int32_t present);
// Frames ended since the program started.
uint32_t GFX_GetFrameCount();

// Clear colour (channels 0 to 255) and fog (colour and range).
void GFX_SetClearColor(float r, float g, float b);
void GFX_SetFog(float r, float g, float b, float fogNear, float fogFar);
struct PortColourState {
    float clear[3];
    float fog[3];
    float fogNear, fogFar;
};
const PortColourState& GFX_GetColourState();
// The ambient colour and grey level blended across the units this frame
// (Vectors as the units give them); the ambient colour is the port's, which
// instance drawing takes times 0.3.
void GFX_SetUnitBlendColor(const Vector& colour);
void GFX_SetUnitBlendLevel(const Vector& level);
Vector GFX_GetUnitBlendLevel();
Vector PORT_GetAmbientColour();
// Kept across a pause: the pause screens change both.
void GFX_SaveState();
void GFX_RestoreState();

// One full-screen quad in a colour with alpha, at a depth.
void GFX_FillScreen(uint32_t colour, float depth);
// The drawn unit's backdrop and its cinematic figures, before the world.
void GFX_DrawUnitBackdrop(StreamUnitData* data);
