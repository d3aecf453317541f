/*
 * Builds enemies from a small two-record tuning set and takes them through creation, queries,
 * processing and teardown, checking the enemy record, the instance's flags and the globals around
 * it. The constructor fills the kit before a test creates anything, and a test changes the kit's
 * data or the object before it calls Create, so that the new enemy is built from the change.
 * Create files its instances in a list that the destructor destroys; a test that tears one down
 * itself also takes it off that list. The scheduler, focus count, music variables and call
 * recorder are global and outlive a single enemy.
 */
#include "ai/enemy/enemy_class.h"

#include "ai/ai_frame.h"
#include "ai/enemy/tuning_chain.h"
#include "audio/music_variables.h"
#include "core/trace/call_record.h"
#include "player/targets/aim_point.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"

namespace {

class EnemyClassTest : public enemytest::EnemyFixture {
protected:
    EnemyClassTest() {
        base = kit.Record(0);
        // A spread of 0 leaves nothing to roll, so health starts at exactly 100 and can be
        // compared for equality.
        kit.Sub(base, 48, TuningRolledValue{100.0f, 0});
        wounded = kit.Record(1, base);
        // This record inherits from base and applies in the range 0 to 50: the starting health of
        // 100 leaves base current, while 40 selects this one.
        wounded->conditions = kTuningCondRange;
        wounded->rangeLow = 0.0f;
        wounded->rangeHigh = 50.0f;
        // List order gives the numbers in the log: base is tuning 0, wounded tuning 1.
        kit.List({base, wounded}, base);
        // Static, since the object refers to the name long after the constructor has returned.
        static char name[] = "grunt";
        object.name = name;
    }
    ~EnemyClassTest() override {
        // This destructor runs before the base fixture's, so the enemies go while the kit and
        // object they were built from still exist.
        for (Instance* i : created) ENEMY_Destroy(i);
        g_gameTracker.playerInstance = nullptr;
    }
    Instance* Create(Vector at = Vector(0, 0, 0)) {
        Instance* i = INSTANCE_Alloc();
        INSTANCE_InitFromObject(i, &object, 0, 0);
        // The position is set before the class set-up runs, so the set-up finds the instance where
        // the test wants it.
        i->position = at;
        ENEMY_FamilyInit(i, &g_gameTracker);
        created.push_back(i);
        return i;
    }
    TuningRecord* base;
    TuningRecord* wounded;
    std::vector<Instance*> created;
};

TEST_F(EnemyClassTest, CreationBuildsTheRecordAndTeardownTakesItAway) {
    // Capturing starts before Create, or the "created" line checked at the end would be lost.
    testing::internal::CaptureStderr();
    Instance* enemy = Create();
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->health, 100.0f);
    EXPECT_EQ(r->chain.current, base);
    EXPECT_EQ(enemy->flags & INSTANCE_FLAG_CLASS_INIT, INSTANCE_FLAG_CLASS_INIT);
    EXPECT_EQ(enemy->flags2 & 0x108u, 0x108u);
    EXPECT_EQ(r->tactical.holdClock, (AiClock{0, 1000})) << "no hold time in the data";
    EXPECT_EQ(ENEMY_FamilyQuery(enemy, 1), 0x200u);
    EXPECT_EQ(ENEMY_FamilyQuery(enemy, 2), 0u);

    // Wounded: reselection takes the second record.
    r->health = 40.0f;
    // Writing the health changes nothing by itself; the record is reselected when queue 0 runs.
    g_aiScheduler->queues[0].Run(g_aiScheduler->budgets[0]);
    EXPECT_EQ(r->chain.current, wounded);
    EXPECT_EQ(r->chain.setId, 0);

    // The same entry point builds and tears down: with this flag set, FamilyInit removes the
    // record.
    enemy->flags |= INSTANCE_FLAG_DEINIT;
    ENEMY_FamilyInit(enemy, &g_gameTracker);
    // Already torn down, so the destructor must not destroy it again.
    created.clear();
    EXPECT_EQ(enemy->classData, nullptr);
    EXPECT_EQ(ENEMY_FamilyQuery(enemy, 1), 0u);
    // Running the queues once more must leave them empty: no entry for the removed enemy may stay
    // behind.
    for (int32_t q = 0; q < kAiQueueCount; ++q) {
        g_aiScheduler->queues[q].Run(g_aiScheduler->budgets[q]);
        EXPECT_EQ(g_aiScheduler->queues[q].end, 0) << q;
    }
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Enemy grunt: created (type 5, set 0, tuning 0)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Enemy grunt: tuning 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Enemy grunt: removed\n"), std::string::npos) << out;
}

