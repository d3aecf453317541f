#include "platform/pc/game_main.h"

#include <cstring>

#include "core/trace/static_init.h"
#include "platform/pc/pc_main.h"

namespace {

constexpr size_t kCommandLineSize = 4096;
char g_commandLine[kCommandLineSize];

// The shell reads its switches from one line, as the arguments were typed.
void JoinArguments(const PCCommandLine& commandLine) {
    size_t used = 0;
    for (int i = 1; i < commandLine.argc; ++i) {
        const size_t length = strlen(commandLine.argv[i]);
        if (used + length + 2 > kCommandLineSize) break;
        if (used) g_commandLine[used++] = ' ';
        memcpy(g_commandLine + used, commandLine.argv[i], length);
        used += length;
    }
    g_commandLine[used] = 0;
}

}  // namespace

int PC_GameThreadMain(void* p) {
    STATIC_RunInitialisers();
    JoinArguments(*static_cast<PCCommandLine*>(p));
    const int32_t result = PC_Main(g_commandLine);
    if (g_pcRelaunchFlag) PC_RelaunchMediaCenter();
    return result;
}
