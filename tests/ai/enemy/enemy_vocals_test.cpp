#include "ai/enemy/enemy_vocals.h"

#include "core/math/angles.h"
#include "tests/ai/enemy/enemy_test_kit.h"

namespace {

class VocalVariantTest : public testing::Test {
protected:
    VocalVariantTest() { AI_CreateVocalVariantUsage(); }
    ~VocalVariantTest() override { AI_DestroyVocalVariantUsage(); }
};

TEST_F(VocalVariantTest, EnemiesShareOutTheLeastUsedVariant) {
    VocalVariantUsage& u = *g_vocalVariantUsage;
    // Three enemies of a kind with two variants.
    EXPECT_EQ(u.Acquire(500, 2), 0);
    EXPECT_EQ(u.Acquire(500, 2), 1);
    EXPECT_EQ(u.Acquire(500, 2), 0);
    // When the one on variant 1 goes, the next takes it again.
    u.Release(500, 1);
    EXPECT_EQ(u.Acquire(500, 2), 1);
    // Four objects fill the table; a fifth gets none.
    EXPECT_EQ(u.Acquire(501, 3), 0);
    EXPECT_EQ(u.Acquire(502, 1), 0);
    EXPECT_EQ(u.Acquire(503, 1), 0);
    EXPECT_EQ(u.Acquire(504, 1), -1);
    // Its last user gone, a row is free for another object.
    u.Release(503, 0);
    EXPECT_EQ(u.Acquire(504, 1), 0);
    EXPECT_EQ(u.Acquire(0, 1), -1);
    EXPECT_EQ(u.Acquire(505, 0), -1);
}

TEST_F(VocalVariantTest, AnObjectNotLoadedYetIsKeptPending) {
    VocalBinding b{nullptr, nullptr, 0, -1, nullptr, 0};
    EXPECT_EQ(AI_LookupObjectData(&b, nullptr, 0), nullptr);
    EXPECT_EQ(b.pendingId, 0);
    EXPECT_EQ(AI_LookupObjectData(&b, nullptr, 812), nullptr);
    EXPECT_EQ(b.pendingId, 812);
    EXPECT_EQ(b.variant, -1);
    AI_ReleaseObjectData(&b);
    EXPECT_EQ(b.pendingId, 0);
}

class EnemyTurnTest : public enemytest::EnemyFixture {};

// The machine's last step was one tick (1/30 s); rates are degrees a tick.
TEST_F(EnemyTurnTest, TurningTakesTheShorterWayAndNeverOvershoots) {
    Instance* enemy = Enemy();
    Record(enemy)->stateMachine.lastUpdate = AiClock{AI_Clock.fraction, AI_Clock.whole - 1};
    struct Case {
        float from, to, rate, expected;  // degrees
    } cases[] = {
        {0, 90, 0, 0},       // a rate of 0 leaves it
        {0, 90, 10, 10},     // one step
        {0, 90, 500, 90},    // reaches it in one step, no further
        {10, 350, 5, 5},     // across 0, the shorter way
        {350, 20, 45, 20},
    };
    for (const Case& c : cases) {
        enemy->rotation.z = c.from * kMathPi / 180.0f;
        ENEMY_TurnTowardHeading(enemy, c.to * kMathPi / 180.0f, c.rate);
        const float got = MATH_WrapAngle2Pi(enemy->rotation.z) * 180.0f / kMathPi;
        EXPECT_NEAR(std::fmod(got + 360.0f, 360.0f), c.expected, 1e-3f) << c.from << " to " << c.to;
    }
}

}  // namespace
