// Levers: the use chosen by side and state, the finished use that level
// code answers, and the state that only level code sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/anim_sets.h"
#include "objects/families/checkpoints.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace physobtest;

// A lever whose animations are all 255 and whose query-146 values tell the
// side and state apart: behind 10 (off), 11 (on); in front 20, 21.
std::vector<uint8_t> LeverBlock() {
    KitPhysObData d = Block(kFamilyLever, 0xB00B, 0x1234);
    d.familyBytes.assign(32, 255);
    d.familyBytes[14 - 8] = 10;
    d.familyBytes[15 - 8] = 11;
    d.familyBytes[22 - 8] = 20;
    d.familyBytes[23 - 8] = 21;
    return PHYSOBKIT_DataBlock(d);
}

TEST_F(PhysObTest, ALeverReportsItsUseAndLeavesTheStateToLevelCode) {
    kit.objects = {Physical("lever", 1, LeverBlock()), Object("her", 2)};
    Open();
    Instance* lever = Born(Load(1));
    EXPECT_EQ(INSTANCE_Query(lever, 2), 0x400000u);  // whatever the data's word
    EXPECT_EQ(INSTANCE_Query(lever, 123), 1u);
    testing::internal::CaptureStderr();
    INSTANCE_Post(lever, kMessageUseSwitch, 0);
    EXPECT_EQ(INSTANCE_Query(lever, 126), 1u);
    EXPECT_EQ(INSTANCE_Query(lever, 123), 0u);
    INSTANCE_Post(lever, kMessageUseSwitch, 0);  // while the use runs: ignored
    INSTANCE_Post(lever, kMessageAnimEnded, 0);
    EXPECT_EQ(INSTANCE_Query(lever, 127), 2u);
    EXPECT_EQ(INSTANCE_Query(lever, 124), 0u);  // the use changes nothing
    INSTANCE_Post(lever, kMessageSetSwitch, 1);
    EXPECT_EQ(INSTANCE_Query(lever, 124), 1u);
    lever->processHandler(lever, &g_gameTracker);  // a new frame clears the bits
    EXPECT_EQ(INSTANCE_Query(lever, 127), 0u);
    INSTANCE_Post(lever, kMessageUseSwitch, 0);
    EXPECT_EQ(INSTANCE_Query(lever, 128), 4u);
    INSTANCE_Post(lever, kMessageAnimEnded, 0);
    EXPECT_EQ(INSTANCE_Query(lever, 129), 8u);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("Object state: lever#"), std::string::npos) << lines;
    for (const char* change : {" use 0 -> 1\n", " use 1 -> 0\n", " on 0 -> 1\n", " use 0 -> 2\n", " use 2 -> 0\n"})
        EXPECT_NE(lines.find(change), std::string::npos) << change << lines;
    EXPECT_EQ(lines.find(" use 1 -> 2"), std::string::npos) << lines;

    // The save carries the state; a restore sets it.
    const uint32_t* saved = reinterpret_cast<const uint32_t*>(uintptr_t(INSTANCE_Query(lever, 23)));
    EXPECT_EQ(saved[0], 4u);
    EXPECT_EQ(saved[2], 1u);
    INSTANCE_Post(lever, kMessageSetSwitch, 0);
    INSTANCE_Post(lever, kMessageRestoreState, MSG_Word(saved));
    EXPECT_EQ(INSTANCE_Query(lever, 124), 1u);
}

TEST_F(PhysObTest, TheSideOfTheLeverPicksItsAnswer) {
    kit.objects = {Physical("lever", 1, LeverBlock()), Object("her", 2)};
    Open();
    Instance* lever = Born(Load(1), Vector(0, 0, 0));
    Instance* her = Born(Load(2), Vector(0, 100, 0));
    g_gameTracker.playerInstance = her;
    // The lever's y axis points along +y at rotation 0.
    struct Case {
        float y;
        uint32_t on;
        int64_t value;
    };
    for (const Case& c : {Case{100, 0, 20}, Case{100, 1, 21}, Case{-100, 0, 10}, Case{-100, 1, 11}}) {
        her->position = Vector(0, c.y, 0);
        INSTANCE_Post(lever, kMessageSetSwitch, c.on);
        EXPECT_EQ(int64_t(INSTANCE_Query(lever, 146)), c.value) << c.y << " " << c.on;
        EXPECT_EQ(INSTANCE_Query(lever, 125), c.y > 0 ? 1u : 0u);
    }
    g_gameTracker.playerInstance = nullptr;
}

}  // namespace
