// Groups of enemies (joining, the full group, the full table, the lone
// leader, the token's expiry, the leader's reach), the intro's group and
// behaviour flags, the dropped-object table's eviction rule, and what the
// carry and item jobs do with their objects.
#include "ai/enemy/enemy_groups.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/enemy/carried_objects.h"
#include "ai/enemy/enemy_intro.h"
#include "tests/ai/enemy/enemy_test_kit.h"

namespace {

using namespace enemytest;

std::vector<std::pair<Instance*, uint32_t>> g_posted;

uint64_t Heard(Instance* instance, uint32_t code, uint32_t) {
    g_posted.emplace_back(instance, code);
    return 0;
}

class EnemyGroupsTest : public EnemyFixture {
protected:
    EnemyGroupsTest() {
        AI_CreateEnemyGroups();
        AI_CreateDroppedObjectTable();
        AI_Clock = AiClock{0, kAiClockStart};
        g_posted.clear();
    }
    ~EnemyGroupsTest() override {
        AI_DestroyDroppedObjectTable();
        AI_DestroyEnemyGroups();
    }
    EnemyGroupJob* Job(Instance* i) { return &Record(i)->group; }
    using EnemyFixture::Record;
    // An enemy whose tuning gives its groups a join radius.
    Instance* WithRadius(float radius) {
        Instance* e = Enemy();
        TuningRecord* t = kit.Record(0);
        kit.Sub(t, 176, radius);
        Record(e)->chain.current = t;
        return e;
    }
};

TEST_F(EnemyGroupsTest, AFullGroupTurnsAFifthMemberAway) {
    Instance* leader = Enemy();
    ASSERT_TRUE(ENEMY_JoinNearestGroup(Job(leader)));
    std::vector<Instance*> followers;
    for (int32_t i = 0; i < 4; ++i) followers.push_back(Enemy());
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(ENEMY_JoinLeaderGroup(Job(followers[i]), leader)) << i;
    EXPECT_FALSE(ENEMY_JoinLeaderGroup(Job(followers[3]), leader));
    EXPECT_EQ(Job(followers[3])->group, -1);
    EXPECT_EQ(ENEMY_GetGroupLeader(Job(followers[2])), leader);
    // The leader leaving hands the lead to the next in join order.
    ENEMY_LeaveGroup(Job(leader));
    EXPECT_EQ(ENEMY_GetGroupLeader(Job(followers[2])), followers[0]);
    EXPECT_EQ(ENEMY_GetGroupLeader(Job(leader)), nullptr);
}

TEST_F(EnemyGroupsTest, TheTwentyFifthFounderGetsNoGroup) {
    for (int32_t i = 0; i < kEnemyGroups; ++i) {
        Instance* e = Enemy();
        ASSERT_TRUE(ENEMY_JoinLeaderGroup(Job(e), e)) << i;
        EXPECT_EQ(Job(e)->group, i);
    }
    Instance* late = Enemy();
    EXPECT_FALSE(ENEMY_JoinLeaderGroup(Job(late), late));
    EXPECT_EQ(Job(late)->group, -1);
}

// A follower of a leader outside any group founds one alone; the leader
// stays outside it.
TEST_F(EnemyGroupsTest, ALoneLeaderStaysOutsideItsFollowersGroup) {
    Instance* leader = Enemy();
    Instance* follower = Enemy();
    ASSERT_TRUE(ENEMY_JoinLeaderGroup(Job(follower), leader));
    EXPECT_EQ(ENEMY_GetGroupLeader(Job(follower)), follower);
    EXPECT_EQ(Job(leader)->group, -1);
    EXPECT_EQ(g_enemyGroups->groups[Job(follower)->group].count, 1);
}

// Taken at T, the token is held for 120 s: still taken at T + 120 s, free
// the first fraction of a tick later; its holder never sees it taken.
TEST_F(EnemyGroupsTest, TheTokenExpiresJustPastTwoMinutes) {
    Instance* a = Enemy();
    Instance* b = Enemy();
    ASSERT_TRUE(ENEMY_JoinNearestGroup(Job(a)));
    ASSERT_TRUE(ENEMY_JoinLeaderGroup(Job(b), a));
    EXPECT_FALSE(ENEMY_IsGroupTokenTaken(Job(b), b));
    ENEMY_TakeGroupToken(Job(a), a);
    const AiClock taken = AI_Clock;
    struct Case {
        uint32_t ticks, fraction;
        bool takenForB;
    };
    const Case cases[] = {{0, 0, true}, {120 * 30, 0, true}, {120 * 30, 1, false}, {120 * 30 + 1, 0, false}};
    for (const Case& c : cases) {
        AI_Clock = AiClock{c.fraction, taken.whole + c.ticks};
        EXPECT_EQ(ENEMY_IsGroupTokenTaken(Job(b), b), c.takenForB) << c.ticks << "+" << c.fraction;
        EXPECT_FALSE(ENEMY_IsGroupTokenTaken(Job(a), a));
    }
    // Leaving frees the token the leaver held.
    AI_Clock = taken;
    ENEMY_LeaveGroup(Job(a));
    EXPECT_FALSE(ENEMY_IsGroupTokenTaken(Job(b), b));
}

// The nearest group within its founder's radius (500 here) takes the
// newcomer; the leader's reach is the radius across and 320 up or down,
// and anything while the group has one member.
TEST_F(EnemyGroupsTest, JoiningTheNearestAndTheLeadersReach) {
    Instance* a = WithRadius(500.0f);
    a->position = Vector(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(ENEMY_JoinNearestGroup(Job(a)));
    EXPECT_TRUE(ENEMY_IsNearGroupLeader(Job(a), Vector(9000.0f, 0.0f, 9000.0f)));
    Instance* far = WithRadius(0.5f);
    far->position = Vector(300.0f, 400.0f, 0.0f);  // 500 away: not below the radius
    ASSERT_TRUE(ENEMY_JoinNearestGroup(Job(far)));
    EXPECT_NE(Job(far)->group, Job(a)->group);
    Instance* near = Enemy();
    near->position = Vector(300.0f, 399.0f, 0.0f);
    ASSERT_TRUE(ENEMY_JoinNearestGroup(Job(near)));
    EXPECT_EQ(Job(near)->group, Job(a)->group);
    struct Case {
        Vector point;
        bool near;
    };
    const Case cases[] = {
        {{0, 499, 319}, true}, {{0, 499, 320}, false}, {{0, 500, 0}, false}, {{300, 399, -319}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(ENEMY_IsNearGroupLeader(Job(near), c.point), c.near) << c.point.y << " " << c.point.z;
}

// The intro's flags: 31 sets the drop flag, 21 clears it after; 28 keeps
// the enemy out of every group even with a leader; a leader present joins.
TEST_F(EnemyGroupsTest, IntroFlagsAndTheLeaderItNames) {
    Instance* leader = INSTANCE_Alloc();
    INSTANCE_InitFromObject(leader, &object, 0, 4321);
    records.emplace_back(std::make_unique<EnemyRecord>(leader), leader);
    leader->classData = records.back().first.get();
    ASSERT_TRUE(ENEMY_JoinNearestGroup(Job(leader)));
    static int16_t s_leaderId;
    s_leaderId = 4321;
    static int16_t s_missingId;
    s_missingId = 999;
    struct Case {
        uint32_t bits;
        const int16_t* leaderId;
        uint32_t flagsSet, flagsClear;
        bool grouped;
    };
    const Case cases[] = {
        {1u << 31, nullptr, kEnemyDropsCarried, 0, true},
        {(1u << 31) | (1u << 21), nullptr, 0, kEnemyDropsCarried, true},
        {(1u << 29) | (1u << 20), nullptr, 0x80 | 0x10000000, kEnemyDropsCarried, true},
        {1u << 28, &s_leaderId, 0, 0, false},
        {0, &s_leaderId, 0, 0, true},
        {0, &s_missingId, 0, 0, false},  // not in any unit: no group, no waiting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bits);
        Instance* e = Enemy();
        static EnemyIntroBlock s_block;
        s_block = EnemyIntroBlock{};
        s_block.behaviourFlags = c.bits;
        s_block.leaderIntroId = const_cast<int16_t*>(c.leaderId);
        ENEMY_ApplyIntroBlock(e, &s_block);
        EnemyRecord* r = Record(e);
        EXPECT_EQ(r->flags & c.flagsSet, c.flagsSet);
        EXPECT_EQ(r->flags & c.flagsClear, 0u);
        EXPECT_EQ(r->group.group >= 0, c.grouped);
        EXPECT_FALSE(r->group.Queued());
        if (c.leaderId == &s_leaderId && c.grouped) EXPECT_EQ(ENEMY_GetGroupLeader(&r->group), leader);
        ENEMY_LeaveGroup(&r->group);
    }
}

// Twenty dropped objects fill the table; a twenty-first evicts (kills) the
// oldest, but never one dropped at the current clock: when all are that
// young the newcomer is refused.
TEST_F(EnemyGroupsTest, TheDroppedObjectTableEvictsTheOldest) {
    std::vector<Instance*> drops;
    for (int32_t i = 0; i < kDroppedObjects + 2; ++i) {
        drops.push_back(Enemy());
        drops.back()->messageHandler = Heard;
    }
    for (int32_t i = 0; i < kDroppedObjects; ++i) {
        // Slots 0 and 1 at the same older tick, the rest one tick later.
        AI_Clock = AiClock{0, kAiClockStart + (i < 2 ? 0u : 1u)};
        ASSERT_TRUE(AI_AddToObjectTable(drops[size_t(i)]));
    }
    EXPECT_TRUE(AI_AddToObjectTable(drops[5])) << "already in the table";
    // At the later tick, only the two older ones may go: the first of them.
    EXPECT_TRUE(AI_AddToObjectTable(drops[20]));
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0], std::make_pair(drops[0], uint32_t(0x40017)));
    // Drop 1 died meanwhile (its serial moved on): its slot is simply free.
    drops[1]->serial += 1000;
    EXPECT_TRUE(AI_AddToObjectTable(drops[21]));
    EXPECT_EQ(g_posted.size(), 1u);
    // Now every slot holds a drop of the current tick: the newcomer is refused.
    Instance* last = Enemy();
    EXPECT_FALSE(AI_AddToObjectTable(last));
    // Removal frees a slot.
    AI_RemoveFromObjectTable(drops[7]);
    EXPECT_TRUE(AI_AddToObjectTable(last));
    EXPECT_EQ(g_posted.size(), 1u);
}

// A carry job whose object type is not loaded gets nothing and stays queued
// to try again at its next turn.
TEST_F(EnemyGroupsTest, ACarryJobWhoseBirthFailsStaysQueued) {
    Instance* e = Enemy();
    CarryJob* job = &Record(e)->carry[0];
    ENEMY_InitCarryJob(job, 30000, 12, 1.0f);
    ASSERT_TRUE(job->Queued());
    ENEMY_RunCarryJob(job);
    ENEMY_RunCarryJob(job);
    EXPECT_TRUE(job->Queued());
    EXPECT_EQ(INSTANCE_RefGet(&job->child), nullptr);
    EXPECT_EQ(job->objectType, 30000);
}

// Letting go of what the enemy holds. Its drop roll (record flag 0x40)
// decides only the carried object: failed, it is killed. The item goes to
// the dropped-object table whatever the roll and is let go of (an item that
// is not a pickup is detached, not killed); at teardown (forced) the item,
// though entered, is marked dead and the carried object killed.
TEST_F(EnemyGroupsTest, TheDropRollDecidesTheCarriedObjectOnlyAndTheItemAlwaysGoesToTheTable) {
    struct Case {
        const char* what;
        bool rollWon;
        bool forced;
        uint32_t carriedHears;  // 0x40017 kill, 0x800008 drop
        bool carriedInTable;
        bool itemDead;
    };
    const Case cases[] = {
        {"drop roll failed", false, false, 0x40017, false, false},
        {"drop roll won", true, false, 0x800008, true, false},
        {"teardown", true, true, 0x40017, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_posted.clear();
        Instance* e = Enemy();
        EnemyRecord* r = Record(e);
        if (c.rollWon) r->flags |= kEnemyDropsCarried;
        Instance* carried = Enemy();
        Instance* item = Enemy();
        carried->messageHandler = item->messageHandler = Heard;
        INSTANCE_RefSet(&r->carry[0].child, carried);
        r->carry[0].objectType = 81;
        INSTANCE_RefSet(&r->item.child, item);
        r->item.objectType = 82;
        item->flags |= INSTANCE_FLAG_HIDDEN;
        ENEMY_ReleaseCarriedObject(&r->carry[0], c.forced);
        ENEMY_ReleaseItem(&r->item, c.forced);
        ASSERT_EQ(g_posted.size(), 1u) << "the item hears nothing";
        EXPECT_EQ(g_posted[0], std::make_pair(carried, c.carriedHears));
        bool carriedInTable = false, itemInTable = false;
        for (const InstanceRef& slot : g_droppedObjects->slots) {
            carriedInTable |= slot.instance == carried;
            itemInTable |= slot.instance == item;
        }
        EXPECT_EQ(carriedInTable, c.carriedInTable);
        EXPECT_TRUE(itemInTable);
        EXPECT_EQ((item->flags & INSTANCE_FLAG_DEAD) != 0, c.itemDead);
        EXPECT_FALSE(item->flags & INSTANCE_FLAG_HIDDEN);
        // The carry job is idle again; the item job keeps its type, so it is
        // not armed a second time.
        EXPECT_EQ(INSTANCE_RefGet(&r->carry[0].child), nullptr);
        EXPECT_EQ(r->carry[0].objectType, -1);
        EXPECT_EQ(INSTANCE_RefGet(&r->item.child), nullptr);
        EXPECT_EQ(r->item.objectType, 82);
        AI_RemoveFromObjectTable(carried);
        AI_RemoveFromObjectTable(item);
    }
}

}  // namespace
