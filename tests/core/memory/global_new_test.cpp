#include <gtest/gtest.h>

#include <pthread.h>

#include <new>

#include "core/memory/heap.h"

namespace {

void* DeleteBlock(void* block) {
    ::operator delete(block);
    return nullptr;
}

void DeleteOnAnotherThread(void* block) {
    pthread_t worker;
    ASSERT_EQ(pthread_create(&worker, nullptr, DeleteBlock, block), 0);
    pthread_join(worker, nullptr);
}

// Another thread only queues a heap block; the game side's next allocation
// gives it back. Blocks smaller than the queue's link word are included.
TEST(GlobalNew, HeapBlocksDeletedOnAnotherThreadGoBackAtTheNextAllocation) {
    Heap* heap = MEM_GetMainHeap();
    const size_t sizes[] = {0, 1, 2, 3, 4, 24, 5000};
    for (size_t size : sizes) {
        void* block = ::operator new(size);
        ASSERT_TRUE(heap->IsLiveAllocation(block)) << size;
        DeleteOnAnotherThread(block);
        EXPECT_TRUE(heap->IsLiveAllocation(block)) << size;
        ::operator delete(::operator new(8));
        EXPECT_FALSE(heap->IsLiveAllocation(block)) << size;
    }
}

}  // namespace
