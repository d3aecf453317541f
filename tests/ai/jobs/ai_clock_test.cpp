#include "ai/jobs/ai_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(AiClockTest, AdvanceCarriesTheFractionIntoWholeTicks) {
    // 0.75 = 3/4 of 2^20 = 786432; 0.75 + 0.5 = 1.25: one whole, 2^18 left.
    AiClock c{0, 1000};
    c.Advance(0.75f);
    EXPECT_EQ(c, (AiClock{786432, 1000}));
    c.Advance(0.5f);
    EXPECT_EQ(c, (AiClock{262144, 1001}));
    c.Advance(2.25f);
    EXPECT_EQ(c, (AiClock{524288, 1003}));
    // A frame factor of 1/3 is not exact in binary: the fraction truncates.
    AiClock third{0, 0};
    third.Advance(1.0f / 3.0f);
    EXPECT_EQ(third.whole, 0u);
    EXPECT_EQ(third.fraction, uint32_t(double(1.0f / 3.0f) * 1048576.0));
}

TEST(AiClockTest, ComparisonsAreWholeTicksFirstThenTheFraction) {
    struct Case {
        AiClock a, b;
        bool after, before, reached;
    };
    const Case cases[] = {
        {{0, 1000}, {0, 1000}, false, false, true},
        {{1, 1000}, {0, 1000}, true, false, true},
        {{0, 1000}, {0xFFFFF, 999}, true, false, true},
        {{0xFFFFF, 999}, {0, 1000}, false, true, false},
        // Unsigned: a large whole count is later, not negative.
        {{0, 0x80000000u}, {0, 1}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.whole << "." << c.a.fraction << " vs " << c.b.whole << "."
                                        << c.b.fraction);
        EXPECT_EQ(c.a.IsAfter(c.b), c.after);
        EXPECT_EQ(c.a.IsBefore(c.b), c.before);
        EXPECT_EQ(c.a.HasReached(c.b), c.reached);
    }
}

TEST(AiClockTest, SecondsAreThirtyTicks) {
    AiClock start{12345, 1000};
    AiClock later;
    later.SetPlusSeconds(start, 2);
    EXPECT_EQ(later, (AiClock{12345, 1060}));
    AiClock out;
    EXPECT_EQ(start.PlusSeconds(&out, -1), (AiClock{12345, 970}));
    later.AddTicks(5);
    EXPECT_EQ(later.whole, 1065u);
    // 65 ticks and no fraction between them.
    EXPECT_FLOAT_EQ(later.Elapsed(start, 1.0f), 65.0f);
    EXPECT_FLOAT_EQ(later.ElapsedSeconds(start), 65.0f / 30.0f);
    EXPECT_FLOAT_EQ(start.Elapsed(later, 5.0f), -13.0f);
}

TEST(AiClockTest, ElapsedKeepsTheFractionAtLargeTickCounts) {
    // 4e9 ticks: a float of the sum alone could not hold a quarter tick.
    const AiClock a{1u << 18, 4000000000u};
    const AiClock b{0, 4000000000u};
    EXPECT_FLOAT_EQ(a.Elapsed(b, 1.0f), 0.25f);
}

}  // namespace
