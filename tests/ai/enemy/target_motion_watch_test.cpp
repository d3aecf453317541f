// The target motion watch on scripted paths: no target, a target swinging
// left and right before and after the first 2000 ms, and an exact strafe
// past a still enemy with and without the enemy keeping pace.
#include "ai/enemy/target_motion_watch.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"

namespace {

using namespace enemytest;

class MotionWatchTest : public EnemyFixture {
protected:
    MotionWatchTest() {
        AI_Clock = AiClock{0, kAiClockStart};
        enemy = Enemy();
        enemy->position = Vector(0.0f, 0.0f, 0.0f);
        r = Record(enemy);
        r->motionWatch.ResetHistory();
    }
    void Target(const Vector& at) {
        target = Enemy();
        target->position = at;
        PerceptionTarget* slot = r->perception.AddTarget(target);
        ASSERT_NE(slot, nullptr);
        slot->flags |= kTargetSensed | kTargetHostile | kTargetSeen;
        slot->lastSeen = AI_Clock;
        slot->point = at;
    }
    // One run per step: the target and the enemy move by their steps, the
    // game clock by 33 ms; answers the flags after the last run.
    uint32_t Run(int32_t runs, int32_t startMs, const std::vector<Vector>& targetSteps, const Vector& ownStep) {
        g_gameTracker.gameTimeMs = startMs;
        for (int32_t i = 0; i < runs; ++i) {
            if (target) {
                const Vector& s = targetSteps[size_t(i) % targetSteps.size()];
                target->position = Vector(target->position.x + s.x, target->position.y + s.y, target->position.z, 0.0f);
            }
            enemy->position = Vector(enemy->position.x + ownStep.x, enemy->position.y + ownStep.y, 0.0f, 0.0f);
            ENEMY_RunTargetMotionWatch(&r->motionWatch);
            g_gameTracker.gameTimeMs += 33;
        }
        return r->motionWatch.flags & kWatchRecomputed;
    }

    Instance* enemy;
    Instance* target = nullptr;
    EnemyRecord* r;
};

TEST_F(MotionWatchTest, WithoutATargetNothingIsReportedAndTheMeterStays) {
    r->motionWatch.meter = 0.5f;
    r->motionWatch.flags = kWatchRecomputed;
    EXPECT_EQ(Run(3, 10000, {}, Vector(5.0f, 0.0f, 0.0f)), 0u);
    EXPECT_EQ(r->motionWatch.targetIndex, -1);
    EXPECT_EQ(r->motionWatch.meter, 0.5f);
}

// Stepping 20 right, then 20 left, 600 in front: the averaged sideways speed
// turns every run, so each run is a swing; only after 2000 ms of game time
// does the watch call it swinging.
TEST_F(MotionWatchTest, SwingingIsNeverReportedBeforeTwoSeconds) {
    Target(Vector(0.0f, -600.0f, 0.0f));
    const std::vector<Vector> steps = {Vector(20.0f, 0.0f, 0.0f), Vector(-20.0f, 0.0f, 0.0f)};
    EXPECT_FALSE(Run(40, 100, steps, Vector(0.0f, 0.0f, 0.0f)) & kWatchSwinging);
    EXPECT_TRUE(Run(6, 10000, steps, Vector(0.0f, 0.0f, 0.0f)) & kWatchSwinging);
}

// The target crosses in front from x = -200 at 20 a run; on the eleventh
// run it stands straight ahead, moving exactly sideways at 20. The flags
// follow from that hand geometry: lateral speed 20 (over the threshold of
// 10), to the enemy's left when it runs +x facing -y.
TEST_F(MotionWatchTest, AnExactStrafe) {
    struct Case {
        float distance, ownStep, stepX;
        uint32_t flags;
    };
    const Case cases[] = {
        {600.0f, 0.0f, 20.0f, kWatchStrafeLeft | kWatchCloseStrafe | kWatchClose},
        {600.0f, 0.0f, -20.0f, kWatchStrafeRight | kWatchCloseStrafe | kWatchClose},
        // 1500 away it is not close.
        {1500.0f, 0.0f, 20.0f, kWatchStrafeLeft},
        // An enemy keeping a fifth of its pace makes it no longer fast: the
        // relative sideways speed 16 still strafes.
        {600.0f, 4.0f, 20.0f, kWatchStrafeLeft | kWatchClose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " " << c.ownStep << " " << c.stepX);
        enemy = Enemy();
        r = Record(enemy);
        enemy->position = Vector(-10.0f * c.ownStep, 0.0f, 0.0f);
        r->motionWatch.ResetHistory();
        // Marked just now: the target has not left its mark long enough.
        r->motionWatch.markTime = 10000;
        Target(Vector(c.stepX > 0 ? -200.0f : 200.0f, -c.distance, 0.0f));
        target->position.x -= c.stepX;  // the first run steps onto the start
        EXPECT_EQ(Run(11, 10000, {Vector(c.stepX, 0.0f, 0.0f)}, Vector(c.ownStep, 0.0f, 0.0f)), c.flags);
        EXPECT_EQ(target->position.x, 0.0f);
        EXPECT_EQ(r->motionWatch.targetVelocity.x, c.stepX);
    }
}

TEST(MotionWatchHelpers, AveragesAndExtremesOverARing) {
    // A ring of 4 whose newest sample is at index 1: 3 -> 0 -> 1 in order.
    const Vector ring[4] = {Vector(10, 0, 0), Vector(10, 30, 0), Vector(0, 0, 7), Vector(0, 0, 0)};
    EXPECT_FLOAT_EQ(AI_AverageStepLength(ring, 4, 1, 2), (10.0f + 30.0f) / 2.0f);
    // Three steps back from index 1 wraps to index 2; its z is ignored.
    EXPECT_FLOAT_EQ(AI_AverageStepLength(ring, 4, 1, 3), (10.0f + 30.0f + 0.0f) / 3.0f);
    const Vector v = AI_AverageVelocity(ring, 4, 1, 2);
    EXPECT_EQ(v.x, 5.0f);
    EXPECT_EQ(v.y, 15.0f);
    const float a = 1, b = 2, c = 2;
    EXPECT_EQ(AI_MinOfThree(&a, &b, &c), &a);
    EXPECT_EQ(AI_MaxOfThree(&a, &b, &c), &b) << "equal highs: the middle one";
    EXPECT_EQ(AI_MaxOfThree(&c, &a, &b), &b) << "a is not above b";
}

}  // namespace
