#include "core/level_start.h"

#include "platform/pc/tick.h"

// Until the loading presentation exists a loading frame is the platform
// tick.
uint8_t GAMELOOP_LoadingTick() {
    return PC_Tick();
}
