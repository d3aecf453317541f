#include "core/main_loop.h"

#include "platform/host/host.h"
#include "platform/pc/settings.h"
#include "platform/pc/tick.h"
#include "world/save/saved_memory.h"

MainLoopState g_mainLoop;

void GAMELOOP_Startup() {
    SAVE_InitSavedMemory();
}

int32_t GAMELOOP_Main() {
    GAMELOOP_Startup();
    // The stored choices reach the game before it runs: the shut-down takes
    // them back from the game variables and writes them.
    PC_ReadUserSettings();
    PC_SettingsToGameVariables();
    while (!g_mainLoop.quit) {
        if (!PC_Tick()) break;
        // Nothing is drawn yet to pace the loop: idle for about a frame.
        HOST_SleepMicroseconds(16667);
    }
    return 0;
}
