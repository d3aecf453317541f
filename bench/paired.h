#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/host/host.h"

// Runs two workloads back to back in every iteration, so their ratio compares
// runs made under the same conditions, and reports each one's time per
// operation and ours over theirs (below 1: ours is faster).
template <class RunOurs, class RunTheirs>
void BENCH_RunPaired(benchmark::State& state, double operationsPerRun, const std::string& ours,
                     const std::string& theirs, RunOurs runOurs, RunTheirs runTheirs) {
    double oursSeconds = 0;
    double theirsSeconds = 0;
    for (auto _ : state) {
        const uint64_t t0 = HOST_MonotonicNanoseconds();
        runOurs();
        const uint64_t t1 = HOST_MonotonicNanoseconds();
        runTheirs();
        const uint64_t t2 = HOST_MonotonicNanoseconds();
        oursSeconds += double(t1 - t0) * 1e-9;
        theirsSeconds += double(t2 - t1) * 1e-9;
        state.SetIterationTime(double(t2 - t0) * 1e-9);
    }
    const double operations = double(state.iterations()) * operationsPerRun;
    state.counters[ours + "_ns_per_op"] = oursSeconds * 1e9 / operations;
    state.counters[theirs + "_ns_per_op"] = theirsSeconds * 1e9 / operations;
    state.counters[ours + "_over_" + theirs] = oursSeconds / theirsSeconds;
}
