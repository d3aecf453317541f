// The whole game on the demo data with the kit's heroine script, on a clock
// that moves a thirtieth of a second a frame: her blend records go stand,
// walk, stand, run, stand (the keyboard's slow stick eases down from full
// deflection, so a few frames of running may come before the walk), and
// her position lines come only while she walks or runs, forward; her base
// state goes from the ground move (33) to the walk (35) and back, each line
// naming the class. Her way north from her checkpoint climbs the hall's ramp
// (40 over 120 units) onto its platform, where the north wall stops her;
// then she runs a curve with the Left arrow and walks back.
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
// The hall in the world: its north wall's y and the platform's top; her
// proxy's radius keeps her that far from the wall.
constexpr float kNorthWall = 400.0f, kPlatformTop = 40.0f, kProxyRadius = 100.0f;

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
    int reportsWhileStanding = 0;
    int walkingReports = 0, runningReports = 0;
    float lastX = 0.0f, lastY = 0.0f, lastZ = 0.0f, lastHeading = 0.0f;
    int linesThisMove = 0, moveIndex = 0;
    bool wasMoving = false;
    bool haveY = false;
    bool setDown = false, backPending = false, sawWindow = false;
    bool walkNamed = false, moveNamed = false;
    bool curved = false;
    float firstY = 0.0f, farthestY = 0.0f, finalY = 0.0f;
    bool haveFirst = false;
    int groundLines = 0;
    float highestGround = -1.0f;
    // Where she stood after the first run, before the curve began.
    float restY = 0.0f, restZ = 0.0f;
    bool haveRest = false;
    while (std::getline(lines, line)) {
        // The state lines name the class of the new base state.
        if (line.find("Player state: 33 -> 35 (PlayerStateGroundWalkA) at (") == 0) walkNamed = true;
        if (line.find("Player state: 35 -> 33 (PlayerStateGroundMove) at (") == 0) moveNamed = true;
        int from = 0, to = 0, set = 0, anim = 0;
        float x = 0, y = 0, z = 0, heading = 0;
        char kind[16] = {};
        if (line == kSetDownMark) {
            setDown = true;
            sawWindow = true;
        } else if (line == kSetBackMark) {
            setDown = false;
            backPending = true;
        } else if (sscanf(line.c_str(), "Player blend: record %d -> %d (set %d, anim %d)", &from, &to, &set, &anim) == 4) {
            current = to;
            if (to >= 0 && (seen.records.empty() || seen.records.back() != to)) seen.records.push_back(to);
            reportsWhileStanding = 0;
            const bool nowMoving = to == NYRA_BLEND_WALK || to == NYRA_BLEND_RUN;
            if (nowMoving && !wasMoving) {
                // The third move is the curve: where she stood before it
                // is where the first run left her.
                if (++moveIndex == 3 && haveY) {
                    restY = lastY;
                    restZ = lastZ;
                    haveRest = true;
                }
                linesThisMove = 0;
            }
            wasMoving = nowMoving;
        } else if (sscanf(line.c_str(), "Player at: (%f, %f, %f) heading %f", &x, &y, &z, &heading) == 4) {
            // The hall's level code sets her down before the crate for two
            // seconds and then back where she stood: the lines inside its
            // window, and the first after it (which spans the jump back),
            // tell nothing of her walk. Outside it no step is longer than she
            // can run in a second.
            if (!setDown && haveY && hypotf(x - lastX, y - lastY) > kFarStep)
                seen.verdict += "a jump outside the hall's set-down; ";
            const bool jumpBack = backPending;
            backPending = false;
            if (setDown || jumpBack) {
                // A set-down moves her, not her heading: the Left arrow's
                // turn still shows.
                const bool movingAway = current == NYRA_BLEND_WALK || current == NYRA_BLEND_RUN;
                if (movingAway && moveIndex >= 3 && fabsf(MATH_AngleDifference(lastHeading, heading)) >= 0.5f)
                    curved = true;
                lastX = x;
                lastY = y;
                lastHeading = heading;
                continue;
            }
            const bool moving = current == NYRA_BLEND_WALK || current == NYRA_BLEND_RUN;
            // The first line after she stops still tells of the second
            // before it.
            if (!moving && ++reportsWhileStanding > 1) seen.verdict += "a position line while she stood; ";
            // She turns toward the stick as a move starts (the first two
            // lines may show it); in the first two moves her heading then
            // holds but for the follow camera's slow drift; the Left arrow,
            // held in the third, curves her path; and she moves where she
            // faces.
            if (moving) ++linesThisMove;
            if (moving && linesThisMove >= 2) {
                const float turn = fabsf(MATH_AngleDifference(lastHeading, heading));
                if (moveIndex >= 3) curved = curved || turn >= 0.5f;
                if (moveIndex <= 2 && linesThisMove >= 3 && turn >= 0.5f)
                    seen.verdict += "her heading changed without the Left arrow; ";
                const float fx = sinf(heading), fy = -cosf(heading);
                if (turn < 0.5f && !((x - lastX) * fx + (y - lastY) * fy > 0.0f))
                    seen.verdict += "no way forward while moving; ";
            }
            if (haveFirst && fabsf(y - firstY) > fabsf(farthestY - firstY)) farthestY = y;
            if (!haveFirst) {
                firstY = y;
                haveFirst = true;
            }
            finalY = y;
            walkingReports += current == NYRA_BLEND_WALK;
            runningReports += current == NYRA_BLEND_RUN;
            lastX = x;
            lastY = y;
            lastZ = z;
            lastHeading = heading;
            haveY = true;
        } else if (sscanf(line.c_str(), "Player ground: %15s at (%f, %f, %f)", kind, &x, &y, &z) == 4) {
            // The floor, the ramp and the platform are all plain ground:
            // never none, steep or below on her way.
            if (strcmp(kind, "plain") != 0) seen.verdict += std::string("ground ") + kind + " on her way; ";
            if (groundLines++ == 0 && z != 0.0f) seen.verdict += "her first ground not the floor; ";
            if (z > highestGround) highestGround = z;
        }
    }
    const int want[] = {NYRA_BLEND_STAND, NYRA_BLEND_WALK, NYRA_BLEND_STAND, NYRA_BLEND_RUN, NYRA_BLEND_STAND};
    size_t w = 0;
    for (int r : seen.records)
        if (w < std::size(want) && r == want[w]) ++w;
    if (w != std::size(want)) seen.verdict += "records not stand, walk, stand, run, stand; ";
    // A second of each at first, then the curve and three seconds back: two
    // lines of each at least.
    if (walkingReports < 2) seen.verdict += "too few position lines while walking; ";
    if (runningReports < 2) seen.verdict += "too few position lines while running; ";
    if (!curved) seen.verdict += "no turn while Left was held; ";
    // The walk back (the stick the other way) brings her some way home
    // from the farthest she went along y, whichever way the camera sent her.
    if (!(fabsf(finalY - firstY) + 100.0f < fabsf(farthestY - firstY)))
        seen.verdict += "no walk back toward the start; ";
    if (!sawWindow) seen.verdict += "no set-down window marked; ";
    if (!walkNamed || !moveNamed) seen.verdict += "no state lines 33 -> 35 and back by class; ";
    // Lines each 8 units of climb: the ramp's top third at least.
    if (highestGround < kPlatformTop - 8.0f) seen.verdict += "no ground line up the ramp; ";
    // After the first run she stands on the platform, her proxy's radius
    // from the wall.
    if (!haveRest) seen.verdict += "no curve after the run; ";
    if (fabsf(restZ - kPlatformTop) > 0.5f) seen.verdict += "not on the platform after the run; ";
    if (fabsf(restY - (kNorthWall - kProxyRadius)) > 5.0f) seen.verdict += "not stopped at the wall; ";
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
