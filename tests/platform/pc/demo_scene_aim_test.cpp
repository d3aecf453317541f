// Her shot while the hall's scene has the camera, in the real program on the
// recording device with a clock of whole 1/30 s frames: started in the hall
// she turns away from the guard, draws her handgun (X held) and fires with
// nothing to aim at while the scene's cameras (modes 12 and 11) show the
// hall. The shot goes where she faces, from her own aim: the scene's camera
// shows the hall from elsewhere and says nothing of where she aims.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr char kScript[] =
    "100 key-down Left\n130 key-up Left\n200 key-down X\n"
    "350 key-down F\n352 key-up F\n450 key-down F\n452 key-up F\n"
    "550 key-down F\n552 key-up F\n650 key-down F\n652 key-up F\n700 key-up X\n";

// Where she stands and faces as each frame ends (she stands still from
// frame 130 on).
float g_at[2] = {}, g_heading = 0.0f;
void Watch(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    g_demoRunClockNs += 33333333u;
    if (const Instance* her = g_gameTracker.playerInstance.Get()) {
        g_at[0] = her->position.x;
        g_at[1] = her->position.y;
        g_heading = her->rotation.z;
    }
}

// The shots with no target made while the scene's camera (mode 11 or 12)
// had the view, and whether each went within 30 degrees of where she faces
// (her aim keeps the heading she aimed with before the scene took the view;
// the scene's camera looks across the hall, the other way).
std::string SceneShots(const std::string& log) {
    std::istringstream in(log);
    int mode = 0, shots = 0, along = 0;
    const float face[2] = {std::sin(g_heading), -std::cos(g_heading)};
    for (std::string line; std::getline(in, line);) {
        int m = 0;
        float a[3] = {};
        if (sscanf(line.c_str(), "camera mode %d ", &m) == 1) mode = m;
        if ((mode == 11 || mode == 12) &&
            sscanf(line.c_str(), "Player shot: slot 0 hand 0 at (%f, %f, %f) target none", &a[0], &a[1], &a[2]) == 3) {
            ++shots;
            const float dx = a[0] - g_at[0], dy = a[1] - g_at[1], length = std::hypot(dx, dy);
            if (length > 0.0f && (dx * face[0] + dy * face[1]) / length > std::cos(30.0f * 0.0174533f)) ++along;
        }
    }
    char out[96];
    snprintf(out, sizeof out, "shots in the scene %s, all where she faces %s\n", shots > 0 ? "yes" : "no",
             shots > 0 && along == shots ? "yes" : "no");
    return out;
}

[[noreturn]] void RunSceneAim() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_UseScript(folder, "scene_aim.input", kScript);
    const auto [result, log] = DEMORUN_Play("760", Watch);
    fprintf(stderr, "%s", SceneShots(log).c_str());
    exit(result);
}

TEST(DemoSceneAimDeathTest, HerShotWhileTheScenesCameraHasTheViewGoesWhereSheFaces) {
    EXPECT_EXIT(RunSceneAim(), testing::ExitedWithCode(0), "shots in the scene yes, all where she faces yes\n");
}

}  // namespace
