// The frame's full-screen effect queue: the weights its entries are applied
// at, the overriding entry, the five-entry limit and absent blocks.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fx/screen_effect_queue.h"
#include "render/port/port_2d.h"

namespace {

std::vector<std::pair<const void*, float>> g_applied;

void Record(const void* settings, float weight) {
    g_applied.emplace_back(settings, weight);
}

class ScreenEffectQueueTest : public testing::Test {
protected:
    void SetUp() override {
        g_applied.clear();
        FX_ClearScreenEffectQueue();
        g_screenEffectApply = Record;
    }
    void TearDown() override {
        FX_ClearScreenEffectQueue();
        g_screenEffectApply = FSEFFECT_ApplySettings;
    }
    // Distinct block addresses.
    int blocks[6] = {};
};

TEST_F(ScreenEffectQueueTest, WeightsFollowTheFirstOverridingEntry) {
    struct Case {
        const char* name;
        std::vector<float> queued;
        std::vector<float> applied;  // in queue order; zero weights are not applied
    };
    const Case cases[] = {
        {"plain weights as they are", {0.25f, 1.0f}, {0.25f, 1.0f}},
        // 0.5 scaled by the complement of 0.75.
        {"one override", {0.5f, -0.75f}, {0.125f, 0.75f}},
        {"two overrides: the first sets the scale", {-0.5f, 0.8f, -0.25f}, {0.5f, 0.4f, 0.25f}},
        {"a full override switches the others off", {0.6f, -1.0f, 0.3f}, {1.0f}},
        {"a zero weight is skipped", {0.0f, 0.5f}, {0.5f}},
    };
    for (const Case& c : cases) {
        g_applied.clear();
        for (size_t i = 0; i < c.queued.size(); ++i) FX_QueueScreenEffect(&blocks[i], c.queued[i]);
        FX_ApplyScreenEffectQueue();
        std::vector<float> weights;
        for (const auto& [block, weight] : g_applied) weights.push_back(weight);
        ASSERT_EQ(weights.size(), c.applied.size()) << c.name;
        for (size_t i = 0; i < weights.size(); ++i) EXPECT_FLOAT_EQ(weights[i], c.applied[i]) << c.name;
        EXPECT_EQ(FX_GetScreenEffectQueueCount(), 0) << c.name;
    }
}

TEST_F(ScreenEffectQueueTest, BlocksGoInQueueOrderAndTheSixthIsDropped) {
    for (int i = 0; i < 6; ++i) FX_QueueScreenEffect(&blocks[i], 0.1f * float(i + 1));
    EXPECT_EQ(FX_GetScreenEffectQueueCount(), 5);
    FX_ApplyScreenEffectQueue();
    ASSERT_EQ(g_applied.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g_applied[size_t(i)].first, &blocks[i]);
}

TEST_F(ScreenEffectQueueTest, AnAbsentBlockIsSkippedButStillOverrides) {
    // A unit whose settings record is missing queues null: nothing is
    // applied for it, yet its weight still scales the others.
    FX_QueueScreenEffect(nullptr, -0.5f);
    FX_QueueScreenEffect(&blocks[0], 1.0f);
    FX_ApplyScreenEffectQueue();
    ASSERT_EQ(g_applied.size(), 1u);
    EXPECT_EQ(g_applied[0].first, &blocks[0]);
    EXPECT_FLOAT_EQ(g_applied[0].second, 0.5f);
}

TEST_F(ScreenEffectQueueTest, ClearingEmptiesTheQueueWithoutApplying) {
    FX_QueueScreenEffect(&blocks[0], 1.0f);
    FX_ClearScreenEffectQueue();
    FX_ApplyScreenEffectQueue();
    EXPECT_TRUE(g_applied.empty());
}

}  // namespace
