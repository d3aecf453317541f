// The hall's turret, staged crate, medkit and rock in the real program on
// the recording device, with a clock of whole 1/30 s frames, as the hall's
// level code drives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"

namespace {

// The run's lines that hold the mark, in the order they came.
std::string LinesWith(const std::string& log, const char* mark) {
    std::string out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(mark) != std::string::npos) out += line + "\n";
    return out;
}

// How the heroine's health moved over the health lines after the line that
// holds the mark and before the one that holds `until` (or the first line
// alone without it): "-30.0", "+30.0", or "none".
std::string HealthChangeAfter(const std::string& log, const char* mark, const char* until = nullptr) {
    const size_t at = log.find(mark);
    if (at == std::string::npos) return "none";
    const size_t end = until ? log.find(until, at) : std::string::npos;
    float moved = 0.0f;
    bool any = false;
    for (size_t health = log.find("Player health: ", at); health < end;
         health = log.find("Player health: ", health + 1)) {
        float from = 0.0f, to = 0.0f;
        if (sscanf(log.c_str() + health, "Player health: %f -> %f", &from, &to) != 2) break;
        moved += to - from;
        any = true;
        if (!until) break;
    }
    if (!any) return "none";
    char text[32];
    snprintf(text, sizeof text, "%+.1f", moved);
    return text;
}

[[noreturn]] void RunHall(std::initializer_list<const char*> marks) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    const auto [result, log] = DEMORUN_Play("800");
    // Each mark's lines after a head of their own: objects that act in the
    // same frame may print in either order.
    for (const char* mark : marks) fprintf(stderr, "[%s]\n%s", mark, LinesWith(log, mark).c_str());
    fprintf(stderr, "[health]\npicked up %s, used %s\n",
            HealthChangeAfter(log, "medkit#62 picked up", "medkit#62 used").c_str(),
            HealthChangeAfter(log, "medkit#62 used").c_str());
    exit(result);
}

// The rock leaves the lamp at 8 s and strikes the crate, which counts hits:
// each costs one of its four stages. From 10 s the turret, locked on the
// crate, winds up and fires: its second shot breaks the crate into its
// last stage. Let go, the
// turret cools down to idle and is then disarmed. Picking the medkit up
// goes with two blows of 15, which its one use heals. No payload is refused
// on the way.
TEST(DemoHallPropsDeathTest, TheTurretBreaksTheCrateAndTheMedkitHealsHer) {
    const char* number = "-?[0-9]+\\.[0-9]";
    const std::string point = std::string("\\(") + number + ", " + number + ", " + number + "\\)";
    const std::string shot = "Object event: turret#60 shot hit crate2#61 at " + point + "\n";
    EXPECT_EXIT(RunHall({"rock#63", "turret#60", "crate2#61", "medkit#62", "bad payload"}),
                testing::ExitedWithCode(0),
                "\\[rock#63\\]\n"
                "Object state: rock#63 throw held -> flight\n"
                "Object event: rock#63 struck crate2#61\n"
                "\\[turret#60\\]\n"
                "Object state: turret#60 state 0 -> 3\n"
                "Object state: turret#60 fire 0 -> 2\n"
                "Object state: turret#60 fire 2 -> 3\n" +
                    shot + shot +
                    "Object state: turret#60 fire 3 -> 4\n"
                    "Object state: turret#60 fire 4 -> 0\n"
                    "Object state: turret#60 armed 1 -> 0\n"
                    "\\[crate2#61\\]\n"
                    "Object state: crate2#61 state 0 -> 3\n"
                    "Object event: rock#63 struck crate2#61\n"
                    "Object state: crate2#61 stage 0 -> 1\n" +
                    shot + "Object state: crate2#61 stage 1 -> 2\n" + shot +
                    "Object state: crate2#61 state 3 -> 5\n"
                    "Object state: crate2#61 state 5 -> 6\n"
                    "Object state: crate2#61 state 6 -> 7\n"
                    "\\[medkit#62\\]\n"
                    "Object event: medkit#62 picked up by nyra#1\n"
                    "Object event: medkit#62 used, 0 left\n"
                    "\\[bad payload\\]\n"
                    "\\[health\\]\n"
                    "picked up -30.0, used \\+30.0\n");
}

}  // namespace
