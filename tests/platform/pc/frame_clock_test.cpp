// The whole program on the demo data with a clock that gives each frame a
// length of its own: a run with a script of input plays every frame as a
// thirtieth of a second of game time, however long the clock says it took,
// while a run without one, or with HALCYRA_WALL_CLOCK, goes by the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/loop/main_loop.h"
#include "tests/platform/pc/demo_run.h"
#include "world/game_tracker.h"

namespace {

// The first frames of play still average the loading's frames in.
constexpr int kSettlingFrames = 10;

// What the clock moves on at each frame's end, and what play saw once
// settled: the frame times, and the steps of game time between frame ends
// (a frame that ends twice, as some screens do, steps it once).
uint64_t g_stepNs;
int g_playFrames;
float g_lowest, g_highest;
int32_t g_lastGameTime;
int32_t g_shortestStep = INT32_MAX, g_longestStep = INT32_MIN;

void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    g_demoRunClockNs += g_stepNs;
    if (g_mainLoop.state != MAINSTATE_PLAY) return;
    static int settling = kSettlingFrames;
    if (settling > 0) {
        --settling;
        return;
    }
    const float mult = g_gameTracker.timeMult;
    const int32_t gameTime = g_gameTracker.gameTimeMs;
    if (g_playFrames == 0) {
        g_lowest = g_highest = mult;
    } else if (gameTime != g_lastGameTime) {
        g_shortestStep = std::min(g_shortestStep, gameTime - g_lastGameTime);
        g_longestStep = std::max(g_longestStep, gameTime - g_lastGameTime);
    }
    g_lowest = std::fmin(g_lowest, mult);
    g_highest = std::fmax(g_highest, mult);
    g_lastGameTime = gameTime;
    ++g_playFrames;
}

struct Case {
    const char* name;
    bool script;
    const char* wallClock;  // HALCYRA_WALL_CLOCK, null for unset
    uint32_t stepUs;        // each frame's length on the clock
    float frame;            // the frame time play sees, in thirtieths of a second
    int32_t frameMs;        // and the game time it adds, in whole milliseconds
};

// Game frames are measured in thirtieths of a second: 10 ms is 0.3 of one.
const Case kCases[] = {
    {"no script, short frames", false, nullptr, 10000, 0.3f, 10},
    {"script, short frames", true, nullptr, 10000, 1.0f, 33},
    {"script, long frames", true, nullptr, 200000, 1.0f, 33},
    {"script, HALCYRA_WALL_CLOCK=0", true, "0", 200000, 1.0f, 33},
    {"script on the wall clock", true, "1", 10000, 0.3f, 10},
};

[[noreturn]] void RunOnClock(const Case& c) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    if (c.script) DEMORUN_UseScript(folder, "still.input", "# she stands where she is born\n");
    if (c.wallClock)
        setenv("HALCYRA_WALL_CLOCK", c.wallClock, 1);
    else
        unsetenv("HALCYRA_WALL_CLOCK");
    g_stepNs = uint64_t(c.stepUs) * 1000u;
    const auto [result, log] = DEMORUN_Play("150", AtCall);
    char verdict[256];
    snprintf(verdict, sizeof verdict, "%d play frames, frame time %.3f to %.3f, game time steps %d to %d ms",
             g_playFrames, double(g_lowest), double(g_highest), g_shortestStep, g_longestStep);
    const bool steady = g_playFrames >= 60 && std::fabs(g_lowest - c.frame) < 0.01f &&
                        std::fabs(g_highest - c.frame) < 0.01f;
    const bool timed = g_shortestStep == c.frameMs && g_longestStep == c.frameMs;
    if (!steady || !timed) fprintf(stderr, "%s\n", log.c_str());
    fprintf(stderr, "%s: %s%s\n", c.name, verdict, steady && timed ? "; ok" : "");
    exit(result);
}

TEST(FrameClockDeathTest, AScriptedRunPlaysWholeThirtiethsUnlessTheWallClockIsAsked) {
    for (const Case& c : kCases)
        EXPECT_EXIT(RunOnClock(c), testing::ExitedWithCode(0), "; ok\n") << c.name;
}

}  // namespace
