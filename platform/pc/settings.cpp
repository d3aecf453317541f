#include "platform/pc/settings.h"

PCSettings g_pcSettings;

// There is no device to reset until the renderer exists; the game variables
// already hold the options, so there is nothing to put back.
uint8_t PC_ApplyGraphicsOptions() {
    return 1;
}
