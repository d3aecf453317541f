// The projectile script in the real program on the recording device, with
// a clock of whole 1/30 s frames: she steps to the pistol on the hall's
// floor, her senses offer it to her pickup slot, the action key picks it up
// (the pickup state and back), the aim key draws it from its own slot (1,
// not her handgun's 0) and her shot launches its bolt, which strikes
// guard_01.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_hall_pistol.h"

namespace {

constexpr int32_t kFirstFrame = kDemoProjectileScriptFrame;

// One letter a step, in the order they came: o the pistol offered to her
// pickup slot, p the pickup state entered, b back on her feet, d the draw,
// s a shot from slot 1, l her pistol's bolt launched after that shot, h
// guard_01 hit by her once it flies, k the bolt's flight ending in its hit;
// g a guard offered to the slot of what she pushes or pulls (she steps close
// to guard_01 on the way: a guard is no crate, and her press is the
// pistol's).
std::string Steps(const std::string& log) {
    std::istringstream in(log);
    std::string steps;
    const std::string bolt = std::string("Object state: ") + kDemoHallBoltName + "#";
    bool shot = false, flying = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Player reach: slot 5 magnum_rbweapon at ", 0) == 0) steps += 'o';
        if (line.rfind("Player reach: slot 27 guard_", 0) == 0) steps += 'g';
        if (line.rfind("Player state: 33 -> 9 (PlayerStateSwitchEquipment)", 0) == 0) steps += 'p';
        if (line.rfind("Player state: 9 -> 33 (PlayerStateGroundMove)", 0) == 0) steps += 'b';
        if (line.rfind("Player weapon: 0 -> 1 (draw)", 0) == 0) steps += 'd';
        if (line.rfind("Player shot: slot 1 hand 0 ", 0) == 0) {
            steps += 's';
            shot = true;
        }
        if (shot && line.rfind(bolt, 0) == 0 && line.find(" projectile ready -> flight") != std::string::npos) {
            steps += 'l';
            shot = false;
            flying = true;
        }
        if (flying && line.rfind("Enemy guard_01: hit by player, damage ", 0) == 0) steps += 'h';
        if (flying && line.rfind(bolt, 0) == 0 && line.find(" projectile flight -> hit") != std::string::npos) {
            steps += 'k';
            flying = false;
        }
    }
    return steps;
}

[[noreturn]] void RunProjectile() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    const std::string script = DEMO_ProjectileScript(kFirstFrame);
    DEMORUN_UseScript(folder, "projectile.input", script);
    const auto [result, log] = DEMORUN_Play(std::to_string(DEMO_ProjectileScriptEnd(kFirstFrame) + 30));
    fprintf(stderr, "[%s]\n", Steps(log).c_str());
    exit(result);
}

TEST(DemoProjectileDeathTest, SheTakesUpThePistolByHerOwnActionAndItsBoltStrikesTheGuard) {
    EXPECT_EXIT(RunProjectile(), testing::ExitedWithCode(0), "\\[opbdslhk\\]");
}

// The yard's level code has its crossbow loose a bolt at the dummy 6 s into
// the yard, and its mortar lob a bomb at 10 s. Started in the hall, the
// yard loads beside it, well over 1000 from the heroine, where instances
// sleep: each projectile still goes from its launch to its end and is
// removed, as in a start in the yard.
std::string ProjectileStates(const std::string& log) {
    std::istringstream in(log);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        for (const char* name : {"bolt#", "bomb#"}) {
            const std::string head = std::string("Object state: ") + name;
            const size_t at = line.find(" projectile ");
            if (line.rfind(head, 0) == 0 && at != std::string::npos) out += name + line.substr(at + 11) + "; ";
        }
    }
    return out;
}

[[noreturn]] void RunYardWeapons(const char* unit) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn(unit);
    const auto [result, log] = DEMORUN_Play("1150");
    fprintf(stderr, "[%s]\n", ProjectileStates(log).c_str());
    exit(result);
}

TEST(DemoProjectileDeathTest, TheYardsBoltAndBombEndWhereverPlayStarts) {
    for (const char* unit : {"demo_hall", "demo_yard"}) {
        SCOPED_TRACE(unit);
        EXPECT_EXIT(RunYardWeapons(unit), testing::ExitedWithCode(0),
                    "\\[bolt# ready -> flight; bolt# flight -> hit; bolt# hit -> removed; bomb# ready -> flight; "
                    "bomb# flight -> expire; bomb# expire -> removed; \\]");
    }
}

}  // namespace
