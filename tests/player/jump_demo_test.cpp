// The whole game on the demo data with the kit's jump script, on a clock
// that moves a thirtieth of a second a frame: a tap of the jump key standing
// takes her off, through the flight to a landing and back to standing; the
// same running takes her off from her run and lands her ahead, along her run,
// of where she left the ground.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/player/game_thread_run.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "tools/player/jump_kit.h"

namespace {

constexpr int32_t kFirstFrame = 75;
// The script's last release, then three seconds to land and stand.
const int32_t kFrames = PLAYERKIT_JumpScriptEnd(kFirstFrame) + 90;

struct Jump {
    float takeoff[3] = {};
    float landing[3] = {};
    float stood[3] = {};  // where she stood again after it
    bool fromRun = false;
};

// Every take-off that goes through the flight and the landing back to
// standing; any other change of state in between spoils the jump.
std::string Judge(const std::string& log, std::vector<Jump>* jumps) {
    std::istringstream lines(log);
    std::string line, chain;
    Jump current;
    bool running = false;
    while (std::getline(lines, line)) {
        int from = 0, to = 0;
        float p[3] = {};
        char name[64] = {};
        int recordFrom = 0, recordTo = 0;
        if (sscanf(line.c_str(), "Player blend: record %d -> %d", &recordFrom, &recordTo) == 2)
            running = recordTo == 2 || (running && recordTo == 4);
        if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)]) at (%f, %f, %f)", &from, &to, name, &p[0], &p[1],
                   &p[2]) != 6)
            continue;
        if (to == 37) {
            chain = "37";
            current = Jump{};
            memcpy(current.takeoff, p, sizeof p);
            current.fromRun = from == 33 && running;
        } else if (!chain.empty()) {
            chain += " " + std::to_string(to);
            if (to == 5) memcpy(current.landing, p, sizeof p);
            if (chain == "37 1 5 33") {
                memcpy(current.stood, p, sizeof p);
                jumps->push_back(current);
                chain.clear();
            } else if (chain != "37 1" && chain != "37 1 5") {
                return "a jump went " + chain;
            }
        }
    }
    if (jumps->size() != 2) return "not two whole jumps but " + std::to_string(jumps->size());
    if ((*jumps)[0].fromRun) return "the first jump was not from standing";
    if (!(*jumps)[1].fromRun) return "the second jump was not from her run";
    // A running jump carries her on the way she ran: she started her run
    // where she stood after the first jump, and lands ahead of where she
    // rose along that line.
    const Jump& run = (*jumps)[1];
    const float rx = run.takeoff[0] - (*jumps)[0].stood[0], ry = run.takeoff[1] - (*jumps)[0].stood[1];
    const float ranFor = sqrtf(rx * rx + ry * ry);
    if (ranFor < 20.0f) return "she did not run before the running jump";
    const float ahead = ((run.landing[0] - run.takeoff[0]) * rx + (run.landing[1] - run.takeoff[1]) * ry) / ranFor;
    if (ahead < 20.0f) return "the running jump landed " + std::to_string(ahead) + " ahead of where it rose";
    return "ok";
}

int RunJump() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    DEMORUN_UseScript(folder, "jump.input", PLAYERKIT_JumpScript(kFirstFrame));
    const auto [result, log] = PLAYERTEST_RunGameThread(folder, kFrames, DEMORUN_FrameClock, DEMORUN_AtCall);
    std::vector<Jump> jumps;
    const std::string verdict = Judge(log, &jumps);
    if (verdict != "ok") fprintf(stderr, "%s\n", log.c_str());
    fprintf(stderr, "jump: %s\n", verdict.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(JumpDemoDeathTest, SheJumpsStandingAndRunningAndStandsAfterEachLanding) {
    EXPECT_EXIT(exit(RunJump()), testing::ExitedWithCode(PC_EXIT_OK), "jump: ok\n");
}

}  // namespace
