#include "platform/pc/input_devices.h"

// Devices are enumerated with the controllers; until then there is no
// manager, no pad to connect and no mouse in play.
void INPUT_Shutdown() {}

bool INPUT_CheckPadConnections() {
    return false;
}

void INPUT_Rescan() {}

bool INPUT_IsMouseEnabled() {
    return false;
}
