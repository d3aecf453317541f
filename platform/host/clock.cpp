/*
 * Reads the monotonic clock in nanoseconds and sleeps for a given time, carrying on with the
 * remainder when a signal interrupts it.
 */
#include "platform/host/host.h"

#include <errno.h>
#include <time.h>

uint64_t HOST_MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void HOST_SleepMicroseconds(uint32_t microseconds) {
    timespec ts{time_t(microseconds / 1000000u), long(microseconds % 1000000u) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
