// A use that starts no animation, in the real program on the recording
// device with a clock of whole 1/30 s frames: started in the hall she walks
// (Left Alt) toward the camera, past the lever and toward the door, pressing
// E every twelve frames. With the door in her reach a press uses it (45);
// the door's use names no animation of hers, and the use ends at once
// rather than holding her for good.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"

namespace {

std::string UseScript() {
    std::string s = "60 key-down Left Alt\n60 key-down Down\n300 key-up Down\n300 key-up Left Alt\n";
    for (int frame = 80; frame <= 332; frame += 12)
        s += std::to_string(frame) + " key-down E\n" + std::to_string(frame + 1) + " key-up E\n";
    return s;
}

// How many uses began, how many of them ended (each before the next began),
// whether the door was worked, and her last base state.
std::string Uses(const std::string& log) {
    std::istringstream in(log);
    int began = 0, ended = 0, last = -1;
    bool using_ = false, door = false, overlapped = false;
    for (std::string line; std::getline(in, line);) {
        int from = 0, to = 0;
        if (line.rfind("Object state: door#", 0) == 0 && line.find(" state 0 -> 1") != std::string::npos) door = true;
        if (sscanf(line.c_str(), "Player state: %d -> %d ", &from, &to) != 2) continue;
        last = to;
        if (to == 45) {
            overlapped = overlapped || using_;
            using_ = true;
            ++began;
        }
        if (from == 45) {
            using_ = false;
            ++ended;
        }
    }
    char out[160];
    snprintf(out, sizeof out, "uses %s, all ended %s, door worked %s, last state %d\n", began > 0 ? "begun" : "none",
             began == ended && !overlapped ? "yes" : "no", door ? "yes" : "no", last);
    return out;
}

[[noreturn]] void RunUse() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_UseScript(folder, "use.input", UseScript());
    const auto [result, log] = DEMORUN_Play("600");
    fprintf(stderr, "%s", Uses(log).c_str());
    exit(result);
}

TEST(DemoUseDeathTest, AUseThatPlaysNoAnimationOfHersEndsAtOnce) {
    EXPECT_EXIT(RunUse(), testing::ExitedWithCode(0), "uses begun, all ended yes, door worked yes, last state 33\n");
}

}  // namespace
