#pragma once
#include <cstddef>
#include <cstdint>

class FixedBlock;
class Heap;
class Stack;

enum AllocatorKind : int {
    ALLOCATOR_HEAP = 1,
    ALLOCATOR_FIXED_BLOCK = 3,
    ALLOCATOR_STACK = 4,
};

// Four 32-bit words, as the overhead query fills them.
struct AllocatorOverhead {
    uint32_t headerBytes;   // per allocation, in front of the block
    uint32_t trailerBytes;  // per allocation, after the block
    uint32_t totalOverhead;
    uint32_t totalTrailer;
};

// Every allocator of the program. The order of the virtual operations is the
// order in which data and tools expect them.
class AllocatorBase {
public:
    explicit AllocatorBase(const char* name);
    virtual ~AllocatorBase();

    virtual int GetKind() const = 0;
    virtual uint32_t GetAlignment() const = 0;
    virtual uint32_t GetLargestAllocation() const = 0;
    virtual uint32_t GetFootprint() const = 0;
    virtual void GetOverhead(AllocatorOverhead* out) const = 0;
    virtual bool IsInBlock(const void* address) const = 0;
    virtual bool IsLiveAllocation(const void* address) const = 0;
    virtual bool Owns(const void* address) const;
    virtual uint32_t GetAllocationSize(const void* block) const = 0;
    virtual bool Validate() const;
    virtual bool CheckPointer(const void* block) const;
    // A debugging aid: Validate, then a walk over every block.
    virtual bool Verify() const;
    // A block of at least size bytes, or null. Callers pass hint 0.
    virtual void* Allocate(uint32_t size, uint32_t hint) = 0;
    // Null is ignored.
    virtual void Free(void* block) = 0;
    virtual bool IsEmpty() const = 0;
    // Iteration over handed-out blocks: 0 starts, 0 ends.
    virtual void* NextBlock(void* previous) const = 0;
    virtual void* BlockAddress(void* block) const = 0;

    const char* GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

private:
    friend void MEM_RegisterAllocator(AllocatorBase* allocator);
    friend AllocatorBase* MEM_NextAllocator(const AllocatorBase* allocator);
    const char* m_name;
    AllocatorBase* m_next;
    AllocatorBase* m_previous;
};

// True once the bootstrap has run; every entry point tests it first.
extern bool g_memInitialised;

void MEM_InitAllocators();
inline void MEM_EnsureInitialised() {
    if (!g_memInitialised) MEM_InitAllocators();
}

AllocatorBase* MEM_GetAllocator();
Heap* MEM_GetMainHeap();
// Level code's own heap (made at the first call): every block level code
// may use comes from it, none from the main heap.
Heap* MEM_GetLevelCodeHeap();
Stack* MEM_GetStack();
void* MEM_Alloc(uint32_t size);
void MEM_Free(void* block);
void MEM_RegisterAllocator(AllocatorBase* allocator);
// Head of the list of live allocators, newest first.
AllocatorBase* MEM_FirstAllocator();
AllocatorBase* MEM_NextAllocator(const AllocatorBase* allocator);
// The shared pool for elements of 1 to 64 bytes; the global allocator above.
AllocatorBase* MEM_GetPoolForSize(uint32_t size);
FixedBlock* MEM_CreatePool(uint32_t elementSize, uint32_t initialCount, uint32_t growthCount, uint32_t maxAlignment);
