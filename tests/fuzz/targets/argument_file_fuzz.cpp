// The argument file: its first line names the start unit and carries the
// options, read at the main loop's start-up.
#include <cstring>

#include "core/loop/argument_file.h"
#include "core/loop/main_loop.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "world/game_tracker.h"

void FUZZ_Start() {
    FUZZ_UseMemoryFiles();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_PutFile(kArgumentFileName, data, size);
    char startUnit[kStartUnitNameSize] = {};
    GAMELOOP_ParseOptions(startUnit, &g_gameTracker, "-nomainmenu");
}

void FUZZ_Finish(const char* fatal) {
    if (fatal) FUZZ_RenewFileLoader();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    const char* files[][2] = {
        {"demo.arg", "demo_hall -NOMAINMENU\r\n"},
        {"options.arg", "lab2 -PLAYER \"lara_alt\" -CHAPTER 3 -NOHEALTH -NOHINTS -MAINMENU\nsecond line -CHAPTER 9\n"},
        {"equals.arg", "hall_12b -PLAYER=player -CHAPTER=12 -MAINMENU"},
    };
    for (const auto& file : files) FUZZ_WriteSeed(file[0], std::vector<uint8_t>(file[1], file[1] + strlen(file[1])));
}
