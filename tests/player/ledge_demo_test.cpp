// The whole game on the demo data with the kit's ledge script, started in
// the yard on a clock that moves a thirtieth of a second a frame: she runs
// down the yard's east side toward the block and jumps on the way; her
// take-off's search finds the block's ledge, she launches at it ("Player
// jump: kind 1 target 0x40000000 ...", where she grabs it on the edge) and
// the flight hands her to the ledge hang (33 -> 37 -> 1 -> 54).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/pc/demo_run.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_ledge_block.h"
#include "tools/player/jump_kit.h"

namespace {

constexpr int32_t kFirstFrame = kDemoSwimScriptFrame;

struct LedgeJump {
    float grab[3] = {};
    float flight = 0.0f;
    int kind = 0;
    unsigned target = 0;
};

std::string Judge(const std::string& log) {
    std::istringstream lines(log);
    // Her state lines from the run-up on, as "from>to", and the jump's own
    // line as "jump".
    const std::vector<std::string> order = {"33>37", "jump", "37>1", "1>54"};
    size_t steps = 0;
    LedgeJump jump;
    float takeoff[3] = {}, caught[3] = {};
    for (std::string line; std::getline(lines, line);) {
        int from = 0, to = 0;
        float p[3] = {};
        char name[64] = {};
        std::string step;
        if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)]) at (%f, %f, %f)", &from, &to, name, &p[0], &p[1],
                   &p[2]) == 6) {
            step = std::to_string(from) + ">" + std::to_string(to);
        } else if (sscanf(line.c_str(), "Player jump: kind %d target 0x%x at (%f, %f, %f) flight %f", &jump.kind,
                          &jump.target, &jump.grab[0], &jump.grab[1], &jump.grab[2], &jump.flight) == 6) {
            step = "jump";
        } else {
            continue;
        }
        if (steps < order.size() && step == order[steps]) {
            if (step == "33>37") memcpy(takeoff, p, sizeof p);
            if (step == "1>54") memcpy(caught, p, sizeof p);
            ++steps;
        } else if (steps > 0 && steps < order.size()) {
            return "after the take-off her states went " + step + " at step " + std::to_string(steps);
        }
    }
    if (steps != order.size())
        return "not 33 -> 37, the jump's line, 37 -> 1, 1 -> 54 (reached step " + std::to_string(steps) + ")";
    if (jump.kind != 1 || jump.target != 0x40000000u)
        return "a jump of kind " + std::to_string(jump.kind) + " at a target of kind " + std::to_string(jump.target);
    // She grabs the block's top north edge, within its length.
    if (fabsf(jump.grab[1] - kDemoBlockY1) > 0.5f || fabsf(jump.grab[2] - kDemoBlockTop) > 0.5f ||
        jump.grab[0] < kDemoBlockX0 || jump.grab[0] > kDemoBlockX1)
        return "the grab is not on the block's north edge";
    if (!(jump.flight > 0.0f && jump.flight < 30.0f)) return "a flight of " + std::to_string(jump.flight) + " frames";
    // She took off from the floor north of the block, far enough from its
    // face to rise over its top, and the flight handed her over at the edge:
    // her body within 50 of the grab point across the ground.
    if (fabsf(takeoff[2]) > 1.0f || takeoff[1] <= kDemoBlockY1 + 100.0f)
        return "she did not take off from the floor north of it";
    if (hypotf(caught[0] - jump.grab[0], caught[1] - jump.grab[1]) > 50.0f) return "the flight ended away from the edge";
    return "ok";
}

[[noreturn]] void RunLedge() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    DEMORUN_UseScript(folder, "ledge.input", PLAYERKIT_LedgeScript(kFirstFrame));
    // The run and the jump, then a second for the flight to end at the ledge.
    const auto [result, log] = DEMORUN_Play(std::to_string(PLAYERKIT_LedgeScriptEnd(kFirstFrame) + 30));
    const std::string verdict = Judge(log);
    if (verdict != "ok") fprintf(stderr, "%s", log.c_str());
    fprintf(stderr, "ledge: %s\n", verdict.c_str());
    exit(result);
}

TEST(LedgeDemoDeathTest, SheRunsAtTheBlockAndHerTakeoffFindsItsLedge) {
    EXPECT_EXIT(RunLedge(), testing::ExitedWithCode(0), "ledge: ok\n");
}

}  // namespace
