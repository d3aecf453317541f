// Every C++ object of the program lives on the global allocator, so its
// address fits a 32-bit slot like the rest of the game's memory.
//
// The allocator takes no lock and belongs to the game's own threads. Library
// threads (audio, drivers) that create C++ objects get them from the C
// library instead; a heap block that such a thread deletes is queued and
// given back by the next allocation on an allocator thread.
#include <atomic>
#include <cstdlib>
#include <new>

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"

#if defined(HALCYRA_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

std::atomic<uint32_t> g_deferredFrees;

bool IsHeapBlock(const void* p) {
    if (!g_memInitialised) return false;
    const HeapCore* core = MEM_GetMainHeap()->GetCore();
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a >= core->GetBase() && a - core->GetBase() < core->GetLimit();
}

void DrainDeferredFrees() {
    if (g_deferredFrees.load(std::memory_order_relaxed) == 0) return;
    uint32_t block = g_deferredFrees.exchange(0, std::memory_order_acquire);
    while (block) {
        uint32_t* link = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(block));
        const uint32_t next = *link;
        MEM_GetAllocator()->Free(link);
        block = next;
    }
}

void DeferFree(void* p) {
    uint32_t* link = static_cast<uint32_t*>(p);
#if defined(HALCYRA_ASAN)
    // The heap opens only the bytes asked for, maybe fewer than the link;
    // every chunk has room for it, and Free closes the block again.
    ASAN_UNPOISON_MEMORY_REGION(link, sizeof *link);
#endif
    uint32_t head = g_deferredFrees.load(std::memory_order_relaxed);
    do {
        *link = head;
    } while (!g_deferredFrees.compare_exchange_weak(head, PTR32_Address(p), std::memory_order_release,
                                                    std::memory_order_relaxed));
}

void* NewBlock(size_t size, size_t alignment) {
    if (!HOST_IsAllocatorThread()) {
        void* p = alignment > 16 ? aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1))
                                 : malloc(size ? size : 1);
        if (!p) PC_FatalError("ERROR: Out of memory requesting %d bytes (%d total free)\n", int(size), 0);
        return p;
    }
    MEM_EnsureInitialised();
    DrainDeferredFrees();
    // Requests beyond 32 bits reach the allocator with the top bit set and fail there.
    const uint32_t request = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
    if (alignment > 16) return MEM_GetMainHeap()->AllocateAligned(uint32_t(alignment), request);
    return MEM_GetAllocator()->Allocate(request, 0);
}

void DeleteBlock(void* p) {
    if (!p) return;
    if (!IsHeapBlock(p)) {
        free(p);
    } else if (HOST_IsAllocatorThread()) {
        MEM_GetAllocator()->Free(p);
    } else {
        DeferFree(p);
    }
}

}  // namespace

void* operator new(size_t size) {
    return NewBlock(size, 0);
}
void* operator new[](size_t size) {
    return NewBlock(size, 0);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return NewBlock(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return NewBlock(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return NewBlock(size, size_t(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return NewBlock(size, size_t(alignment));
}
void operator delete(void* p) noexcept {
    DeleteBlock(p);
}
void operator delete[](void* p) noexcept {
    DeleteBlock(p);
}
void operator delete(void* p, size_t) noexcept {
    DeleteBlock(p);
}
void operator delete[](void* p, size_t) noexcept {
    DeleteBlock(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    DeleteBlock(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    DeleteBlock(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    DeleteBlock(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    DeleteBlock(p);
}
