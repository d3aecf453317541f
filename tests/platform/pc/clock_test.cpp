#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc/clock.h"

namespace {

uint64_t s_nowNs;

uint64_t FakeClock() {
    return s_nowNs;
}

class ClockTest : public testing::Test {
protected:
    void SetUp() override {
        PC_SetClockSource(FakeClock);
        s_nowNs = 0;
    }
    void TearDown() override { PC_SetClockSource(nullptr); }

    // Starts the clock at a raw time and returns the monotonic time there.
    static uint64_t StartAt(uint64_t ns) {
        s_nowNs = ns;
        PC_StartClock();
        return PC_GetTimeUs();
    }
};

TEST_F(ClockTest, MonotonicTimeAddsOnlyForwardSteps) {
    struct Step {
        int64_t rawUs;        // raw reading relative to the start
        uint64_t expectedUs;  // monotonic time relative to the start
    };
    const Step steps[] = {
        {1000, 1000},   // forward
        {1000, 1000},   // no change
        {400, 1000},    // backward: ignored
        {600, 1200},    // forward again counts from the last reading, not the highest
        {-5000, 1200},  // far back
        {-4000, 2200},
    };
    const uint64_t startNs = 7'000'000'000;
    const uint64_t base = StartAt(startNs);
    for (const Step& step : steps) {
        s_nowNs = startNs + step.rawUs * 1000;
        EXPECT_EQ(PC_GetTimeUs() - base, step.expectedUs) << "raw " << step.rawUs;
    }
}

TEST_F(ClockTest, KeepsCountingAfterHoursAndYears) {
    const uint64_t hour = 3'600'000'000'000ull;
    for (uint64_t startNs : {5 * hour, 1000 * hour, 200 * 8766 * hour}) {
        const uint64_t base = StartAt(startNs);
        s_nowNs = startNs + 1'500'000;
        EXPECT_EQ(PC_GetTimeUs() - base, 1500u) << startNs;
        EXPECT_EQ(PC_ReadClockUs(), (startNs + 1'500'000) / 1000);
    }
}

// Steps shorter than a microsecond add up: the raw time is converted as a
// whole, never step by step.
TEST_F(ClockTest, SubMicrosecondStepsDoNotDrift) {
    const uint64_t base = StartAt(1'000'000'000);
    for (int i = 0; i < 1000; ++i) {
        s_nowNs += 1500;
        PC_GetTimeUs();
    }
    EXPECT_EQ(PC_GetTimeUs() - base, 1500u);
}

TEST_F(ClockTest, ElapsedAndMilliseconds) {
    const uint64_t base = StartAt(2'000'000'000);
    s_nowNs += 2'999'999;
    EXPECT_EQ(PC_GetElapsedUs(base), 2999u);
    EXPECT_EQ(PC_GetTimeMs(), (base + 2999) / 1000);
    s_nowNs += 1;
    EXPECT_EQ(PC_GetTimeMs(), (base + 3000) / 1000);
}

}  // namespace
