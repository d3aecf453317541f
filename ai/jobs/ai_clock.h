#pragma once
#include <cstdint>

// The time base of every AI timer: whole ticks of 1/30 s with a 20-bit
// fraction. Level start sets the clocks to 1000 ticks, so that timers may
// hold times a little before the current one without wrapping. Seconds keep
// their meaning through the operations that take them (30 ticks each).
constexpr uint32_t kAiTicksPerSecond = 30;
constexpr uint32_t kAiClockStart = 1000;

struct AiClock {
    uint32_t fraction;  // units of 2^-20 tick; only the low 20 bits are used
    uint32_t whole;     // ticks

    void AddTicks(int32_t n) { whole += uint32_t(n); }
    void AddSeconds(int32_t n) { whole += uint32_t(n) * kAiTicksPerSecond; }
    // dt in ticks (the frame factor); a negative dt is not expected.
    void Advance(float dt);
    // (this - other) in ticks, over the divisor; computed exactly in double.
    float Elapsed(const AiClock& other, float divisor) const;
    float ElapsedSeconds(const AiClock& other) const { return Elapsed(other, float(kAiTicksPerSecond)); }
    bool IsAfter(const AiClock& other) const {
        return whole > other.whole || (whole == other.whole && fraction > other.fraction);
    }
    bool IsBefore(const AiClock& other) const { return other.IsAfter(*this); }
    bool HasReached(const AiClock& other) const {
        return IsAfter(other) || (whole == other.whole && fraction == other.fraction);
    }
    void SetPlusSeconds(const AiClock& source, int32_t n) {
        *this = source;
        AddSeconds(n);
    }
    AiClock& PlusSeconds(AiClock* out, int32_t n) const {
        *out = *this;
        out->AddSeconds(n);
        return *out;
    }
    bool operator==(const AiClock&) const = default;
};
static_assert(sizeof(AiClock) == 8);

// The current AI time, and a second clock advanced beside it.
extern AiClock AI_Clock;
extern AiClock AI_SecondClock;

// Both clocks to {0, 1000}: level start.
void AI_ResetClocks();
// Advances both clocks by the frame factor: the end of an AI frame.
void AI_AdvanceClocks(float timeMult);
// A frame in seconds, for the readers that count in seconds.
float AI_FrameSeconds();
