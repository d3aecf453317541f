#pragma once

struct PCCommandLine {
    int argc;
    char** argv;
};

// The program on its game thread: the static initialisers, then the shell on
// the command line's arguments joined into one line.
int PC_GameThreadMain(void* commandLine);
