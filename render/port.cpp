#include "render/port.h"

// No device exists yet: the port layer and the device manager come with the
// renderer. Both calls are safe at any time, as the exit paths need.
void GFX_Shutdown() {}

void RENDER_ReleaseDeviceManager() {}
