/*
 * Exercises the bookkeeping enemies share or carry: the limited table of enemy kinds with its
 * activity counters, the ring of recent attackers, the per-frame hit records, and the clamped
 * clock progress. Most cases fill a store past its limit and check which entries survive. Kinds
 * are told apart by object id, so the fixture makes bare objects with chosen ids.
 */
#include "ai/enemy/enemy_registries.h"

#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/instance/instance_messages.h"

namespace {

class EnemyRegistriesTest : public enemytest::EnemyFixture {
protected:
    // An instance of a bare object with that id.
    Instance* OfKind(int32_t id) {
        objects.emplace_back(std::make_unique<ObjectData>());
        ObjectData* o = objects.back().get();
        o->objectId = id;
        o->classIndex = -1;
        o->flags2 = kObjectNoAnimations;
        Instance* i = INSTANCE_Alloc();
        INSTANCE_InitFromObject(i, o, 0, 0);
        return i;
    }
    // Held by pointer so that each object's address, already given to an instance, stays the same
    // when the vector grows.
    std::vector<std::unique_ptr<ObjectData>> objects;
};

TEST_F(EnemyRegistriesTest, TenKindsAreCountedAndAnEleventhIsNot) {
    std::vector<Instance*> kinds;
    // Ids start at 1, so kinds[2] has id 3 and kinds[10] is the eleventh kind, which finds the
    // table full.
    for (int32_t id = 1; id <= 11; ++id) kinds.push_back(OfKind(id));
    for (Instance* k : kinds) ENEMY_RegisterKind(k);
    Instance* second = OfKind(3);
    ENEMY_RegisterKind(second);

    int32_t count = -5;
    AiClock stamp{};
    AI_Clock = AiClock{7, 2000};
    ENEMY_BeginKindActivityA(kinds[10]);
    EXPECT_FALSE(ENEMY_GetKindActivityA(&count, &stamp, kinds[10]));
    EXPECT_EQ(count, -5) << "a failed query writes nothing";
    ENEMY_BeginKindActivityA(kinds[2]);
    ENEMY_BeginKindActivityA(second);
    ENEMY_BeginKindActivityB(kinds[2]);
    ENEMY_EndKindActivityB(kinds[2]);
    ENEMY_EndKindActivityB(kinds[2]);  // not below 0
    ASSERT_TRUE(ENEMY_GetKindActivityA(&count, &stamp, kinds[2]));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(stamp, (AiClock{7, 2000}));
    ASSERT_TRUE(ENEMY_GetKindActivityB(&count, &stamp, kinds[2]));
    EXPECT_EQ(count, 0);

    // Two live enemies of kind 3: the first leaving keeps the entry, the
    // second frees it, and the eleventh kind now finds room.
    ENEMY_UnregisterKind(kinds[2]);
    EXPECT_TRUE(ENEMY_GetKindActivityA(&count, &stamp, second));
    ENEMY_UnregisterKind(second);
    EXPECT_FALSE(ENEMY_GetKindActivityA(&count, &stamp, second));
    // Takes the entry kind 3 gave up; its count is 0, so the 2 reached by kind 3 is not carried
    // over.
    ENEMY_RegisterKind(kinds[10]);
    EXPECT_TRUE(ENEMY_GetKindActivityA(&count, &stamp, kinds[10]));
    EXPECT_EQ(count, 0);
    // Kind 3 comes back with fresh counters.
    ENEMY_UnregisterKind(kinds[0]);
    ENEMY_RegisterKind(second);
    ASSERT_TRUE(ENEMY_GetKindActivityA(&count, &stamp, second));
    EXPECT_EQ(count, 0);
    AI_ResetClocks();
}

TEST_F(EnemyRegistriesTest, AFifthAttackerOverwritesTheOldest) {
    AttackerRing ring{};
    std::vector<Instance*> attackers;
    for (int32_t i = 0; i < 5; ++i) attackers.push_back(OfKind(40 + i));
    ENEMY_RememberAttacker(&ring, nullptr);
    EXPECT_EQ(ring.next, 0) << "nothing for null";
    for (Instance* a : attackers) ENEMY_RememberAttacker(&ring, a);
    EXPECT_FALSE(ENEMY_IsRecentAttacker(&ring, attackers[0]));
    for (int32_t i = 1; i < 5; ++i) EXPECT_TRUE(ENEMY_IsRecentAttacker(&ring, attackers[size_t(i)])) << i;
    // A removed attacker is no longer remembered, nor is the next instance
    // that takes its record.
    INSTANCE_Remove(attackers[4], 0, 1);
    EXPECT_FALSE(ENEMY_IsRecentAttacker(&ring, attackers[4]));
    Instance* next = OfKind(50);
    EXPECT_FALSE(ENEMY_IsRecentAttacker(&ring, next));
    ENEMY_ClearAttackerRing(&ring);
    EXPECT_FALSE(ENEMY_IsRecentAttacker(&ring, attackers[1]));
}

TEST_F(EnemyRegistriesTest, HitRecordsLiveForOneClockValueAndHoldNine) {
    Instance* enemy = Enemy();
    RagdollImpulseModule& m = Record(enemy)->ragdoll;
    AI_Clock = AiClock{0, 1500};
    m.AddImpulse(Vector(1, 0, 0), Vector(2, 0, 0));
    m.AddHitPoint(Vector(3, 0, 0), 400.0f, 1.0f);
    AI_Clock.Advance(1.0f);
    for (int32_t i = 0; i < 12; ++i) m.AddImpulse(Vector(float(i), 0, 0), Vector(0, 0, 0));
    // The first nine of the twelve are kept, x from 0 to 8, and the last three are dropped. Slot 0
    // holds x = 0 rather than the earlier impulse's 1, so the clock change emptied the list first.
    EXPECT_EQ(m.impulseCount, 9);
    EXPECT_EQ(m.impulseStarts[0].x, 0.0f);
    EXPECT_EQ(m.impulseStarts[8].x, 8.0f);
    EXPECT_EQ(m.hitCount, 0) << "the earlier frame's hit point is gone";
    AI_ResetClocks();
}

TEST_F(EnemyRegistriesTest, ClockProgressIsClampedToTheWindow) {
    const AiClock start{0, 1000}, end{0, 1030};
    struct Case {
        AiClock t;
        float expected;
    };
    const Case cases[] = {
        {{0, 990}, 0.0f}, {{0, 1000}, 0.0f}, {{0, 1015}, 0.5f}, {{1u << 19, 1006}, 6.5f / 30.0f},
        {{0, 1030}, 1.0f}, {{0, 2000}, 1.0f},
    };
    // Progress is (t - start) / (end - start): 1015 gives 15 / 30 = 0.5. The first clock member is
    // a fraction in units of 1 / 2^20, so 1 << 19 adds half a tick and 1006 becomes 6.5 / 30.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(AI_ClockProgress(c.t, start, end), c.expected) << c.t.whole;
    // An empty window would divide by zero, so it acts as a step: 0 before the start, 1 from it
    // on.
    EXPECT_EQ(AI_ClockProgress({0, 999}, start, start), 0.0f);
    EXPECT_EQ(AI_ClockProgress({0, 1000}, start, start), 1.0f);
}

}  // namespace
