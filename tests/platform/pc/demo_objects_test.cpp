// The hall's physical objects in the real program on the recording device,
// with a clock of whole 1/30 s frames: the brazier burns from the start and
// lights the woodpile beside it, which burns down; the hall's level code
// uses the lever and, once its use has ended, sets it on and opens the door;
// it hits the barrel three times, picks up the gem for the heroine and
// makes the hall's first checkpoint hers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "objects/anim_sets.h"
#include "platform/host/file_device.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "player/player_object.h"

namespace {

// The barrel's hits as its hit record shows them (query 245: hit within
// the last frame), and the hit after which its second set came; what the
// objects are in the hall's last frame.
int g_hits;
int g_brokenAfter = -1;
int g_frames;
std::string g_end;

uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs;
}

void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    s_clockNs += 33333333u;
    ++g_frames;
    Instance* barrel = INSTANCE_FindByIntroId(44);
    // A hit shows for a frame or two: each run of frames counts once.
    static bool wasHit = false;
    const bool hit = barrel && INSTANCE_Query(barrel, 245);
    if (hit && !wasHit) ++g_hits;
    wasHit = hit;
    if (barrel && barrel->animSetPlayer && g_brokenAfter < 0 &&
        PHYSOB_AnimSetPosition(barrel->animSetPlayer, barrel->animSetPlayer->currentSet) == 1)
        g_brokenAfter = g_hits;
    Instance* lever = INSTANCE_FindByIntroId(40);
    Instance* door = INSTANCE_FindByIntroId(41);
    if (!lever || !door || !gPlayer) return;  // the hall is gone
    char text[160];
    snprintf(text, sizeof text, "at the end: lever on %d, door open %d, gem there %d, her checkpoint %d",
             int(INSTANCE_Query(lever, 124)), int(INSTANCE_Query(door, 25)), INSTANCE_FindByIntroId(45) ? 1 : 0,
             int(gPlayer->checkpointIntro));
    g_end = text;
}

// Every "Object state:" line of the run, gathered per object and field in
// the order they came: "woodpile#43 fire: 0->1 1->2 ...".
std::string ObjectChanges(const std::string& log) {
    std::map<std::string, std::string> changes;
    std::vector<std::string> order;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::string mark = "Object state: ";
        if (line.compare(0, mark.size(), mark) != 0) continue;
        char name[64], field[32];
        int from, to;
        if (sscanf(line.c_str() + mark.size(), "%63s %31s %d -> %d", name, field, &from, &to) != 4) continue;
        const std::string key = std::string(name) + " " + field;
        if (!changes.count(key)) order.push_back(key);
        changes[key] += " " + std::to_string(from) + "->" + std::to_string(to);
    }
    std::string out;
    for (const std::string& key : order) out += key + ":" + changes[key] + "\n";
    return out;
}

[[noreturn]] void RunHall() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    setenv("HALCYRA_FRAMES", "600", 1);
    setenv("HALCYRA_GFX", "record", 1);
    PC_SetClockSource(FrameClock);
    HOST_SetFileWorkAwaited(true);
    g_callRecorder = AtCall;
    testing::internal::CaptureStderr();
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    const std::string log = testing::internal::GetCapturedStderr();
    fprintf(stderr, "%s", ObjectChanges(log).c_str());
    fprintf(stderr, "barrel broke after hit %d of %d\n%s\n", g_brokenAfter, g_hits, g_end.c_str());
    exit(result);
}

// The lines each object prints, in order, and what the objects are at the
// end (the level code's clock starts after the program's and stands while
// the hall's movie plays, so the run is long enough for all of it). The
// woodpile burns 8 s of fuel and goes out; the brazier burns on. The gate
// the lever opens closes by itself. The thrown rock costs the staged crate
// its first stage before the turret fires. The
// checkpoint the heroine starts at (intro 3) was her restart point: intro 2
// takes over.
TEST(DemoObjectsDeathTest, TheHallsObjectsBurnTurnBreakAndGo) {
    EXPECT_EXIT(RunHall(), testing::ExitedWithCode(0),
                "brazier#42 fire: 0->1 1->2\n"
                "(.*\n)*"
                "woodpile#43 fire: 0->1 1->2 2->3 3->4 4->5 5->6\n"
                "(.*\n)*"
                "lever#40 use: 0->1 1->0\n"
                "lever#40 on: 0->1\n"
                "door#41 state: 0->1 1->3\n"
                "gate#70 open: 0->1 1->0\n"
                "crate2#61 stage: 0->1 1->2\n"
                "turret#60 fire: 0->2 2->3 3->4 4->0\n"
                "barrel#44 set: 0->1\n"
                // The turret's disarming falls about the gem's pickup.
                "(.*\n)*"
                "gem#45 taken: 0->1\n"
                "(.*\n)*"
                "checkpoint#2 active: 0->1\n"
                "barrel broke after hit 3 of 3\n"
                "at the end: lever on 1, door open 1, gem there 0, her checkpoint 2\n");
}

}  // namespace
