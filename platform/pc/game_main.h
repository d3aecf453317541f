#pragma once

struct PCCommandLine {
    int argc;
    char** argv;
};

// The program on its game thread: the static initialisers, then the shell on
// the command line's arguments joined into one line.
int PC_GameThreadMain(void* commandLine);
// The process cannot be readied for the game (HOST_PrepareProcess): the
// reason goes to standard error and the program ends with the fatal error's
// code, before any of the game's code has run.
[[noreturn]] void PC_RefuseStart(const char* why);
