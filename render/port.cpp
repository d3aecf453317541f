#include "render/port.h"

namespace {
bool s_widescreen;
bool s_aspect1610;
}  // namespace

// No device exists yet: the port layer and the device manager come with the
// renderer. Both calls are safe at any time, as the exit paths need.
void GFX_Shutdown() {}

void RENDER_ReleaseDeviceManager() {}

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
