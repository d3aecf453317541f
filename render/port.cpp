#include "render/port.h"

namespace {
bool s_widescreen;
bool s_aspect1610;
}  // namespace

// No device exists yet: the port layer comes with the renderer. The call is
// safe at any time, as the exit paths need.
void GFX_Shutdown() {}

// Until the camera exists the mode is only kept.
void GFX_SetWidescreenMode(bool wide) {
    s_widescreen = wide;
}

bool GFX_GetWidescreenMode() {
    return s_widescreen;
}

void GFX_SetAspect1610(bool on) {
    s_aspect1610 = on;
}

bool GFX_IsAspect1610() {
    return s_aspect1610;
}

// The port layer comes with the renderer; a window is all it needs so far.
bool GFX_InitForWindow(void* window) {
    return window != nullptr;
}
