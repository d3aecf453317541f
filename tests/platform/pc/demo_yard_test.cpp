// The yard's weapons in the real program on the recording device, with a
// clock of whole 1/30 s frames: the yard's level code fires the pistol, the
// crossbow and the mortar at the dummy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"

namespace {

// The run's lines about the yard's weapons, their projectiles and the
// dummy, in the order they came.
std::string YardLines(const std::string& log) {
    std::string out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        for (const char* mark : {"Object event: pistol", "Object event: crossbow", "Object event: mortar",
                                 "Object state: bolt", "Object state: bomb", "Object event: bomb",
                                 "Physics push: dummy"})
            if (line.compare(0, strlen(mark), mark) == 0) out += line + "\n";
    }
    return out;
}

[[noreturn]] void RunYard() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    const auto [result, log] = DEMORUN_Play("960");
    fprintf(stderr, "%s", YardLines(log).c_str());
    int shots = 0;
    for (size_t at = log.find("Object event: pistol#81 shot"); at != std::string::npos;
         at = log.find("Object event: pistol#81 shot", at + 1))
        ++shots;
    fprintf(stderr, "pistol shots: %d\n", shots);
    exit(result);
}

// The pistol's first bullet strikes the dummy and pushes it; the pistol
// fires its clip of six, one every 4 s; the crossbow's bolt sticks in the
// dummy and goes after its rest; the mortar's bomb expires where it lands,
// its blast pushes the dummy, and it goes.
TEST(DemoYardDeathTest, TheYardsWeaponsFireAtTheDummy) {
    const char* number = "-?[0-9]+\\.[0-9]";
    const std::string point = std::string("\\(") + number + ", " + number + ", " + number + "\\)";
    EXPECT_EXIT(RunYard(), testing::ExitedWithCode(0),
                "Object event: pistol#81 shot hit dummy#83 at " + point + "\n"
                "Physics push: dummy impulse " + point + " at " + point + "\n"
                "(.*\n)*"
                "Object state: bolt#[0-9]+ projectile ready -> flight\n"
                "(.*\n)*"
                "Object state: bolt#[0-9]+ projectile flight -> hit\n"
                "(.*\n)*"
                "Object state: bolt#[0-9]+ projectile hit -> removed\n"
                "(.*\n)*"
                "Object state: bomb#[0-9]+ projectile ready -> flight\n"
                "(.*\n)*"
                "Object state: bomb#[0-9]+ projectile flight -> expire\n"
                "Object event: bomb#[0-9]+ blast at " + point + " radius 300\n"
                "Physics push: dummy impulse " + point + " at " + point + "\n"
                "(.*\n)*"
                "Object state: bomb#[0-9]+ projectile expire -> removed\n"
                "(.*\n)*"
                "pistol shots: 6\n");
}

}  // namespace
