#include "platform/pc/game_main.h"

#include <string>

#include "core/trace/static_init.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "platform/pc/pc_main.h"

namespace {

// The shell reads its switches from one line, as the arguments were typed;
// the line holds every argument, however long. An argument with a blank in
// it is quoted, so a path to a saved game stays one word.
std::string JoinArguments(const PCCommandLine& commandLine) {
    std::string line;
    for (int i = 1; i < commandLine.argc; ++i) {
        if (i > 1) line += ' ';
        const std::string argument = commandLine.argv[i];
        const bool quote = argument.find_first_of(" \t") != std::string::npos && argument.find('"') == std::string::npos;
        line += quote ? '"' + argument + '"' : argument;
    }
    return line;
}

}  // namespace

void PC_RefuseStart(const char* why) {
    HOST_DebugOutput(why);
    HOST_DebugOutput("\n");
    // Nothing of the game is up: no exit handler has anything to do, and
    // without file handles the sanitizer build's checks in them would go
    // wrong.
    HOST_TerminateProcess(PC_FATAL_EXIT_CODE);
}

int PC_GameThreadMain(void* p) {
    STATIC_RunInitialisers();
    std::string line = JoinArguments(*static_cast<PCCommandLine*>(p));
    const int32_t result = PC_Main(line.data());
    if (g_pcRelaunchFlag) PC_RelaunchMediaCenter();
    return result;
}
