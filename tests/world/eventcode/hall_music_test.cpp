// The hall's music source, run in a level module as the hall's module runs
// it: the music starts once, through the music service.
#include <gtest/gtest.h>

#include "tests/world/eventcode/module_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/sound_services.h"

namespace {

class HallMusicTest : public worldtest::WorldTest {};

TEST_F(HallMusicTest, TheHallStartsItsMusicOnce) {
    UnitDesc u = worldtest::Unit("hall", 5);
    u.eventModule = moduletest::ReadModuleFile("hall_music_probe");
    kit.units.push_back(u);
    Open();
    ASSERT_NE(LoadStart("hall"), nullptr);
    slotcall::NotedCalls noted;
    for (int frame = 0; frame < 3; ++frame) EVENT_RunUnitEventCode();
    EXPECT_EQ(noted.Of({"MUSIC_"}), std::vector<std::string>{"MUSIC_Play 0 hall_theme 0 30"});
    EVENT_SetMusic(slotcall::InGameMemory(""));
}

}  // namespace
