// The heroine's aim target in the real program on the recording device,
// with a clock of whole 1/30 s frames: the hall's level code sets her down
// before the crate 11 s into its own time and back where she stood at 13 s;
// the crate becomes category 0's target and stops being it, each change
// told once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "player/targets/target_lists.h"
#include "render/pc/graphics_settings.h"
#include "tests/platform/pc/demo_run.h"
#include "world/instance/instance_messages.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"

namespace {

uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs;
}

int g_frames;
int g_targetFrames;  // frames whose category-0 target was the crate

void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    s_clockNs += 33333333u;
    ++g_frames;
    if (const TargetCandidate* best = PLAYER_GetCategoryBestTarget(0)) {
        const Instance* instance = INSTANCE_RefGet(&best->instance);
        if (instance && instance->introId == 4) ++g_targetFrames;
    }
}

[[noreturn]] void RunHall() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    setenv("HALCYRA_FRAMES", "540", 1);
    setenv("HALCYRA_GFX", "record", 1);
    PC_SetClockSource(FrameClock);
    HOST_SetFileWorkAwaited(true);
    g_callRecorder = AtCall;
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    fprintf(stderr, "crate targeted for %d frames\n", g_targetFrames);
    exit(result);
}

// The crate 200 units before her (and 250 below her eye) lies well inside
// the kit's 900 units and 50 degrees: it is her target for every frame she
// stands there, two seconds of the level code's time (60 frames; the level
// code's time runs only while the hall's code does), and no longer once she is back with the
// crate behind her, when nothing or the guard that comes for her takes its
// place. The crate is pushed about, so it may come before her again later.
TEST(DemoTargetsDeathTest, TheCrateBecomesHerTargetAndStopsBeingIt) {
    EXPECT_EXIT(RunHall(), testing::ExitedWithCode(0),
                "Player target: category 0 -> crate \\(intro 4\\) at distance [0-9]+\\.[0-9]\n"
                "(.*\n)*"
                "Player target: category 0 -> (none|guard_01 \\(intro 50\\) at distance [0-9]+\\.[0-9])\n"
                "(.*\n)*"
                "crate targeted for ([6-9][0-9]|[1-9][0-9][0-9]) frames\n");
}

}  // namespace
