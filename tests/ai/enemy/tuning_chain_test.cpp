/*
 * Checks how an enemy's tuning record is looked up and chosen, and what a choice changes. Lookup
 * climbs from a record through its parents. Selection takes a set number, picks a listed record or
 * the default, and rolls health, carried drop and count from the sub-records it finds; reselection
 * instead scores the listed records against the enemy's present state and keeps the set number.
 * The tests build records in the kit, install them with List, and only then select or reselect,
 * reading the outcome from the enemy's chain.
 */
#include "ai/enemy/tuning_chain.h"

#include <limits>

#include "world/instance/instance_messages.h"

#include "tests/ai/enemy/enemy_test_kit.h"

namespace {

using enemytest::EnemyFixture;
using enemytest::RandModel;

class TuningChainTest : public EnemyFixture {};

TEST_F(TuningChainTest, ASubRecordIsInheritedFromTheNearestParentThatHasIt) {
    TuningRecord* grand = kit.Record(0);
    TuningRecord* parent = kit.Record(0, grand);
    TuningRecord* child = kit.Record(0, parent);
    // The slot numbers are byte offsets, which the kit turns into slot indices. The checks compare
    // addresses, so the stored values 1 to 5 serve only as labels.
    const int32_t* fromGrand = kit.Sub(grand, 60, int32_t(1));
    const int32_t* fromParent = kit.Sub(parent, 60, int32_t(2));
    const int32_t* own = kit.Sub(child, 144, int32_t(3));
    const int32_t* last = kit.Sub(grand, 260, int32_t(4));
    kit.Sub(grand, 24, int32_t(5));

    // The child has nothing at 60, so the search climbs one level and stops at the parent,
    // although the grandparent has a record there too.
    EXPECT_EQ(ENEMY_FindTuning060(child), reinterpret_cast<const uint8_t*>(fromParent));
    EXPECT_EQ(ENEMY_FindTuning060(grand), reinterpret_cast<const uint8_t*>(fromGrand));
    EXPECT_EQ(ENEMY_FindTuning144(child), reinterpret_cast<const uint8_t*>(own));
    // The search goes upward only: what the child holds at 144 is not visible from its parent.
    EXPECT_EQ(ENEMY_FindTuning144(parent), nullptr);
    EXPECT_EQ(ENEMY_FindTuning260(child), reinterpret_cast<const uint8_t*>(last));
    EXPECT_EQ(ENEMY_FindTuning236(child), nullptr);
    EXPECT_EQ(ENEMY_FindTuning064(nullptr), nullptr);
    // Neighbouring slots are not confused: +64 is not +60.
    EXPECT_EQ(ENEMY_FindTuning064(child), nullptr);
}

TEST_F(TuningChainTest, SelectingASetTakesTheFirstEnabledPlainRecordElseTheDefault) {
    TuningRecord* base = kit.Record(0);
    TuningRecord* disabled = kit.Record(3);
    disabled->flags = kTuningDisabled;
    TuningRecord* timer = kit.Record(3);
    timer->flags = kTuningTimerSense;
    TuningRecord* three = kit.Record(3);
    TuningRecord* threeAgain = kit.Record(3);
    TuningRecord* fallback = kit.Record(0);
    // The disabled and timer records stand before the plain one of set 3, so ignoring either flag
    // would pick the wrong record. The second plain one would show up a search that kept the last
    // match.
    kit.List({base, disabled, timer, three, threeAgain}, fallback);
    Instance* enemy = Enemy();
    EnemyRecord* r = Record(enemy);

    struct Case {
        int32_t asked;
        int32_t setAfter;
        TuningRecord* current;
    };
    const Case cases[] = {
        {3, 3, three},
        {0, 0, base},
        {9, -1, fallback},  // unknown: the default, and the set is marked unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ENEMY_SetAttributeSet(&r->chain, enemy, c.asked, true);
        EXPECT_EQ(r->chain.setId, c.setAfter);
        EXPECT_EQ(r->chain.current, c.current);
    }
    // Set 0 with no plain record of it: the default, and 0 stays 0.
    kit.List({disabled, three}, fallback);
    ENEMY_SetAttributeSet(&r->chain, enemy, 0, true);
    EXPECT_EQ(r->chain.setId, 0);
    EXPECT_EQ(r->chain.current, fallback);
    // The same set again without force changes nothing.
    r->chain.current = three;
    // The record placed in current is a marker: a selection that really ran for set 0 would put
    // the default back.
    ENEMY_SetAttributeSet(&r->chain, enemy, 0, false);
    EXPECT_EQ(r->chain.current, three);
}

TEST_F(TuningChainTest, ATimerRecordWinsOnlyByReselection) {
    TuningRecord* plain = kit.Record(1);
    plain->conditions = kTuningCondSetId;
    TuningRecord* timer = kit.Record(1);
    timer->flags = kTuningTimerSense;
    timer->conditions = kTuningCondSetId | kTuningCondTimer;
    TuningRecord* fallback = kit.Record(0);
    kit.List({plain, timer}, fallback);
    Instance* enemy = Enemy();
    EnemyRecord* r = Record(enemy);
    ENEMY_SetAttributeSet(&r->chain, enemy, 1, true);
    EXPECT_EQ(r->chain.current, plain);

    // While the clock is before the timer the sense bit holds: score 3 beats
    // the plain record's 2.
    r->tactical.tuningTimer = AI_Clock;
    r->tactical.tuningTimer.AddSeconds(5);
    // A score starts at 1 and gains 1 for each condition that holds, so the timer record gets 1 +
    // 1 + 1 = 3 here.
    ENEMY_ReselectTuningRecord(&r->chain, enemy);
    EXPECT_EQ(r->chain.current, timer);
    EXPECT_EQ(r->chain.setId, 1) << "reselection keeps the set";
    // From the timer on the condition is the inverse: the timer record fails.
    r->tactical.tuningTimer = AI_Clock;
    // Equal times already count as reached. One failed condition rules a record out whatever else
    // holds, so the plain record wins with its 2.
    ENEMY_ReselectTuningRecord(&r->chain, enemy);
    EXPECT_EQ(r->chain.current, plain);
}

TEST_F(TuningChainTest, ReselectionScoresConditionsAndBreaksTiesTowardTheDefault) {
    struct Case {
        const char* what;
        int32_t setId;
        float health;
        std::vector<uint32_t> conditions;  // per list record (set ids 1, 2, ...)
        int32_t defaultConditions;         // -1: the default is not in the list
        int32_t expected;                  // index in the list, -1 the default
    };
    // In the first case both listed records score 1 and the default scores 2, yet the first listed
    // one stays: the default takes a tie only when its score equals the tied one. In the second,
    // set 2 is asked, so the records score 1 and 1 + 1 = 2 and index 1 wins. In the last, set 7
    // matches neither, both score 0, and the default is taken without needing a score of its own.
    const Case cases[] = {
        {"no conditions: all score 1, first kept, default not scoring the same", 0, 60.0f,
         {0, 0}, -2, 0},
        {"set-id condition scores 2", 2, 60.0f, {0, kTuningCondSetId}, -2, 1},
        {"range condition fails out of range", 0, 60.0f, {0, kTuningCondRange}, -2, 0},
        {"range condition adds one in range", 0, 40.0f, {0, kTuningCondRange}, -2, 1},
        {"a tie with the default scoring the same picks the default", 0, 60.0f, {0, 0}, 0, -1},
        {"no tie: the default's score does not matter", 2, 60.0f, {0, kTuningCondSetId}, 0, 1},
        {"nothing above 0: the default", 7, 60.0f, {kTuningCondSetId, kTuningCondSetId}, -2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list and default installed by the previous case point at freed records from here
        // until List runs again, so nothing may select in between.
        kit.records.clear();
        std::vector<TuningRecord*> list;
        for (size_t i = 0; i < c.conditions.size(); ++i) {
            // Set ids start at 1, which leaves set 0 to the default alone.
            TuningRecord* rec = kit.Record(int32_t(i + 1));
            rec->conditions = c.conditions[i];
            rec->rangeLow = 0.0f;
            rec->rangeHigh = 50.0f;  // "wounded": health up to 50
            list.push_back(rec);
        }
        TuningRecord* fallback = kit.Record(0);
        // -2: the default scores 2 while set 0 is asked, else 0.
        if (c.defaultConditions == -2) fallback->conditions = kTuningCondSetId;
        // With 0 the default has no conditions and scores 1, which lets it equal two unconditioned
        // records.
        if (c.defaultConditions >= 0) fallback->conditions = uint32_t(c.defaultConditions);
        kit.List(list, fallback);
        Instance* enemy = Enemy();
        EnemyRecord* r = Record(enemy);
        // Written directly, because selecting a set would also roll the health that the range
        // condition reads.
        r->chain.setId = c.setId;
        r->health = c.health;
        ENEMY_ReselectTuningRecord(&r->chain, enemy);
        EXPECT_EQ(r->chain.current, c.expected < 0 ? fallback : list[size_t(c.expected)]);
    }
}

TEST_F(TuningChainTest, ANaNHealthIsOutOfEveryRange) {
    TuningRecord* ranged = kit.Record(0);
    ranged->conditions = kTuningCondRange;
    ranged->rangeLow = -1e30f;
    ranged->rangeHigh = 1e30f;
    kit.List({ranged}, kit.Record(0));
    Instance* enemy = Enemy();
    Record(enemy)->health = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so even limits this wide do not contain it and the record
    // scores 0. With health 0 the same record scores 1 + 1 = 2, which shows that the range alone
    // ruled it out.
    EXPECT_EQ(ENEMY_ScoreTuningRecord(&Record(enemy)->chain, enemy, ranged), 0);
    Record(enemy)->health = 0.0f;
    EXPECT_EQ(ENEMY_ScoreTuningRecord(&Record(enemy)->chain, enemy, ranged), 2);
}

TEST_F(TuningChainTest, SelectionDrawsOnlyForTheSubRecordsThatExist) {
    struct Case {
        const char* what;
        int32_t type;
        bool force, value, carried, count;
    };
    const Case cases[] = {
        {"all three", 6, true, true, true, true},
        {"value only", 6, false, true, false, false},
        {"carried and count", 6, false, false, true, true},
        {"type 5 keeps its value unless forced", 5, false, true, true, true},
        {"type 9 keeps its value unless forced", 9, false, true, false, false},
        {"type 9 forced rolls it", 9, true, true, false, false},
        {"none", 6, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit.records.clear();
        kit.data.objectType = c.type;
        TuningRecord* rec = kit.Record(4);
        if (c.value) kit.Sub(rec, 48, TuningRolledValue{100.0f, 20});
        if (c.carried) kit.Sub(rec, 24, TuningCarried{50, {0, 0}, {0, 0}, 0.0f});
        if (c.count) kit.Sub(rec, 256, TuningRolledCount{.maximum = 5.0f, .minimum = 2.0f});
        kit.List({rec}, rec);
        Instance* enemy = Enemy();
        EnemyRecord* r = Record(enemy);
        // 7 is neither a possible roll (80 to 100) nor the 1 given without a rolled value, so a
        // kept health can be told apart.
        r->health = 7.0f;

        g_randSeed = 4242;
        RandModel model{4242};
        // The new chain does not hold set 4 yet, so selection runs even in the cases without
        // force.
        ENEMY_SetAttributeSet(&r->chain, enemy, 4, c.force);
        const bool rolls = c.force || (c.type != 5 && c.type != 9);
        float health = 7.0f;
        // The remainder is 0 to 20 and is taken off 100. The model must draw in the order the
        // selection does: health, then the drop, then the count. A kept health or a missing
        // sub-record uses no draw.
        if (rolls) health = c.value ? 100.0f - float(model.Next() % 21) : 1.0f;
        EXPECT_EQ(r->health, health);
        bool drops = false;
        // The 50 is a percentage: draws of 0 to 49 out of 0 to 99 set the drop flag.
        if (c.carried) drops = model.Next() % 100 < 50;
        EXPECT_EQ((r->flags & kEnemyDropsCarried) != 0, drops);
        float count = 1.0f;
        // The range 2 to 5 has 5 - 2 + 1 = 4 outcomes, hence the remainder by 4 plus the minimum.
        if (c.count) count = float(model.Next() % 4 + 2);  // 2 to 5
        EXPECT_EQ(r->tactical.rolledCount, count);
        EXPECT_EQ(g_randSeed, model.seed) << "draws made beyond the sub-records";
    }
}

TEST_F(TuningChainTest, ACountWithoutMinimumRollsTheMaximum) {
    TuningRecord* rec = kit.Record(0);
    // A minimum of 0 means there is no range to draw from, not a range of 0 to 6.
    kit.Sub(rec, 256, TuningRolledCount{.maximum = 6.0f, .minimum = 0.0f});
    kit.List({rec}, rec);
    Instance* enemy = Enemy();
    for (uint32_t seed : {1u, 99u, 123456u}) {
        g_randSeed = seed;
        // Force is needed because the later seeds ask for the set the chain already holds, which
        // would otherwise change nothing.
        ENEMY_SetAttributeSet(&Record(enemy)->chain, enemy, 0, true);
        EXPECT_EQ(Record(enemy)->tactical.rolledCount, 6.0f);
    }
}

TEST_F(TuningChainTest, TheCarriedObjectConditionFollowsTheFirstCarryJob) {
    TuningRecord* with = kit.Record(0);
    kit.Sub(with, 24, TuningCarried{0, {31, 0}, {0, 0}, 0.0f});
    TuningRecord* without = kit.Record(0);
    kit.List({with, without}, without);
    Instance* enemy = Enemy();
    CarryJob& job = Record(enemy)->carry[0];
    struct Case {
        int32_t pending;
        bool withHolds, withoutHolds;
    };
    // With -1 nothing is carried, which suits only the record without a carried sub-record. Type
    // 31 suits only the record that names it, and 12 suits neither, since having no sub-record
    // demands empty hands.
    const Case cases[] = {{-1, false, true}, {31, true, false}, {12, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        job.objectType = c.pending;
        EXPECT_EQ(ENEMY_TestCarriedObject(enemy, with), c.withHolds);
        EXPECT_EQ(ENEMY_TestCarriedObject(enemy, without), c.withoutHolds);
    }
    // A live child decides by its object id.
    ObjectData childObject{};
    childObject.objectId = 31;
    childObject.classIndex = -1;
    childObject.flags2 = kObjectNoAnimations;
    Instance* child = INSTANCE_Alloc();
    INSTANCE_InitFromObject(child, &childObject, 0, 0);
    INSTANCE_RefSet(&job.child, child);
    // A job type of -1 on its own would fail the first record, so the true answer below must come
    // from the child.
    job.objectType = -1;
    EXPECT_TRUE(ENEMY_TestCarriedObject(enemy, with));
    EXPECT_FALSE(ENEMY_TestCarriedObject(enemy, without));
    // The id is read through the child's object data at each test, so changing it here is enough
    // to break the match.
    childObject.objectId = 32;
    EXPECT_FALSE(ENEMY_TestCarriedObject(enemy, with));
}

}  // namespace
