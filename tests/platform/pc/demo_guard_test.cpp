// guard_01 in the real program on the recording device, with a clock of
// whole 1/30 s frames, so that what it sees does not hang on how fast the
// machine draws: the heroine stands where its cone sweeps over her as it
// turns to its third station and leaves her as it turns back to the first,
// so its first two sight lines are one "sees player" and then one "loses
// sight of player"; its state machine prints its switches as well. guard_03
// joins guard_01's group at its birth, and guard_01's neighbours in the
// proximity set come to include guard_03 and the heroine. guard_01 holds
// the pistol in its right hand from its birth.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"

namespace {

// The guard's first two sight lines, then whether its machine printed the
// switch from its walk to its wait, guard_03's group and a line of guard_01's
// neighbours naming both guard_03 and the heroine. Between its turn and its
// wait it asks for the walk to the station (row 28), whose path step (row
// 29) finds it arrived: it has no walking animation to move by.
std::string Sightings(const std::string& log) {
    std::istringstream in(log);
    std::string out;
    int sight = 0;
    bool stateLine = false, groupLine = false, nearLine = false, carryLine = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Enemy guard_01 state: 29 -> 4 (Wait)") stateLine = true;
        if (line == "Enemy guard_03: group 0 led by guard_01") groupLine = true;
        if (line == "Enemy guard_01: carries pistol at segment 12") carryLine = true;
        if (line.rfind("Enemy guard_01: near ", 0) == 0 && line.find("guard_03") != std::string::npos &&
            line.find("player") != std::string::npos)
            nearLine = true;
        int distance = 0;
        char tail = 0;
        if (sight < 2 && sscanf(line.c_str(), "Enemy guard_01 sees player at %d%c", &distance, &tail) == 1) {
            out += "sees player; ";
            ++sight;
        } else if (sight < 2 && line == "Enemy guard_01 loses sight of player") {
            out += "loses sight of player; ";
            ++sight;
        }
    }
    return out + (stateLine ? "state line" : "no state line") + (groupLine ? "; group line" : "; no group line") +
           (nearLine ? "; near line" : "; no near line") + (carryLine ? "; carry line" : "; no carry line");
}

[[noreturn]] void RunGuardHall() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    // Long enough for its turns to the third station and back to the first.
    const auto [result, log] = DEMORUN_Play("1500");
    fprintf(stderr, "%s\n", Sightings(log).c_str());
    exit(result);
}

TEST(DemoGuardDeathTest, TheGuardSeesTheHeroineAsItsConePassesAndLosesHer) {
    EXPECT_EXIT(RunGuardHall(), testing::ExitedWithCode(0), "sees player; loses sight of player; state line; group line; near line; carry line\n");
}

}  // namespace
