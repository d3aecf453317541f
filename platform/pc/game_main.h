#pragma once

struct PCCommandLine {
    int argc;
    char** argv;
};

// The program on its game thread: static initialisers, then the shell.
int PC_GameThreadMain(void* commandLine);
