#include "platform/host/host.h"
#include "platform/pc/game_main.h"

// The program proper runs on the game thread, whose stack lies below 4 GB.
int main(int argc, char** argv) {
    PCCommandLine commandLine{argc, argv};
    return HOST_RunGameThread(PC_GameThreadMain, &commandLine);
}
