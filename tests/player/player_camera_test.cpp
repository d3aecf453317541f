// The camera's look hooks on her: when she may start a look, and the word
// her states get as it starts and ends.
#include <gtest/gtest.h>

#include "player/player_camera.h"
#include "player/player_input.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace playertest;

TEST_F(PlayerTest, LookStartsWhenHerFrameAllowsItOrInHerStandingStates) {
    Birth();
    struct Case {
        int32_t base;
        uint32_t frameFlags;
        uint8_t lookByte;
        bool can;
    } cases[] = {
        {33, 0x4, 1, true},   // the frame leaves the look free and she may look
        {33, 0x4, 0, false},  // her look byte is off
        {33, 0x0, 1, false},  // the frame does not allow it
        {17, 0x0, 0, true},   // standing states allow it whatever the frame says
        {5, 0x0, 0, true},    {6, 0x0, 0, true},  {21, 0x0, 0, true},  {22, 0x0, 0, false},
    };
    for (const Case& c : cases) {
        Base(c.base);
        gPlayer->touchFlags = c.frameFlags;
        gPlayer->viewAllowed = c.lookByte;
        EXPECT_EQ(PLAYER_CanStartLook(player), c.can) << c.base << " " << c.frameFlags << " " << int(c.lookByte);
    }
    // Any other instance never looks.
    Instance* crate = Born(Load(kCrate), Vector(300.0f, 0.0f, 0.0f));
    Base(17);
    EXPECT_FALSE(PLAYER_CanStartLook(crate));
    EXPECT_FALSE(PLAYER_CanStartLook(nullptr));
}

TEST_F(PlayerTest, StartingAndEndingALookTellHerStates) {
    Birth();
    Base(17);
    PLAYER_StartLook(player);
    PLAYER_EndLook(player);
    Instance* crate = Born(Load(kCrate), Vector(300.0f, 0.0f, 0.0f));
    PLAYER_StartLook(crate);  // not hers: nothing
    machine->Step();
    std::vector<std::string> seen;
    for (const std::string& line : Take())
        if (line.find("0x100009") != std::string::npos) seen.push_back(line);
    // The start takes her into the look's own state (local 0), which sees
    // the end.
    EXPECT_EQ(seen, (std::vector<std::string>{"17 sees 0x100009", "0 sees 0x100009"}));
}

}  // namespace
