#pragma once
#include <cstdint>

// The language edition found at start: 0 "PC-W", 1 "PC-PLCZ", 2 "PC-RUSS".
extern int32_t g_pcSkuIndex;

struct PCCommandLine {
    int argc;
    char** argv;
};

// The program on its game thread: static initialisers, then the shell.
int PC_GameThreadMain(void* commandLine);
