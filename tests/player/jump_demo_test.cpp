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
#include "tools/demo/demo_data.h"
#include "tools/player/jump_kit.h"

namespace {

constexpr int32_t kFirstFrame = kDemoJumpScriptFrame;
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

// The same script on a slow machine's clock, a twentieth of a second a frame
// (half as long again as the game's step): each frame of her flight carries
// her farther, the last one well under the ground she comes down on. No
// ground of the hall lies below its floor at height 0, so no landing may be
// taken there.
void LongFrameAtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) g_demoRunClockNs += 50000000u;
}

std::string JudgeLandingHeights(const std::string& log) {
    std::istringstream lines(log);
    std::string line;
    int landings = 0;
    while (std::getline(lines, line)) {
        int from = 0, to = 0;
        float p[3] = {};
        char name[64] = {};
        if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)]) at (%f, %f, %f)", &from, &to, name, &p[0], &p[1],
                   &p[2]) != 6 ||
            to != 5)
            continue;
        ++landings;
        if (p[2] < -0.1f) return "a landing at height " + std::to_string(p[2]) + ", below the floor";
    }
    return landings >= 2 ? "ok" : "only " + std::to_string(landings) + " landings";
}

int RunJumpOnLongFrames() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    DEMORUN_UseScript(folder, "jump.input", PLAYERKIT_JumpScript(kFirstFrame));
    // A scripted run plays on the fixed frame clock unless told otherwise.
    setenv("HALCYRA_WALL_CLOCK", "1", 1);
    const auto [result, log] = PLAYERTEST_RunGameThread(folder, kFrames, DEMORUN_FrameClock, LongFrameAtCall);
    const std::string verdict = JudgeLandingHeights(log);
    if (verdict != "ok") fprintf(stderr, "%s\n", log.c_str());
    fprintf(stderr, "landings: %s\n", verdict.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(JumpDemoDeathTest, OnLongFramesSheLandsOnTheGroundNotUnderIt) {
    EXPECT_EXIT(exit(RunJumpOnLongFrames()), testing::ExitedWithCode(PC_EXIT_OK), "landings: ok\n");
}

TEST(JumpDemoDeathTest, SheJumpsStandingAndRunningAndStandsAfterEachLanding) {
    EXPECT_EXIT(exit(RunJump()), testing::ExitedWithCode(PC_EXIT_OK), "jump: ok\n");
}

// The ramp script: after the standing jump she runs up the hall's ramp onto
// its platform (40 high), turns back and jumps off the platform; the jump
// goes through the flight to a landing lower down, on the ramp or the floor
// (nothing of the hall lies below 0), and back to standing.
std::string JudgeRampDrop(const std::string& log) {
    std::istringstream lines(log);
    std::string line, chain;
    int jumps = 0;
    float takeoff = 0.0f, landing = 0.0f;
    while (std::getline(lines, line)) {
        int from = 0, to = 0;
        float p[3] = {};
        char name[64] = {};
        if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)]) at (%f, %f, %f)", &from, &to, name, &p[0], &p[1],
                   &p[2]) != 6)
            continue;
        if (to == 37) {
            ++jumps;
            chain = "37";
            takeoff = p[2];
            continue;
        }
        if (jumps != 2 || chain == "37 1 5 33") continue;
        chain += " " + std::to_string(to);
        if (to == 5) landing = p[2];
        if (chain != "37 1" && chain != "37 1 5" && chain != "37 1 5 33") return "the drop went " + chain;
    }
    if (jumps != 2) return std::to_string(jumps) + " jumps, not the standing one and the drop";
    if (chain != "37 1 5 33") return "the drop went only " + chain;
    if (takeoff < 39.5f) return "she jumped at height " + std::to_string(takeoff) + ", not from the platform";
    if (!(landing < takeoff - 5.0f && landing > -0.1f))
        return "she landed at height " + std::to_string(landing) + " after leaving " + std::to_string(takeoff);
    return "ok";
}

int RunRampDrop() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    DEMORUN_UseScript(folder, "ramp.input", PLAYERKIT_RampScript(kFirstFrame));
    const int32_t frames = PLAYERKIT_RampScriptEnd(kFirstFrame) + 60;
    const auto [result, log] = PLAYERTEST_RunGameThread(folder, frames, DEMORUN_FrameClock, DEMORUN_AtCall);
    const std::string verdict = JudgeRampDrop(log);
    if (verdict != "ok") fprintf(stderr, "%s\n", log.c_str());
    fprintf(stderr, "ramp: %s\n", verdict.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(RampDemoDeathTest, SheRunsUpTheRampAndJumpsOffThePlatformDownOntoIt) {
    EXPECT_EXIT(exit(RunRampDrop()), testing::ExitedWithCode(PC_EXIT_OK), "ramp: ok\n");
}

}  // namespace
