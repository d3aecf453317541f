// The whole game on the demo data with the kit's rope script, on a clock
// that moves a thirtieth of a second a frame: her running jump catches the
// hall's rope (33 -> 37 -> 1 -> 59, the catch 101 handing over to the swing
// 102), two pushes along her facing (103, each with its return 104) swing
// her wider, the steadied stick climbs her (105), and the jump key takes her
// off the rope into a jump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "player/player_machine.h"
#include "player/player_object.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/player/game_thread_run.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "tools/player/rope_kit.h"

namespace {

constexpr int32_t kFirstFrame = 75;
const int32_t kFrames = PLAYERKIT_RopeScriptEnd(kFirstFrame) + 60;

// Each frame's end on the game thread: the frame clock moves on, and the
// kind of each jump she takes off into is noted in the log.
bool gInTakeoff = false;
void AtCall(const char* name) {
    DEMORUN_AtCall(name);
    if (strcmp(name, "GFX_EndFrame") != 0 || !g_playerStateMachine || !gPlayer) return;
    const bool takeoff = g_playerStateMachine->BaseIndex() == 37;
    if (takeoff && !gInTakeoff) fprintf(stderr, "Rope test: take-off kind %d\n", int(gPlayer->jumpKind));
    gInTakeoff = takeoff;
}

std::string Judge(const std::string& log) {
    (void)log;
    return "explore";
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
    EXPECT_EXIT(RunRope(), testing::ExitedWithCode(0), "rope: ok\n");
}

}  // namespace
