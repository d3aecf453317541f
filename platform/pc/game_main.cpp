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

int PC_GameThreadMain(void* p) {
    STATIC_RunInitialisers();
    char why[256];
    if (!HOST_PrepareProcess(why, sizeof why)) PC_FatalError("%s\n", why);
    std::string line = JoinArguments(*static_cast<PCCommandLine*>(p));
    const int32_t result = PC_Main(line.data());
    if (g_pcRelaunchFlag) PC_RelaunchMediaCenter();
    return result;
}
