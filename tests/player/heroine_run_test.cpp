// The whole game on the demo data with the kit's heroine script, on a clock
// that moves a thirtieth of a second a frame: she stands, walks (the ground
// move, 33, hands over to the walk, 35, whose stick band is 2), runs (back in
// 33 with band 4, her blend's running record), turns while the Left arrow is
// held, and stands still once every key is up. Her way north from her
// checkpoint climbs the hall's ramp (40 over 120 units) onto its platform.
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

#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/game_main.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "platform/host/file_device.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "tools/player/nyra_blend_kit.h"

namespace {

constexpr int32_t kFirstFrame = 60;
// The script's last release, then two seconds more.
const int32_t kFrames = PLAYERKIT_HeroineScriptEnd(kFirstFrame) + 60;
// The top of the hall's platform.
constexpr float kPlatformTop = 40.0f;

uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs;
}
// The hall's level code sets her down before the crate at 11 s of its own
// time (330 runs of a thirtieth of a second) and back where she stood at
// 13 s: the run's standard error is marked a few frames before the one and
// after the other, so the judge tells those jumps from her own moves.
constexpr int32_t kSetDownMarkRun = 330 - 10, kSetBackMarkRun = 390 + 10;
const char kSetDownMark[] = "heroine test: set-down window opens";
const char kSetBackMark[] = "heroine test: set-down window closes";
int32_t s_levelCodeRuns;
void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) s_clockNs += 33333333u;
    if (strcmp(name, "EVENT_RunUnitEventCode") == 0) {
        ++s_levelCodeRuns;
        if (s_levelCodeRuns == kSetDownMarkRun) fprintf(stderr, "%s\n", kSetDownMark);
        if (s_levelCodeRuns == kSetBackMarkRun) fprintf(stderr, "%s\n", kSetBackMark);
    }
}

// What the run printed: the records her controller went through (each
// change once) and, for every position line, the record current then and
// the position's y.
struct Seen {
    std::vector<int> records;
    std::string verdict;
};

// Farther than she walks or runs in the second between two position lines
// (a few hundred units).
constexpr float kFarStep = 1000.0f;

