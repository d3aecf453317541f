/*
 * Sets up the program's allocators on first use and keeps them in one linked list. The main heap,
 * the level code heap, the stack and the pools are placed in a static arena, and the functions
 * that hand them out call MEM_EnsureInitialised first, so no start-up call is needed. Pools take
 * their blocks from the global allocator, which therefore has to exist before the first pool. Owns
 * and Verify are built on the virtual block walk that derived classes supply.
 */
#include "core/memory/allocator.h"

#include <new>

#include "core/memory/fixed_block.h"
#include "core/memory/heap.h"
#include "core/memory/stack.h"
#include "core/trace/static_init.h"
#include "platform/pc/fatal_error.h"

bool g_memInitialised;

namespace {

constexpr int kPoolCount = 16;

AllocatorBase* g_globalAllocator;
Heap* g_mainHeap;
Heap* g_levelCodeHeap;
Stack* g_stack;
AllocatorBase* g_allocatorList;
FixedBlock* g_pools[kPoolCount];
bool g_poolTeardownRegistered;

const char* const kPoolNames[kPoolCount] = {
    "FixedBlock(4)",  "FixedBlock(8)",  "FixedBlock(12)", "FixedBlock(16)", "FixedBlock(20)", "FixedBlock(24)",
    "FixedBlock(28)", "FixedBlock(32)", "FixedBlock(36)", "FixedBlock(40)", "FixedBlock(44)", "FixedBlock(48)",
    "FixedBlock(52)", "FixedBlock(56)", "FixedBlock(60)", "FixedBlock(64)",
};

// The bootstrap's objects and the shared pools, placed one after the other
// and never removed. Static data lies below 4 GB, which the heap core's
// bins need: free chunks link to them through 32-bit words.
constexpr size_t kArenaSlot(size_t size) {
    return (size + 15) & ~size_t(15);
}
constexpr size_t kArenaSize =
    kArenaSlot(sizeof(ReservedHeap)) + kArenaSlot(sizeof(LevelCodeHeap)) + kArenaSlot(sizeof(Stack)) +
    kPoolCount * kArenaSlot(sizeof(FixedBlock));
alignas(16) unsigned char g_arena[kArenaSize];
size_t g_arenaCursor;

// Slots are rounded up to 16 bytes and not handed back, so the arena has room for one of each
// bootstrap object and kPoolCount pools; a pool made directly through MEM_CreatePool draws on the
// same room.
void* ArenaPlace(size_t size) {
    const size_t slot = kArenaSlot(size);
    if (g_arenaCursor + slot > kArenaSize) PC_FatalError("ERROR: Allocator arena is full\n");
    void* p = g_arena + g_arenaCursor;
    g_arenaCursor += slot;
    return p;
}

// The pools came from placement new, so their destructors are called by hand; each one frees its
// blocks to the global allocator.
void DestroySharedPools() {
    for (FixedBlock*& pool : g_pools) {
        if (pool) {
            pool->~FixedBlock();
            pool = nullptr;
        }
    }
}

}  // namespace

void MEM_InitAllocators() {
    if (!g_poolTeardownRegistered) {
        g_poolTeardownRegistered = true;
        STATIC_AtExit(DestroySharedPools);
    }
    // Set before anything is built: AllocatorBase's constructor registers the object, and
    // MEM_RegisterAllocator calls MEM_EnsureInitialised, which would start this function again
    // while the flag is still false.
    g_memInitialised = true;
    if (!g_mainHeap) g_mainHeap = new (ArenaPlace(sizeof(ReservedHeap))) ReservedHeap(0);
    if (!g_globalAllocator) g_globalAllocator = g_mainHeap;
    if (!g_stack) g_stack = new (ArenaPlace(sizeof(Stack))) Stack(0x7FF0, 0x3FF0, 0);
}

AllocatorBase* MEM_GetAllocator() {
    MEM_EnsureInitialised();
    return g_globalAllocator;
}

Heap* MEM_GetMainHeap() {
    MEM_EnsureInitialised();
    return g_mainHeap;
}

Heap* MEM_GetLevelCodeHeap() {
    MEM_EnsureInitialised();
    if (!g_levelCodeHeap) g_levelCodeHeap = new (ArenaPlace(sizeof(LevelCodeHeap))) LevelCodeHeap();
    return g_levelCodeHeap;
}

