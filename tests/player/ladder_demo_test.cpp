// The whole game on the demo data with the kit's ladder script, started in
// the yard on a clock that moves a thirtieth of a second a frame: she walks
// to the block's west face under its ladder and jumps; she catches the
// ladder (33 -> 37 -> 1 -> 56 with the climb pushed over it), climbs down
// some rungs and back up, and over the top she stands on the block (56 ->
// 33). Every drawn frame is marked with her place, so the judge follows her
// height on the ladder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/pc/demo_run.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_ledge_block.h"
#include "tools/player/ladder_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr int32_t kFirstFrame = kDemoSwimScriptFrame;

void AtCall(const char* name) {
    DEMORUN_AtCall(name);
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    if (const Instance* her = g_gameTracker.playerInstance.Get())
        fprintf(stderr, "ladder test: at (%.2f, %.2f, %.2f)\n", double(her->position.x), double(her->position.y),
                double(her->position.z));
}

struct Place {
    float x, y, z;
};

std::string Judge(const std::string& log) {
    // Her state lines from the take-off on, as "from>to", "push n" and
    // "pop n"; a pushed state other than the climb's is not asked about.
    const std::vector<std::string> order = {"33>37", "37>1", "1>56", "push 64", "56>33"};
    size_t steps = 0;
    Place caught{}, stood{};
    // Her heights while she holds the ladder: the lowest, and the highest
    // after it.
    float lowest = 1e9f, highestAfter = -1e9f;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        Place p{};
        int from = 0, to = 0;
        char name[64] = {};
        std::string step;
        if (sscanf(line.c_str(), "ladder test: at (%f, %f, %f)", &p.x, &p.y, &p.z) == 3) {
            if (steps >= 4 && steps < order.size()) {
                if (p.z < lowest) {
                    lowest = p.z;
                    highestAfter = p.z;
                }
                highestAfter = std::fmax(highestAfter, p.z);
            }
            // Where she stands at the end of the run.
            if (steps == order.size()) stood = p;
            continue;
        }
        if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)]) at (%f, %f, %f)", &from, &to, name, &p.x, &p.y,
                   &p.z) == 6) {
            step = std::to_string(from) + ">" + std::to_string(to);
        } else if (sscanf(line.c_str(), "Player state: push %d", &to) == 1) {
            step = "push " + std::to_string(to);
        } else if (sscanf(line.c_str(), "Player state: pop %d", &to) == 1) {
            step = "pop " + std::to_string(to);
        } else {
            continue;
        }
        if (steps < order.size() && step == order[steps]) {
            if (step == "1>56") caught = p;
            ++steps;
        } else if (steps > 0 && steps < order.size() && step.rfind("push", 0) != 0 && step.rfind("pop", 0) != 0) {
            return "her states after the take-off went " + step + " at step " + std::to_string(steps);
        }
    }
    if (steps != order.size())
        return "not 33 -> 37 -> 1 -> 56 with the climb pushed, then 33 (reached step " + std::to_string(steps) + ")";
    char text[160];
    // She catches it from in front of the west face, within the ladder's
    // width, and off the floor.
    const float middle = kDemoLadderY;
    if (caught.x > kDemoBlockX0 || caught.x < kDemoBlockX0 - 200.0f || fabsf(caught.y - middle) > kDemoLadderWidth ||
        caught.z <= 0.0f) {
        snprintf(text, sizeof text, "caught at (%.1f, %.1f, %.1f), away from the ladder", double(caught.x),
                 double(caught.y), double(caught.z));
        return text;
    }
    // Down at least two rungs below where she caught it, then up again past
    // where she caught it.
    if (lowest > caught.z - 2.0f * kLadderKitStep || highestAfter < caught.z) {
        snprintf(text, sizeof text, "caught at %.1f, lowest %.1f, then up to %.1f", double(caught.z), double(lowest),
                 double(highestAfter));
        return text;
    }
    // Off over the top she stands on the block.
    if (fabsf(stood.z - kDemoBlockTop) > 5.0f || stood.x < kDemoBlockX0 || stood.x > kDemoBlockX1 ||
        stood.y < kDemoBlockY0 || stood.y > kDemoBlockY1) {
        snprintf(text, sizeof text, "she stands at (%.1f, %.1f, %.1f), not on the block's top", double(stood.x),
                 double(stood.y), double(stood.z));
        return text;
    }
    return "ok";
}

[[noreturn]] void RunLadder() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    DEMORUN_UseScript(folder, "ladder.input", PLAYERKIT_LadderScript(kFirstFrame));
    // The walk, the catch and the climbs, then a second on the block.
    const auto [result, log] = DEMORUN_Play(std::to_string(PLAYERKIT_LadderScriptEnd(kFirstFrame) + 30), AtCall);
    const std::string verdict = Judge(log);
    if (verdict != "ok") fprintf(stderr, "%s", log.c_str());
    fprintf(stderr, "ladder: %s\n", verdict.c_str());
    exit(result);
}

TEST(LadderDemoDeathTest, SheJumpsToTheLadderClimbsDownAndBackUpOntoTheBlock) {
    EXPECT_EXIT(RunLadder(), testing::ExitedWithCode(0), "ladder: ok\n");
}

}  // namespace
