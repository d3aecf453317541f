#include "platform/host/host.h"
#include "platform/pc/game_main.h"
#include "platform/pc/pc_main.h"
#if defined(HALCYRA_LSAN_SUPPRESSIONS)
#include "tests/sanitizer_options.h"
#endif

// The program proper runs on the game thread, whose stack lies below 4 GB.
int main(int argc, char** argv) {
    // Before any of the game's code runs: without file handles to spare even
    // the sanitizer build's own checks go wrong.
    char why[256];
    if (!HOST_PrepareProcess(why, sizeof why)) PC_RefuseStart(why);
    HOST_CatchQuitSignals(PC_EXIT_OK);
    PCCommandLine commandLine{argc, argv};
    return HOST_RunGameThread(PC_GameThreadMain, &commandLine);
}