Stack* MEM_GetStack() {
    MEM_EnsureInitialised();
    return g_stack;
}

void* MEM_Alloc(uint32_t size) {
    MEM_EnsureInitialised();
    return g_globalAllocator->Allocate(size, 0);
}

void MEM_Free(void* block) {
    MEM_EnsureInitialised();
    g_globalAllocator->Free(block);
}

void MEM_RegisterAllocator(AllocatorBase* allocator) {
    MEM_EnsureInitialised();
    allocator->m_previous = nullptr;
    allocator->m_next = g_allocatorList;
    if (g_allocatorList) g_allocatorList->m_previous = allocator;
    g_allocatorList = allocator;
}

AllocatorBase* MEM_FirstAllocator() {
    return g_allocatorList;
}

AllocatorBase* MEM_NextAllocator(const AllocatorBase* allocator) {
    return allocator->m_next;
}

AllocatorBase* MEM_GetPoolForSize(uint32_t size) {
    MEM_EnsureInitialised();
    // Sizes up to 8 bytes share the 8-byte pool: a free element holds a link.
    const uint32_t index = size < 8 ? 1 : (size + 3) / 4 - 1;
    // 5 and 8 bytes both give index 1, 24 bytes give (24 + 3) / 4 - 1 = 5, and 65 bytes give 16,
    // which is past the last pool.
    if (index >= kPoolCount) return g_globalAllocator;
    if (!g_pools[index]) {
        // A request for no bytes is served like the smallest one.
        const uint32_t elementSize = size ? size : 8;
        // With 24-byte elements a block holds 8176 / 24 = 340 of them; their 8160 bytes and the
        // 16-byte header come to 8176. An initial count of 0 puts off the first block until an
        // element is asked for.
        g_pools[index] = MEM_CreatePool(elementSize, 0, 8176 / elementSize, g_globalAllocator->GetAlignment());
        g_pools[index]->SetName(kPoolNames[index]);
    }
    return g_pools[index];
}

FixedBlock* MEM_CreatePool(uint32_t elementSize, uint32_t initialCount, uint32_t growthCount, uint32_t maxAlignment) {
    MEM_EnsureInitialised();
    const uint32_t rounded = (elementSize + 3) & ~3u;
    // 24 gives 8 and 12 gives 4; 64 gives 64, which the next line cuts down to maxAlignment if
    // that is smaller.
    uint32_t alignment = rounded & (0u - rounded);  // largest power of two dividing it
    alignment = alignment < 4 ? 4 : (alignment < maxAlignment ? alignment : maxAlignment);
    return new (ArenaPlace(sizeof(FixedBlock))) FixedBlock(rounded, initialCount, growthCount, alignment);
}

// --- AllocatorBase -------------------------------------------------------------

AllocatorBase::AllocatorBase(const char* name) : m_name(name), m_next(nullptr), m_previous(nullptr) {
    MEM_RegisterAllocator(this);
}

AllocatorBase::~AllocatorBase() {
    if (m_previous) m_previous->m_next = m_next;
    if (m_next) m_next->m_previous = m_previous;
    if (g_allocatorList == this) g_allocatorList = m_next;
    m_next = m_previous = nullptr;
}

// Tries the blocks one by one, so the cost grows with the number of live allocations; an address
// inside a block counts, not just its start.
bool AllocatorBase::Owns(const void* address) const {
    const char* a = static_cast<const char*>(address);
    for (void* block = NextBlock(nullptr); block; block = NextBlock(block)) {
        const char* start = static_cast<const char*>(BlockAddress(block));
        if (a >= start && a < start + GetAllocationSize(start)) return true;
    }
    return false;
}

bool AllocatorBase::Validate() const {
    return true;
}

bool AllocatorBase::CheckPointer(const void*) const {
    return true;
}

bool AllocatorBase::Verify() const {
    if (!Validate()) return false;
    for (void* block = NextBlock(nullptr); block; block = NextBlock(block)) {
        void* address = BlockAddress(block);
        if (!IsLiveAllocation(address) || !CheckPointer(address)) return false;
    }
    return true;
}
