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

// The run's lines that hold one of the marks, in the order they came.
std::string LinesWith(const std::string& log, std::initializer_list<const char*> marks) {
    std::string out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* mark : marks)
            if (line.find(mark) != std::string::npos) {
                out += line + "\n";
                break;
            }
    return out;
}

[[noreturn]] void RunHall(std::initializer_list<const char*> marks) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    setenv("HALCYRA_FRAMES", "800", 1);
    setenv("HALCYRA_GFX", "record", 1);
    DEMORUN_UseFrameClock();
    testing::internal::CaptureStderr();
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    const std::string log = testing::internal::GetCapturedStderr();
    fprintf(stderr, "[lines]\n%s", LinesWith(log, marks).c_str());
    exit(result);
}

// The rock leaves the lamp at 8 s. From 10 s the turret, locked on the
// crate, winds up for 10 frames and fires every 10: the crate counts hits,
// so each shot costs one of its four stages and the third breaks it into
// its last. Let go, the turret cools down to idle and is disarmed. The
// medkit's one use gives back the 30 she lost when it was picked up. No
// payload of these objects is refused on the way.
TEST(DemoHallPropsDeathTest, TheTurretBreaksTheCrateAndTheMedkitHealsHer) {
    const char* number = "-?[0-9]+\\.[0-9]";
    const std::string point = std::string("\\(") + number + ", " + number + ", " + number + "\\)";
    const std::string shot = "Object event: turret#60 shot hit crate2#61 at " + point + "\n";
    EXPECT_EXIT(RunHall({"rock#63", "crate2#61", "turret#60", "medkit#62", "Player health", "bad payload"}),
                testing::ExitedWithCode(0),
                "\\[lines\\]\n"
                "Object state: turret#60 state 0 -> 3\n"
                "Object state: crate2#61 state 0 -> 3\n"
                "(Player health: .*\n)*"
                "Object state: rock#63 throw held -> flight\n"
                "(Player health: .*\n)*"
                "Object state: turret#60 fire 0 -> 2\n"
                "Object state: turret#60 fire 2 -> 3\n" +
                    shot + "Object state: crate2#61 stage 0 -> 1\n" + shot +
                    "Object state: crate2#61 stage 1 -> 2\n" + shot +
                    "Object state: crate2#61 state 3 -> 5\n"
                    "Object state: crate2#61 state 5 -> 6\n"
                    "Object state: crate2#61 state 6 -> 7\n"
                    "Object state: turret#60 fire 3 -> 4\n"
                    "Object state: turret#60 fire 4 -> 0\n"
                    "Object state: turret#60 armed 1 -> 0\n"
                    "Object event: medkit#62 picked up by nyra#1\n"
                    "Player health: 100.0 -> 70.0 \\(damage type 8\\)\n"
                    "Object event: medkit#62 used, 0 left\n"
                    "Player health: 70.0 -> 100.0 \\(heal\\)\n"
                    "(Player health: .*\n)*$");
}

}  // namespace
