// The whole game on the demo data with the kit's edge script, started in the
// yard on a clock that moves a thirtieth of a second a frame: the hang
// script's keys take her up the block's north ledge onto its top (54 -> 33
// at the climb-up's end); standing there she walks north off its edge,
// falls (33 -> 2), lands on the yard's floor north of the block (2 -> 5) and
// stands again (5 -> 33). The fall is about the block's height, which hurts
// her.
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
#include "tools/player/jump_kit.h"

namespace {

constexpr int32_t kFirstFrame = kDemoSwimScriptFrame;

std::string Judge(const std::string& log) {
    std::istringstream lines(log);
    // Her state changes from the climb-up's end on, as "from>to".
    const std::vector<std::string> order = {"54>33", "33>2", "2>5", "5>33"};
    size_t steps = 0;
    int falls = 0;
    float drop = 0.0f, damage = 0.0f;
    float stood[3] = {}, landed[3] = {};
    for (std::string line; std::getline(lines, line);) {
        int from = 0, to = 0;
        float p[3] = {}, d = 0.0f, hurt = 0.0f;
        char name[64] = {};
        if (sscanf(line.c_str(), "Player fall: drop %f damage %f", &d, &hurt) == 2) {
            // Only the fall off the top counts; she falls nowhere before it.
            if (steps < 2) return "a fall line before she walked off the top";
            ++falls;
            drop = d;
            damage = hurt;
            continue;
        }
        if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)]) at (%f, %f, %f)", &from, &to, name, &p[0], &p[1],
                   &p[2]) != 6)
            continue;
        const std::string step = std::to_string(from) + ">" + std::to_string(to);
        if (steps < order.size() && step == order[steps]) {
            if (step == "54>33") memcpy(stood, p, sizeof p);
            if (step == "2>5") memcpy(landed, p, sizeof p);
            ++steps;
        } else if (steps > 0) {
            return "after the climb-up her states went " + step + " at step " + std::to_string(steps);
        }
    }
    if (steps != order.size())
        return "not the climb-up's end, 33 -> 2, 2 -> 5, 5 -> 33 (reached step " + std::to_string(steps) + ")";
    if (fabsf(stood[2] - kDemoBlockTop) > 5.0f) return "she stood up at height " + std::to_string(stood[2]);
    if (falls != 1) return std::to_string(falls) + " fall lines";
    // She fell the block's height, which is a fall that hurts. The drop is
    // counted from where the fall takes over, which her first frames off the
    // edge have already carried a little under the top.
    if (drop > kDemoBlockTop + 1.0f || drop < kDemoBlockTop - 15.0f) return "a drop of " + std::to_string(drop);
    if (!(damage > 0.0f)) return "no damage from a drop of " + std::to_string(drop);
    // She came down on the floor north of the block, off its north face.
    if (fabsf(landed[2]) > 1.0f) return "she landed at height " + std::to_string(landed[2]);
    if (landed[1] <= kDemoBlockY1) return "she landed at y " + std::to_string(landed[1]) + ", not north of the block";
    return "ok";
}

[[noreturn]] void RunEdge() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    DEMORUN_UseScript(folder, "edge.input", PLAYERKIT_EdgeScript(kFirstFrame));
    // The climb onto the block and the walk off it, then a second to stand.
    const auto [result, log] = DEMORUN_Play(std::to_string(PLAYERKIT_EdgeScriptEnd(kFirstFrame) + 30));
    const std::string verdict = Judge(log);
    if (verdict != "ok") fprintf(stderr, "%s", log.c_str());
    fprintf(stderr, "edge: %s\n", verdict.c_str());
    exit(result);
}

TEST(EdgeDemoDeathTest, SheClimbsOntoTheBlockWalksOffItsNorthEdgeAndTheFallHurts) {
    EXPECT_EXIT(RunEdge(), testing::ExitedWithCode(0), "edge: ok\n");
}

}  // namespace
