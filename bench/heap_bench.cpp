// The main heap against the C library's malloc on one fixed workload: mixed
// sizes from 8 bytes to 64 KB, blocks freed in random order, a share of them
// resized in place of being freed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/memory/heap.h"
#include "bench/paired.h"

namespace {

constexpr uint32_t kSlots = 2048;
constexpr uint32_t kOperations = 200000;

// A fixed-seed generator of the benchmark's own (xorshift32), so both
// allocators replay the same script.
class BenchRandom {
public:
    explicit BenchRandom(uint32_t seed) : m_state(seed) {}
    uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Next() % (hi - lo + 1); }

private:
    uint32_t m_state;
};

enum OpKind : uint8_t { kAllocate, kFree, kResize };

struct Op {
    uint32_t slot;
    OpKind kind;
    uint32_t size;
};

// Most blocks are small, a few are large, as in a frame of the game.
uint32_t DrawSize(BenchRandom& random) {
    const uint32_t band = random.Next() % 100;
    if (band < 50) return random.Between(8, 128);
    if (band < 80) return random.Between(129, 2048);
    if (band < 95) return random.Between(2049, 16384);
    return random.Between(16385, 65536);
}

// A slot is allocated when empty; a full slot is resized three times in ten
// and freed otherwise.
const std::vector<Op>& Script() {
    static const std::vector<Op> script = [] {
        std::vector<Op> ops;
        ops.reserve(kOperations);
        std::vector<bool> full(kSlots, false);
        BenchRandom random(0x5EED1234u);
        for (uint32_t i = 0; i < kOperations; ++i) {
            const uint32_t slot = random.Next() % kSlots;
            if (!full[slot]) {
                ops.push_back({slot, kAllocate, DrawSize(random)});
                full[slot] = true;
            } else if (random.Next() % 10 < 3) {
                ops.push_back({slot, kResize, DrawSize(random)});
            } else {
                ops.push_back({slot, kFree, 0});
                full[slot] = false;
            }
        }
        return ops;
    }();
    return script;
}

struct MainHeapAllocator {
    Heap* heap = MEM_GetMainHeap();
    void* Allocate(uint32_t size) { return heap->Allocate(size, 0); }
    void* Resize(void* p, uint32_t size) { return heap->Reallocate(p, size); }
    void Free(void* p) { heap->Free(p); }
};

struct MallocAllocator {
    void* Allocate(uint32_t size) { return malloc(size); }
    void* Resize(void* p, uint32_t size) { return realloc(p, size); }
    void Free(void* p) { free(p); }
};

// Runs the whole script once and frees what is left, touching the first and
// last byte of every block handed out.
template <class Allocator>
void RunScript(Allocator& allocator, std::vector<void*>& slots) {
    for (const Op& op : Script()) {
        void*& p = slots[op.slot];
        switch (op.kind) {
            case kAllocate: p = allocator.Allocate(op.size); break;
            case kResize: p = allocator.Resize(p, op.size); break;
            case kFree:
                allocator.Free(p);
                p = nullptr;
                continue;
        }
        static_cast<char*>(p)[0] = 1;
        static_cast<char*>(p)[op.size - 1] = 1;
    }
    for (void*& p : slots) {
        if (p) allocator.Free(p);
        p = nullptr;
    }
    benchmark::ClobberMemory();
}

template <class Allocator>
void BM_Workload(benchmark::State& state) {
    Allocator allocator;
    std::vector<void*> slots(kSlots, nullptr);
    Script();
    for (auto _ : state) RunScript(allocator, slots);
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}
BENCHMARK_TEMPLATE(BM_Workload, MainHeapAllocator)->Name("Workload/MainHeap")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Workload, MallocAllocator)->Name("Workload/GlibcMalloc")->Unit(benchmark::kMillisecond);

// The same with trimming switched off: what giving pages back (and faulting
// them in again) costs on this workload.
void BM_WorkloadWithoutTrim(benchmark::State& state) {
    MainHeapAllocator allocator;
    allocator.heap->GetCore()->SetTrim(false);
    std::vector<void*> slots(kSlots, nullptr);
    Script();
    for (auto _ : state) RunScript(allocator, slots);
    allocator.heap->GetCore()->SetTrim(true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}
BENCHMARK(BM_WorkloadWithoutTrim)->Name("Workload/MainHeapWithoutTrim")->Unit(benchmark::kMillisecond);

// Both allocators back to back in every iteration, so the ratio compares runs
// made under the same conditions. Above 1 the main heap is slower.
void BM_HeapOverMalloc(benchmark::State& state) {
    MainHeapAllocator heap;
    MallocAllocator libc;
    std::vector<void*> slots(kSlots, nullptr);
    Script();
    BENCH_RunPaired(
        state, kOperations, "heap", "malloc", [&] { RunScript(heap, slots); }, [&] { RunScript(libc, slots); });
}
BENCHMARK(BM_HeapOverMalloc)->Name("Workload/HeapOverMalloc")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
