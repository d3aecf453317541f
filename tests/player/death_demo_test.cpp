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
#include "tools/demo/demo_data.h"
#include "tools/player/ragdoll_kit.h"

namespace {

// After the hall's medkit has been used on her (twenty seconds into play).
constexpr int32_t kFirstFrame = kDemoDeathScriptFrame;
// The hall's first checkpoint, which its level code makes the current one
// fifteen seconds into play, stands at (650, 50) of the hall's unit, whose
// coordinates run 500 east of the world's.
constexpr float kCheckpoint[2] = {150.0f, 50.0f};

// What the run shows, in order: the hall's first checkpoint made current,
// the hall's medkit used on her (twenty seconds in, when the corner begins
// to hurt), two blows of 15, the death (33 -> 16) where she stands in the
// corner, her ragdoll of fifteen bones, the finish, and after it her first
// state, standing (-> 33), at that checkpoint. Her death is hers alone: no
// guard dies of it (nobody fights them in this run). Her health at the blows is
// whatever guard_01's strikes and the medkit's own blows and heal left.
std::string Judge(const std::string& log) {
    std::istringstream lines(log);
    const std::vector<std::string> steps = {"checkpoint made current", "medkit used",   "first blow of 15",
                                            "second blow of 15",       "33 -> 16",      "ragdoll of 15",
                                            "death finished",          "standing again"};
    size_t step = 0;
    float stood[3] = {};
    for (std::string line; std::getline(lines, line) && step < steps.size();) {
        float before = 0.0f, after = 0.0f, p[3] = {};
        int from = 0, to = 0, bones = 0;
        char name[64] = {};
        if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)]) at (%f, %f, %f)", &from, &to, name, &p[0], &p[1],
                   &p[2]) == 6) {
            // She dies where the blows found her, standing in the corner:
            // her proxy keeps her 100 from the walls (x 500, y 400), so
            // within 60 of that, on the platform (40).
            const bool inCorner = p[0] >= 340.0f && p[1] >= 240.0f && std::fabs(p[2] - 40.0f) < 1.0f;
            if (step == 4 && from == 33 && to == 16 && inCorner) ++step;
            if (step == 7 && to == 33) {
                for (int i = 0; i < 3; ++i) stood[i] = p[i];
                ++step;
            }
        } else if (line.find("Object state: checkpoint#2 active 0 -> 1") != std::string::npos) {
            if (step == 0) ++step;
        } else if (line.rfind("Object event: medkit#62 used", 0) == 0) {
            if (step == 1) ++step;
        } else if (sscanf(line.c_str(), "Player health: %f -> %f", &before, &after) == 2) {
            if ((step == 2 || step == 3) && before - after == 15.0f) ++step;
        } else if (sscanf(line.c_str(), "Player ragdoll: %d bones", &bones) == 1) {
            if (step == 5 && bones == 15) ++step;
        } else if (line.rfind("Player death finished: restart at checkpoint", 0) == 0) {
            if (step == 6) ++step;
        } else if (line.rfind("Enemy ", 0) == 0 && line.find(" dies, kills ") != std::string::npos) {
            return "a guard dies: " + line;
        }
    }
    if (step < steps.size()) return "no " + steps[step] + " in turn";
    const float dx = stood[0] - kCheckpoint[0], dy = stood[1] - kCheckpoint[1];
    if (std::sqrt(dx * dx + dy * dy) > 10.0f || std::fabs(stood[2]) > 1.0f)
        return "she stands again away from her checkpoint";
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
