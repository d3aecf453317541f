#pragma once

// The program's global objects are set up by one explicit, ordered list of
// initialisers rather than by the C++ static-initialisation order. Each row
// that builds something with a teardown registers the teardown right after
// it; exit handlers run in the reverse order of registration at normal exit.

struct StaticInitialiser {
    int row;             // position in the program's fixed order
    const char* what;    // for diagnostics
    void (*initialise)();
    void (*teardown)();  // null when nothing needs undoing
};

// Runs every row once, in order; later calls do nothing.
void STATIC_RunInitialisers();
const StaticInitialiser* STATIC_GetInitialisers(int* count);

// Adds an exit handler. The first one also hooks the list into the
// process's normal exit.
void STATIC_AtExit(void (*handler)());
// Runs the exit handlers registered so far, newest first, and forgets them.
void STATIC_RunExitHandlers();
