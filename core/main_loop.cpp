#include "core/main_loop.h"

#include "platform/pc/tick.h"

MainLoopState g_mainLoop;

int32_t GAMELOOP_Main() {
    while (!g_mainLoop.quit) {
        if (!PC_Tick()) break;
    }
    return 0;
}
