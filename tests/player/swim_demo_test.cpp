// The whole game on the demo data with the kit's swim script, started in
// the yard on a clock that moves a thirtieth of a second a frame: she walks
// east off the floor into the pool, plunges, comes up, and her air fills
// again at the surface (born full, she has lost a little under water), each
// tenth printed as it is reached; stroking on she stays inside the pool's
// walls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tools/demo/demo_pool.h"
#include "tools/player/swim_kit.h"

namespace {

constexpr int32_t kFirstFrame = 60;

// What the run shows: w for the walk's fall into the water (33 -> 2 -> 20
// -> 21 -> 17 in turn), the air tenths printed once she swims at the
// surface (rising and ending full); and whether she was ever seen outside
// the pool's walls while in the water.
std::string Judge(const std::string& log) {
    std::istringstream lines(log);
    const std::vector<std::pair<int, int>> plunge = {{33, 2}, {2, 20}, {20, 21}, {21, 17}};
    size_t steps = 0;
    std::vector<int> tenths;
    bool inWater = false, outside = false, left = false;
    std::string verdict;
    for (std::string line; std::getline(lines, line);) {
        int from = 0, to = 0, percent = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (sscanf(line.c_str(), "Player state: %d -> %d", &from, &to) == 2) {
            if (steps < plunge.size() && plunge[steps] == std::pair{from, to}) ++steps;
            if (to == 20) inWater = true;
            // Anything after swimming at the surface ends the watch (the
            // yard's mortar may knock her about later).
            if (steps == plunge.size() && from == 17) left = true;
        } else if (sscanf(line.c_str(), "Player air: %d%%", &percent) == 1) {
            if (steps == plunge.size() && !left) tenths.push_back(percent);
        } else if (sscanf(line.c_str(), "Player at: (%f, %f, %f)", &x, &y, &z) == 3) {
            if (inWater && !left &&
                (x <= kDemoPoolX0 || x >= kDemoPoolX1 || y <= kDemoPoolY0 || y >= kDemoPoolY1))
                outside = true;
        }
    }
    if (steps != plunge.size()) verdict += "not 33, 2, 20, 21, 17 in turn; ";
    bool rising = !tenths.empty() && tenths.back() == 100;
    for (size_t i = 0; i < tenths.size(); ++i)
        if (tenths[i] % 10 != 0 || (i > 0 && tenths[i] <= tenths[i - 1])) rising = false;
    if (!rising) verdict += "air not rising by tenths to 100% at the surface; ";
    if (outside) verdict += "outside the pool's walls in the water; ";
    return verdict.empty() ? "ok" : verdict;
}

[[noreturn]] void RunSwim() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    const std::string script = PLAYERKIT_SwimScript(kFirstFrame);
    DEMORUN_UseScript(folder, "swim.input", script);
    // The walk, then three seconds more at the surface.
    const auto [result, log] = DEMORUN_Play(std::to_string(PLAYERKIT_SwimScriptEnd(kFirstFrame) + 90));
    const std::string verdict = Judge(log);
    if (verdict != "ok") fprintf(stderr, "%s", log.c_str());
    fprintf(stderr, "swim: %s\n", verdict.c_str());
    exit(result);
}

TEST(SwimDemoDeathTest, SheWalksIntoThePoolComesUpAndHerAirFillsWithinItsWalls) {
    EXPECT_EXIT(RunSwim(), testing::ExitedWithCode(0), "swim: ok\n");
}

}  // namespace
