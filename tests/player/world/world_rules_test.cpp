// The rules of the heroine's place in the world that need no scene: the
// snapping of a climbing height to the rungs of a ladder and the sampling
// of the trail of her recent positions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/look/look_input.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/world/post_move.h"
#include "tests/player/player_test_kit.h"

namespace {

// A ladder whose top is at 1000 with ten rungs 50 apart: rungs at 1000,
// 950, ..., 550; two held in reserve leave 600 the lowest she snaps to.
TEST(PlayerRungTest, AHeightSnapsToTheNearestRungWithinTheLadder) {
    struct Case {
        float height;
        float step;
        float expected;
    } cases[] = {
        {960.0f, 50.0f, 950.0f},    // 10 below the second rung, 40 below the top
        {1010.0f, 50.0f, 1000.0f},  // above the top: the top
        {1000.0f, 50.0f, 1000.0f},
        {924.0f, 50.0f, 900.0f},    // nearer 900 than 950
        {926.0f, 50.0f, 950.0f},
        {610.0f, 50.0f, 600.0f},
        {560.0f, 50.0f, 600.0f},    // a reserved rung: the lowest allowed
        {100.0f, 50.0f, 600.0f},
        // Rungs without a spacing all lie at the top.
        {700.0f, 0.0f, 1000.0f},
        {700.0f, -5.0f, 1000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        SCOPED_TRACE(c.step);
        EXPECT_EQ(PLAYER_SnapToRungs(1000.0f, 10, c.step, c.height, 2), c.expected);
    }
    // No ladder: the height stands.
    EXPECT_EQ(PLAYER_SnapToRung(nullptr, 777.0f, 2), 777.0f);
}

// The kit's tuning as the player's tuning block for one test.
struct TuningOn {
    explicit TuningOn(const PlayerKitTuning& tuning) : bytes(playertest::TuningBytes(tuning)), saved(g_playerTuningBlock) {
        g_playerTuningBlock = PlayerTuning{bytes.data()};
    }
    ~TuningOn() { g_playerTuningBlock = saved; }
    std::vector<uint8_t> bytes;
    PlayerTuning saved;
};

// A trail spanning 1.5 s in steps of a quarter: six ticks back at most.
// Sample k holds x = k; the newest is sample 3, so six back wraps to 27.
TEST(PlayerTrailTest, WeightsChooseHowFarBackTheSampleLies) {
    PlayerKitTuning kit;
    kit.trailSpan = 1.5f;
    kit.trailStep = 0.25f;
    auto data = std::make_unique<PlayerData>();
    for (int32_t k = 0; k < kPlayerTrailLength; ++k) data->trail[k] = Vector(float(k), 0.0f, 0.0f, 0.0f);
    data->trailIndex = 3;
    struct Case {
        float weights[2];
        float a, b;
        float expectedX;
    } cases[] = {
        {{0.0f, 1.0f}, 1.0f, 0.0f, 3.0f},   // weights (0, 1): the newest
        {{1.0f, 1.0f}, 1.0f, 0.0f, 27.0f},  // weights (1, 1): six ticks back
        {{0.5f, 1.0f}, 1.0f, 0.0f, 0.0f},   // half way: three back
        {{0.0f, 1.0f}, 1.0f, 1.0f, 27.0f},  // the caller's b reaches back alone
        {{1.0f, 1.0f}, 4.0f, 1.0f, 27.0f},  // no further than the span
        {{1.0f, 0.0f}, 1.0f, 0.0f, 3.0f},   // a second weight of 0 holds the newest
    };
    {
        TuningOn tuning(kit);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.expectedX);
            data->trailWeights[0] = c.weights[0];
            data->trailWeights[1] = c.weights[1];
            Vector out;
            PLAYER_SampleTrail(data.get(), c.a, c.b, &out);
            EXPECT_EQ(out.x, c.expectedX);
        }
    }
    // A step of 0 names no earlier sample: the newest, whatever the weights.
    kit.trailStep = 0.0f;
    TuningOn tuning(kit);
    data->trailWeights[0] = data->trailWeights[1] = 1.0f;
    Vector out;
    PLAYER_SampleTrail(data.get(), 1.0f, 0.0f, &out);
    EXPECT_EQ(out.x, 3.0f);
}

}  // namespace
