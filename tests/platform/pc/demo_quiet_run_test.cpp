// A plain start of the demo in the real program on the recording device,
// with a clock of whole 1/30 s frames, in the hall and in the yard: nothing
// it prints is a warning (the guards find the animations their waits name;
// on frames of 5 ms, too, where her collision proxy would warn of its speed
// if it were born elsewhere than her first frame keeps it), guard_03 is
// born on the hall's floor and never falls, her first aim target is
// guard_01, whose chest (150 east, 200 south and 90 up of her start) lies
// nearer her eye than the foot of the post before her.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"

namespace {

// One word a finding, in a fixed order.
std::string Findings(const std::string& log) {
    std::istringstream in(log);
    std::string warnings, firstTarget = "no target", falls;
    for (std::string line; std::getline(in, line);) {
        if (line.find("WARNING") != std::string::npos || line.find("not in its animation table") != std::string::npos)
            warnings += "[" + line + "] ";
        if (firstTarget == "no target" && line.rfind("Player target: category 0 -> ", 0) == 0) firstTarget = line;
        if (line.rfind("Enemy guard_03 state: ", 0) == 0 && line.find("(Airborne)") != std::string::npos)
            falls = "guard_03 falls; ";
    }
    return (warnings.empty() ? std::string("no warnings; ") : "warnings " + warnings + "; ") + falls + firstTarget;
}

// Frames of 5 ms of game time, as a fast machine draws them.
void ShortFrames(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) g_demoRunClockNs += 5000000u;
}

[[noreturn]] void RunDemo(const char* unit, CallRecorder frames = nullptr) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn(unit);
    const auto [result, log] = DEMORUN_Play("700", frames);
    fprintf(stderr, "%s\n", Findings(log).c_str());
    exit(result);
}

TEST(DemoQuietRunDeathTest, AHallStartWarnsOfNothingAndAimsAtGuard01) {
    EXPECT_EXIT(RunDemo("demo_hall"), testing::ExitedWithCode(0),
                "no warnings; Player target: category 0 -> guard_01 \\(intro 50\\) at distance 265\\.7\n");
}

TEST(DemoQuietRunDeathTest, AHallStartOnShortFramesWarnsOfNothing) {
    EXPECT_EXIT(RunDemo("demo_hall", ShortFrames), testing::ExitedWithCode(0), "no warnings; [^;]*\n");
}

TEST(DemoQuietRunDeathTest, AYardStartWarnsOfNothing) {
    EXPECT_EXIT(RunDemo("demo_yard"), testing::ExitedWithCode(0), "no warnings; [^;]*\n");
}

}  // namespace
