#pragma once
#include "core/memory/allocator.h"
#include "core/memory/ptr32.h"

// A bump allocator over chunks from the global allocator. Free does nothing:
// memory comes back only when the stack is destroyed.
class Stack : public AllocatorBase {
public:
    // alignment 0: the global allocator's. growthSize 0: never takes a chunk.
    Stack(uint32_t firstChunkSize, uint32_t growthSize, uint32_t alignment);
    ~Stack() override;

    int GetKind() const override { return ALLOCATOR_STACK; }
    uint32_t GetAlignment() const override { return m_alignment; }
    uint32_t GetLargestAllocation() const override;
    uint32_t GetFootprint() const override;
    void GetOverhead(AllocatorOverhead* out) const override;
    bool IsInBlock(const void* address) const override;
    bool IsLiveAllocation(const void*) const override { return false; }
    uint32_t GetAllocationSize(const void*) const override { return 0; }
    void* Allocate(uint32_t size, uint32_t hint) override;
    void Free(void*) override {}
    bool IsEmpty() const override;
    void* NextBlock(void*) const override { return nullptr; }
    void* BlockAddress(void* block) const override;

    // The 16-byte head of every chunk.
    struct ChunkHeader {
        uint32_t link;  // previous chunk; bit 0 set: not the stack's to free
        Ptr32<char> cursor;
        uint32_t remaining;
        Ptr32<char> start;
    };
    static_assert(sizeof(ChunkHeader) == 16);

    const ChunkHeader* GetCurrentChunk() const { return m_current; }

private:
    uint32_t m_alignment;
    uint32_t m_firstChunkSize;
    uint32_t m_growthSize;
    uint32_t m_headerSize;
    ChunkHeader* m_current;
    uint32_t m_reserved;
};

// The scratch stack: 64 KB of short-lived work space, taken and given back
// strictly last in, first out within one call. Callers keep their sizes
// multiples of the alignment they need; exceeding the buffer is fatal.
constexpr uint32_t kScratchSize = 65536;
void* MEM_ScratchAlloc(uint32_t bytes);
uint32_t MEM_ScratchFree(uint32_t bytes);
uint32_t MEM_ScratchRemaining();
