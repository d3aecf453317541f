// The contraptions of the hall and the yard in the real program on the
// recording device, with a clock of whole 1/30 s frames: the hall's gate
// opens with the lever and closes by itself, its rope is strung; the yard's
// wall is blasted apart by the mortar's bomb, its pool rises under its
// floating boxes and its drawbridge is lowered by its motor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"

namespace {

// The run's lines that begin with one of the marks, in the order they came.
std::string LinesOf(const std::string& log, std::initializer_list<const char*> marks) {
    std::string out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* mark : marks)
            if (line.compare(0, strlen(mark), mark) == 0) out += line + "\n";
    return out;
}

[[noreturn]] void RunDemo(const char* unit, const char* frames, std::initializer_list<const char*> marks) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    if (unit) DEMORUN_StartIn(unit);
    const auto [result, log] = DEMORUN_Play(frames);
    // Each mark's lines on their own after a head, so that the pattern
    // sees a mark's first and last line.
    for (const char* mark : marks) fprintf(stderr, "[%s]\n%s", mark, LinesOf(log, {mark}).c_str());
    fprintf(stderr, "[all]\n%s", LinesOf(log, marks).c_str());
    exit(result);
}

// The rope hangs from 390 to its lower placement at 90; the gate opens as
// the lever turns on and closes 90 frames later.
TEST(DemoContraptionsDeathTest, TheHallsRopeIsStrungAndItsGateOpensWithTheLeverAndClosesItself) {
    EXPECT_EXIT(RunDemo(nullptr, "420", {"Object event: rope", "Object state: gate", "Object state: lever#40 on"}),
                testing::ExitedWithCode(0),
                "\\[Object event: rope\\]\n"
                "Object event: rope#71 built, span 300.0\n"
                "\\[Object state: gate\\]\n"
                "Object state: gate#70 open 0 -> 1\n"
                "Object state: gate#70 open 1 -> 0\n"
                "(.*\n)*"
                "\\[all\\]\n"
                "Object event: rope#71 built, span 300.0\n"
                "Object state: lever#40 on 0 -> 1\n"
                "Object state: gate#70 open 0 -> 1\n"
                "Object state: gate#70 open 1 -> 0\n$");
}

// The bomb's blast is the wall's first hit: its rule blasts it apart and
// its bricks fade. The floating boxes come to rest at the pool's surface
// (-40, a box of 90 floating 9 below it); at 12 s the surface rises to -10
// and, woken, they come to rest again near it. At 16 s the drawbridge's
// motor lowers the deck to its lower limit.
TEST(DemoContraptionsDeathTest, TheYardsWallIsBlastedApartItsPoolRisesAndItsDrawbridgeIsLowered) {
    const char* number = "-?[0-9]+\\.[0-9]";
    const std::string point = std::string("\\(") + number + ", " + number + ", " + number + "\\)";
    const std::string atSurface = std::string("\\(") + number + ", " + number + ", -(4[0-9]|5[0-9])\\.[0-9]\\)\n";
    const std::string nearRisen = std::string("\\(") + number + ", " + number + ", -(1[0-9]|2[0-9])\\.[0-9]\\)\n";
    std::string floated, risen;
    for (int i = 0; i < 6; ++i) {
        floated += "Physics rest: float_box at " + atSurface;
        risen += "Physics rest: float_box at " + nearRisen;
    }
    EXPECT_EXIT(RunDemo("demo_yard", "900",
                        {"Object event: wall", "Object event: drawbridge", "Object event: bomb", "Object state: pool",
                         "Physics rest: float_box"}),
                testing::ExitedWithCode(0),
                "\\[Object event: wall\\]\n"
                "Object event: wall#93 rule 1 blast at " + point + "\n"
                "Object event: wall#93 parts gone\n"
                "\\[Object event: drawbridge\\]\n"
                "Object event: drawbridge#92 joint 0 motor on\n"
                "Object event: drawbridge#92 joint 0 at limit -90\n"
                "(.*\n)*"
                "\\[Object state: pool\\]\n"
                "Object state: pool#76 level -40 -> -10\n"
                "\\[Physics rest: float_box\\]\n" +
                    floated + risen +
                    "\\[all\\]\n"
                    "(.*\n)*"
                    "Object event: bomb#[0-9]+ blast at " + point + " radius 300\n"
                    "Object event: wall#93 rule 1 blast at " + point + "\n"
                    "Object state: pool#76 level -40 -> -10\n"
                    "Object event: wall#93 parts gone\n"
                    "Object event: drawbridge#92 joint 0 motor on\n"
                    "Object event: drawbridge#92 joint 0 at limit -90\n"
                    "(.*\n)*$");
}

}  // namespace
