#include "core/main_loop.h"

#include "platform/host/host.h"
#include "platform/pc/tick.h"

MainLoopState g_mainLoop;

int32_t GAMELOOP_Main() {
    while (!g_mainLoop.quit) {
        if (!PC_Tick()) break;
        // Nothing is drawn yet to pace the loop: idle for about a frame.
        HOST_SleepMicroseconds(16667);
    }
    return 0;
}
