/*
 * Checks two bump allocators: Stack, which carves aligned pieces from chunks it obtains as it
 * grows, and the scratch buffer, a fixed region released by byte count in reverse order. The Stack
 * tests follow a request through rounding, the fit check and a new chunk, down to the return of
 * chunks on destruction. The scratch tests share one global buffer, so each must leave it empty
 * for the next.
 */
#include <gtest/gtest.h>

#include "core/memory/heap.h"
#include "core/memory/stack.h"

namespace {

uintptr_t Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

TEST(Stack, BootstrapStack) {
    Stack* stack = MEM_GetStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->GetName(), "Stack");
    EXPECT_EQ(stack->GetKind(), ALLOCATOR_STACK);
    EXPECT_EQ(stack->GetAlignment(), 16u);
}

TEST(Stack, BumpsByAlignedSizes) {
    Stack stack(0, 256, 16);
    EXPECT_TRUE(stack.IsEmpty());
    char* a = static_cast<char*>(stack.Allocate(10, 0));
    char* b = static_cast<char*>(stack.Allocate(10, 0));
    char* c = static_cast<char*>(stack.Allocate(0, 0));  // counts as one byte
    char* d = static_cast<char*>(stack.Allocate(1, 0));
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(c - b, 16);
    EXPECT_EQ(d - c, 16);
    EXPECT_EQ(Address(a) % 16, 0u);
    EXPECT_FALSE(stack.IsEmpty());
    stack.Free(a);  // does nothing
    // The four requests take 16 bytes each, so d sits at a + 48 and the next piece at a + 64;
    // freeing a did not move the cursor back.
    EXPECT_EQ(stack.Allocate(16, 0), d + 16);
    EXPECT_TRUE(stack.IsInBlock(a));
    EXPECT_FALSE(stack.IsInBlock(d + 32));  // past the cursor
    EXPECT_FALSE(stack.IsLiveAllocation(a));
}

TEST(Stack, ChunkSizes) {
    struct Case {
        uint32_t growth, alignment, request;
        uint32_t remainingAfter;
    };
    // The request is rounded up to the alignment before a chunk is sized: 65 at alignment 64
    // becomes 128, which exceeds the growth size of 64 and fills its own chunk.
    const Case cases[] = {
        {256, 16, 100, 256 - 112},  // one growth-sized chunk
        {64, 16, 100, 0},           // bigger than the growth size: a chunk of exactly its own size
        {64, 64, 65, 0},
        {100, 4, 3, 96},
    };
    for (const Case& c : cases) {
        Stack stack(0, c.growth, c.alignment);
        void* p = stack.Allocate(c.request, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % c.alignment, 0u);
        ASSERT_NE(stack.GetCurrentChunk(), nullptr);
        EXPECT_EQ(stack.GetCurrentChunk()->remaining, c.remainingAfter) << c.growth << "/" << c.request;
    }
}

TEST(Stack, NewChunkAbandonsTheRestOfTheOld) {
    Stack stack(0, 64, 16);
    char* first = static_cast<char*>(stack.Allocate(48, 0));
    const Stack::ChunkHeader* firstChunk = stack.GetCurrentChunk();
    char* second = static_cast<char*>(stack.Allocate(32, 0));  // 16 bytes left: too few
    EXPECT_NE(stack.GetCurrentChunk(), firstChunk);
    EXPECT_NE(second, first + 48);
    EXPECT_TRUE(stack.IsInBlock(first));
    EXPECT_TRUE(stack.IsInBlock(second));
    AllocatorOverhead overhead;
    stack.GetOverhead(&overhead);
    EXPECT_EQ(overhead.totalOverhead, 16u + 32u);  // unused bytes of both chunks
}

TEST(Stack, NeverGrowingStackRefuses) {
    // With a growth size of zero, even one byte gets null.
    Stack stack(0x7FF0, 0, 16);
    EXPECT_EQ(stack.Allocate(1, 0), nullptr);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(Stack, RequestsThatWouldWrapAreRefused) {
    Stack stack(0, 64, 16);
    ASSERT_NE(stack.Allocate(16, 0), nullptr);
    // Rounding the first two up to 16 would wrap to 0 and seem to fit; 0x80000000 is already a
    // multiple, so it tests plain size. The unchanged 48 shows a refusal keeps the current chunk.
    for (uint32_t size : {0xFFFFFFF8u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(stack.Allocate(size, 0), nullptr) << size;
        EXPECT_EQ(stack.GetCurrentChunk()->remaining, 48u) << size;
    }
}

TEST(Stack, DestructionGivesChunksBack) {
    Heap* heap = MEM_GetMainHeap();
    const uint32_t liveBefore = heap->GetAllocationCount();
    {
        Stack stack(0, 128, 0);
        for (int i = 0; i < 20; ++i) ASSERT_NE(stack.Allocate(60, 0), nullptr);
        // Two 60-byte pieces fit in 128 bytes and a third cannot, so 20 requests need 10 chunks.
        EXPECT_EQ(heap->GetAllocationCount(), liveBefore + 10);
        EXPECT_GT(stack.GetFootprint(), 10u * 128u);
    }
    EXPECT_EQ(heap->GetAllocationCount(), liveBefore);
}

TEST(Scratch, LastInFirstOut) {
    ASSERT_EQ(MEM_ScratchRemaining(), kScratchSize);
    char* a = static_cast<char*>(MEM_ScratchAlloc(100));
    char* b = static_cast<char*>(MEM_ScratchAlloc(28));
    EXPECT_EQ(b, a + 100);
    EXPECT_EQ(Address(a) % 16, 0u);
    // Sizes are not rounded here: 65536 - 100 - 28 = 65408.
    EXPECT_EQ(MEM_ScratchRemaining(), 65408u);
    EXPECT_EQ(MEM_ScratchFree(28), 28u);
    EXPECT_EQ(MEM_ScratchFree(100), 100u);
    EXPECT_EQ(MEM_ScratchRemaining(), kScratchSize);

    void* whole = MEM_ScratchAlloc(kScratchSize);  // the whole buffer is usable
    EXPECT_EQ(whole, a);
    EXPECT_EQ(MEM_ScratchRemaining(), 0u);
    MEM_ScratchFree(kScratchSize);
}

TEST(ScratchDeathTest, OverflowAndUnderflowAreFatal) {
    // The statement runs in a child process, so the parent's scratch buffer stays untouched. 65536
    // - 65000 leaves the 536 bytes named in the message.
    EXPECT_EXIT(
        {
            MEM_ScratchAlloc(65000);
            MEM_ScratchAlloc(1000);
        },
        testing::ExitedWithCode(3), "Scratch stack overflow requesting 1000 bytes \\(536 free\\)");
    EXPECT_EXIT(
        {
            MEM_ScratchAlloc(16);
            MEM_ScratchFree(32);
        },
        testing::ExitedWithCode(3), "Scratch stack underflow");
}

}  // namespace
