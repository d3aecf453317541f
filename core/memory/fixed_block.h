#pragma once
#include "core/memory/allocator.h"
#include "core/memory/ptr32.h"

// A pool of equal elements with a free list threaded through the free
// elements. Blocks come from the global allocator and are only given back
// when the pool is destroyed.
class FixedBlock : public AllocatorBase {
public:
    // alignment 0: the global allocator's. growthCount 0: the pool never grows.
    FixedBlock(uint32_t elementSize, uint32_t initialCount, uint32_t growthCount, uint32_t alignment);
    ~FixedBlock() override;

    int GetKind() const override { return ALLOCATOR_FIXED_BLOCK; }
    uint32_t GetAlignment() const override { return m_alignment; }
    uint32_t GetLargestAllocation() const override { return m_stride; }
    uint32_t GetFootprint() const override;
    void GetOverhead(AllocatorOverhead* out) const override;
    bool IsInBlock(const void* address) const override;
    bool IsLiveAllocation(const void* address) const override;
    uint32_t GetAllocationSize(const void*) const override { return m_stride; }
    void* Allocate(uint32_t size, uint32_t hint) override;
    void Free(void* element) override;
    bool IsEmpty() const override { return m_blocks == nullptr; }
    bool IsFree(const void* element) const;
    void* NextBlock(void*) const override { return nullptr; }
    void* BlockAddress(void* block) const override;

    uint32_t GetStride() const { return m_stride; }
    uint32_t GetGrowthCount() const { return m_growthCount; }
    uint32_t GetHeaderSize() const { return m_headerSize; }

    // The 16-byte head of every block.
    struct BlockHeader {
        Ptr32<BlockHeader> next;
        uint32_t bytes;  // count × stride
        Ptr32<char> first;
        uint32_t count;
    };
    static_assert(sizeof(BlockHeader) == 16);

private:
    void Grow(uint32_t count);

    uint32_t m_headerSize;
    uint32_t m_alignment;
    uint32_t m_stride;
    uint32_t m_growthCount;
    BlockHeader* m_blocks;
    // The first 32-bit word of a free element holds the next free element.
    uint32_t m_freeList;
};

// Header size for a 16-byte block header under heap alignment H and pool
// alignment A, so the first element can be rounded down to A inside the block.
uint32_t MEM_BlockHeaderSize(uint32_t heapAlignment, uint32_t alignment);