Seen Judge(const std::string& log) {
    Seen seen;
    std::istringstream lines(log);
    std::string line;
    int current = -1;
    int base = -1;
    bool setDown = false, backPending = false, sawWindow = false;
    bool walkNamed = false, moveNamed = false, walkBand2 = false, runBand4 = false;
    int walkingLines = 0, runningLines = 0, linesAfterRelease = 0;
    float walked = 0.0f;
    float lastX = 0.0f, lastY = 0.0f, lastHeading = 0.0f;
    bool haveLast = false;
    int movingLines = 0;
    bool turnedWithLeft = false;
    float highestGround = -1.0f;
    int groundLines = 0;
    // Once she stands after running, every key is up.
    bool released = false;
    while (std::getline(lines, line)) {
        int from = 0, to = 0, set = 0, anim = 0;
        float x = 0, y = 0, z = 0, heading = 0;
        char kind[16] = {};
        if (line.find("Player state: 33 -> 35 (PlayerStateGroundWalkA) at (") == 0) walkNamed = true;
        if (line.find("Player state: 35 -> 33 (PlayerStateGroundMove) at (") == 0) moveNamed = true;
        if (sscanf(line.c_str(), "Player state: %d -> %d", &from, &to) == 2) base = to;
        if (line == kSetDownMark) {
            setDown = true;
            sawWindow = true;
        } else if (line == kSetBackMark) {
            setDown = false;
            backPending = true;
        } else if (sscanf(line.c_str(), "Player band: %d -> %d at", &from, &to) == 2) {
            if (base == 35 && to == 2) walkBand2 = true;
            if (base == 33 && to == 4) runBand4 = true;
        } else if (sscanf(line.c_str(), "Player blend: record %d -> %d (set %d, anim %d)", &from, &to, &set, &anim) == 4) {
            current = to;
            if (to >= 0 && (seen.records.empty() || seen.records.back() != to)) seen.records.push_back(to);
            const bool moving = to == NYRA_BLEND_WALK || to == NYRA_BLEND_RUN;
            if (!moving && runningLines > 0) released = true;
            if (moving) movingLines = 0;
        } else if (sscanf(line.c_str(), "Player at: (%f, %f, %f) heading %f", &x, &y, &z, &heading) == 4) {
            // The hall's level code sets her down before the crate and back:
            // the lines inside its window and the first after it tell nothing
            // of her own moves.
            if (!setDown && haveLast && !backPending && hypotf(x - lastX, y - lastY) > kFarStep)
                seen.verdict += "a jump outside the hall's set-down; ";
            const bool skip = setDown || backPending;
            backPending = false;
            const float turn = haveLast ? fabsf(MATH_AngleDifference(lastHeading, heading)) : 0.0f;
            if (released) {
                ++linesAfterRelease;
            } else if (current == NYRA_BLEND_WALK) {
                ++walkingLines;
                // She turns toward the stick as the walk starts (its first
                // two lines may show it); then she holds her heading and
                // moves where she faces.
                if (++movingLines >= 3 && turn >= 0.5f) seen.verdict += "her heading changed while walking; ";
                if (!skip && haveLast && movingLines >= 2) {
                    const float fx = sinf(heading), fy = -cosf(heading);
                    const float ahead = (x - lastX) * fx + (y - lastY) * fy;
                    if (!(ahead > 0.0f)) seen.verdict += "no way forward while walking; ";
                    walked += ahead;
                }
            } else if (current == NYRA_BLEND_RUN) {
                ++runningLines;
                if (turn >= 0.5f) turnedWithLeft = true;
            }
            lastX = x;
            lastY = y;
            lastHeading = heading;
            haveLast = true;
        } else if (sscanf(line.c_str(), "Player ground: %15s at (%f, %f, %f)", kind, &x, &y, &z) == 4) {
            // The floor, the ramp and the platform are all plain ground.
            if (strcmp(kind, "plain") != 0) seen.verdict += std::string("ground ") + kind + " on her way; ";
            if (groundLines++ == 0 && z != 0.0f) seen.verdict += "her first ground not the floor; ";
            if (z > highestGround) highestGround = z;
        }
    }
    const int want[] = {NYRA_BLEND_STAND, NYRA_BLEND_WALK, NYRA_BLEND_RUN, NYRA_BLEND_STAND};
    size_t w = 0;
    for (int r : seen.records)
        if (w < std::size(want) && r == want[w]) ++w;
    if (w != std::size(want)) seen.verdict += "records not stand, walk, run, stand; ";
    if (!walkNamed || !moveNamed) seen.verdict += "no state lines 33 -> 35 and back by class; ";
    if (!walkBand2) seen.verdict += "no band 2 in the walk; ";
    if (!runBand4) seen.verdict += "no band 4 in the run; ";
    if (walkingLines < 2) seen.verdict += "too few position lines while walking; ";
    if (runningLines < 1) seen.verdict += "no position line while running; ";
    // A second of walking at the slowest band-2 rate covers 0.5 x 8 x 30.
    if (!(walked > 100.0f)) seen.verdict += "too little way while walking; ";
    if (!turnedWithLeft) seen.verdict += "no turn while Left was held; ";
    // Standing, the second line after she stops would tell of a move.
    if (linesAfterRelease > 1) seen.verdict += "position lines after she stopped; ";
    if (current != NYRA_BLEND_STAND) seen.verdict += "not standing at the end; ";
    if (base != 33) seen.verdict += "not in the ground move at the end; ";
    if (!sawWindow) seen.verdict += "no set-down window marked; ";
    // Lines each 8 units of climb: the ramp's top third at least.
    if (highestGround < kPlatformTop - 8.0f) seen.verdict += "no ground line up the ramp; ";
    if (seen.verdict.empty()) seen.verdict = "ok";
    return seen;
}

// Runs the demo on the script with standard error kept in a file; prints
// the judgement on the real standard error.
int RunHeroine() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    const std::string script = PLAYERKIT_HeroineScript(kFirstFrame);
    WriteTestFile(folder / "heroine.input", std::vector<uint8_t>(script.begin(), script.end()));
    setenv("HALCYRA_INPUT", (folder / "heroine.input").c_str(), 1);
    HOST_SetSettingsFolder((folder / "config").c_str());
    PC_SetDefaultSettings();
    PC_SaveSettings();
    if (chdir(folder.Path().c_str()) != 0) return 98;
    setenv("XDG_DOCUMENTS_DIR", (folder / "documents").c_str(), 1);
    setenv("HALCYRA_FRAMES", std::to_string(kFrames).c_str(), 1);
    PC_SetClockSource(FrameClock);
    HOST_SetFileWorkAwaited(true);
    s_levelCodeRuns = 0;
    g_callRecorder = AtCall;
    const std::string logPath = folder / "stderr.txt";
    fflush(stderr);
    const int saved = dup(2);
    const int file = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    std::string arguments[] = {"halcyra"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    PCCommandLine commandLine{int(argv.size()), argv.data()};
    const int result = PC_GameThreadMain(&commandLine);
    g_callRecorder = nullptr;
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    const Seen seen = Judge(text.str());
    if (seen.verdict != "ok") fprintf(stderr, "%s\n", text.str().c_str());
    std::string records;
    for (int r : seen.records) records += std::to_string(r) + " ";
    fprintf(stderr, "heroine: %s (records %s)\n", seen.verdict.c_str(), records.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(HeroineRunDeathTest, SheStandsWalksStandsRunsAndStandsAndMovesOnlyWhileMoving) {
    EXPECT_EXIT(exit(RunHeroine()), testing::ExitedWithCode(PC_EXIT_OK), "heroine: ok ");
}

}  // namespace
