// The frame's share scopes: each moment goes to exactly one share, a nested
// scope hands back to the one it interrupted, and with no profile installed
// (the game's case) the scopes do nothing.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/loop/frame_profile.h"

namespace {

uint64_t Sum(const FrameProfile& p) {
    uint64_t sum = 0;
    for (uint64_t n : p.nanoseconds) sum += n;
    return sum;
}

// Some work the clock can see.
void Spin() {
    volatile uint64_t x = 0;
    for (int i = 0; i < 20000; ++i) x = x + uint64_t(i);
}

TEST(FrameProfile, NestedScopesHandBackAndTheSharesAddUpToTheTimeMeasured) {
    FrameProfile profile;
    PROFILE_Install(&profile);
    const uint64_t installed = profile.since;
    {
        FrameShareScope instances(FRAMESHARE_INSTANCES);
        Spin();
        {
            FrameShareScope player(FRAMESHARE_PLAYER);
            EXPECT_EQ(profile.current, FRAMESHARE_PLAYER);
            Spin();
        }
        EXPECT_EQ(profile.current, FRAMESHARE_INSTANCES);
        Spin();
    }
    EXPECT_EQ(profile.current, FRAMESHARE_OTHER);
    PROFILE_Flush();
    EXPECT_EQ(Sum(profile), profile.since - installed);
    EXPECT_GT(profile.nanoseconds[FRAMESHARE_PLAYER], 0u);
    EXPECT_GT(profile.nanoseconds[FRAMESHARE_INSTANCES], 0u);
    for (FrameShare untouched : {FRAMESHARE_AI, FRAMESHARE_PHYSICS, FRAMESHARE_CAMERA, FRAMESHARE_EFFECTS,
                                 FRAMESHARE_DRAW, FRAMESHARE_SOUND})
        EXPECT_EQ(profile.nanoseconds[untouched], 0u) << int(untouched);
    PROFILE_Install(nullptr);
}

TEST(FrameProfile, OffUnlessInstalledAndSafeWhenRemovedInsideAScope) {
    ASSERT_EQ(g_frameProfile, nullptr);
    {
        FrameShareScope draw(FRAMESHARE_DRAW);
        PROFILE_Flush();
    }
    EXPECT_EQ(g_frameProfile, nullptr);
    FrameProfile profile;
    PROFILE_Install(&profile);
    {
        FrameShareScope sound(FRAMESHARE_SOUND);
        PROFILE_Install(nullptr);  // the measurement ends mid-frame
    }
    EXPECT_EQ(g_frameProfile, nullptr);
    EXPECT_EQ(profile.current, FRAMESHARE_SOUND);
}

}  // namespace
