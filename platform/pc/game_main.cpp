#include "platform/pc/game_main.h"

#include "core/trace/static_init.h"

int32_t g_pcSkuIndex;

int PC_GameThreadMain(void*) {
    STATIC_RunInitialisers();
    return 0;
}
