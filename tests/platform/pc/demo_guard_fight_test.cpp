// The fight script in the real program on the recording device, with a
// clock of whole 1/30 s frames: she steps toward guard_01 until it is the
// nearest target before her, aims and fires three shots. Each shot names
// guard_01 as her target, the handgun's bullet ends on it, and the guard
// prints the hit: the kit's guard starts with 100 health, the kit's handgun
// does 25 a shot, and each hit of a point or more asks for the guard's hit
// reaction (row 10). Wounded to half its health by the second, the guard
// takes its second tuning record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"
#include "tools/ai/enemy_kit.h"
#include "tools/demo/demo_data.h"

namespace {

constexpr int32_t kFightFirstFrame = kDemoGuardFightScriptFrame;

// One letter a line of the fight: t a shot at guard_01, b a bullet ending
// on it, h its hit line, in the order they came; then the hit lines.
std::string FightLines(const std::string& log) {
    std::istringstream in(log);
    std::string steps, hits;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Player shot: ", 0) == 0 && line.find(" target guard_01") != std::string::npos) steps += 't';
        if (line.rfind("Object event: handgun_rbweapon#", 0) == 0 && line.find("shot hit guard_01#") != std::string::npos)
            steps += 'b';
        if (line.rfind("Enemy guard_01: hit by ", 0) == 0) {
            steps += 'h';
            hits += line + "\n";
        }
        if (line == "Enemy guard_01: tuning 1") steps += 'w';
    }
    return steps + "\n" + hits;
}

[[noreturn]] void RunGuardFight() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    const std::string script = ENEMYKIT_GuardFightScript(kFightFirstFrame);
    DEMORUN_UseScript(folder, "guard_fight.input", script);
    const auto [result, log] = DEMORUN_Play(std::to_string(ENEMYKIT_GuardFightScriptEnd(kFightFirstFrame) + 30));
    fprintf(stderr, "%s", FightLines(log).c_str());
    exit(result);
}

TEST(DemoGuardFightDeathTest, HerThreeShotsHitGuard01AndTheSecondWoundsIt) {
    EXPECT_EXIT(RunGuardFight(), testing::ExitedWithCode(0),
                "tbhtbhwtbh\n"
                "Enemy guard_01: hit by player, damage 25.0, health 75.0, reaction row 10\n"
                "Enemy guard_01: hit by player, damage 25.0, health 50.0, reaction row 10\n"
                "Enemy guard_01: hit by player, damage 25.0, health 25.0, reaction row 10\n");
}

}  // namespace
