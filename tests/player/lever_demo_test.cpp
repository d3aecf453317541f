// The whole game on the demo data with the kit's lever script, on a clock
// that moves a thirtieth of a second a frame: she walks to the hall's lever
// until it offers itself to her reach, a tap of the action key puts her in
// the paired state that works it, the lever takes the use, and she is back
// on her feet once her part of the use has played.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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
#include "tests/tools/demo_archive.h"
#include "tests/player/game_thread_run.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"
#include "tools/player/lever_kit.h"

namespace {

constexpr int32_t kFirstFrame = kDemoLeverScriptFrame;
// The script's last key, then four seconds for her use and the lever's.
const int32_t kFrames = PLAYERKIT_LeverScriptEnd(kFirstFrame) + 120;

uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs;
}
void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) s_clockNs += 33333333u;
}

// The run's lever and state lines as steps: r the lever in her reach, i her
// paired state entered, u the lever's use begun while she is in it (U
// outside it), b back on her feet from the paired state, e the lever's use
// ended.
std::string Judge(const std::string& log, std::string* steps) {
    std::istringstream lines(log);
    std::string line;
    bool inPaired = false;
    while (std::getline(lines, line)) {
        int from = 0, to = 0;
        if (line.rfind("Player reach: slot 26 lever at ", 0) == 0) {
            *steps += 'r';
        } else if (sscanf(line.c_str(), "Player state: %d -> %d", &from, &to) == 2) {
            if (to == 38) *steps += 'i', inPaired = true;
            if (from == 38 && inPaired) *steps += 'b', inPaired = false;
        } else if (sscanf(line.c_str(), "Object state: lever#40 use %d -> %d", &from, &to) == 2) {
            // A use begins from rest (to 1 switching on, 2 switching off) and
            // ends back at rest; the hall's level code works it once too.
            if (from == 0 && to != 0) *steps += inPaired ? 'u' : 'U';
            if (from != 0 && to == 0) *steps += 'e';
        }
    }
    // Her use: reached, the paired state, the lever's use while she is in it;
    // then she leaves it and the lever's use ends (in either order).
    const size_t reach = steps->find('r');
    const size_t enter = steps->find("iu");
    if (reach == std::string::npos) return "the lever never in her reach";
    if (enter == std::string::npos || enter < reach) return "no use of the lever from her paired state";
    const std::string after = steps->substr(enter + 2);
    if (after.find('b') == std::string::npos) return "she never left the paired state";
    if (after.find('e') == std::string::npos) return "the lever's use never ended";
    return "ok";
}

int RunLever() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    const std::string script = PLAYERKIT_LeverScript(kFirstFrame);
    WriteTestFile(folder / "lever.input", std::vector<uint8_t>(script.begin(), script.end()));
    setenv("HALCYRA_INPUT", (folder / "lever.input").c_str(), 1);
    const auto [result, log] = PLAYERTEST_RunGameThread(folder, kFrames, FrameClock, AtCall);
    std::string steps;
    const std::string verdict = Judge(log, &steps);
    if (verdict != "ok") fprintf(stderr, "%s\n", log.c_str());
    fprintf(stderr, "lever: %s (steps %s)\n", verdict.c_str(), steps.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(LeverDemoDeathTest, SheWalksToTheLeverAndWorksItWithTheActionKey) {
    EXPECT_EXIT(exit(RunLever()), testing::ExitedWithCode(PC_EXIT_OK), "lever: ok ");
}

}  // namespace
