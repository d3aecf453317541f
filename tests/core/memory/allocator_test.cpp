/*
 * These tests check how the process-wide allocators look to the rest of the program. They walk the
 * linked list of allocators with MEM_FirstAllocator and MEM_NextAllocator, and they collect
 * addresses from the stack, global new, the heap and static data to confirm that each fits in 32
 * bits. That limit is what lets Ptr32 keep a pointer in a four-byte slot, which the last tests
 * exercise, including the exit on an address that is too high.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/heap.h"
#include "core/memory/ptr32.h"
#include "core/memory/stack.h"

namespace {

bool Below4GB(const void* p) {
    // Adding one first makes 0xFFFFFFFF the highest address that passes: it becomes 0x100000000,
    // while 0x100000000 itself becomes one more and fails.
    return reinterpret_cast<uintptr_t>(p) + 1 <= 0x100000000ull;
}

TEST(Allocators, BootstrapBuiltTheMainHeapAndTheStack) {
    EXPECT_TRUE(g_memInitialised);
    Heap* heap = MEM_GetMainHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(MEM_GetAllocator(), heap);
    EXPECT_STREQ(heap->GetName(), "Heap");
    EXPECT_EQ(heap->GetKind(), ALLOCATOR_HEAP);
    EXPECT_EQ(heap->GetAlignment(), 16u);
    EXPECT_EQ(heap->GetCapacity(), 268435456u);
    EXPECT_NE(MEM_GetStack(), nullptr);

    bool heapListed = false, stackListed = false;
    for (AllocatorBase* a = MEM_FirstAllocator(); a; a = MEM_NextAllocator(a)) {
        heapListed |= a == heap;
        stackListed |= a == MEM_GetStack();
    }
    EXPECT_TRUE(heapListed);
    EXPECT_TRUE(stackListed);
}

TEST(Allocators, AllocatorListFollowsLifetimes) {
    {
        Stack inner(0, 64, 0);
        // A new allocator goes to the head of the list, so the walk meets it before older ones.
        EXPECT_EQ(MEM_FirstAllocator(), &inner);
    }
    for (AllocatorBase* a = MEM_FirstAllocator(); a; a = MEM_NextAllocator(a)) EXPECT_STRNE(a->GetName(), "");
}

TEST(Allocators, EveryAddressTheGameSeesIsBelow4GB) {
    int onStack = 0;
    std::unique_ptr<int> object(new int(7));
    std::unique_ptr<char[]> big(new char[3 << 20]);
    std::string text(5000, 'x');
    std::vector<double> numbers(100000);
    void* raw = MEM_Alloc(100);
    void* aligned = MEM_GetMainHeap()->AllocateAligned(4096, 10);
    const void* addresses[] = {&onStack, object.get(), big.get(), text.data(), numbers.data(),
                               raw,      aligned,      &g_memInitialised, MEM_GetMainHeap()};
    for (const void* p : addresses) EXPECT_TRUE(Below4GB(p)) << p;
    EXPECT_TRUE(MEM_GetMainHeap()->IsLiveAllocation(object.get()));
    MEM_Free(raw);
    MEM_Free(aligned);
}

TEST(Allocators, OverAlignedObjects) {
    struct alignas(64) Wide {
        char bytes[64];
    };
    // The type's 64-byte alignment exceeds the main heap's 16, so a plain heap block would not be
    // enough.
    std::unique_ptr<Wide> wide(new Wide);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.get()) % 64, 0u);
    EXPECT_TRUE(Below4GB(wide.get()));
}

struct Record {
    Ptr32<int> value;
    Ptr32<Record> next;
};
static_assert(sizeof(Record) == 8);

TEST(Ptr32, StoresLowAddresses) {
    int target = 5;
    Record r;
    r.value = &target;
    r.next = nullptr;
    EXPECT_EQ(r.value.Get(), &target);
    EXPECT_EQ(*r.value, 5);
    EXPECT_EQ(r.next.Get(), nullptr);
    EXPECT_EQ(r.value.Raw(), uint32_t(reinterpret_cast<uintptr_t>(&target)));
}

TEST(Ptr32DeathTest, RefusesAddressesAbove4GB) {
    EXPECT_EXIT(
        {
            Ptr32<int> slot;
            slot = reinterpret_cast<int*>(uintptr_t(0x100000000ull));
        },
        testing::ExitedWithCode(3), "does not fit a 32-bit slot");
}

}  // namespace
