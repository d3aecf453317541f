#include "platform/pc/input_devices.h"

// Devices are enumerated with the controllers; until then there are none.
void INPUT_Shutdown() {}
