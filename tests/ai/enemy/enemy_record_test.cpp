/*
 * Checks which scheduler queues an enemy record's embedded jobs join, how they leave, and what the
 * record's parts hold once built. The fixture tests make enemies through the shared kit, then
 * compare job pointers with queue slots before and after a record is destroyed or a removal
 * routine runs. The variant tests need no fixture and create, query and release per-type data
 * directly. The clocks are globals, so the tests that set them reset them at the end.
 */
#include "ai/enemy/enemy_record.h"

#include "ai/enemy/type_variants.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/instance/instance_messages.h"

namespace {

// Adds two views of the scheduler to the kit's fixture: one queue's jobs in slot order, and
// whether any queue slot points into a given block of memory.
class EnemyRecordTest : public enemytest::EnemyFixture {
protected:
    // Every job in any queue slot.
    std::vector<AiJob*> Queued(int32_t q) {
        std::vector<AiJob*> jobs;
        const AiJobQueue& queue = g_aiScheduler->queues[q];
        // A removed job leaves a null slot below `end` until its queue closes up, so nulls are
        // skipped and gaps don't show in the result.
        for (int32_t i = 0; i < queue.end; ++i)
            if (queue.slots[i]) jobs.push_back(queue.slots[i]);
        return jobs;
    }
    bool InAnyQueue(const void* begin, size_t size) {
        for (int32_t q = 0; q < kAiQueueCount; ++q)
            for (AiJob* job : Queued(q)) {
                // Only addresses are compared and no job is dereferenced, so this also works for a
                // block whose record has already been destroyed.
                const auto* p = reinterpret_cast<const uint8_t*>(job);
                if (p >= static_cast<const uint8_t*>(begin) && p < static_cast<const uint8_t*>(begin) + size)
                    return true;
            }
        return false;
    }
};

TEST_F(EnemyRecordTest, ARecordQueuesItsJobsAndTakesThemAllAlongWhenDestroyed) {
    Instance* a = Enemy();
    EnemyRecord* ra = Record(a);
    struct Expect {
        int32_t queue;
        const AiJob* job;
    };
    const Expect expected[] = {
        {0, &ra->tuningRefresh}, {0, &ra->memoryJob}, {1, &ra->perception.job},
        {10, &ra->nav.job},      {3, &ra->motionWatch}, {8, &ra->proxyPose},      {11, &ra->membership},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(e.job->queue, &g_aiScheduler->queues[e.queue]) << e.queue;
    }
    // The comparison fixes the order too: the refresh sits ahead of the memory job, and queue 0
    // holds nothing else.
    EXPECT_EQ(Queued(0), (std::vector<AiJob*>{&ra->tuningRefresh, &ra->memoryJob}));
    EXPECT_FALSE(ra->tree.Queued()) << "the runner waits for a tree";
    EXPECT_FALSE(ra->follow.job.Queued()) << "the follow job waits for the enemy to be snapped to the ground";
    ra->follow.Activate();
    EXPECT_EQ(ra->follow.job.queue, &g_aiScheduler->queues[9]);
    EXPECT_FALSE(ra->carry[0].Queued());
    EXPECT_EQ(ra->carry[0].objectType, -1);
    EXPECT_FALSE(ra->group.Queued()) << "it waits for a leader only when the intro names one";
    EXPECT_EQ(ra->group.group, -1);

    // A second enemy, then the first goes in the middle of things: its
    // slots are emptied at once and the queues close up at their next run.
    Instance* b = Enemy();
    EnemyRecord* rb = Record(b);
    // Keeps the address before the erase ends the record's life. From then on `ra` must not be
    // read, and `block` is just the start of a range to search.
    void* block = ra;
    records.erase(records.begin());
    a->classData = nullptr;
    EXPECT_FALSE(InAnyQueue(block, sizeof(EnemyRecord)));
    AI_RunPreInstanceQueues();
    AI_RunPostPhysicsQueues();
    EXPECT_EQ(Queued(0), (std::vector<AiJob*>{&rb->tuningRefresh, &rb->memoryJob}));
    // With both records alive queue 0 held four jobs, this one in slot 2. The first record's two
    // slots were emptied, then closing up moved this job to slot 0, and its stored index has to
    // follow the move.
    EXPECT_EQ(rb->tuningRefresh.index, 0);
    EXPECT_EQ(Queued(10), std::vector<AiJob*>{&rb->nav.job});
    AI_RunPostInstanceQueueJobs();
    EXPECT_EQ(Queued(8), std::vector<AiJob*>{&rb->proxyPose});
    EXPECT_EQ(Queued(11), std::vector<AiJob*>{&rb->membership});
    EXPECT_EQ(Queued(3), std::vector<AiJob*>{&rb->motionWatch});
}

TEST_F(EnemyRecordTest, RemovalRoutinesTakeOutTheirJobs) {
    struct Case {
        const char* name;
        void (*remove)(Instance*);
        // The state expected after the call: true means the job is still queued, except for
        // thinkingFlag, which is the expected state of kEnemyThinkingRemoved. `perception` also
        // stands for the memory job, as the two leave together.
        bool follow, perception, thinkingFlag, proxyPose;
    };
    // The pose job goes with the movement jobs only: removing all keeps it.
    const Case cases[] = {
        {"core", ENEMY_RemoveCoreJobs, true, true, false, true},
        {"movement", ENEMY_RemoveMovementJobs, false, true, false, false},
        {"sensing", ENEMY_RemoveSensingJobs, false, false, false, false},
        {"thinking", ENEMY_RemoveThinkingJobs, true, false, true, true},
        {"all", ENEMY_RemoveAllJobs, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance* enemy = Enemy();
        EnemyRecord* r = Record(enemy);
        // A new record's follow job is not queued, so without this an expected false would pass
        // even if the routine removed nothing.
        r->follow.Activate();
        c.remove(enemy);
        EXPECT_FALSE(r->tuningRefresh.Queued());
        EXPECT_FALSE(r->nav.job.Queued());
        EXPECT_FALSE(r->membership.Queued());
        EXPECT_FALSE(r->motionWatch.Queued());
        EXPECT_EQ(r->proxyPose.Queued(), c.proxyPose);
        EXPECT_EQ(r->follow.job.Queued(), c.follow);
        EXPECT_EQ(r->perception.job.Queued(), c.perception);
        EXPECT_EQ(r->memoryJob.Queued(), c.perception);
        EXPECT_EQ((r->flags & kEnemyThinkingRemoved) != 0, c.thinkingFlag);
    }
    // Nothing for an instance without a record.
    Instance* plain = INSTANCE_Alloc();
    INSTANCE_InitFromObject(plain, &object, 0, 0);
    ENEMY_RemoveAllJobs(plain);
}

TEST_F(EnemyRecordTest, TheTacticalModuleStartsAtTheCurrentTime) {
    // Neither part is zero, so a field copied from the clock can be told from one left at zero.
    // The global hold is zeroed so that its move to the current time shows.
    AI_Clock = AiClock{5, 4321};
    AI_GlobalHoldUntil = AiClock{};
    Instance* enemy = Enemy();
    const TacticalModule& t = Record(enemy)->tactical;
    EXPECT_EQ(t.eventClocks[1][15], AI_Clock);
    EXPECT_EQ(t.markerTimer, AI_Clock);
    EXPECT_EQ(t.holdClock, (AiClock{0, 0})) << "the hold clock is long past";
    EXPECT_EQ(AI_GlobalHoldUntil, AI_Clock);
    EXPECT_EQ(AI_GlobalCategoryClocks[15], AI_Clock);
    EXPECT_EQ(t.heldMarkerId, -1);
    EXPECT_EQ(t.bestChoice.index, -1);
    EXPECT_EQ(t.bestChoice.point.x, 1e30f);
    EXPECT_EQ(t.rolledCount, 1.0f);
    EXPECT_EQ(t.targetQuery.ids[0], -1);
    EXPECT_FLOAT_EQ(t.targetQuery.angle, 2.0f * 3.14159265f);
    AI_ResetClocks();
}

TEST_F(EnemyRecordTest, TheNavAgentFacesWhereTheInstanceFaces) {
    struct Case {
        float heading;
        Vector forward;
    };
    // (0, -1, 0) turned about the vertical axis.
    const Case cases[] = {{0.0f, Vector(0, -1, 0)}, {1.5707964f, Vector(1, 0, 0)}, {3.1415927f, Vector(0, 1, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        Instance* enemy = INSTANCE_Alloc();
        INSTANCE_InitFromObject(enemy, &object, 0, 0);
        enemy->rotation = Vector(0.0f, 0.0f, c.heading);
        NavAgent agent(enemy);
        // Turning (0, -1, 0) by h gives (sin h, -cos h, 0), so a heading of pi/2 gives (1, 0, 0);
        // the tolerance absorbs float rounding of pi. x comes from entry 14 and y from entry 0, so
        // both entries must be filled.
        EXPECT_NEAR(agent.facing[14].x, c.forward.x, 1e-5f);
        EXPECT_NEAR(agent.facing[0].y, c.forward.y, 1e-5f);
        EXPECT_EQ(agent.job.queue, &g_aiScheduler->queues[10]);
        EXPECT_EQ(agent.bestDistances[0], 3.4028235e38f);
    }
}

TEST(EnemyTypeVariantTest, GettersAnswerOnlyTheirOwnKind) {
    using Create = void (*)(EnemyTypeVariant*);
    // The position is the kind number: type 8 is kind 0, up to type 12 as kind 4. `got` below must
    // keep the same order.
    const Create creators[] = {ENEMY_CreateType8Variant, ENEMY_CreateType9Variant, ENEMY_CreateType10Variant,
                               ENEMY_CreateType11Variant, ENEMY_CreateType12Variant};
    for (int32_t kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(kind);
        EnemyTypeVariant v;
        creators[kind](&v);
        EXPECT_EQ(v.kind, kind);
        const void* got[] = {ENEMY_GetType8Data(&v), ENEMY_GetType9Data(&v), ENEMY_GetType10Data(&v),
                             ENEMY_GetType11Data(&v), ENEMY_GetTypeVariant4(&v)};
        for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(got[k] != nullptr, k == kind) << k;
        ENEMY_ReleaseTypeVariant(&v);
        EXPECT_EQ(v.kind, -1);
        EXPECT_EQ(v.record, nullptr);
    }
    EnemyTypeVariant none;  // type 5 and others: no variant
    EXPECT_EQ(ENEMY_GetType10Data(&none), nullptr);
    EXPECT_EQ(ENEMY_GetType8Data(nullptr), nullptr);
}

TEST(EnemyTypeVariantTest, NewRecordsStartAtTheirDefaults) {
    // Set before the creators run, because type 11 copies the current time into its clocks. Type 9
    // still starts at {0, 1000}, not at 1234.
    AI_Clock = AiClock{3, 1234};
    EnemyTypeVariant v9, v10, v11, v12;
    ENEMY_CreateType9Variant(&v9);
    ENEMY_CreateType11Variant(&v11);
    ENEMY_CreateType12Variant(&v12);
    g_enemyType10Shared.stanceWord = 5;
    g_enemyType10Shared.turnFlag = 1;
    ENEMY_CreateType10Variant(&v10);
    const EnemyType9Data* d9 = ENEMY_GetType9Data(&v9);
    EXPECT_EQ(d9->cycleClock, (AiClock{0, 1000}));
    EXPECT_EQ(d9->count, 3);
    EXPECT_EQ(d9->actionCount, 0u);
    const EnemyType10Data* d10 = ENEMY_GetType10Data(&v10);
    EXPECT_EQ(d10->partnerFlag, 1);
    EXPECT_EQ(d10->playerTurnWord, 1u);
    EXPECT_EQ(INSTANCE_RefGet(&d10->partner), nullptr);
    EXPECT_EQ(g_enemyType10Shared.stanceWord, 0) << "a new type-10 enemy resets the shared state";
    EXPECT_EQ(g_enemyType10Shared.turnFlag, 0);
    EXPECT_EQ(g_enemyType10Shared.clock, (AiClock{0, 1000}));
    const EnemyType11Data* d11 = ENEMY_GetType11Data(&v11);
    for (const AiClock& c : d11->clocks) EXPECT_EQ(c, AI_Clock);
    EXPECT_EQ(d11->words6[1], 0u);
    const EnemyType12Data* d12 = ENEMY_GetTypeVariant4(&v12);
    EXPECT_EQ(d12->first, 10);
    EXPECT_EQ(d12->two, 2);
    EXPECT_EQ(d12->one, 1);
    EXPECT_EQ(d12->two2, 2);
    EXPECT_EQ(d12->lastEdge, 0);
    for (EnemyTypeVariant* v : {&v9, &v10, &v11, &v12}) ENEMY_ReleaseTypeVariant(v);
    AI_ResetClocks();
}

}  // namespace
