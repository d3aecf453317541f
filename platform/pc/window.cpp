#include "platform/pc/window.h"

#include "platform/pc/settings.h"
#include "render/display_mode.h"

void* g_pcMainWindow;

// The window comes with the application shell; with none open these do nothing.
void PC_HideMainWindow() {}

void PC_DestroyMainWindow() {
    g_pcMainWindow = nullptr;
}

void PC_GetDisplayModeSize(int32_t* width, int32_t* height) {
    const DisplayMode mode = RENDER_UnpackModeID(g_pcSettings.graphics.modeId);
    *width = mode.width;
    *height = mode.height;
}
