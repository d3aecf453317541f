/*
 * Keeps the two AI clocks, which are reset and advanced together, and does their fixed-point
 * arithmetic.
 */
#include "ai/jobs/ai_clock.h"

#include "world/game_tracker.h"

AiClock AI_Clock{0, kAiClockStart};
AiClock AI_SecondClock{0, kAiClockStart};

void AiClock::Advance(float dt) {
    const uint32_t w = uint32_t(int64_t(dt));
    const uint32_t f = uint32_t(int64_t((dt - float(int64_t(dt))) * float(1 << 20)));
    const uint32_t sum = fraction + f;
    // Carries fraction overflow into whole ticks: 0.75 plus a dt of 1.5 adds 1 + 1 ticks and
    // leaves 0.25.
    whole += w + (sum >> 20);
    fraction = sum & 0xFFFFF;
}

float AiClock::Elapsed(const AiClock& other, float divisor) const {
    // Converting before subtracting gives a negative result for a later other, where unsigned
    // values would wrap.
    const double a = double(whole) + double(fraction) / double(1 << 20);
    const double b = double(other.whole) + double(other.fraction) / double(1 << 20);
    return float((a - b) / double(divisor));
}

void AI_ResetClocks() {
    AI_Clock = AiClock{0, kAiClockStart};
    AI_SecondClock = AiClock{0, kAiClockStart};
}

void AI_AdvanceClocks(float timeMult) {
    AI_Clock.Advance(timeMult);
    AI_SecondClock.Advance(timeMult);
}

float AI_FrameSeconds() {
    return g_gameTracker.timeMult / float(kAiTicksPerSecond);
}
