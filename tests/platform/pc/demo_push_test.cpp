// The push script in the real program on the recording device, started in
// the yard, with a clock of whole 1/30 s frames: she walks to the crate's
// handle, takes hold, pulls the crate north toward where she started, and
// lets go.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"
#include "tools/player/push_kit.h"

namespace {

constexpr int32_t kPushFirstFrame = kDemoPushScriptFrame;
constexpr char kRest[] = "Physics rest: pushcrate at (";

// Her state lines from the first hold to her return to the ground state,
// without what comes before "Player state: ", then where the crate rested
// before the hold and where it rests last.
std::string PushLines(const std::string& log) {
    std::istringstream in(log);
    std::string states, before, after;
    bool holding = false, done = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kRest, 0) == 0) {
            (holding || done ? after : before) = line.substr(sizeof kRest - 2);
            continue;
        }
        if (done || line.rfind("Player state: ", 0) != 0) continue;
        const std::string what = line.substr(14, line.find(" (") == std::string::npos ? std::string::npos
                                                                                       : line.find(" (") - 14);
        if (what == "33 -> 60") holding = true;
        if (!holding) continue;
        states += what + "|";
        if (what == "60 -> 33") done = true;
    }
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    const bool read = sscanf(before.c_str(), "(%f, %f, %f)", &x0, &y0, &z0) == 3 &&
                      sscanf(after.c_str(), "(%f, %f, %f)", &x1, &y1, &z1) == 3;
    char moved[160];
    snprintf(moved, sizeof moved, "crate moved north %s, sideways %s, still standing %s\n",
             read && y1 - y0 >= 100.0f && y1 - y0 <= 300.0f ? "100 to 300" : "otherwise",
             read && std::fabs(x1 - x0) < 30.0f ? "under 30" : "30 or more",
             read && std::fabs(z1 - z0) < 5.0f ? "yes" : "no");
    return states + "\n" + "from " + before + " to " + after + "\n" + moved;
}

[[noreturn]] void RunPush() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    const std::string script = PLAYERKIT_PushScript(kPushFirstFrame);
    DEMORUN_UseScript(folder, "push.input", script);
    const auto [result, log] = DEMORUN_Play(std::to_string(PLAYERKIT_PushScriptEnd(kPushFirstFrame) + 90));
    fprintf(stderr, "%s", PushLines(log).c_str());
    exit(result);
}

// She takes hold (60 with 99 over it), pulls (98), lets go (100) and
// stands (33); the crate, pulled by its handle, slides north on its base
// and rests there upright, no longer where it first came to rest.
TEST(DemoPushDeathTest, SheTakesHoldOfTheCratePullsItNorthAndLetsGo) {
    const char* number = "-?[0-9]+\\.[0-9]";
    const std::string point = std::string("\\(") + number + ", " + number + ", " + number + "\\)";
    EXPECT_EXIT(RunPush(), testing::ExitedWithCode(0),
                "33 -> 60\\|push 99\\|pop 99\\|push 98\\|pop 98\\|push 100\\|pop 100\\|60 -> 33\\|\n"
                "from " + point + " to " + point + "\n"
                "crate moved north 100 to 300, sideways under 30, still standing yes\n");
}

}  // namespace
