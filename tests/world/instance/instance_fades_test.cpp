// Instance fades over frames: requested ramps, mask fades that end in a
// filter bit, hidden instances, and what stops a fade.
#include <gtest/gtest.h>

#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/instance_fades.h"

namespace {

using namespace instancetest;
using namespace worldtest;

class InstanceFadesTest : public InstanceTest {
public:
    InstanceFadesTest() {
        kit.objects = {Object("ghost", 1)};
        kit.objects[0].flags2 = kObjectNoAnimations;
        Open();
        ghosts = Load(1);
        g_gameTracker.timeMult = 1.0f;
    }
    ~InstanceFadesTest() override { g_gameTracker.playerInstance = nullptr; }

    // Frames until the fade stops (at most limit), the fade after each.
    std::vector<float> Run(Instance* i, int limit = 100) {
        std::vector<float> fades;
        while (limit-- > 0 && (i->flags & INSTANCE_FLAG_FADING)) {
            INSTANCE_UpdateFade(i);
            fades.push_back(i->fade);
        }
        return fades;
    }

    ObjectData* ghosts = nullptr;
};

TEST_F(InstanceFadesTest, ARequestedFadeRampsToItsTargetAndStops) {
    Instance* i = Born(ghosts);
    Instance* child = Born(ghosts);
    i->firstChild = child;
    i->flags |= INSTANCE_FLAG_HIDDEN;
    i->fadeTargetRaw = 4096;
    i->fadeFrames = 30;
    INSTANCE_StartFade(i);
    EXPECT_FALSE(i->flags & INSTANCE_FLAG_HIDDEN);
    const std::vector<float> fades = Run(i);
    ASSERT_EQ(fades.size(), 30u);
    EXPECT_NEAR(fades[14], 0.5f, 1e-5f);
    EXPECT_EQ(fades.back(), 1.0f);
    EXPECT_EQ(INSTANCE_GetFade(i), 1.0f);
    EXPECT_EQ(child->fade, 1.0f);
    i->firstChild = nullptr;

    // Back in 0 frames: one frame; at speed 0 it ends at once.
    i->fadeTargetRaw = 0;
    i->fadeFrames = 0;
    INSTANCE_StartFade(i);
    EXPECT_EQ(Run(i), std::vector<float>{0.0f});
    INSTANCE_SetFadeNow(i, 0.25f);
    EXPECT_EQ(i->fade, 0.25f);
    EXPECT_FALSE(i->flags & INSTANCE_FLAG_FADING);
}

TEST_F(InstanceFadesTest, AMaskFadeSetsItsFilterBitWhenItEnds) {
    Instance* i = Born(ghosts);
    i->flags |= INSTANCE_FLAG_FADING;
    i->fadeMode = 0x85;
    i->fadeTarget = 1.0f;
    i->fadeSpeed = 0.25f;
    i->fade = 0.5f;
    Run(i);
    EXPECT_EQ(i->filterMask2, 1u << 5);
    EXPECT_EQ(i->fadeMode, 0);
    EXPECT_EQ(i->maskFade, 0.0f);
    EXPECT_EQ(i->fade, 0.5f);  // the instance's own fade is left alone

    // One that ends below 1 sets nothing.
    i->filterMask2 = 0;
    i->flags |= INSTANCE_FLAG_FADING;
    i->fadeMode = 0x83;
    i->fadeTarget = 0.0f;
    i->fadeSpeed = -0.5f;
    i->maskFade = 1.0f;
    Run(i);
    EXPECT_EQ(i->filterMask2, 0u);
}

TEST_F(InstanceFadesTest, HiddenInstancesDropTheirFadeButThePlayerKeepsFading) {
    Instance* i = Born(ghosts);
    Instance* player = Born(ghosts);
    g_gameTracker.playerInstance = player;
    for (Instance* x : {i, player}) {
        x->fade = 0.5f;
        x->fadeTarget = 1.0f;
        x->fadeSpeed = 0.1f;
        x->flags |= INSTANCE_FLAG_FADING | INSTANCE_FLAG_HIDDEN;
        INSTANCE_UpdateFade(x);
    }
    EXPECT_EQ(i->fade, 0.0f);
    EXPECT_EQ(i->fadeTarget, 1.0f);
    EXPECT_EQ(i->fadeSpeed, 0.0f);
    EXPECT_FALSE(i->flags & INSTANCE_FLAG_FADING);
    EXPECT_NEAR(player->fade, 0.6f, 1e-6f);
    EXPECT_TRUE(player->flags & INSTANCE_FLAG_FADING);

    // A special draw state holds the fade where it is.
    player->drawState = 3;
    INSTANCE_UpdateFade(player);
    EXPECT_NEAR(player->fade, 0.6f, 1e-6f);
}

}  // namespace
