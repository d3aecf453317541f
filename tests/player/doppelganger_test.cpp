// The mirror double: its heading away from hers, the frame bound of a
// copied layer, the reflection of her aim point, and the sections it
// copies from hers (a section she does not draw is left as it was).
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "player/doppelganger.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"

namespace {

using namespace playertest;

TEST(DoppelgangerTest, TheDoubleFacesAwayFromHerWrappedIntoOneTurn) {
    struct Case {
        float hers, expected;
    } cases[] = {
        {0.0f, 3.1415927f},
        {3.5f, 0.3584073f},
        {1.0f, 4.1415927f},
        {-1.5707964f, 1.5707964f},
        {7.0f, 7.0f + 3.1415927f - 6.2831853f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hers);
        const float h = PLAYER_DoubleHeading(c.hers);
        EXPECT_NEAR(h, c.expected, 2e-6f);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 6.2831853f);
    }
}

// (frames (k + 1) - 1) / k by hand; a second count of 0 or less bounds the
// layer at the animation's own frame count.
TEST(DoppelgangerTest, ALayerFrameIsBoundedByTheAnimationsCounts) {
    struct Case {
        int32_t frames, k, bound;
    } cases[] = {
        {10, 3, 13},   // 39 / 3
        {30, 100, 30}, // 3029 / 100
        {1, 1, 1},     // 1 / 1
        {10, 0, 10},
        {10, -4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, k " << c.k);
        EXPECT_EQ(PLAYER_DoubleFrameBound(c.frames, c.k), c.bound);
    }
}

// Her at the origin, the double at (100, 0): the middle is (50, 0); a point
// reflects through it in the ground plane and keeps its height.
TEST(DoppelgangerTest, HerAimPointReflectsThroughTheMiddleOfTheTwo) {
    const Vector her(0.0f, 0.0f, 0.0f), twin(100.0f, 0.0f, 30.0f);
    struct Case {
        Vector aim, mirrored;
    } cases[] = {
        {Vector(30.0f, 40.0f, 70.0f), Vector(70.0f, -40.0f, 70.0f)},
        {Vector(50.0f, 0.0f, -5.0f), Vector(50.0f, 0.0f, -5.0f)},
        {Vector(0.0f, 0.0f, 0.0f), Vector(100.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        const Vector m = PLAYER_MirrorAimPoint(c.aim, twin, her);
        EXPECT_FLOAT_EQ(m.x, c.mirrored.x);
        EXPECT_FLOAT_EQ(m.y, c.mirrored.y);
        EXPECT_FLOAT_EQ(m.z, c.mirrored.z);
    }
}

// A double of three sections with three layers each. Her first section is
// drawn with no animation playing: the double's takes its weight and drops
// its layers; her second is not drawn: the double's keeps its layers and
// takes only the weight.
TEST_F(PlayerTest, TheDoubleCopiesOnlyTheSectionsSheDraws) {
    Birth();
    ASSERT_NE(player, nullptr);
    // Her kit object draws one section: she gets three for the test.
    AnimComponent hers{};
    ASSERT_TRUE(hers.Init(player, 3));
    AnimComponent* own = player->anim;
    player->anim = &hers;
    Instance twin{};
    AnimComponent anim{};
    ASSERT_TRUE(anim.Init(&twin, 3));
    twin.anim = &anim;
    for (int32_t s = 0; s < 3; ++s) {
        anim.sections[s].EnsureLayers(3);
        anim.sections[s].weight = 0.5f;
    }
    player->rotation.z = 3.5f;
    player->anim->sections[0].weight = 1.0f;
    player->anim->sections[1].weight = 0.0f;
    PLAYER_DoppelgangerProcess(&twin, nullptr);
    EXPECT_NEAR(twin.rotation.z, 0.3584073f, 2e-6f);
    EXPECT_EQ(anim.sections[0].weight, 1.0f);
    EXPECT_EQ(anim.sections[0].layerCount, 0);
    EXPECT_EQ(anim.sections[1].weight, 0.0f);
    EXPECT_EQ(anim.sections[1].layerCount, 3);
    anim.Destroy();
    twin.anim = nullptr;
    player->anim = own;
    hers.Destroy();
}

}  // namespace
