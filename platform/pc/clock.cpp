/*
 * Turns raw nanosecond readings into a microsecond count that grows by forward steps, with the
 * time queries sharing one last raw value.
 */
#include "platform/pc/clock.h"

#include "platform/host/host.h"

namespace {

PCClockSource s_source = HOST_MonotonicNanoseconds;
uint64_t s_rawTimeUs;
uint64_t s_lastRawTimeUs;
uint64_t s_monotonicUs;

}  // namespace

// Whole microseconds of a nanosecond count: no intermediate product, so the
// clock keeps counting for centuries.
uint64_t PC_ReadClockUs() {
    s_rawTimeUs = s_source() / 1000u;
    return s_rawTimeUs;
}

void PC_StartClock() {
    s_lastRawTimeUs = PC_ReadClockUs();
}

uint64_t PC_GetTimeUs() {
    const uint64_t raw = PC_ReadClockUs();
    // The unsigned difference read as signed makes a backward reading negative: 500 then 400 gives
    // -100, which adds nothing. The base still moves to 400, so 450 then adds 50.
    const int64_t step = static_cast<int64_t>(raw - s_lastRawTimeUs);
    s_lastRawTimeUs = raw;
    if (step > 0) s_monotonicUs += static_cast<uint64_t>(step);
    return s_monotonicUs;
}

uint64_t PC_GetElapsedUs(uint64_t since) {
    return PC_GetTimeUs() - since;
}

uint64_t PC_GetTimeMs() {
    return PC_GetTimeUs() / 1000u;
}

void PC_SetClockSource(PCClockSource source) {
    s_source = source ? source : HOST_MonotonicNanoseconds;
}
