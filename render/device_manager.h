#pragma once
#include <cstdint>

#include "render/graphics_settings.h"

// The one device manager: owns the graphics device and answers questions
// about the adapters (displays) and their modes.

struct AdapterRect {
    int32_t left, top, right, bottom;
};

// False when no device manager can be had.
bool RENDER_CreateDeviceManager();
// Releases the device manager; the last step of every exit path, safe when
// none was created.
void RENDER_ReleaseDeviceManager();
// Tests the device's cooperative level: a lost device is released, one that
// can be reset is reset with the stored settings.
void RENDER_TestDevice();
// True while the device is lost; the platform tick then waits.
bool RENDER_IsDeviceLost();
// Screen rectangle of an adapter; false for an index beyond the adapters.
bool RENDER_GetAdapterRect(uint32_t adapter, AdapterRect* rect);
// True when the record's adapter and display mode exist on this machine.
bool RENDER_ValidateSettings(const GraphicsSettings* settings);
// The renderer's alternative path: on when the device option asks for it and
// the device can take it. Several unit and frame routines branch on it.
bool RENDER_IsAlternativePath();
