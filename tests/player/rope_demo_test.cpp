// The whole game on the demo data with the kit's rope script, on a clock
// that moves a thirtieth of a second a frame: her jump catches the hall's
// rope (33 -> 37 -> 1 -> 59, the catch 101 handing over to the swing 102),
// pushes along her facing (103, each with its return 104) swing her wider,
// the steadied stick climbs her (105), and the jump key takes her off the
// rope into the rope's jump (kind 18), which lands her.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/pc_main.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/rope/rope_states.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/player/game_thread_run.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"
#include "tools/player/rope_kit.h"

namespace {

constexpr int32_t kFirstFrame = kDemoJumpScriptFrame;
// The script's last release, then two seconds to land and stand.
const int32_t kFrames = PLAYERKIT_RopeScriptEnd(kFirstFrame) + 60;
constexpr int32_t kRopeJumpKind = 18;
constexpr int32_t kRope = 59, kCatch = 101, kSwing = 102, kPush = 103, kPushReturn = 104, kClimbUp = 105;

// Each frame's end on the game thread: the frame clock moves on; the kind
// of each jump she takes off into, and the widest swing she reaches on the
// rope before her first push and from it to her climb, go into the log.
struct Watch {
    bool airborne = false;
    bool pushed = false, climbed = false;
    float before = 0.0f, during = 0.0f;
};
Watch gWatch;

void AtCall(const char* name) {
    DEMORUN_AtCall(name);
    if (strcmp(name, "GFX_EndFrame") != 0 || !g_playerStateMachine || !gPlayer) return;
    // A take-off may hand over to the flight within the frame.
    const int32_t base = g_playerStateMachine->BaseIndex();
    const bool airborne = base == 37 || base == 1;
    if (airborne && !gWatch.airborne) fprintf(stderr, "Rope test: take-off kind %d\n", int(gPlayer->jumpKind));
    gWatch.airborne = airborne;
    const PlayerStateRopeGrab* rope = PLAYER_RopeBase();
    if (!rope) return;
    const int32_t top = g_playerStateMachine->TopIndex();
    gWatch.pushed = gWatch.pushed || top == kPush;
    gWatch.climbed = gWatch.climbed || top == kClimbUp;
    const float swing = fabsf(rope->swingAngle);
    if (!gWatch.pushed) {
        gWatch.before = fmaxf(gWatch.before, swing);
    } else if (!gWatch.climbed) {
        gWatch.during = fmaxf(gWatch.during, swing);
    } else if (top == kClimbUp && gWatch.during > 0.0f) {
        fprintf(stderr, "Rope test: widest swing %.2f before the pushes, %.2f with them\n", gWatch.before,
                gWatch.during);
        gWatch.during = 0.0f;
    }
}

// Her states from the take-off to the rope on: base changes as "from>to",
// the states pushed over the rope's base by number. Runs of the same pushed
// state are one step.
std::string Judge(const std::string& log) {
    std::istringstream lines(log);
    std::vector<std::string> base;
    std::vector<int> tops;
    std::vector<int> kinds;
    float before = -1.0f, during = -1.0f;
    bool onRope = false;
    for (std::string line; std::getline(lines, line);) {
        int from = 0, to = 0, kind = 0;
        char name[64] = {};
        if (sscanf(line.c_str(), "Rope test: take-off kind %d", &kind) == 1) {
            kinds.push_back(kind);
        } else if (sscanf(line.c_str(), "Rope test: widest swing %f before the pushes, %f with them", &before,
                          &during) == 2) {
        } else if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)])", &from, &to, name) == 3) {
            if (to == 37 || !base.empty()) base.push_back(std::to_string(from) + ">" + std::to_string(to));
            onRope = to == kRope;
        } else if (onRope && sscanf(line.c_str(), "Player state: push %d", &to) == 1) {
            if (tops.empty() || tops.back() != to) tops.push_back(to);
        }
    }
    const std::vector<std::string> wanted = {"33>37", "37>1", "1>59", "59>37", "37>1", "1>5", "5>33"};
    if (base != wanted) {
        std::string went;
        for (const std::string& step : base) went += " " + step;
        return "her base states went" + went;
    }
    // Caught, swinging, then pushes each followed by its return (the plain
    // swing may come between them), then a climb.
    if (tops.size() < 4 || tops[0] != kCatch || tops[1] != kSwing) return "the catch did not hand over to the swing";
    size_t at = 2, pushes = 0;
    for (;;) {
        if (at < tops.size() && tops[at] == kSwing && pushes > 0) ++at;
        if (at + 1 >= tops.size() || tops[at] != kPush || tops[at + 1] != kPushReturn) break;
        at += 2;
        ++pushes;
    }
    if (pushes < 2) return "fewer than two pushes with their returns";
    if (at >= tops.size() || tops[at] != kClimbUp) return "no climb after the pushes";
    if (kinds.size() != 2 || kinds[1] != kRopeJumpKind)
        return "the jump off the rope was not kind " + std::to_string(kRopeJumpKind);
    // The pushes widen the swing by more than a tenth of a radian.
    if (!(during > before + 0.1f))
        return "the swing went from " + std::to_string(before) + " to " + std::to_string(during);
    return "ok";
}

int RunRope() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    DEMORUN_UseScript(folder, "rope.input", PLAYERKIT_RopeScript(kFirstFrame));
    const auto [result, log] = PLAYERTEST_RunGameThread(folder, kFrames, DEMORUN_FrameClock, AtCall);
    const std::string verdict = Judge(log);
    if (verdict != "ok") fprintf(stderr, "%s\n", log.c_str());
    fprintf(stderr, "rope: %s\n", verdict.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(RopeDemoDeathTest, SheJumpsOntoTheRopeSwingsWiderClimbsAndJumpsOff) {
    EXPECT_EXIT(exit(RunRope()), testing::ExitedWithCode(PC_EXIT_OK), "rope: ok\n");
}

}  // namespace