// Her focus marks the enemy and counts it; a marked enemy that goes away
// gives its count back, an unmarked one or a spent count changes nothing.
TEST_F(EnemyClassTest, TeardownGivesBackTheFocusMarkOnce) {
    struct Case {
        const char* what;
        bool marked;
        uint8_t count;
        uint8_t countAfter, flagAfter;
    };
    // With two marks, giving one back leaves 1 and the flag stays set; giving back the last one
    // clears the flag as well. A count of 0 is not lowered further.
    const Case cases[] = {
        {"the last mark", true, 1, 0, 0},
        {"one of two", true, 2, 1, 1},
        {"not marked", false, 1, 1, 1},
        {"a spent count", true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* enemy = Create();
        if (c.marked) enemy->flags3 |= 0x100;
        g_playerFocusCount = c.count;
        g_playerFocusFlag = 1;
        enemy->flags |= INSTANCE_FLAG_DEINIT;
        ENEMY_FamilyInit(enemy, &g_gameTracker);
        created.pop_back();
        EXPECT_EQ(g_playerFocusCount, c.countAfter);
        EXPECT_EQ(g_playerFocusFlag, c.flagAfter);
        // The mark bit goes together with the count: a marked enemy that finds the count at 0
        // keeps its bit.
        EXPECT_EQ(enemy->flags3 & 0x100, c.marked && c.count > 0 ? 0u : (c.marked ? 0x100u : 0u));
    }
    PLAYER_ResetFocusMarks();
}

TEST_F(EnemyClassTest, BadDataLeavesTheInstanceWithoutARecord) {
    struct Case {
        const char* what;
        uint32_t tag;
        int8_t count;
    };
    const Case cases[] = {{"wrong tag", 0xDAF00001, 2}, {"no tuning records", kEnemyDataTag, 0},
                          {"negative count", kEnemyDataTag, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit.data.tag = c.tag;
        kit.data.tuningCount = c.count;
        Instance* enemy = Create();
        EXPECT_EQ(ENEMY_GetRecord(enemy), nullptr);
        EXPECT_EQ(ENEMY_FamilyQuery(enemy, 1), 0u);
        EXPECT_EQ(ENEMY_FamilyMessage(enemy, 5, 0), 0u);
        // Nothing is compared after this call; it passes by returning although there is no record.
        ENEMY_FamilyProcess(enemy, &g_gameTracker);
    }
    object.dataBlock = nullptr;
    EXPECT_EQ(ENEMY_GetRecord(Create()), nullptr);
}

TEST_F(EnemyClassTest, PerTypeSetUp) {
    struct Case {
        int32_t type;
        int16_t ragdollSelector;
        int32_t kind;
        bool noRagdoll;
    };
    // Types 8 to 12 get kinds 0 to 4, the type minus 8, and types 5 and 6 get -1. For type 5 the
    // selector decides: 0 turns the ragdoll off, 1 leaves it on.
    const Case cases[] = {{5, 0, -1, true}, {5, 1, -1, false}, {8, 0, 0, true},  {9, 0, 1, true},
                          {10, 0, 2, false}, {11, 0, 3, false}, {12, 0, 4, false}, {6, 0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        kit.data.objectType = c.type;
        kit.data.ragdollSelector = c.ragdollSelector;
        EnemyRecord* r = ENEMY_GetRecord(Create());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->variant.kind, c.kind);
        EXPECT_EQ((r->anim.flags & kAnimNoRagdoll) != 0, c.noRagdoll);
    }
}

// Only the type-10 enemy starts its soft body, and stops it first thing at
// teardown.
TEST_F(EnemyClassTest, ATypeTenEnemyRunsItsSoftBodyWhileItLives) {
    // The recorder lambda captures nothing, so it reaches the local list through this static
    // pointer.
    static std::vector<std::string>* s_calls;
    std::vector<std::string> calls;
    s_calls = &calls;
    g_callRecorder = [](const char* line) {
        const std::string text(line);
        if (text.rfind("FX_", 0) == 0) s_calls->push_back(text);
    };
    for (int32_t type : {5, 10}) {
        SCOPED_TRACE(type);
        calls.clear();
        kit.data.objectType = type;
        Instance* enemy = Create();
        const std::vector<std::string> started = type == 10 ? std::vector<std::string>{"FX_StartSoftBodyPart 0"}
                                                            : std::vector<std::string>{};
        EXPECT_EQ(calls, started);
        calls.clear();
        ENEMY_Destroy(enemy);
        created.pop_back();
        const std::vector<std::string> stopped = type == 10 ? std::vector<std::string>{"FX_StopSoftBodyPart 0"}
                                                            : std::vector<std::string>{};
        EXPECT_EQ(calls, stopped);
    }
    // Cleared before `calls` goes out of scope, or a later recorded call would write through a
    // dangling pointer.
    g_callRecorder = nullptr;
}

TEST_F(EnemyClassTest, TheHoldClockStartsAfterTheDataHoldTime) {
    kit.data.holdSeconds = 4;
    EnemyRecord* r = ENEMY_GetRecord(Create());
    // Four seconds at 30 ticks each put the clock at 1120 instead of 1000.
    EXPECT_EQ(r->tactical.holdClock, (AiClock{0, 1000 + 4 * 30}));
}

TEST_F(EnemyClassTest, AnEnemyBelowTheKillPlaneIsRemoved) {
    struct Case {
        float z;
        bool removed;
    };
    // The comparison is strict: an enemy at exactly -100000 stays, and half a unit lower it is
    // removed.
    const Case cases[] = {{-100000.0f, false}, {-100000.5f, true}, {-99999.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        Instance* enemy = Create(Vector(0, 0, c.z));
        ENEMY_FamilyProcess(enemy, &g_gameTracker);
        EXPECT_EQ((enemy->flags & INSTANCE_FLAG_DEAD) != 0, c.removed);
    }
}

TEST_F(EnemyClassTest, TheMusicHearsHowManyCharactersAreNearAndHowNear) {
    object.flags |= kObjectCharacter;
    ObjectData playerObject = object;
    // The player is a character too, but without the enemy bit, so the first case can expect a
    // count of 0.
    playerObject.flags2 &= ~kObjectEnemy;
    Instance* player = INSTANCE_Alloc();
    INSTANCE_InitFromObject(player, &playerObject, 0, 0);
    g_gameTracker.playerInstance = player;
    // In the third case the nearest enemy is 5000 away in the plane, its height of 9000 ignored:
    // 5000 x 0.00625 = 31.25, cut to 31. At 40799 the product is just under 255 and is cut to 254.
    struct Case {
        std::vector<Vector> enemies;
        int32_t count, nearest;
    };
    // 52 is the planar distance x 0.00625, 255 from 40800 on.
    const Case cases[] = {
        {{}, 0, 255},
        {{Vector(1600, 0, 0)}, 1, 10},
        {{Vector(3000, 4000, 9000), Vector(40800, 0, 0)}, 2, 31},
        {{Vector(40800, 0, 0)}, 1, 255},
        {{Vector(0, 40799, 0)}, 1, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // The previous case's enemies are removed first, or they would be counted again.
        for (Instance* i : created) ENEMY_Destroy(i), INSTANCE_Remove(i, 0, 1);
        created.clear();
        for (const Vector& at : c.enemies) Create(at);
        AI_UpdateEnemyStats();
        EXPECT_EQ(MUSIC_GetVariable(50), c.count);
        EXPECT_EQ(MUSIC_GetVariable(52), c.nearest);
        EXPECT_EQ(MUSIC_GetVariable(51), 0);
        EXPECT_EQ(MUSIC_GetVariable(55), 0);
    }
    // A hidden enemy is not counted.
    created.back()->flags |= INSTANCE_FLAG_HIDDEN;
    // The last case's enemy is still there, so hiding it takes the count from 1 to 0.
    AI_UpdateEnemyStats();
    EXPECT_EQ(MUSIC_GetVariable(50), 0);
}

}  // namespace
