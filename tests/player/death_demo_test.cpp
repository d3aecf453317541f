// The whole game on the demo data with the kit's death script, started in
// the hall on a clock that moves a thirtieth of a second a frame: she walks
// into the hall's north-east corner, where the hall's level code hurts her
// twice and then kills her limp; her ragdoll falls, the screen fades, her
// death is finished, the hall reloads and she stands at her checkpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tools/player/ragdoll_kit.h"

namespace {

constexpr int32_t kFirstFrame = 420;

// What the run shows after the script starts, in order: two blows (100 to
// 85, 85 to 70), the death (33 -> 16), her ragdoll of fifteen bones, the
// finish, and after it her first state, standing (-> 33), where she stood
// when the hall first began; and whether she was in the corner when the
// first blow fell.
std::string Judge(const std::string& log) {
    std::istringstream lines(log);
    const std::vector<std::string> steps = {"hurt to 85", "hurt to 70", "33 -> 16", "ragdoll of 15",
                                            "death finished", "standing again"};
    size_t step = 0;
    bool born = false;
    float start[3] = {}, last[3] = {};
    float stood[3] = {};
    for (std::string line; std::getline(lines, line) && step < steps.size();) {
        float before = 0.0f, after = 0.0f, p[3] = {};
        int from = 0, to = 0, bones = 0;
        char name[64] = {};
        if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)]) at (%f, %f, %f)", &from, &to, name, &p[0], &p[1],
                   &p[2]) == 6) {
            if (!born) {
                born = true;
                for (int i = 0; i < 3; ++i) start[i] = p[i];
            }
            for (int i = 0; i < 3; ++i) last[i] = p[i];
            if (step == 2 && from == 33 && to == 16) ++step;
            if (step == 5 && to == 33) {
                for (int i = 0; i < 3; ++i) stood[i] = p[i];
                ++step;
            }
        } else if (sscanf(line.c_str(), "Player at: (%f, %f, %f)", &p[0], &p[1], &p[2]) == 3) {
            for (int i = 0; i < 3; ++i) last[i] = p[i];
        } else if (sscanf(line.c_str(), "Player health: %f -> %f", &before, &after) == 2) {
            if (step == 0 && before == 100.0f && after == 85.0f) {
                // Her proxy keeps her 100 from the walls (x 1000, y 400).
                if (last[0] < 840.0f || last[1] < 240.0f) return "the first blow fell outside the corner";
                ++step;
            } else if (step == 1 && before == 85.0f && after == 70.0f) {
                ++step;
            }
        } else if (sscanf(line.c_str(), "Player ragdoll: %d bones", &bones) == 1) {
            if (step == 3 && bones == 15) ++step;
        } else if (line.rfind("Player death finished: restart at checkpoint", 0) == 0) {
            if (step == 4) ++step;
        }
    }
    if (step < steps.size()) return "no " + steps[step] + " in turn";
    const float dx = stood[0] - start[0], dy = stood[1] - start[1];
    if (std::sqrt(dx * dx + dy * dy) > 10.0f) return "she stands again away from her checkpoint";
    return "ok";
}

[[noreturn]] void RunDeath() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_UseScript(folder, "death.input", PLAYERKIT_DeathScript(kFirstFrame));
    // The walk, three seconds in the corner, the ragdoll's countdown and the
    // fade, the reload, then a few seconds more.
    const auto [result, log] = DEMORUN_Play(std::to_string(PLAYERKIT_DeathScriptEnd(kFirstFrame) + 600));
    const std::string verdict = Judge(log);
    if (verdict != "ok") fprintf(stderr, "%s", log.c_str());
    fprintf(stderr, "death: %s\n", verdict.c_str());
    exit(result);
}

TEST(DeathDemoDeathTest, HurtTwiceInTheCornerSheDiesLimpAndStandsAgainAtHerCheckpoint) {
    EXPECT_EXIT(RunDeath(), testing::ExitedWithCode(0), "death: ok\n");
}

}  // namespace
