/*
 * Tests the handle table directly through HandleTable, then through HandleOwner and the HANDLE_
 * functions. A slot's life is the common thread: Alloc hands it out with a count of 0, references
 * raise the count, and the last Release makes it the next slot to be handed out. The tests read
 * the order of returned handles to tell whether a slot is free. The HANDLE_ tests give back the
 * slots they take.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/util/handle.h"

namespace {

struct TableFixture : testing::Test {
    HandleTable table;
    void SetUp() override { table.Create(kHandleTableSize); }
    void TearDown() override { table.Destroy(); }
};

using HandleTableTest = TableFixture;

TEST_F(HandleTableTest, FreshTableHandsOutFromOne) {
    int a = 0, b = 0;
    EXPECT_EQ(table.Alloc(&a), 1);
    EXPECT_EQ(table.Alloc(&b), 2);
    EXPECT_EQ(table.GetSlot(1)->pointer.Get(), &a);
    EXPECT_EQ(table.GetSlot(2)->pointer.Get(), &b);
    EXPECT_EQ(table.GetSlot(1)->refCount, 0u);
    EXPECT_EQ(table.GetSlot(0)->pointer.Get(), nullptr);
}

TEST_F(HandleTableTest, SlotReturnsOnlyAfterLastReference) {
    int object = 0;
    const uint16_t handle = table.Alloc(&object);
    HandleSlot* slot = table.GetSlot(handle);
    // Alloc leaves the count at 0, so the test sets it by hand. The first Release takes it to 1
    // and the slot stays taken; the second takes it to 0 and frees it.
    slot->refCount = 2;  // the owner and one holder
    slot->pointer = nullptr;
    table.Release(slot);
    EXPECT_NE(table.Alloc(&object), handle);
    table.Release(slot);
    EXPECT_EQ(table.Alloc(&object), handle);
}

TEST_F(HandleTableTest, ReleasedSlotsComeBackLastInFirstOut) {
    int object = 0;
    for (int i = 0; i < 5; ++i) table.Alloc(&object);
    // Handle 4 is released last and so returns first, then 2. After those the table goes on to 6,
    // the first slot not used yet.
    for (uint16_t handle : {2, 4}) {
        table.GetSlot(handle)->refCount = 1;
        table.Release(table.GetSlot(handle));
    }
    EXPECT_EQ(table.Alloc(&object), 4);
    EXPECT_EQ(table.Alloc(&object), 2);
    EXPECT_EQ(table.Alloc(&object), 6);
}

// The statement runs in a child process, so a failed check inside can only be reported by its exit
// code: exit(1) does not match the expected 3. The allocation after the loop is the one that must
// be fatal.
TEST(HandleTableDeathTest, FullTableIsFatal) {
    EXPECT_EXIT(
        {
            HandleTable table;
            table.Create(kHandleTableSize);
            int object = 0;
            std::set<uint16_t> handles;
            for (uint32_t i = 1; i < kHandleTableSize; ++i) handles.insert(table.Alloc(&object));
            // All 4095 handles were distinct and none was 0.
            if (handles.size() != kHandleTableSize - 1 || handles.count(0)) exit(1);
            table.Alloc(&object);
        },
        testing::ExitedWithCode(3), "ERROR: Handle table full \\(4095 handles live\\)");
}

// The flag lives outside the object, so a test can read it after the object is gone.
struct Tracked : HandleOwner {
    explicit Tracked(bool* destroyed) : destroyed(destroyed) {}
    ~Tracked() override { *destroyed = true; }
    bool* destroyed;
};

TEST(HandleOwner, HandleAssignedOnceOnDemand) {
    bool destroyed = false;
    Tracked* owner = new Tracked(&destroyed);
    EXPECT_FALSE(owner->HasHandle());
    const uint16_t handle = owner->GetHandle();
    EXPECT_NE(handle, 0);
    EXPECT_EQ(owner->GetHandle(), handle);
    // Asking twice still leaves one reference, the owner's own.
    EXPECT_EQ(HANDLE_GetSlot(handle)->refCount, 1u);
    EXPECT_EQ(HANDLE_GetOwner(handle), owner);
    owner->Release();
    EXPECT_TRUE(destroyed);
    // No holder was left: the slot is the next one handed out.
    int other = 0;
    EXPECT_EQ(HANDLE_Alloc(&other), handle);
    // The count goes from 0 to 1 and back to 0, which returns the slot. Release needs a reference
    // to drop, hence the Acquire first.
    HANDLE_Acquire(handle);
    HANDLE_Release(handle);
}

TEST(HandleOwner, HolderOutlivingOwnerReadsNull) {
    bool destroyed = false;
    Tracked* owner = new Tracked(&destroyed);
    const uint16_t handle = owner->GetHandle();
    HANDLE_Acquire(handle);  // a holder
    owner->Release();
    EXPECT_EQ(HANDLE_GetPointer(handle), nullptr);
    // Owner and holder made two references; the owner's is gone and the holder's keeps the slot.
    EXPECT_EQ(HANDLE_GetSlot(handle)->refCount, 1u);
    // The held slot is not handed out again while the holder keeps it.
    int other = 0;
    const uint16_t next = HANDLE_Alloc(&other);
    EXPECT_NE(next, handle);
    HANDLE_Acquire(next);
    HANDLE_Release(next);
    HANDLE_Release(handle);
    EXPECT_EQ(HANDLE_Alloc(&other), handle);
    HANDLE_Acquire(handle);
    HANDLE_Release(handle);
}

TEST(HandleOwner, OwnerWithoutHandleLeavesTableAlone) {
    int probe = 0;
    const uint16_t before = HANDLE_Alloc(&probe);
    HANDLE_Acquire(before);
    HANDLE_Release(before);
    {
        bool destroyed = false;
        Tracked owner(&destroyed);
    }
    // The same handle comes back, so destroying an owner that never asked for a handle neither
    // took a slot nor freed one.
    EXPECT_EQ(HANDLE_Alloc(&probe), before);
    HANDLE_Acquire(before);
    HANDLE_Release(before);
    EXPECT_EQ(HANDLE_GetPointer(0), nullptr);
}

}  // namespace
