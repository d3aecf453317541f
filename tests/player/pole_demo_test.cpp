// The whole game on the demo data with the kit's pole script, on a clock
// that moves a thirtieth of a second a frame: her jump catches the hall's
// pole (33 -> 37 -> 1 -> 55, the catch 83 handing over to the idle hang 76),
// the stick toward her facing swings her (78), and the release press in the
// swing's window lets her go into the release jump (kind 17), which lands
// her.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/pc_main.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/player/game_thread_run.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"
#include "tools/player/pole_kit.h"

namespace {

constexpr int32_t kFirstFrame = kDemoJumpScriptFrame;
// The script's last press, then two seconds to land and stand.
const int32_t kFrames = PLAYERKIT_PoleScriptEnd(kFirstFrame) + 60;
constexpr int32_t kReleaseJumpKind = 17;
constexpr int32_t kPole = 55, kCatch = 83, kIdle = 76, kSwing = 78;

// Each frame's end on the game thread: the frame clock moves on; the kind
// of each jump she takes off into goes into the log.
bool gAirborne = false;

void AtCall(const char* name) {
    DEMORUN_AtCall(name);
    if (strcmp(name, "GFX_EndFrame") != 0 || !g_playerStateMachine || !gPlayer) return;
    const int32_t base = g_playerStateMachine->BaseIndex();
    const bool airborne = base == 37 || base == 1;
    if (airborne && !gAirborne) fprintf(stderr, "Pole test: take-off kind %d\n", int(gPlayer->jumpKind));
    gAirborne = airborne;
}

// Her base states from the take-off on as "from>to", the states pushed over
// the pole's base by number (runs of one state are one step), and the
// kinds of her take-offs; "ok" when they are the script's.
std::string Judge(const std::string& log) {
    std::istringstream lines(log);
    std::vector<std::string> base;
    std::vector<int> tops;
    std::vector<int> kinds;
    bool onPole = false;
    for (std::string line; std::getline(lines, line);) {
        int from = 0, to = 0, kind = 0;
        char name[64] = {};
        if (sscanf(line.c_str(), "Pole test: take-off kind %d", &kind) == 1) {
            kinds.push_back(kind);
        } else if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)])", &from, &to, name) == 3) {
            if (to == 37 || !base.empty()) base.push_back(std::to_string(from) + ">" + std::to_string(to));
            onPole = to == kPole;
        } else if (onPole && sscanf(line.c_str(), "Player state: push %d", &to) == 1) {
            if (tops.empty() || tops.back() != to) tops.push_back(to);
        }
    }
    const std::vector<std::string> wanted = {"33>37", "37>1", "1>55", "55>37", "37>1", "1>5", "5>33"};
    if (base != wanted) {
        std::string went;
        for (const std::string& step : base) went += " " + step;
        return "her base states went" + went;
    }
    if (tops != std::vector<int>{kCatch, kIdle, kSwing}) {
        std::string went;
        for (int top : tops) went += " " + std::to_string(top);
        return "on the pole she went" + went;
    }
    if (kinds.size() != 2 || kinds[1] != kReleaseJumpKind)
        return "the jump off the pole was not kind " + std::to_string(kReleaseJumpKind);
    return "ok";
}

int RunPole() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    DEMORUN_UseScript(folder, "pole.input", PLAYERKIT_PoleScript(kFirstFrame));
    const auto [result, log] = PLAYERTEST_RunGameThread(folder, kFrames, DEMORUN_FrameClock, AtCall);
    const std::string verdict = Judge(log);
    if (verdict != "ok") fprintf(stderr, "%s\n", log.c_str());
    fprintf(stderr, "pole: %s\n", verdict.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(PoleDemoDeathTest, SheJumpsOntoThePoleSwingsAndLetsGoIntoTheReleaseJump) {
    EXPECT_EXIT(exit(RunPole()), testing::ExitedWithCode(PC_EXIT_OK), "pole: ok\n");
}

}  // namespace
