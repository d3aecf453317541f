// The whole game on the demo data with the kit's weapon script, on a clock
// that moves a thirtieth of a second a frame: holding the aim key draws her
// handgun (the equipment she starts with), each tap of fire shoots at her
// target (the hall's post, or the guard when it has come for her and stands
// nearer) until the clip is empty, she reloads from her reserve, shoots once
// more and puts the gun away when the aim key is let go; each shot leaves
// the handgun as a bullet that ends at what she aimed at.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/game_main.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "tests/tools/demo_archive.h"
#include "tests/player/game_thread_run.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"
#include "tools/player/weapon_kit.h"

namespace {

constexpr int32_t kFirstFrame = kDemoWeaponScriptFrame;
// The script's last release, then two seconds for the put-away.
const int32_t kFrames = PLAYERKIT_WeaponScriptEnd(kFirstFrame) + 60;

uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs;
}
void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) s_clockNs += 33333333u;
}

// The run's weapon lines as a string of steps: d draw, r ready, f the
// first fire phase, s a shot at the post or the guard, x a shot at anything
// else, l a reload, p the put-away, n back to none.
struct Seen {
    std::string steps;
    std::string verdict;
    int lastState = -1;
};

Seen Judge(const std::string& log) {
    Seen seen;
    std::istringstream lines(log);
    std::string line;
    bool pointKnown = false, pointMoved = false;
    float first[3] = {};
    std::string aimedAt;
    while (std::getline(lines, line)) {
        int from = 0, to = 0, slot = 0, hand = 0;
        float p[3] = {};
        char target[32] = {}, name[32] = {};
        if (sscanf(line.c_str(), "Player weapon: %d -> %d (%31[^)])", &from, &to, name) == 3) {
            seen.lastState = to;
            const char step = to == 1 ? 'd' : to == 2 ? 'r' : to == 3 ? 'f' : to == 10 ? 'l' : to == 11 ? 'p' : to == 0 ? 'n' : 0;
            if (step) seen.steps += step;
        } else if (line.rfind("Object event: handgun_rbweapon#", 0) == 0) {
            // The handgun's own line for each bullet: it ends at the post,
            // within its half-width (15) of the point she aimed at, or hits
            // the guard she aimed at.
            const size_t open = line.rfind('(');
            float e[3] = {};
            const bool read = open != std::string::npos &&
                              sscanf(line.c_str() + open, "(%f, %f, %f)", &e[0], &e[1], &e[2]) == 3;
            const bool atPost = read && pointKnown && std::fabs(e[0] - first[0]) <= 15.0f &&
                                std::fabs(e[1] - first[1]) <= 15.0f;
            const bool atGuard = aimedAt == "guard_01" && line.find(" shot hit guard_01#") != std::string::npos;
            seen.steps += atPost || atGuard ? 'b' : 'm';
        } else if (sscanf(line.c_str(), "Player shot: slot %d hand %d at (%f, %f, %f) target %31s", &slot, &hand, &p[0],
                          &p[1], &p[2], target) == 6) {
            const bool aimed = (strcmp(target, "post") == 0 || strcmp(target, "guard_01") == 0) && slot == 0 &&
                               hand == 0;
            seen.steps += aimed && (aimedAt.empty() || aimedAt == target) ? 's' : 'x';
            aimedAt = target;
            // What she aims at stands still: every shot goes to the same point.
            if (pointKnown && (p[0] != first[0] || p[1] != first[1] || p[2] != first[2])) pointMoved = true;
            if (!pointKnown) memcpy(first, p, sizeof first);
            pointKnown = true;
        }
    }
    // Draw, ready, then the clip's three shots each in a fire cycle; the
    // reload; one more shot; away.
    std::string shots;
    for (char c : seen.steps)
        if (c == 's' || c == 'x' || c == 'l' || c == 'd' || c == 'p' || c == 'n') shots += c;
    const std::string want = "dssslspn";
    const size_t ready = seen.steps.find("dr");
    if (ready == std::string::npos) seen.verdict += "no draw then ready; ";
    if (shots.find('x') != std::string::npos) seen.verdict += "a shot not at her one target; ";
    if (shots.rfind(want) == std::string::npos || shots.find(want) != shots.size() - want.size() ||
        shots.find('s') < shots.find('d'))
        seen.verdict += "steps not draw, three shots, reload, shot, put away, none; ";
    if (seen.steps.find("fs") == std::string::npos) seen.verdict += "no shot in a fire phase; ";
    // Every shot she fires leaves the gun as one bullet, which ends at her target.
    std::string bullets;
    for (char c : seen.steps)
        if (c == 's' || c == 'b' || c == 'm') bullets += c;
    if (bullets != "sbsbsbsb") seen.verdict += "not every shot a bullet to her target (" + bullets + "); ";
    if (pointMoved) seen.verdict += "the aim point moved; ";
    if (seen.lastState != 0) seen.verdict += "the weapon not put away at the end; ";
    if (seen.verdict.empty()) seen.verdict = "ok";
    return seen;
}

int RunWeapon() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    const std::string script = PLAYERKIT_WeaponScript(kFirstFrame);
    WriteTestFile(folder / "weapon.input", std::vector<uint8_t>(script.begin(), script.end()));
    setenv("HALCYRA_INPUT", (folder / "weapon.input").c_str(), 1);
    const auto [result, log] = PLAYERTEST_RunGameThread(folder, kFrames, FrameClock, AtCall);
    const Seen seen = Judge(log);
    if (seen.verdict != "ok") fprintf(stderr, "%s\n", log.c_str());
    fprintf(stderr, "weapon: %s (steps %s)\n", seen.verdict.c_str(), seen.steps.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(WeaponDemoDeathTest, SheDrawsEmptiesTheClipAtThePostReloadsShootsAndHolsters) {
    EXPECT_EXIT(exit(RunWeapon()), testing::ExitedWithCode(PC_EXIT_OK), "weapon: ok ");
}

}  // namespace
