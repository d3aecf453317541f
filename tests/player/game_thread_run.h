#pragma once
// The whole game run on the game thread in a test's child, its standard
// error caught in a file of the folder so that nothing it prints is lost.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/game_main.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "tests/tools/test_files.h"

struct GameThreadRun {
    int result;
    std::string log;
};

// Default settings kept in the folder, which becomes the current one (the
// result is 98 when it cannot be entered); at most `frames` frames on the
// clock given, every call seen by `atCall`, file work awaited.
inline GameThreadRun PLAYERTEST_RunGameThread(const TempFolder& folder, int32_t frames, PCClockSource clock,
                                              CallRecorder atCall) {
    HOST_SetSettingsFolder((folder / "config").c_str());
    PC_SetDefaultSettings();
    PC_SaveSettings();
    if (chdir(folder.Path().c_str()) != 0) return {98, ""};
    setenv("XDG_DOCUMENTS_DIR", (folder / "documents").c_str(), 1);
    setenv("HALCYRA_FRAMES", std::to_string(frames).c_str(), 1);
    PC_SetClockSource(clock);
    HOST_SetFileWorkAwaited(true);
    g_callRecorder = atCall;
    const std::string logPath = folder / "stderr.txt";
    fflush(stderr);
    const int saved = dup(2);
    const int file = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    std::string arguments[] = {"halcyra"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    PCCommandLine commandLine{int(argv.size()), argv.data()};
    const int result = PC_GameThreadMain(&commandLine);
    g_callRecorder = nullptr;
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    return {result, text.str()};
}
