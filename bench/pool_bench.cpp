// The shared fixed-block pools against the C library's malloc for small
// records (8 to 64 bytes), allocated and freed in random order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/memory/allocator.h"
#include "bench/paired.h"

namespace {

constexpr uint32_t kSlots = 4096;
constexpr uint32_t kOperations = 400000;

struct Op {
    uint32_t slot;
    uint32_t size;  // 0: free the slot
};

// The same script for both: a slot is filled when empty and emptied when full.
const std::vector<Op>& Script() {
    static const std::vector<Op> script = [] {
        std::vector<Op> ops;
        ops.reserve(kOperations);
        std::vector<bool> full(kSlots, false);
        uint32_t state = 0xC0FFEE11u;  // xorshift32
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        for (uint32_t i = 0; i < kOperations; ++i) {
            const uint32_t slot = next() % kSlots;
            ops.push_back({slot, full[slot] ? 0 : 8 + next() % 57});
            full[slot] = !full[slot];
        }
        return ops;
    }();
    return script;
}

struct Slot {
    void* block;
    AllocatorBase* pool;
};

struct PoolAllocator {
    void Allocate(Slot& s, uint32_t size) {
        s.pool = MEM_GetPoolForSize(size);
        s.block = s.pool->Allocate(size, 0);
    }
    void Free(Slot& s) { s.pool->Free(s.block); }
};

struct MallocAllocator {
    void Allocate(Slot& s, uint32_t size) { s.block = malloc(size); }
    void Free(Slot& s) { free(s.block); }
};

template <class Allocator>
void RunScript(Allocator& allocator, std::vector<Slot>& slots) {
    for (const Op& op : Script()) {
        Slot& s = slots[op.slot];
        if (op.size) {
            allocator.Allocate(s, op.size);
            static_cast<char*>(s.block)[0] = 1;
        } else {
            allocator.Free(s);
            s.block = nullptr;
        }
    }
    for (Slot& s : slots) {
        if (s.block) allocator.Free(s);
        s.block = nullptr;
    }
    benchmark::ClobberMemory();
}

// Both back to back in every iteration; below 1 the pools are faster.
void BM_PoolsOverMalloc(benchmark::State& state) {
    PoolAllocator pools;
    MallocAllocator libc;
    std::vector<Slot> slots(kSlots, Slot{nullptr, nullptr});
    Script();
    BENCH_RunPaired(
        state, kOperations, "pool", "malloc", [&] { RunScript(pools, slots); }, [&] { RunScript(libc, slots); });
}
BENCHMARK(BM_PoolsOverMalloc)->Name("SmallRecords/PoolsOverMalloc")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
