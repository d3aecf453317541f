// The heroine in the real program on the recording device, with a clock of
// whole 1/30 s frames: she is born into her starting state, the hall's
// level code hurts her six seconds in (a light blow that leaves her on her
// feet) and heals her three seconds later,
// and her health variable (63, which the health bar shows) follows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "render/pc/graphics_settings.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"

namespace {

constexpr int32_t kGameVarHealth = 63;

// Each change of the health variable and the frame it was seen at.
struct Change {
    int frame;
    float health;
};
std::vector<Change> g_changes;
int g_frames;
float g_atSeven = -1.0f, g_atTen = -1.0f;  // the variable 7 s and 10 s after her birth
int g_birthFrame = -1;                     // the first frame her health reads above 0

uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs;
}

void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    s_clockNs += 33333333u;
    ++g_frames;
    const float health = GAMEVAR_Get(kGameVarHealth);
    // Timed from her birth, not from the program's start: how long the hall
    // takes to load moves both, and the level code's clock starts with it.
    if (g_birthFrame < 0 && health > 0.0f) g_birthFrame = g_frames;
    if (g_birthFrame >= 0 && g_frames == g_birthFrame + 7 * 30) g_atSeven = health;
    if (g_birthFrame >= 0 && g_frames == g_birthFrame + 10 * 30) g_atTen = health;
    if (g_changes.empty() || g_changes.back().health != health) g_changes.push_back(Change{g_frames, health});
}

[[noreturn]] void RunHall() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    setenv("HALCYRA_FRAMES", "420", 1);
    setenv("HALCYRA_GFX", "record", 1);
    PC_SetClockSource(FrameClock);
    HOST_SetFileWorkAwaited(true);
    g_callRecorder = AtCall;
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    // Each value the variable took and for how many frames.
    std::string report = "health";
    for (size_t i = 0; i < g_changes.size(); ++i) {
        char part[64];
        const int until = i + 1 < g_changes.size() ? g_changes[i + 1].frame : g_frames + 1;
        snprintf(part, sizeof part, " %.1f", double(g_changes[i].health));
        report += part;
        snprintf(part, sizeof part, " for %d frames", until - g_changes[i].frame);
        report += part;
    }
    fprintf(stderr, "%s\n", report.c_str());
    fprintf(stderr, "at 7 s %.1f, at 10 s %.1f\n", double(g_atSeven), double(g_atTen));
    exit(result);
}

// Her health reads 0 before she is born, 100 from then, 75 for the three
// seconds (90 frames) between the blow and the heal, which the hall's level
// code deals 6 s and 9 s after it starts (as she is born): 75 7 s after
// her birth, 100 again 10 s after it; later the hall's guard may reach her
// and strike. The program tells its state classes
// at start-up, and each change of her base state (by class) and of her
// health.
TEST(DemoPlayerDeathTest, TheHallHurtsHerAndHealsHer) {
    EXPECT_EXIT(RunHall(), testing::ExitedWithCode(0),
                "Player states: 64 local, 53 global, largest [1-9][0-9]* bytes\n"
                "(.*\n)*"
                "Player state: -1 -> 33 \\(PlayerStateGroundMove\\) at \\([-0-9.]+, [-0-9.]+, [-0-9.]+\\) heading "
                "[-0-9.]+\n"
                "(.*\n)*"
                "Player health: 100\\.0 -> 75\\.0 \\(damage type 8\\)\n"
                "(.*\n)*"
                "Player health: 75\\.0 -> 100\\.0 \\(heal\\)\n"
                "(.*\n)*"
                "health 0\\.0 for [0-9]+ frames 100\\.0 for [0-9]+ frames 75\\.0 for (8[89]|9[012]) frames "
                "100\\.0 for [0-9]+ frames( [0-9]+\\.[0-9] for [0-9]+ frames)*\n"
                "at 7 s 75\\.0, at 10 s 100\\.0\n");
}

}  // namespace
