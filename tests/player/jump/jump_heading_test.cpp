// The heading each jump kind leaves along.
#include <gtest/gtest.h>

#include <cmath>

#include "player/blend/interpo_blend.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/jump_takeoff.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;

class JumpHeadingTest : public PlayerTest {};

constexpr float kPi = 3.14159265f;

TEST_F(JumpHeadingTest, ByKindStickAndBlend) {
    Birth();
    ASSERT_NE(gPlayer, nullptr);
    ASSERT_NE(gPlayer->blend, nullptr);
    struct Case {
        int32_t kind;
        float stick;  // deflection; the stick points at heading 2.5
        bool blendActive;  // turning toward heading 0.3
        float expected;
    };
    const float h = 1.0f;  // her heading
    const Case cases[] = {
        {1, 0, false, h},
        {1, 0.8f, false, h},  // a running jump leaves the way she faces
        {1, 0, true, 0.3f},   // or the way the blend is turning her
        {4, 0, false, h + kPi},
        {9, 0, true, h + kPi},
        {12, 0, false, h + kPi},
        {7, 0, false, h + kPi / 2},
        {14, 0, false, h + kPi / 2},
        {8, 0, false, h - kPi / 2 + 2 * kPi},  // wrapped into [0, 2π)
        {15, 0, false, h - kPi / 2 + 2 * kPi},
        {16, 0, false, h + kPi},
        {16, 0.8f, false, 2.5f},
        {21, 0.8f, false, 4.0f},  // off a hang: what the hang stored
        {22, 0, true, 4.0f},
        {24, 0, false, h},
        {24, 0.8f, false, 2.5f},
        {99, 0, false, h},
    };
    for (const Case& c : cases) {
        player->rotation.z = h;
        gPlayer->jumpKind = c.kind;
        gPlayer->jumpOffHeading = 4.0f;
        machine->stick.deflection = c.stick;
        machine->stick.heading = 2.5f;
        gPlayer->blend->active = c.blendActive;
        gPlayer->blend->targetHeading = 0.3f;
        EXPECT_NEAR(c.expected, PLAYER_GetJumpHeading(), 1e-5f) << "kind " << c.kind;
    }
    gPlayer->blend->active = false;
    machine->stick.deflection = 0;
}

}  // namespace
