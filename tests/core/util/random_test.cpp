/*
 * Tests two separate generators: RandomGenerator, which adds words of a 55-word ring, and
 * RAND_Next, which steps the single word g_randSeed. Expected values come from closed forms or
 * fixed numbers instead of the code under test. For the range functions, PrepareDraw works
 * backwards from a wanted draw to the seed that produces it, so the ends and the rounding points
 * can be tested exactly.
 */
#include <gtest/gtest.h>

#include "core/util/random.h"

namespace {

// ring[i] = seed * 16807^(55 - i) mod (2^31 - 1): the seeding recurrence in
// closed form.
uint32_t ReferenceRingEntry(uint32_t seed, int i) {
    // The product needs 64 bits, as a 32-bit value times 16807 overflows 32. For i = 55 no step
    // runs, so the last entry is the seed itself, not reduced.
    uint64_t value = seed;
    for (int step = i; step < 55; ++step) value = value * 16807u % 2147483647u;
    return uint32_t(value);
}

// The inverse of the shared generator's step, to place the seed where a draw
// gives a chosen value.
uint32_t SeedBefore(uint32_t seedAfter) {
    uint32_t inverse = 1103515245u;  // Newton's iteration: each pass doubles the correct low bits
    // An odd number is its own inverse in the low 3 bits, so the correct bits go 3, 6, 12, 24, 48
    // and five passes are enough for 32. Unsigned wrapping does the reduction modulo 2^32.
    for (int i = 0; i < 5; ++i) inverse *= 2u - 1103515245u * inverse;
    // The step multiplies and then adds 12345, so undoing it subtracts first.
    return (seedAfter - 12345u) * inverse;
}

// Makes the next RAND_Next return r.
void PrepareDraw(int32_t r) {
    // RAND_Next returns bits 16 to 30 of the new seed, so r must lie in 0 to 32767 to come back
    // unchanged.
    g_randSeed = SeedBefore(uint32_t(r) << 16);
}

TEST(RandomGenerator, SeedFillsRingAndIndices) {
    for (uint32_t seed : {12345u, 1u, 0x80000001u, 0xFFFFFFFFu}) {
        RandomGenerator generator;
        generator.Seed(seed);
        EXPECT_EQ(generator.j, int32_t(seed % 55 + 1)) << seed;
        // When the two remainders are equal, k has to be moved off j, so its plain formula does
        // not apply and only the difference is checked.
        if (seed % 55 != seed % 18) {
            EXPECT_EQ(generator.k, int32_t(seed % 18 + 1)) << seed;
        }
        EXPECT_NE(generator.k, generator.j) << seed;
        for (int i = 1; i <= 55; ++i) EXPECT_EQ(generator.ring[i], ReferenceRingEntry(seed, i)) << seed << " " << i;
    }
}

TEST(RandomGenerator, SeedsWhoseIndicesWouldMeetStillVary) {
    // seed mod 55 equals seed mod 18: both indices would start on one word.
    for (uint32_t seed : {1u, 7u, 11u, 1000u}) {
        RandomGenerator generator;
        generator.Seed(seed);
        // With both indices on one word, a draw would just double it. 2000 draws go round the ring
        // 36 times, enough to shift all 32 bits out and leave zeros.
        for (int i = 0; i < 2000; ++i) generator.Next();
        int zeros = 0;
        uint32_t seen = 0;
        for (int i = 0; i < 100; ++i) {
            const uint32_t v = generator.Next();
            zeros += v == 0;
            seen |= v;
        }
        EXPECT_LT(zeros, 3) << seed;
        EXPECT_EQ(seen, 0xFFFFFFFFu) << seed;  // every bit turns up somewhere
    }
}

TEST(RandomGenerator, FirstValuesFromSeed12345) {
    RandomGenerator generator;
    generator.Seed(12345);
    ASSERT_EQ(generator.j, 26);
    ASSERT_EQ(generator.k, 16);
    // These words are copied before drawing, since a draw overwrites one of them. The first draw
    // adds words 16 and 26, and the second adds 15 and 25 because both indices step down.
    const uint32_t ring15 = generator.ring[15], ring16 = generator.ring[16];
    const uint32_t ring25 = generator.ring[25], ring26 = generator.ring[26];
    EXPECT_EQ(ring16 + ring26, 1865271532u);
    EXPECT_EQ(ring15 + ring25, 652359418u);
    // Computed apart from this code, from the recurrences.
    const uint32_t expected[] = {1865271532u, 652359418u, 3448204038u, 1971568724u, 2630354705u, 2420653440u};
    for (uint32_t value : expected) EXPECT_EQ(generator.Next(), value);
}

TEST(RandomGenerator, IndicesWrapFrom1To55Separately) {
    RandomGenerator generator;
    generator.Seed(12345);
    generator.j = 1;
    generator.k = 2;
    const uint32_t first = generator.ring[2] + generator.ring[1];
    EXPECT_EQ(generator.Next(), first);
    EXPECT_EQ(generator.j, 55);
    EXPECT_EQ(generator.k, 1);
    // The sum is stored in the word k stood on, here ring[1]. The check takes that word by
    // reference, so it compares the value after the draw.
    EXPECT_EQ(generator.Next(), generator.ring[1]);
    EXPECT_EQ(generator.j, 54);
    EXPECT_EQ(generator.k, 55);
}

TEST(RandomGenerator, GlobalGeneratorSeededWith12345) {
    RandomGenerator reference;
    reference.Seed(12345);
    RAND_InitGlobalGenerator();
    EXPECT_EQ(g_randomGenerator.j, 26);
    EXPECT_EQ(g_randomGenerator.k, 16);
    EXPECT_EQ(g_randomGenerator.Next(), reference.Next());
}

TEST(Rand, SharedSequenceFromZero) {
    g_randSeed = 0;
    EXPECT_EQ(RAND_Next(), 0);
    EXPECT_EQ(g_randSeed, 12345u);
    // The new seed 3554416254 shifted right by 16 is 54236, and its low 15 bits are 21468.
    EXPECT_EQ(RAND_Next(), 21468);
    EXPECT_EQ(g_randSeed, 3554416254u);
    EXPECT_EQ(RAND_Next(), 9988);
}

TEST(Rand, FloatRangeReachesBothEnds) {
    struct Case {
        float a, b;
    };
    const Case cases[] = {{0.0f, 1.0f}, {-1.0f, 1.0f}, {2.5f, 7.25f}, {-100.0f, -3.0f}, {0.0f, 6.2831855f}};
    for (const Case& c : cases) {
        // The smallest draw must give exactly a and the largest exactly b, so both ends belong to
        // the range.
        PrepareDraw(0);
        EXPECT_EQ(RAND_FloatRange(c.a, c.b), c.a);
        PrepareDraw(32767);
        EXPECT_EQ(RAND_FloatRange(c.a, c.b), c.b);
        PrepareDraw(16384);
        const float middle = RAND_FloatRange(c.a, c.b);
        EXPECT_GT(middle, c.a);
        EXPECT_LT(middle, c.b);
    }
}

TEST(Rand, IntRangeStaysWithinBounds) {
    struct Case {
        int32_t a, b;
        int32_t r;
        int32_t expected;
    };
    // Results round to the nearest integer: in 0 to 1 a draw of 16383 lies just below a half and
    // gives 0, while 16384 gives 1. INT32_MAX becomes 2147483648 as a float, one more than int32_t
    // holds, so the wide ranges need their ends kept.
    const Case cases[] = {
        {0, 10, 0, 0},     {0, 10, 32767, 10},   {0, 10, 16383, 5},   {0, 1, 16383, 0},
        {0, 1, 16384, 1},  {3, 3, 20000, 3},     {-10, -5, 0, -10},   {-10, -5, 32767, -5},
        {-10, 10, 0, -10}, {-10, 10, 32767, 10}, {-10, 10, 16384, 0}, {-10, -5, 1, -10},
        // Ranges whose ends float cannot hold exactly stay inside them.
        {INT32_MIN, INT32_MAX, 32767, INT32_MAX}, {INT32_MIN, INT32_MAX, 0, INT32_MIN},
        {2147483000, INT32_MAX, 32767, INT32_MAX}, {INT32_MIN + 1, -2147483000, 0, INT32_MIN + 1},
    };
    for (const Case& c : cases) {
        PrepareDraw(c.r);
        EXPECT_EQ(RAND_IntRange(c.a, c.b), c.expected) << c.a << ".." << c.b << " r " << c.r;
    }
    // Every draw of a range below zero lands inside it.
    for (int32_t r = 0; r <= 32767; r += 7) {
        PrepareDraw(r);
        const int32_t value = RAND_IntRange(-10, -5);
        EXPECT_GE(value, -10) << r;
        EXPECT_LE(value, -5) << r;
    }
}

}  // namespace
