/*
 * These tests cover pools that hand out equal-sized elements from blocks taken out of a heap. A
 * pool gets its element size, initial count, growth count and alignment at construction, and from
 * these it derives its stride and the header in front of each block's elements. Freed elements go
 * on a free list that the next request takes from, and an empty list makes the pool fetch another
 * block unless its growth count is zero. MEM_GetPoolForSize maps a request size to a shared pool
 * of this kind.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/memory/fixed_block.h"
#include "core/memory/heap.h"

namespace {

uintptr_t Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Sizes round up to a multiple of 4 with 8 as the minimum, so 9 goes to the 12-byte pool and 33 to
// the 36-byte one. Above 64 bytes the general allocator is returned instead of a pool.
TEST(FixedBlock, SharedPoolChosenBySize) {
    struct Case {
        uint32_t size;
        const char* name;
    };
    const Case cases[] = {
        {0, "FixedBlock(8)"},   {1, "FixedBlock(8)"},   {4, "FixedBlock(8)"},   {8, "FixedBlock(8)"},   {9, "FixedBlock(12)"},
        {12, "FixedBlock(12)"}, {13, "FixedBlock(16)"}, {33, "FixedBlock(36)"}, {64, "FixedBlock(64)"},
    };
    for (const Case& c : cases) {
        AllocatorBase* pool = MEM_GetPoolForSize(c.size);
        EXPECT_STREQ(pool->GetName(), c.name) << c.size;
        EXPECT_EQ(pool->GetKind(), ALLOCATOR_FIXED_BLOCK) << c.size;
        EXPECT_GE(pool->GetLargestAllocation(), c.size) << c.size;
    }
    EXPECT_EQ(MEM_GetPoolForSize(4), MEM_GetPoolForSize(8));
    EXPECT_EQ(MEM_GetPoolForSize(65), MEM_GetAllocator());
    EXPECT_EQ(MEM_GetPoolForSize(4096), MEM_GetAllocator());
}

// The first size asked for an index decides the pool's growth count, so each
// case runs in a fresh process.
TEST(FixedBlock, SharedPoolShapeFromFirstRequest) {
    struct Case {
        // The growth in each row is 8176 divided by the requested size, not by the stride: 8176 /
        // 10 gives 817 although the stride is 12. The alignment is the stride's lowest set bit,
        // capped at 16.
        uint32_t size, stride, alignment, growth;
    };
    // A first request for 0 bytes makes the 8-byte pool as one for 8 would.
    const Case cases[] = {{10, 12, 4, 817}, {48, 48, 16, 170}, {5, 8, 8, 1635},
                          {20, 20, 4, 408}, {64, 64, 16, 127}, {0, 8, 8, 1022}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                FixedBlock* pool = static_cast<FixedBlock*>(MEM_GetPoolForSize(c.size));
                const bool ok = pool->GetStride() == c.stride && pool->GetAlignment() == c.alignment &&
                                pool->GetGrowthCount() == c.growth && pool->IsEmpty();
                exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.size;
    }
}

// The stride is the element size rounded up to the pool's alignment, and at least 8: 100 bytes at
// alignment 32 take 128.
TEST(FixedBlock, ElementShape) {
    struct Case {
        uint32_t elementSize, alignment;
        uint32_t stride, poolAlignment, headerSize;
    };
    const Case cases[] = {
        {4, 4, 8, 4, 16},     // a free element must hold a link
        {8, 0, 8, 8, 16},     // power of two below the heap's alignment
        {12, 0, 16, 16, 16},  // not a power of two: keeps the heap's alignment
        {24, 8, 24, 8, 16},   {40, 64, 64, 64, 64}, {100, 32, 128, 32, 32},
    };
    for (const Case& c : cases) {
        FixedBlock pool(c.elementSize, 0, 4, c.alignment);
        EXPECT_EQ(pool.GetStride(), c.stride) << c.elementSize;
        EXPECT_EQ(pool.GetAlignment(), c.poolAlignment) << c.elementSize;
        EXPECT_EQ(pool.GetHeaderSize(), c.headerSize) << c.elementSize;
    }
}

// The header is 16 bytes plus the worst padding the heap's alignment can leave. An 8-aligned block
// may need 24 more bytes to reach a 32-byte boundary, hence 40.
TEST(FixedBlock, BlockHeaderSize) {
    struct Case {
        uint32_t heapAlignment, alignment, expected;
    };
    const Case cases[] = {{16, 4, 16}, {16, 16, 16}, {16, 32, 32}, {16, 64, 64}, {8, 4, 16}, {8, 32, 40}, {32, 8, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(MEM_BlockHeaderSize(c.heapAlignment, c.alignment), c.expected) << c.heapAlignment << "/" << c.alignment;
}

TEST(FixedBlock, HandsOutLowestAddressFirstAndReusesLastFreed) {
    FixedBlock pool(24, 4, 0, 8);
    void* e[4];
    for (void*& p : e) p = pool.Allocate(24, 0);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(Address(e[i]), Address(e[i - 1]) + 24);
    EXPECT_EQ(pool.Allocate(1, 0), nullptr);  // no growth

    // The free list is last in, first out, so e[3], freed after e[1], comes back first.
    pool.Free(e[1]);
    pool.Free(e[3]);
    EXPECT_EQ(pool.Allocate(8, 0), e[3]);
    EXPECT_EQ(pool.Allocate(8, 0), e[1]);
}

TEST(FixedBlock, RefusesWithoutGrowing) {
    FixedBlock never(16, 0, 0, 0);
    EXPECT_EQ(never.Allocate(16, 0), nullptr);
    EXPECT_TRUE(never.IsEmpty());

    FixedBlock growing(16, 0, 8, 0);
    EXPECT_EQ(growing.Allocate(17, 0), nullptr);  // above the stride
    EXPECT_TRUE(growing.IsEmpty());
    growing.Free(nullptr);
    EXPECT_TRUE(growing.IsEmpty());
}

TEST(FixedBlock, GrowsByGrowthCountAndGivesBlocksBack) {
    Heap* heap = MEM_GetMainHeap();
    const uint32_t liveBefore = heap->GetAllocationCount();
    {
        FixedBlock pool(32, 2, 3, 0);
        EXPECT_EQ(heap->GetAllocationCount(), liveBefore + 1);
        // The initial 2 elements and one growth of 3 cover these five, so the sixth request needs
        // a third block.
        for (int i = 0; i < 5; ++i) ASSERT_NE(pool.Allocate(32, 0), nullptr);
        EXPECT_EQ(heap->GetAllocationCount(), liveBefore + 2);
        ASSERT_NE(pool.Allocate(32, 0), nullptr);  // a third block
        EXPECT_EQ(heap->GetAllocationCount(), liveBefore + 3);

        AllocatorOverhead heapOverhead;
        heap->GetOverhead(&heapOverhead);
        const uint32_t blockBytes[] = {2 * 32 + 16, 3 * 32 + 16, 3 * 32 + 16};
        uint32_t footprint = 0;
        // Each block counts as the heap's rounded chunk: 80 bytes become 96 and 112 become 128, so
        // the footprint is 96 + 128 + 128 = 352.
        for (uint32_t bytes : blockBytes) footprint += ((bytes + 4 + 15) & ~15u) - 4 + heapOverhead.headerBytes;
        EXPECT_EQ(pool.GetFootprint(), footprint);
    }
    EXPECT_EQ(heap->GetAllocationCount(), liveBefore);
}

TEST(FixedBlock, LiveAllocationQueries) {
    FixedBlock pool(20, 3, 0, 4);
    char* a = static_cast<char*>(pool.Allocate(20, 0));
    char* b = static_cast<char*>(pool.Allocate(20, 0));
    pool.Free(b);
    EXPECT_TRUE(pool.IsLiveAllocation(a));
    EXPECT_FALSE(pool.IsLiveAllocation(b));      // on the free list
    EXPECT_FALSE(pool.IsLiveAllocation(a + 4));  // inside an element
    EXPECT_TRUE(pool.IsInBlock(a + 4));
    EXPECT_TRUE(pool.IsInBlock(b));
    // The first element handed out is the lowest, so three strides of 20 past it is the first byte
    // after the elements.
    EXPECT_FALSE(pool.IsInBlock(a + 3 * 20));  // past the element area
    EXPECT_FALSE(pool.Owns(a));                // pools do not iterate their blocks
    EXPECT_EQ(pool.BlockAddress(nullptr), nullptr);
}

TEST(FixedBlock, AlignedElements) {
    FixedBlock pool(40, 0, 5, 64);
    // With a growth count of 5, twelve elements span three blocks, so the alignment is checked
    // across separate heap blocks.
    for (int i = 0; i < 12; ++i) {
        void* p = pool.Allocate(40, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % 64, 0u);
    }
}

}  // namespace
