#pragma once
#include <cstdint>

#include "render/graphics_settings.h"

// Control ids of the graphics setup dialog.
enum SetupDialogControl : int32_t {
    SETUPDLG_OK = 1,
    SETUPDLG_CANCEL = 2,
    SETUPDLG_SET_TO_DEFAULT = 3,
    SETUPDLG_ENABLE_VSYNC = 1007,
    SETUPDLG_FULLSCREEN_EFFECTS = 1016,
    SETUPDLG_DISPLAY_ADAPTER = 1025,
    SETUPDLG_RESOLUTION = 1026,
    SETUPDLG_REFRESH_RATE = 1027,
    SETUPDLG_CONTRAST = 1029,
    SETUPDLG_DISABLE_32BIT_TEXTURES = 1030,
    SETUPDLG_RENDERING_SETUP = 1031,
    SETUPDLG_DEPTH_OF_FIELD = 1034,
    SETUPDLG_ENABLE_SHADOWS = 1035,
    SETUPDLG_ANTI_ALIASING = 1041,
    SETUPDLG_BRIGHTNESS = 1042,
    SETUPDLG_REFLECTIONS = 1045,
    SETUPDLG_WATER_EFFECTS = 1046,
};

// Texts the dialog shows in place of its built-in English ones; each is
// copied and kept until the dialog runs.
void RENDER_SetSetupDialogTitle(const char* text);
void RENDER_SetSetupDialogControlText(int32_t control, const char* text);
// A format with two integer conversions, width then height, for the entries
// of the resolution list.
void RENDER_SetResolutionFormat(const char* format);
// Null while no text was given (the built-in one is shown).
const char* RENDER_GetSetupDialogTitle();
const char* RENDER_GetSetupDialogControlText(int32_t control);
const char* RENDER_GetResolutionFormat();

// Runs the setup dialog on the record: 0 cancelled, nonzero accepted with
// the record updated. simple chooses the dialog without the driver switches.
int32_t RENDER_RunSetupDialog(GraphicsSettings* settings, bool simple);
