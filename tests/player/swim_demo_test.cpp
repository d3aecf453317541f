// The whole game on the demo data with the kit's swim script, started in
// the yard on a clock that moves a thirtieth of a second a frame: she walks
// east off the floor into the pool, plunges, comes up, and her air fills
// again at the surface (born full, she has lost a little under water), each
// tenth printed as it is reached; then she dives from the surface, loses
// air under water, comes up and breathes again, and strokes to the rim and
// climbs out onto it. In the water she stays inside the pool's walls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_pool.h"
#include "tools/player/swim_kit.h"

namespace {

constexpr int32_t kFirstFrame = kDemoSwimScriptFrame;

// Tenths printed in turn, each a multiple of ten beyond the last in one
// direction.
bool InTenths(const std::vector<int>& tenths, bool rising) {
    for (size_t i = 0; i < tenths.size(); ++i) {
        if (tenths[i] % 10 != 0) return false;
        if (i > 0 && (rising ? tenths[i] <= tenths[i - 1] : tenths[i] >= tenths[i - 1])) return false;
    }
    return true;
}

// What the run shows, in order: the walk's fall into the water (33 -> 2 ->
// 20 -> 21 -> 17 in turn) and the air tenths rising to 100% at the surface;
// the dive (17 -> 18 -> 21), the air falling by tenths until she is at the
// surface again (-> 17), then rising to 100%; the climb out (17 -> 19 ->
// 33), after which she stands on the ground at the rim's height (0) beyond
// the pool's east wall. The yard's mortar may knock her about in the water
// (47, then a plunge); the dive's course allows it. And whether she was
// ever seen outside the pool's walls in a water state.
std::string Judge(const std::string& log) {
    enum Stage { kPlunge, kFirstBreath, kDive, kUnder, kSecondBreath, kClimb, kOut };
    std::istringstream lines(log);
    const std::vector<std::pair<int, int>> plunge = {{33, 2}, {2, 20}, {20, 21}, {21, 17}};
    size_t steps = 0;
    Stage stage = kPlunge;
    std::vector<int> first, falling, second;
    bool outside = false;
    int state = 33;
    float lastX = 0.0f, lastZ = 1000.0f;
    std::string verdict;
    for (std::string line; std::getline(lines, line);) {
        int from = 0, to = 0, percent = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (sscanf(line.c_str(), "Player state: %d -> %d (%*[^)]) at (%f, %f, %f)", &from, &to, &x, &y, &z) >= 2) {
            state = to;
            if (stage == kPlunge && plunge[steps] == std::pair{from, to} && ++steps == plunge.size())
                stage = kFirstBreath;
            else if (stage == kFirstBreath && from == 17 && to == 18)
                stage = kDive;
            else if (stage == kDive && to == 21)
                stage = kUnder;
            else if (stage == kUnder && to == 17)
                stage = kSecondBreath;
            else if (stage == kSecondBreath && from == 17 && to == 19)
                stage = kClimb;
            else if (stage == kClimb && from == 19 && to == 33)
                stage = kOut;
            if (stage == kOut) lastX = x, lastZ = z;
        } else if (sscanf(line.c_str(), "Player air: %d%%", &percent) == 1) {
            if (stage == kFirstBreath) first.push_back(percent);
            if (stage == kUnder) falling.push_back(percent);
            if (stage == kSecondBreath) second.push_back(percent);
        } else if (sscanf(line.c_str(), "Player at: (%f, %f, %f)", &x, &y, &z) == 3) {
            const bool inWater = state == 17 || state == 18 || state == 20 || state == 21;
            if (inWater && (x <= kDemoPoolX0 || x >= kDemoPoolX1 || y <= kDemoPoolY0 || y >= kDemoPoolY1))
                outside = true;
            if (stage == kOut) lastX = x, lastZ = z;
        }
    }
    if (stage == kPlunge) verdict += "not 33, 2, 20, 21, 17 in turn; ";
    if (first.empty() || first.back() != 100 || !InTenths(first, true))
        verdict += "air not rising by tenths to 100% at the surface; ";
    if (stage < kUnder) verdict += "no dive from the surface (17 -> 18 -> 21); ";
    if (falling.empty() || !InTenths(falling, false)) verdict += "air not falling by tenths under water; ";
    if (stage < kSecondBreath) verdict += "not at the surface again after the dive; ";
    // Her first line at the surface may repeat the last tenth under water.
    if (!second.empty() && !falling.empty() && second.front() == falling.back()) second.erase(second.begin());
    if (second.empty() || second.back() != 100 || !InTenths(second, true))
        verdict += "air not rising by tenths to 100% after the dive; ";
    if (stage < kOut) verdict += "no climb out after the dive (17 -> 19 -> 33); ";
    if (state != 33 || fabsf(lastZ) > 5.0f || lastX <= kDemoPoolX1)
        verdict += "not standing on the rim's height beyond the east wall at the end; ";
    if (outside) verdict += "outside the pool's walls in the water; ";
    return verdict.empty() ? "ok" : verdict;
}

[[noreturn]] void RunSwim() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    const std::string script = PLAYERKIT_SwimScript(kFirstFrame);
    DEMORUN_UseScript(folder, "swim.input", script);
    // The walk, the dive, the climb out, then five seconds more.
    const auto [result, log] = DEMORUN_Play(std::to_string(PLAYERKIT_SwimScriptEnd(kFirstFrame) + 150));
    const std::string verdict = Judge(log);
    if (verdict != "ok") fprintf(stderr, "%s", log.c_str());
    fprintf(stderr, "swim: %s\n", verdict.c_str());
    exit(result);
}

TEST(SwimDemoDeathTest, SheWalksIntoThePoolDivesLosesAirBreathesAgainAndClimbsOutOverTheRim) {
    EXPECT_EXIT(RunSwim(), testing::ExitedWithCode(0), "swim: ok\n");
}

}  // namespace
