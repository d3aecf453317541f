// The whole game on the demo data with the kit's heroine script, on a clock
// that moves a thirtieth of a second a frame: her blend records go stand,
// walk, stand, run, stand (the keyboard's slow stick eases down from full
// deflection, so a few frames of running may come before the walk), and
// her position lines come only while she walks or runs, forward.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
constexpr int32_t kFrames = kFirstFrame + 90 + 45 + 90 + 60;

uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs;
}
void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) s_clockNs += 33333333u;
}

// What the run printed: the records her controller went through (each
// change once) and, for every position line, the record current then and
// the position's y.
struct Seen {
    std::vector<int> records;
    std::string verdict;
};

Seen Judge(const std::string& log) {
    Seen seen;
    std::istringstream lines(log);
    std::string line;
    int current = -1;
    int reportsWhileStanding = 0;
    int walkingReports = 0, runningReports = 0;
    float lastY = 0.0f;
    bool haveY = false;
    while (std::getline(lines, line)) {
        int from = 0, to = 0, set = 0, anim = 0;
        float x = 0, y = 0, z = 0, heading = 0;
        if (sscanf(line.c_str(), "Player blend: record %d -> %d (set %d, anim %d)", &from, &to, &set, &anim) == 4) {
            current = to;
            if (to >= 0 && (seen.records.empty() || seen.records.back() != to)) seen.records.push_back(to);
            reportsWhileStanding = 0;
        } else if (sscanf(line.c_str(), "Player at: (%f, %f, %f) heading %f", &x, &y, &z, &heading) == 4) {
            const bool moving = current == NYRA_BLEND_WALK || current == NYRA_BLEND_RUN;
            // The first line after she stops still tells of the second
            // before it.
            if (!moving && ++reportsWhileStanding > 1) seen.verdict += "a position line while she stood; ";
            if (moving && haveY && !(y < lastY)) seen.verdict += "no way forward (-y) while moving; ";
            walkingReports += current == NYRA_BLEND_WALK;
            runningReports += current == NYRA_BLEND_RUN;
            lastY = y;
            haveY = true;
        }
    }
    const int want[] = {NYRA_BLEND_STAND, NYRA_BLEND_WALK, NYRA_BLEND_STAND, NYRA_BLEND_RUN, NYRA_BLEND_STAND};
    size_t w = 0;
    for (int r : seen.records)
        if (w < std::size(want) && r == want[w]) ++w;
    if (w != std::size(want)) seen.verdict += "records not stand, walk, stand, run, stand; ";
    // Three seconds of each: at least two lines a second apart.
    if (walkingReports < 2) seen.verdict += "too few position lines while walking; ";
    if (runningReports < 2) seen.verdict += "too few position lines while running; ";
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
