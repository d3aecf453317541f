/*
 * Drives the per-frame roll of an enemy's condition bits and reads the two masks it leaves in the
 * tactical module. Each frame moves the AI clock on first and rolls second, so a roll is judged
 * against the new time. Alongside the masks, the tests watch the next-roll clocks and the seed of
 * the shared generator, which shows how many draws were made.
 */
#include "ai/behaviour/condition_bits.h"

#include "tests/ai/enemy/enemy_test_kit.h"

namespace {

class ConditionBitsTest : public enemytest::EnemyFixture {
protected:
    ConditionBitsTest() {
        AI_ResetClocks();
        record = kit.Record(0);
        kit.List({record}, record);
        enemy = Enemy();
        Record(enemy)->chain.current = record;
        m = &Record(enemy)->tactical;
        // Both kinds of hold end at now, so neither blocks a slot until a test moves one of them
        // ahead.
        m->holdClock = AI_Clock;
        for (AiClock& c : AI_GlobalCategoryClocks) c = AI_Clock;
        g_randSeed = 7;
    }
    // With chanceB left at -1 the second mask has no chance of its own and follows the first.
    ConditionSource Source(int16_t chance, int16_t period, int16_t chanceB = -1, int16_t periodB = 0) {
        ConditionSource c{};
        c.chanceA = chance;
        c.periodA = period;
        c.chanceB = chanceB;
        c.periodB = periodB;
        return c;
    }
    void Frame() {
        AI_AdvanceClocks(1.0f);
        ENEMY_RollConditionBits(m, enemy);
    }
    bool Bit(int32_t mask, int32_t slot) const { return (m->conditionMasks[mask] >> slot) & 1; }

    TuningRecord* record;
    Instance* enemy;
    TacticalModule* m;
};

// Slot 1 (the +128 source) rolls every second: at the first frame (its
// roll is due from the start), then whenever the clock, 1000 ticks at level
// start, reaches a multiple of 30 ticks: frames 20, 50 and 80.
TEST_F(ConditionBitsTest, ABitIsRedrawnAtItsPeriodFromTheSharedGenerator) {
    kit.Sub(record, 128, Source(5000, 1));
    enemytest::RandModel rand{7};
    const int32_t rollFrames[] = {1, 20, 50, 80};
    bool expected = false;
    size_t next = 0;
    for (int32_t frame = 1; frame <= 100; ++frame) {
        Frame();
        if (next < std::size(rollFrames) && rollFrames[next] == frame) {
            expected = rand.Next() % 10000 < 5000;
            ++next;
        }
        ASSERT_EQ(Bit(0, 1), expected) << frame;
        ASSERT_EQ(Bit(1, 1), expected) << "the second mask copies the first";
        // Checked on every frame, this also proves that no draw happens between rolls and that one
        // draw serves both masks.
        ASSERT_EQ(g_randSeed, rand.seed) << frame;
    }
}

TEST_F(ConditionBitsTest, ChancesAtTheEndsAlwaysOrNeverSetTheBit) {
    struct Case {
        int16_t chance;
        bool set;
    } cases[] = {{10000, true}, {12000, true}, {0, false}, {-5, false}};
    for (const Case& c : cases) {
        kit.Sub(record, 128, Source(c.chance, 1));
        // Makes the slot due at once, so the new chance applies from the case's first frame
        // instead of after the rest of the previous period.
        m->nextRolls[1][0] = AI_Clock;
        for (int32_t frame = 0; frame < 70; ++frame) {
            Frame();
            ASSERT_EQ(Bit(0, 1), c.set) << c.chance << " at " << frame;
        }
    }
}

TEST_F(ConditionBitsTest, AMissingSourcePinsTheSlotAndAHeldCategoryForcesItOff) {
    kit.Sub(record, 128, Source(10000, 1));
    // The bit starts set in both masks, so finding it clear means that the roll cleared it.
    m->conditionMasks[0] = m->conditionMasks[1] = 1u << 2;  // slot 2 has no source
    Frame();
    EXPECT_FALSE(Bit(0, 2));
    EXPECT_FALSE(Bit(1, 2));
    EXPECT_EQ(m->nextRolls[2][0], AI_Clock);
    EXPECT_TRUE(Bit(0, 1));
    // Another enemy's action holds slot 1 off for everyone.
    AI_Clock.PlusSeconds(&AI_GlobalCategoryClocks[1], 2);
    // The slot's chance is 10000, so only the category hold can turn it off here.
    Frame();
    EXPECT_FALSE(Bit(0, 1));
    EXPECT_EQ(m->nextRolls[1][0], AI_Clock);
    // The enemy's own hold keeps every slot off.
    AI_GlobalCategoryClocks[1] = AI_Clock;
    // The category hold was lifted just before, which leaves the enemy's own hold as the only
    // cause of an empty mask.
    AI_Clock.PlusSeconds(&m->holdClock, 1);
    Frame();
    EXPECT_EQ(m->conditionMasks[0], 0u);
}

TEST_F(ConditionBitsTest, ALongPauseTakesOneDrawAndLandsWithinAPeriod) {
    kit.Sub(record, 128, Source(5000, 2));
    Frame();
    const uint32_t seed = g_randSeed;
    // At 60 ticks a period, 10000 ticks skip more than 166 rolls, yet only one may be drawn.
    AI_AdvanceClocks(10000.0f);
    ENEMY_RollConditionBits(m, enemy);
    enemytest::RandModel rand{seed};
    rand.Next();
    EXPECT_EQ(g_randSeed, rand.seed);
    EXPECT_TRUE(m->nextRolls[1][0].IsAfter(AI_Clock));
    EXPECT_LE(m->nextRolls[1][0].whole - AI_Clock.whole, 60u);
}

TEST_F(ConditionBitsTest, SlotTenEchoesIntoFourteenAndFifteenOnBothMasks) {
    const ConditionSource ten = Source(10000, 1, 10000, 1);
    // Slot 10 takes its source from this raw pointer, not from the tuning record, so the local
    // must outlive the frame that reads it.
    m->slot10Source = reinterpret_cast<const uint8_t*>(&ten);
    Frame();
    for (int32_t mask = 0; mask < 2; ++mask)
        for (int32_t slot : {10, 14, 15}) EXPECT_TRUE(Bit(mask, slot)) << mask << " " << slot;
    m->slot10Source = nullptr;
    Frame();
    EXPECT_EQ(m->conditionMasks[0], 0u);
}

}  // namespace
