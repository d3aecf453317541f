#pragma once
#include <cstdint>

#include "render/graphics_settings.h"

// The graphics record as values of a settings key under the current user,
// one value per field with the field's name ("AdapterID", "Fullscreen",
// "Brightness", ...). Whole numbers throughout: switches 0 or 1, brightness
// and contrast in whole percent; "AdapterIdentifier" is a text
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

// Fills the record with the defaults, then reads the key. A value that is
// missing or unreadable gives 0, except EnableWaterFX, EnableReflection,
// DisableDynamicTextures, AlwaysRenderZPassFirst and CreateGameFourCC, which
// keep their defaults. False when the key does not exist (the record keeps
// the defaults).
bool RENDER_LoadSettings(const char* keyPath, GraphicsSettings* settings);
// Writes every value; nothing when the key cannot be created.
void RENDER_SaveSettings(const char* keyPath, const GraphicsSettings* settings);

// The packed id of the adapter's mode with that size and refresh rate; 0 when
// there is no such size. Until the device manager lists the adapters' modes,
// every size the packed id can hold counts as offered.
uint32_t RENDER_FindModeId(uint32_t adapter, int32_t width, int32_t height, int32_t refreshRate);
// Resets the device for the window with the record; false when the device
// manager does not accept the record.
bool RENDER_ApplySettings(void* window, const GraphicsSettings* settings);
// The settings the device was last made with; false before there are any.
bool RENDER_GetCurrentSettings(GraphicsSettings* settings);
